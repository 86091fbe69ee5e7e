#include "shell/startup.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/program.h"
#include "settings/settings.h"
#include "shell/console/headless.h"
#include "shell/fatal.h"
#include "shell/homedir.h"
#include "worksheet/messages.h"

namespace qu {
namespace {

namespace fs = std::filesystem;

TEST(Version, TextFromItsParts) {
  struct Case {
    int major, minor, pre;
    std::string text;
  } cases[] = {
      {3, 28, 0, "3.28-copr"},
      {3, 5, 0, "3.05-copr"},
      {3, 28, 2, "3.28\xE1" "2-copr"},
      {3, 28, 123456, "3.28\xE1" "123456-"},  // at most 12 characters
  };
  for (const Case& c : cases) EXPECT_EQ(VersionText(c.major, c.minor, c.pre), c.text);
  EXPECT_EQ(VersionText(), "3.28-copr");
}

TEST(HotKey, TextNamesTheShiftsInFixedOrder) {
  struct Case {
    uint8_t scan, mask;
    const char* text;
  } cases[] = {
      {0x19, 6, "Ctrl + Left Shift + P"},
      {30, 8 | 1, "Alt + Right Shift + A"},
      {44, 8 | 4, "Alt + Ctrl + Z"},
      {16, 2 | 1, "Left Shift + Right Shift + Q"},
  };
  for (const Case& c : cases) EXPECT_EQ(HotKeyText(HotKey{c.scan, c.mask}), c.text);
  EXPECT_EQ(AlreadyResidentLine(HotKey{}), "Quantorix already in memory.  Press Ctrl + Left Shift + P to activate.");
}

class RecordingOutput : public StartupOutput {
 public:
  void ClearScreen() override { lines.push_back("<clear>"); }
  void WriteLn(std::string_view t) override { lines.emplace_back(t); }
  std::vector<std::string> lines;
};

TEST(LowMemory, WarnsBelow16KThroughTheProbe) {
  struct Case {
    int64_t free;
    std::vector<std::string> lines;
  } cases[] = {
      {1000, {"<clear>", "Warning: low memory for workspace (1000 available)."}},
      {16383, {"<clear>", "Warning: low memory for workspace (16383 available)."}},
      {0, {"<clear>", "Warning: low memory for workspace (0 available)."}},
      {16384, {}},
      {int64_t(1) << 40, {}},
  };
  RecordingOutput out;
  StartupOutput* prev = SetStartupOutput(&out);
  for (const Case& c : cases) {
    out.lines.clear();
    FreeMemoryProbe old = SetFreeMemoryProbe([&] { return c.free; });
    CheckWorkingMemory();
    SetFreeMemoryProbe(old);
    EXPECT_EQ(out.lines, c.lines) << c.free;
  }
  SetStartupOutput(prev);
}

TEST(LowMemory, TheRealProbeFindsRoom) { EXPECT_GE(FreeWorkingMemory(), kLowMemoryBytes); }

// A scratch home holding the settings file, and a headless console.
class StartupFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::MakeTempDir("qu_start");
    gSettings = Settings{};
    TakeSettingsSnapshot();
    homeDirectory = root_;
    InstallConsole(std::make_unique<Console>(std::make_unique<HeadlessBackend>(std::vector<ScriptItem>{}, sink_)));
    prevOut_ = SetStartupOutput(&out_);
  }
  void TearDown() override {
    RestoreFatalHandler();
    SetStartupOutput(prevOut_);
    InstallConsole(nullptr);
    gSettings = Settings{};
    TakeSettingsSnapshot();
    homeDirectory.clear();
    fs::remove_all(root_);
  }
  std::string Dir(const std::string& rel) {
    fs::create_directories(root_ + rel);
    return root_ + rel + "/";
  }
  static void WriteSettings(const std::string& dir, const Settings& s) {
    SettingsImage img = Encode(s);
    std::ofstream(dir + kSettingsFileName, std::ios::binary).write(reinterpret_cast<const char*>(img.data()), img.size());
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string root_;
  std::ostringstream sink_;
  RecordingOutput out_;
  StartupOutput* prevOut_ = nullptr;
  RecordingMessages messages_;
  ScopedMessages scoped_{&messages_};
};

TEST_F(StartupFixture, HotKeyLetterFromTheCommandLine) {
  struct Case {
    char given, after;
    uint8_t scan;
    bool saved;
  } cases[] = {
      {'Q', 'Q', 16, true},   // a new letter is saved with the shift mask kept
      {'P', 'P', 0x19, false},  // the letter in force: nothing to save
      {' ', 'P', 0x19, false},  // none given: the settings' letter
      {'1', 'P', 0x19, false},
      {'=', 'P', 0x19, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    fs::remove(root_ + kSettingsFileName);
    gSettings = Settings{};
    TakeSettingsSnapshot();
    char letter = c.given;
    ApplyHotKeyLetter(letter);
    EXPECT_EQ(letter, c.after);
    EXPECT_EQ(gSettings.hotKey.scanCode, c.scan);
    EXPECT_EQ(gSettings.hotKey.shiftMask, 6);
    std::string file = Read(root_ + kSettingsFileName);
    EXPECT_EQ(!file.empty(), c.saved);
    if (c.saved) {
      ASSERT_EQ(file.size(), kSettingsSize);
      EXPECT_EQ(static_cast<uint8_t>(file[50]), c.scan);
      EXPECT_EQ(static_cast<uint8_t>(file[51]), 6);
    }
  }
}

TEST_F(StartupFixture, TheNamedHomeKeepsItsCaseAndItsSettings) {
  struct Case {
    const char* name;
    uint8_t bypass, lastScreen, wantLastScreen;
  } cases[] = {
      {"MenuFirst", 0, 4, 0},
      {"BypassToAmortization", 1, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = Dir(std::string("Mixed") + c.name);
    Settings s;
    s.bypassMainMenu = c.bypass;
    s.lastScreen = c.lastScreen;
    WriteSettings(dir, s);
    gSettings = Settings{};
    EXPECT_FALSE(StartupCheck({"=" + dir}));
    EXPECT_EQ(homeDirectory, dir);
    EXPECT_EQ(gSettings.lastScreen, c.wantLastScreen);
    EXPECT_TRUE(FatalHandlerInstalled());
    RestoreFatalHandler();
  }
  EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(StartupFixture, AnInvalidNamedHomeFallsBackToTheProgramsDirectory) {
  EXPECT_FALSE(StartupCheck({"=" + root_ + "nowhere"}));
  ASSERT_EQ(messages_.shown.size(), 1u);
  EXPECT_EQ(messages_.shown[0], "Not a valid path: \"" + root_ + "nowhere/\" ");
  // The test program sits in the build directory beside the support files.
  EXPECT_EQ(homeDirectory, DirectoryOf(OwnProgramFile()));
}

TEST_F(StartupFixture, PopupSwitchAndDisplayLetters) {
  struct Case {
    std::vector<std::string> args;
    uint8_t colorMode;
    bool popup;
    char letter;
    bool colour;
  } cases[] = {
      {{"@q"}, 0, true, 'Q', true},
      {{"@", "m"}, 0, true, 'P', false},
      {{"x"}, 2, false, 'P', false},
      {{"x"}, 1, false, 'P', true},
      {{"mono", "x"}, 1, false, 'P', true},  // the settings overrule the display set-up
      {{"m"}, 1, false, 'P', false},         // and the letter overrules the settings
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::string dir = Dir("home");
    Settings s;
    s.colorMode = c.colorMode;
    WriteSettings(dir, s);
    Con().SetColorMode(true);
    std::vector<std::string> args = c.args;
    args.push_back("=" + dir);
    EXPECT_EQ(StartupCheck(args), c.popup);
    EXPECT_EQ(PopupMode, c.popup);
    EXPECT_EQ(hotKeyLetter, c.letter);
    EXPECT_EQ(Con().ColorMode(), c.colour);
    RestoreFatalHandler();
  }
}

TEST_F(StartupFixture, AStaleSwapFileIsRemoved) {
  std::string dir = Dir("home");
  std::string swap = Dir("swap");
  Settings s;
  s.swapPath = swap.substr(0, swap.size() - 1);  // without the final '/'
  WriteSettings(dir, s);
  std::ofstream(swap + "SWAP_IN.%") << "old";
  std::ofstream(swap + "SWAP_OUT.%") << "kept";
  StartupCheck({"=" + dir});
  EXPECT_FALSE(fs::exists(swap + "SWAP_IN.%"));
  EXPECT_TRUE(fs::exists(swap + "SWAP_OUT.%"));
  EXPECT_EQ(ScreenSaveBuffer(0).size(), 2000u);
  EXPECT_EQ(ScreenSaveBuffer(1).size(), 2000u);
}

}  // namespace
}  // namespace qu

namespace qu {
namespace {

TEST(FatalScreen, AddressIsTwoHexNumbersWithoutLeadingZeros) {
  struct Case {
    uint64_t offset;
    const char* text;
  } cases[] = {
      {0, "0:0"}, {0xFFFF, "0:FFFF"}, {0x10000, "1:0"}, {0x1A2B3, "1:A2B3"}, {0x12345678, "1234:5678"}, {0xABC00F0, "ABC:F0"},
  };
  for (const Case& c : cases) EXPECT_EQ(FailureAddressText(c.offset), c.text);
  EXPECT_EQ(FatalErrorLine(216, 0x1A2B3),
            "Quantorix is unable to continue.  (Error #216 at 1:A2B3)  Version 3.28-copr");
}

TEST(FatalScreen, HelpLineFitsTheRow) {
  std::string l = FatalHelpLine();
  EXPECT_LE(l.size(), 80u);
  const std::string prompt = "   Any key to print screen, or <Esc> to exit.";
  ASSERT_GT(l.size(), prompt.size());
  EXPECT_EQ(l.substr(l.size() - prompt.size()), prompt);
}

// The fuzz harness relies on its own end being reached, after the finish.
TEST(FatalScreen, EndsThroughTheEndItWasGivenAfterTheFinish) {
  EXPECT_EXIT(
      {
        SetFatalFinish([] { std::fputs("finish;", stderr); });
        SetFatalExit([](int code) {
          std::fprintf(stderr, "end %d;", code);
          ::_exit(40 + code);
        });
        FatalEnd(kUncaughtExceptionError, 0);
      },
      ::testing::ExitedWithCode(40 + kFatalExitCode), "finish;end 3;");
  // An end that returns still ends the process.
  EXPECT_EXIT(
      {
        SetFatalExit([](int) {});
        FatalEnd(kUncaughtExceptionError, 0);
      },
      ::testing::ExitedWithCode(kFatalExitCode), "");
}

}  // namespace
}  // namespace qu
