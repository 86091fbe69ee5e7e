// The program itself, run headless in a child process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/program.h"
#include "shell/fatal.h"

namespace qu {
namespace {

namespace fs = std::filesystem;

using test::Lines;
using test::ReadFile;
using test::RunResult;

class HeadlessRun : public ::testing::Test {
 protected:
  // Runs a program with arguments from dir, with extra environment settings.
  RunResult Exec(const std::string& program, const std::vector<std::string>& args, const std::string& dir = "",
                 const std::string& env = "") {
    return test::RunProgram(program, args, dir.empty() ? root_ : dir, "env -u QU2_PRN " + env, root_ + "stderr.txt");
  }
  RunResult Qu2(const std::vector<std::string>& args, const std::string& env = "") { return Exec(QU2_BIN, args, "", env); }

  test::TempDir dir_{"qu_run"};
  const std::string root_ = dir_.path();
};

// Characters of a UTF-8 line.
size_t Glyphs(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string Padded(std::string s) {
  s.resize(80, ' ');
  return s;
}

TEST_F(HeadlessRun, EveryDumpIs25LinesOf80Characters) {
  for (bool attrs : {false, true}) {
    SCOPED_TRACE(attrs);
    std::vector<std::string> args = {"--headless", "--today", "2024-03-15"};
    if (attrs) args.push_back("--attrs");
    RunResult r = Qu2(args);
    EXPECT_EQ(r.code, 0) << r.err;
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), attrs ? 50u : 25u);
    for (size_t i = 0; i < 25; ++i) EXPECT_EQ(Glyphs(lines[i]), 80u) << i;
    for (size_t i = 25; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].size(), 160u);
      EXPECT_EQ(lines[i].find_first_not_of("0123456789ABCDEF"), std::string::npos);
    }
  }
}

TEST_F(HeadlessRun, DumpsInTheScriptComeBeforeTheFinalOne) {
  struct Case {
    const char* keys;
    size_t dumps;
  } cases[] = {
      {"", 1},
      {"<dump>", 2},
      {"<dump>a<dump>", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    RunResult r = Qu2({"--headless", "--keys", c.keys});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 25 * c.dumps);
  }
}

TEST_F(HeadlessRun, ScreenOutReplacesStandardOutput) {
  std::string file = root_ + "screen.txt";
  RunResult r = Qu2({"--headless", "--screen-out", file});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Lines(ReadFile(file)).size(), 25u);
}

TEST_F(HeadlessRun, BadOptionsAndKeyNamesStopBeforeAnythingRuns) {
  std::ofstream(root_ + "bad.keys") << "abc<nosuchkey>";
  const std::vector<std::vector<std::string>> cases = {
      {"--headless", "--keys", "<nosuchkey>"},
      {"--headless", "--keys", "ok", "--keys-file", root_ + "bad.keys"},
      {"--headless", "--keys-file", root_ + "missing.keys"},
      {"--headless", "--frobnicate"},
      {"--headless", "--today", "2023-02-30"},
      {"--headless", "--screen-out", root_ + "no/such/dir/out.txt"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    RunResult r = Qu2(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
  }
}

struct FaultCase {
  const char* kind;
  int error;
  const char* attr;  // of the message line
  std::vector<std::string> extra;
};

TEST_F(HeadlessRun, AFaultShowsTheFatalErrorScreen) {
  const FaultCase cases[] = {
      {"segv", 11, "4F", {}},
      {"fpe", 8, "4F", {}},
      {"abort", 6, "4F", {}},
      {"throw", kUncaughtExceptionError, "4F", {}},
      {"segv", 11, "70", {"MONO"}},
  };
  const std::string head = "Quantorix is unable to continue.  (Error #";
  const std::string tail = ")  Version 3.28-copr";
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<std::string> args = {"--headless", "--attrs", "--test-fault", c.kind};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunResult r = Qu2(args);
    EXPECT_EQ(r.code, kFatalExitCode) << r.err;
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 50u);
    const std::string& l24 = lines[23];
    ASSERT_EQ(l24.rfind(head + std::to_string(c.error) + " at ", 0), 0u) << l24;
    // Two upper-case hexadecimal numbers without leading zeros.
    size_t at = l24.find(" at ") + 4, colon = l24.find(':', at), close = l24.find(')', colon);
    ASSERT_NE(close, std::string::npos);
    for (std::string part : {l24.substr(at, colon - at), l24.substr(colon + 1, close - colon - 1)}) {
      EXPECT_FALSE(part.empty());
      EXPECT_EQ(part.find_first_not_of("0123456789ABCDEF"), std::string::npos) << part;
      EXPECT_TRUE(part == "0" || part[0] != '0') << part;
    }
    if (c.error == kUncaughtExceptionError) {
      EXPECT_EQ(l24.substr(at, close - at), "0:0");
    }
    EXPECT_EQ(l24.substr(close, tail.size()), tail);
    EXPECT_EQ(l24.find_first_not_of(' ', close + tail.size()), std::string::npos);
    EXPECT_EQ(lines[24], Padded(FatalHelpLine()));
    const std::string prompt = "   Any key to print screen, or <Esc> to exit.";
    size_t p = lines[24].find(prompt);
    ASSERT_NE(p, std::string::npos);
    EXPECT_GT(p, 0u);  // the maker's line comes first
    EXPECT_EQ(lines[24].find_first_not_of(' ', p + prompt.size()), std::string::npos);
    std::string attrRow;
    for (int i = 0; i < 80; ++i) attrRow += c.attr;
    EXPECT_EQ(lines[48], attrRow);
    EXPECT_EQ(lines[49], attrRow);
  }
}

