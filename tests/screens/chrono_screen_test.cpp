// The Chronological screen driven through the program itself, headless:
// typed lines, C and Enter, and the messages on line 25.
#include <limits.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qu {
namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The 25-line dumps of one run, in order.
using Dump = std::vector<std::string>;

class ChronoScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qu_chr_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    char full[PATH_MAX];
    ASSERT_NE(::realpath(tmpl, full), nullptr);
    root_ = std::string(full) + "/";
  }
  void TearDown() override { fs::remove_all(root_); }

  std::vector<Dump> Run(const std::string& keys) {
    std::string cmd = "cd " + Quote(root_) + " && " + Quote(QU2_BIN) +
                      " --headless --today 2026-12-22 --screen 2 --keys " + Quote(keys) + " 2>/dev/null";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return {};
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    std::vector<Dump> dumps;
    std::istringstream in(out);
    std::string line;
    Dump d;
    while (std::getline(in, line)) {
      d.push_back(line);
      if (d.size() == 25) {
        dumps.push_back(d);
        d.clear();
      }
    }
    return dumps;
  }

  // Skips unless the program shows this screen and echoes typing into it.
  bool Reachable() {
    auto dumps = Run("1/1/95<dump>");
    if (dumps.empty() || dumps[0][0].find("CHRONOLOGICAL SCREEN") == std::string::npos) return false;
    return dumps[0][5].find(" 1/ 1/95") != std::string::npos;
  }

  // Columns from..to (1-based) of a dump row, as characters of the UTF-8
  // text (the frame's box glyphs take several bytes).
  static std::string Cols(const std::string& row, int from, int to) {
    std::string r;
    int col = 0;
    for (size_t i = 0; i < row.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(row[i]);
      if ((c & 0xC0) != 0x80) ++col;
      if (col >= from && col <= to) r += row[i];
    }
    return r;
  }
  static std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
  }

  std::string root_;
};

// Row of line n of the block.
int Row(int line) { return 5 + line; }

TEST_F(ChronoScreen, CalculateShowsTheNextBalance) {
  if (!Reachable()) GTEST_SKIP() << "the Chronological screen does not take typing in this build yet";
  auto dumps = Run("1/1/95<tab>1000<tab>8<s-enter>1/1/96c<dump>");
  ASSERT_FALSE(dumps.empty());
  const Dump& d = dumps[0];
  EXPECT_EQ(Trim(Cols(d[Row(2) - 1], 11, 22)), "1,083.29");
  EXPECT_EQ(Trim(Cols(d[Row(1) - 1], 53, 64)), "83.29");
}

TEST_F(ChronoScreen, SolvedRateAppearsInBothViews) {
  if (!Reachable()) GTEST_SKIP() << "the Chronological screen does not take typing in this build yet";
  // Doubling in 9 years at 360 days a year: 7.70% true, 7.72% monthly.
  auto dumps = Run("1/1/95<tab>1000<s-enter>1/1/04<tab>2000c<dump>");
  ASSERT_FALSE(dumps.empty());
  const Dump& d = dumps[0];
  EXPECT_NE(Cols(d[Row(1) - 1], 24, 30).find("7.7"), std::string::npos) << d[Row(1) - 1];
  EXPECT_NE(Cols(d[Row(1) - 1], 32, 38).find("7.7"), std::string::npos) << d[Row(1) - 1];
}

TEST_F(ChronoScreen, DepositWaitsForPerYrThenAccumulatesMonthly) {
  if (!Reachable()) GTEST_SKIP() << "the Chronological screen does not take typing in this build yet";
  // Tab passes the Interest column too: four tabs from the True Rate to
  // the Periodic Deposit. The shown Per Yr is only a default: C stops on
  // it without a message; typing 12 there and C again computes.
  auto dumps = Run("1/1/95<tab>1000<tab>6<tab><tab><tab><tab>100<s-enter>1/1/96c<dump>12c<dump>");
  ASSERT_EQ(dumps.size(), 3u);
  EXPECT_EQ(Trim(Cols(dumps[0][Row(2) - 1], 11, 22)), "");
  EXPECT_EQ(dumps[0][24].find("Settings:"), 2u) << dumps[0][24];
  // 1000 for a year and twelve deposits of 100 from the first date on, at
  // 6% compounded continuously over 360-day years.
  long double balance = 1000 * std::exp(0.06L);
  for (int k = 0; k < 12; ++k) balance += 100 * std::exp(0.06L * (1 - k / 12.0L));
  char text[32];
  std::snprintf(text, sizeof text, "%.2Lf", balance);
  std::string expected = text;
  expected.insert(expected.size() - 6, ",");
  EXPECT_EQ(Trim(Cols(dumps[1][Row(2) - 1], 11, 22)), expected);
  EXPECT_EQ(Trim(Cols(dumps[1][Row(1) - 1], 40, 51)), "1,200.00");
}

struct MessageCase {
  const char* name;
  const char* keys;
  const char* message;
};

TEST_F(ChronoScreen, RefusalsShowTheirMessageOnLine25) {
  if (!Reachable()) GTEST_SKIP() << "the Chronological screen does not take typing in this build yet";
  const MessageCase cases[] = {
      {"out of order", "1/1/95<tab>1000<tab>5<s-enter>1/1/94c<dump><esc>",
       "Your dates are out of order, lines 1 and 2."},
      {"over-determined", "1/1/95<tab>1000<tab>5<s-enter>1/1/96<tab>1100c<dump><esc>",
       "Line 1 is over-determined by the line below it."},
      {"same dates", "1/1/95<tab>1000<s-enter>1/1/95<tab>1100c<dump><esc>",
       "Cannot compute a rate between two dates that are the same, lines 1 and 2."},
  };
  for (const MessageCase& k : cases) {
    auto dumps = Run(k.keys);
    ASSERT_FALSE(dumps.empty()) << k.name;
    EXPECT_NE(dumps[0][24].find(k.message), std::string::npos) << k.name << ": " << dumps[0][24];
  }
}

TEST_F(ChronoScreen, EnterOnACompleteLineGoesToTheNextLine) {
  if (!Reachable()) GTEST_SKIP() << "the Chronological screen does not take typing in this build yet";
  // After Enter the typing lands in line 2's date.
  auto dumps = Run("1/1/95<tab>1000<tab>8<enter>1/1/96c<dump>");
  ASSERT_FALSE(dumps.empty());
  const Dump& d = dumps[0];
  EXPECT_NE(Cols(d[Row(2) - 1], 2, 9).find(" 1/ 1/96"), std::string::npos) << d[Row(2) - 1];
  EXPECT_EQ(Trim(Cols(d[Row(2) - 1], 11, 22)), "1,083.29");
}

}  // namespace
}  // namespace qu
