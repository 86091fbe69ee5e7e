#include "shell/homedir.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/program.h"
#include "worksheet/messages.h"

namespace qu {
namespace {

namespace fs = std::filesystem;

// A scratch directory that is also the current directory for the test.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::MakeTempDir("qu_home");
    oldCwd_ = fs::current_path();
    fs::current_path(root_);
  }
  void TearDown() override {
    fs::current_path(oldCwd_);
    fs::remove_all(root_);
  }
  std::string Make(const std::string& rel) {
    fs::create_directories(root_ + rel);
    return root_ + rel + (rel.empty() || rel.back() == '/' ? "" : "/");
  }
  static void Touch(const std::string& path, const std::string& content = "x") {
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string root_;
  fs::path oldCwd_;
  RecordingMessages messages_;
  ScopedMessages scoped_{&messages_};
};

using ValidateDirectoryTest = ScratchDir;

TEST_F(ValidateDirectoryTest, GoodDirectoriesComeBackInFullForm) {
  std::string sub = Make("Sub Dir");
  Make("plain");
  struct Case {
    std::string in, out;
  } cases[] = {
      {root_ + "plain", root_ + "plain/"},
      {root_ + "plain/", root_ + "plain/"},
      {"plain", root_ + "plain/"},
      {"  plain  ", root_ + "plain/"},
      {"plain trailing words", root_ + "plain/"},
      {"", root_},
      {"   ", root_},
      {"plain/../plain/.", root_ + "plain/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string dir = c.in;
    EXPECT_TRUE(ValidateDirectory(dir));
    EXPECT_EQ(dir, c.out);
  }
  EXPECT_TRUE(messages_.shown.empty());
  // The probe file was created and removed again.
  EXPECT_FALSE(fs::exists(root_ + "plain/%"));
  EXPECT_FALSE(fs::exists(root_ + "%"));
  (void)sub;
}

TEST_F(ValidateDirectoryTest, AnExistingProbeNameCountsAsFound) {
  std::string d = Make("has");
  Touch(d + "%", "keep");
  std::string dir = d;
  EXPECT_TRUE(ValidateDirectory(dir));
  EXPECT_EQ(Read(d + "%"), "keep");
}

TEST_F(ValidateDirectoryTest, BadDirectoriesLoseTheProbeAndAreReported) {
  Touch(root_ + "afile");
  struct Case {
    std::string in, left;
  } cases[] = {
      {"missing", "missing/"},
      {root_ + "missing/deeper/", root_ + "missing/deeper/"},
      {"afile", "afile/"},
      {"/proc", "/proc/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    messages_.shown.clear();
    std::string dir = c.in;
    EXPECT_FALSE(ValidateDirectory(dir));
    EXPECT_EQ(dir, c.left);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0], "Not a valid path: \"" + c.left + "\" ");
  }
  EXPECT_FALSE(fs::exists(root_ + "missing"));
}

TEST_F(ValidateDirectoryTest, AFullFormLongerThanAPathFieldIsRefused) {
  std::string longName(100 - root_.size(), 'd');
  Make(longName);
  std::string dir = longName;
  EXPECT_FALSE(ValidateDirectory(dir));
  EXPECT_EQ(dir, longName + "/");
  EXPECT_EQ(messages_.shown.size(), 1u);
}

class HomeSearchTest : public ScratchDir {
 protected:
  HomeSearch Search(const std::string& programDir) {
    HomeSearch s;
    s.programFile = programDir + kProgramFileName;
    s.loadSettings = [this](const std::string& dir) {
      triedSettings.push_back(dir);
      return fs::exists(dir + "SETTINGS.%");
    };
    s.isWritable = [](const std::string&) { return true; };
    return s;
  }
  std::vector<std::string> triedSettings;
};

TEST_F(HomeSearchTest, PicksTheFirstDirectoryThatHoldsSupportFiles) {
  struct Case {
    const char* name;
    const char* namedFile;    // file placed in the named directory ("" none)
    const char* programFile;  // file placed beside the program ("" none)
    bool qu2InCwd;
    bool named;
    const char* expect;  // "named", "program", "cwd", or "" (refused)
    bool settings;
  } cases[] = {
      {"NamedWithSettings", "SETTINGS.%", "HELP.%", false, true, "named", true},
      {"NamedWithHelp", "HELP.%", "", false, true, "named", false},
      {"NamedWithExamples", "EXAMPLES.%", "", false, true, "named", false},
      {"NamedEmptyFallsToCwd", "", "HELP.%", true, true, "cwd", false},
      {"ProgramWithSettings", "", "SETTINGS.%", false, false, "program", true},
      {"ProgramWithHelp", "", "HELP.%", false, false, "program", false},
      {"ProgramWithExamples", "", "EXAMPLES.%", false, false, "program", false},
      {"OnlyTheProgramInCwd", "", "", true, false, "cwd", false},
      {"NothingAnywhere", "", "", false, false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string named = Make(std::string(c.name) + "/named");
    std::string prog = Make(std::string(c.name) + "/bin");
    std::string cwd = Make(std::string(c.name) + "/cwd");
    if (*c.namedFile) Touch(named + c.namedFile);
    if (*c.programFile) Touch(prog + c.programFile);
    if (c.qu2InCwd) Touch(cwd + kProgramFileName);
    fs::current_path(cwd);
    messages_.shown.clear();
    triedSettings.clear();

    HomeResult r = FindHomeDirectory(c.named ? named : "", Search(prog));
    std::string want = std::string(c.expect) == "named" ? named : std::string(c.expect) == "program" ? prog : cwd;
    EXPECT_EQ(r.accepted, *c.expect != '\0');
    EXPECT_EQ(r.home, want);
    EXPECT_EQ(r.settingsLoaded, c.settings);
    ASSERT_FALSE(triedSettings.empty());
    EXPECT_EQ(triedSettings[0], c.named ? named : prog);
    EXPECT_TRUE(messages_.shown.empty());
  }
}

TEST_F(HomeSearchTest, AReadOnlyProgramDirectoryUsesAPerUserHomeSeededOnce) {
  std::string prog = Make("inst/bin");
  std::string share = Make("inst/share/quantorix");
  Touch(share + "HELP.%", "help text");
  Touch(share + "MALE.ACT", "table");
  std::string user = root_ + "data/quantorix/";
  HomeSearch s = Search(prog);
  s.isWritable = [](const std::string&) { return false; };
  s.userHome = user;

  HomeResult r = FindHomeDirectory("", s);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.home, user);
  EXPECT_EQ(Read(user + "HELP.%"), "help text");
  EXPECT_EQ(Read(user + "MALE.ACT"), "table");

  // The user's own changes survive the next start.
  Touch(user + "HELP.%", "edited");
  fs::remove(user + "MALE.ACT");
  r = FindHomeDirectory("", s);
  EXPECT_EQ(r.home, user);
  EXPECT_EQ(Read(user + "HELP.%"), "edited");
  EXPECT_FALSE(fs::exists(user + "MALE.ACT"));
}

TEST_F(HomeSearchTest, AWritableInstalledCopyIsKnownByItsShareDirectory) {
  struct Case {
    const char* name;
    bool shareExists, helpBesideProgram;
    bool userHome;
  } cases[] = {
      {"BareWithShare", true, false, true},
      {"HelpBesideProgram", true, true, false},
      {"NoShare", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string prog = Make(std::string(c.name) + "/bin");
    if (c.shareExists) Touch(Make(std::string(c.name) + "/share/quantorix") + "HELP.%", "installed");
    if (c.helpBesideProgram) Touch(prog + "HELP.%", "beside");
    Touch(Make(std::string(c.name) + "/cwd") + kProgramFileName);
    fs::current_path(root_ + c.name + "/cwd");
    HomeSearch s = Search(prog);  // writable
    s.userHome = root_ + c.name + "/user/quantorix/";
    HomeResult r = FindHomeDirectory("", s);
    EXPECT_TRUE(r.accepted);
    if (c.userHome) {
      EXPECT_EQ(r.home, s.userHome);
      EXPECT_EQ(Read(s.userHome + "HELP.%"), "installed");
    } else {
      EXPECT_FALSE(fs::exists(s.userHome));
    }
  }
}

TEST_F(HomeSearchTest, ANamedDirectoryIsUsedEvenWhenTheProgramsIsReadOnly) {
  std::string prog = Make("inst/bin");
  std::string named = Make("mine");
  Touch(named + "HELP.%");
  HomeSearch s = Search(prog);
  s.isWritable = [](const std::string&) { return false; };
  s.userHome = root_ + "data/quantorix/";
  HomeResult r = FindHomeDirectory(named, s);
  EXPECT_EQ(r.home, named);
  EXPECT_FALSE(fs::exists(s.userHome));
}

TEST(PerUserHome, FollowsXdgDataHome) {
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  std::string keepXdg = oldXdg ? oldXdg : "";
  const char* oldHome = std::getenv("HOME");
  std::string keepHome = oldHome ? oldHome : "";

  ::setenv("XDG_DATA_HOME", "/x/data", 1);
  ::setenv("HOME", "/h/me", 1);
  EXPECT_EQ(PerUserHome(), "/x/data/quantorix/");
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(PerUserHome(), "/h/me/.local/share/quantorix/");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(PerUserHome(), "/h/me/.local/share/quantorix/");

  if (oldXdg) ::setenv("XDG_DATA_HOME", keepXdg.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
  if (oldHome) ::setenv("HOME", keepHome.c_str(), 1); else ::unsetenv("HOME");
}

TEST(HomeDirectoryText, PathNotFoundLines) {
  auto lines = PathNotFoundLines("/srv/q/");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Quantorix path \"/srv/q/\" not found.");
  EXPECT_EQ(lines[1], "  (This should be the directory where HELP.%, EXAMPLES.%, and other support ");
  EXPECT_EQ(lines[2], "   files are located.)");
  EXPECT_EQ(lines[3], "Append correct path to command line, immediately preceded by \"=\", and try again.");
}

TEST(HomeDirectoryText, DirectoryOfAPath) {
  EXPECT_EQ(DirectoryOf("/usr/bin/qu2"), "/usr/bin/");
  EXPECT_EQ(DirectoryOf("qu2"), "");
  EXPECT_EQ(DirectoryOf("/qu2"), "/");
  EXPECT_EQ(InstalledSupportDirectory("/opt/q/bin/qu2"), "/opt/q/bin/../share/quantorix/");
}

}  // namespace
}  // namespace qu