TEST_F(HeadlessRun, AnyKeyButEscPrintsTheFatalScreenAndClearsIt) {
  struct Case {
    const char* keys;
    bool printed;
  } cases[] = {{"x", true}, {"<esc>", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string prn = root_ + "prn.txt";
    fs::remove(prn);
    RunResult r = Qu2({"--headless", "--attrs", "--test-fault", "segv", "--keys", c.keys}, "QU2_PRN=" + test::ShellQuote(prn));
    EXPECT_EQ(r.code, kFatalExitCode);
    std::string printed = ReadFile(prn);
    EXPECT_EQ(printed.find("Quantorix is unable to continue.") != std::string::npos, c.printed);
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 50u);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(lines[i], std::string(80, ' ')) << i;
    for (int i = 25; i < 50; ++i) EXPECT_EQ(lines[i].find_first_not_of("07"), std::string::npos) << i;
  }
}

TEST_F(HeadlessRun, WithoutSupportFilesTheProgramNeedsItsOwnFileInTheCurrentDirectory) {
  fs::create_directories(root_ + "bin");
  fs::create_directories(root_ + "cwd");
  fs::copy_file(QU2_BIN, root_ + "bin/qu2");

  // The program ends by itself before any key is read: the dumps the keys
  // asked for never come, only the final one.
  RunResult refused = Exec(root_ + "bin/qu2", {"--headless", "--keys", "<dump>abc<dump>"}, root_ + "cwd");
  EXPECT_EQ(refused.code, 0) << refused.err;
  auto lines = Lines(refused.out);
  ASSERT_EQ(lines.size(), 25u);
  const std::string expected[] = {
      "Quantorix path \"" + root_ + "cwd/\" not found.",
      "  (This should be the directory where HELP.%, EXAMPLES.%, and other support ",
      "   files are located.)",
      "Append correct path to command line, immediately preceded by \"=\", and try again.",
  };
  std::string screen = refused.out;
  for (const std::string& e : expected) EXPECT_NE(screen.find(e.substr(0, 80)), std::string::npos) << e;

  fs::copy_file(QU2_BIN, root_ + "cwd/qu2");
  RunResult accepted = Exec(root_ + "bin/qu2", {"--headless"}, root_ + "cwd");
  EXPECT_EQ(accepted.code, 0) << accepted.err;
  EXPECT_EQ(accepted.out.find("not found."), std::string::npos);
  EXPECT_EQ(Lines(accepted.out).size(), 25u);
}

TEST_F(HeadlessRun, AnInvalidNamedHomeIsReportedOnTheMessageLine) {
  RunResult waiting = Qu2({"--headless", "=" + root_ + "nowhere"});
  EXPECT_EQ(waiting.code, 0) << waiting.err;
  auto lines = Lines(waiting.out);
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_NE(lines[24].find("Not a valid path: \"" + root_ + "nowhere/\" "), std::string::npos) << lines[24];

  // A key answers it and start-up goes on with the program's own directory.
  RunResult answered = Qu2({"--headless", "--keys", "x", "=" + root_ + "nowhere"});
  EXPECT_EQ(answered.code, 0) << answered.err;
  EXPECT_EQ(answered.out.find("Not a valid path"), std::string::npos);
  EXPECT_EQ(answered.out.find("not found."), std::string::npos);
}

TEST_F(HeadlessRun, ANamedHomeWithHelpIsAccepted) {
  fs::create_directories(root_ + "bin");
  fs::create_directories(root_ + "Home Dir");
  fs::create_directories(root_ + "MyHome");
  fs::copy_file(QU2_BIN, root_ + "bin/qu2");
  std::ofstream(root_ + "MyHome/HELP.%") << "x";
  RunResult r = Exec(root_ + "bin/qu2", {"--headless", "=" + root_ + "MyHome"}, root_ + "Home Dir");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find("not found."), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qu
