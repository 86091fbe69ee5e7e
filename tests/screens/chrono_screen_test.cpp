// The Chronological screen driven through the program itself, headless:
// typed lines, C and Enter, and the messages on line 25.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/program.h"

namespace qu {
namespace {

using test::Dump;
using test::Trim;

class ChronoScreen : public ::testing::Test {
 protected:
  std::vector<Dump> Run(const std::string& keys) {
    return test::RunHeadless({"--today", "2026-12-22", "--screen", "2", "--keys", keys}, root_.path());
  }

  // The program shows this screen and echoes typing into it.
  ::testing::AssertionResult Reachable() {
    auto dumps = Run("1/1/95<dump>");
    if (dumps.empty()) return ::testing::AssertionFailure() << "no screen dump";
    if (dumps[0][0].find("CHRONOLOGICAL SCREEN") != std::string::npos &&
        dumps[0][5].find(" 1/ 1/95") != std::string::npos)
      return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure()
                   << "the Chronological screen does not take typing:\n";
    for (const std::string& row : dumps[0]) failure << row << "\n";
    return failure;
  }

  // Columns from..to (1-based) of a dump row.
  static std::string Cols(const std::string& row, int from, int to) { return test::Columns(row, from, to - from + 1); }

  test::TempDir root_{"qu_chr"};
};

// Row of line n of the block.
int Row(int line) { return 5 + line; }

TEST_F(ChronoScreen, CalculateShowsTheNextBalance) {
  ASSERT_TRUE(Reachable());
  auto dumps = Run("1/1/95<tab>1000<tab>8<s-enter>1/1/96c<dump>");
  ASSERT_FALSE(dumps.empty());
  const Dump& d = dumps[0];
  EXPECT_EQ(Trim(Cols(d[Row(2) - 1], 11, 22)), "1,083.29");
  EXPECT_EQ(Trim(Cols(d[Row(1) - 1], 53, 64)), "83.29");
}

TEST_F(ChronoScreen, SolvedRateAppearsInBothViews) {
  ASSERT_TRUE(Reachable());
  // Doubling in 9 years at 360 days a year: 7.70% true, 7.72% monthly.
  auto dumps = Run("1/1/95<tab>1000<s-enter>1/1/04<tab>2000c<dump>");
  ASSERT_FALSE(dumps.empty());
  const Dump& d = dumps[0];
  EXPECT_NE(Cols(d[Row(1) - 1], 24, 30).find("7.7"), std::string::npos) << d[Row(1) - 1];
  EXPECT_NE(Cols(d[Row(1) - 1], 32, 38).find("7.7"), std::string::npos) << d[Row(1) - 1];
}

TEST_F(ChronoScreen, DepositWaitsForPerYrThenAccumulatesMonthly) {
  ASSERT_TRUE(Reachable());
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
  expected.insert(expected.size() - 6, 1, ',');
  EXPECT_EQ(Trim(Cols(dumps[1][Row(2) - 1], 11, 22)), expected);
  EXPECT_EQ(Trim(Cols(dumps[1][Row(1) - 1], 40, 51)), "1,200.00");
}

struct MessageCase {
  const char* name;
  const char* keys;
  const char* message;
};

TEST_F(ChronoScreen, RefusalsShowTheirMessageOnLine25) {
  ASSERT_TRUE(Reachable());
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
  ASSERT_TRUE(Reachable());
  // After Enter the typing lands in line 2's date.
  auto dumps = Run("1/1/95<tab>1000<tab>8<enter>1/1/96c<dump>");
  ASSERT_FALSE(dumps.empty());
  const Dump& d = dumps[0];
  EXPECT_NE(Cols(d[Row(2) - 1], 2, 9).find(" 1/ 1/96"), std::string::npos) << d[Row(2) - 1];
  EXPECT_EQ(Trim(Cols(d[Row(2) - 1], 11, 22)), "1,083.29");
}

}  // namespace
}  // namespace qu
