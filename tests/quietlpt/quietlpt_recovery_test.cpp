// QUIETLPT on a pseudo-terminal where the file system works against it: a
// file-size limit during the write, and a SETTINGS.% that is no regular
// file. It must report, end with code 0, leave no temporary file and give
// the terminal back as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "common/program.h"
#include "common/pty_program.h"

namespace {

namespace fs = std::filesystem;
using qu::test::EndedWith;
using qu::test::EndText;
using qu::test::PtyProgram;
using qu::test::TempDir;

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(QuietLptRecovery, FileSizeLimitFailsTheWriteAndLeavesNoTemporaryFile) {
  TempDir dir("qu_quietlpt_limit");
  std::string settings(798, 'x');
  settings[515] = 'N';
  std::ofstream(dir / "SETTINGS.%", std::ios::binary) << settings;
  PtyProgram pty;
  ASSERT_TRUE(pty.Opened());
  pty.Start(QUIETLPT_BIN, {}, dir.path(), [] {
    ::signal(SIGXFSZ, SIG_DFL);  // as a shell leaves it
    rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  ASSERT_TRUE(pty.ReadUntil("Is this what you want to do? "));
  pty.Type("y");
  EXPECT_TRUE(pty.ReadUntil("Modification of SETTINGS file failed.")) << pty.Output();
  const int status = pty.Wait();
  EXPECT_TRUE(EndedWith(status, 0)) << EndText(status);
  EXPECT_TRUE(pty.ModesRestored());
  EXPECT_EQ(qu::test::ReadFile(dir / "SETTINGS.%"), settings);
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"SETTINGS.%"}) << "a temporary file stayed";
}

TEST(QuietLptRecovery, SettingsThatAreNoRegularFileAreRefusedAtOnce) {
  struct Case {
    const char* what;
    std::function<int(const std::string&)> make;
    const char* line;
  } cases[] = {
      {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644); },
       "Can't proceed - your SETTINGS file is the wrong size."},
      {"a directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0755); },
       "Run Quantorix once first, exit immediately, then run QUIETLPT again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir("qu_quietlpt_odd");
    ASSERT_EQ(c.make((dir / "SETTINGS.%").string()), 0);
    PtyProgram pty;
    ASSERT_TRUE(pty.Opened());
    pty.Start(QUIETLPT_BIN, {}, dir.path());
    const int status = pty.Wait(3000);
    EXPECT_TRUE(EndedWith(status, 0)) << EndText(status);
    EXPECT_NE(pty.Output().find(c.line), std::string::npos) << pty.Output();
    EXPECT_TRUE(pty.ModesRestored());
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"SETTINGS.%"});
  }
}

}  // namespace
