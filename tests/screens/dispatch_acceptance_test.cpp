// The dispatcher in process on a data screen: every key of the two key
// tables that belongs to another module reaches that module's entry point
// with what it needs, the keys standing in for Shift chords reach the same
// entry points as the chords, and F8 draws the screen back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loans/screens.h"
#include "settings/settings.h"
#include "shell/commands.h"
#include "shell/console/console.h"
#include "shell/console/keydecoder.h"
#include "shell/dispatch.h"
#include "shell/menus.h"
#include "shell/runstate.h"
#include "tests/worksheet/headless_console.h"
#include "timevalue/screens.h"
#include "worksheet/dates.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"
#include "worksheet/services.h"

namespace qu {
namespace {

using testing::HeadlessConsole;

class DispatchHooksTest : public ::testing::Test {
 protected:
  void SetUp() override { hooksSaved_ = GetServices(); }
  void TearDown() override {
    GetServices() = hooksSaved_;
    console_.reset();
  }

  // Opens a screen on a console reading the keys, records what every hook
  // is called with, and dispatches until the keys are used up. The console
  // stays for what the test does next.
  std::vector<std::string> Run(int kind, const std::string& keys) {
    console_.reset();
    console_ = std::make_unique<HeadlessConsole>(keys);
    Con().SetColorMode(true);
    gSettings = Settings{};
    InitToday(CivilDate{2026, 12, 22});
    InitWorksheet();
    InitMenus();
    RegisterPresentValueScreen();
    RegisterChronologicalScreen();
    RegisterMortgageScreen();
    RegisterAmortizationScreen();
    RegisterInvestmentScreen();
    RegisterArbitraryLoanScreen();
    ResetDispatchState();
    Handlers(kind).prepare();
    Handlers(kind).show(false);
    GoToBlock(ScreenBlocks(kind).first);
    calls_.clear();
    Record();
    if (hookSetup_) hookSetup_();
    try {
      for (int pass = 0; pass < 200 && !console_->ScriptDone(); ++pass) DispatchKey();
    } catch (const ConsoleInputExhausted&) {
    }
    return calls_;
  }

  void Record() {
    Services& h = GetServices();
    h = Services{};
    auto add = [this](std::string s) { calls_.push_back(std::move(s)); };
    h.contextHelp = [add](int screen, int field) {
      add("help " + std::to_string(screen) + "/" + std::to_string(field));
    };
    h.helpTopic = [add](std::string_view, std::string_view t) { add("topic " + std::string(t)); };
    h.examplesThisScreen = [add](int screen) { add("examples " + std::to_string(screen)); };
    h.examplesAllScreens = [add] { add("all examples"); };
    h.chooseScript = [add](std::string_view) { add("script"); };
    h.saveScreen = [add](bool ex) { add(ex ? "save examples" : "save screens"); };
    h.openScreen = [add](bool ex) { add(ex ? "open examples" : "open screens"); };
    h.outputChoices = [add] { add("output"); };
    h.printScreen = [add] { add("print"); };
    h.calculator = [add](double v) { add("calculator " + std::to_string(v)); };
    h.calendar = [add](double n) { add("calendar " + std::to_string(static_cast<long>(n))); };
    h.settingsScreen = [add](int which) { add("settings " + std::to_string(which)); };
    h.editHeader = [add] { add("edit header"); };
    h.chooseHeader = [add] { add("choose header"); };
    h.lifeExpectancy = [add] { add("life"); };
  }

  std::unique_ptr<HeadlessConsole> console_;
  std::function<void()> hookSetup_;
  std::vector<std::string> calls_;
  Services hooksSaved_;
  RecordingMessages rec_;
  ScopedMessages scope_{&rec_};
};

using Calls = std::vector<std::string>;

TEST_F(DispatchHooksTest, KeysReachTheirCommands) {
  struct Case {
    const char* keys;
    Calls want;
  } cases[] = {
      // Help and examples; the Mortgage screen is 3, its first field 20.
      {"<F1>", {"help 3/20"}},
      {"<C-F1>", {"topic INDEX"}},
      {"<A-->", {"topic About"}},
      {"<A-F1>", {"examples 3"}},
      {"<S-F1>", {"script"}},
      // Saved screens and the example collection.
      {"<F2>", {"save screens"}},
      {"<C-s>", {"save screens"}},
      {"<C-w>", {"save screens"}},
      {"<S-C-s>", {"save examples"}},
      {"<S-C-w>", {"save examples"}},
      // Only the left Shift key picks the example collection for saving.
      {"<RS-C-s>", {"save screens"}},
      {"<F3>", {"open screens"}},
      {"<C-r>", {"open screens"}},
      {"<S-C-r>", {"open examples"}},
      {"<RS-C-r>", {"open examples"}},
      // Stand-ins on terminals that cannot send Shift with Ctrl.
      {"<C-F2>", {"save examples"}},
      {"<C-F3>", {"open examples"}},
      // Output.
      {"<C-o>", {"output"}},
      {"o", {"output"}},
      {"<C-p>", {"print"}},
      {"p", {"print"}},
      // Settings screens; 1 also through Shift+Alt-S and line 25.
      {"<A-1>", {"settings 1"}},
      {"<A-2>", {"settings 2"}},
      {"<A-3>", {"settings 3"}},
      {"<A-4>", {"settings 4"}},
      {"<S-A-s>", {"settings 1"}},
      {"<Click:25,10>", {"settings 1"}},
      // Past column 64 line 25 is no settings click.
      {"<Click:25,70>", {}},
      // The header and the tools.
      {"<C-e>", {"edit header"}},
      {"<C-f>", {"choose header"}},
      {"<C-l>", {"life"}},
      {"1234.5<A-k>", {"calculator 1234.500000"}},
      // Keys no table binds do nothing.
      {"<A-b><A-j><C-F4><F11>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(Run(kMortgageScreen, c.keys), c.want);
  }
}

// A script or an example asks for a command by its name and reaches the
// entry point the command's key reaches.
TEST_F(DispatchHooksTest, CommandsByNameReachWhatTheirKeysReach) {
  struct Case {
    const char* keys;
    const char* command;
  } cases[] = {
      {"<F1>", "CONTEXT_HELP"},         {"<C-F1>", "HELP_INDEX"},     {"<A-->", "ABOUT"},
      {"<A-F1>", "EXAMPLES_THIS_SCREEN"}, {"<S-F1>", "CHOOSE_SCRIPT"}, {"<F2>", "SAVE_SCREEN"},
      {"<S-C-s>", "SAVE_INTO_EXAMPLES"}, {"<C-r>", "OPEN_SCREEN"},     {"<S-C-r>", "OPEN_EXAMPLES"},
      {"<C-o>", "OUTPUT_CHOICES"},       {"<C-p>", "PRINT_SCREEN"},    {"<A-3>", "DIRECTORY_SETTINGS"},
      {"<C-e>", "EDIT_HEADER"},          {"<C-f>", "CHOOSE_HEADER"},   {"<C-l>", "LIFE_EXPECTANCY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const Calls byKey = Run(kMortgageScreen, c.keys);
    ASSERT_FALSE(byKey.empty());
    Run(kMortgageScreen, "");
    const std::optional<Command> command = CommandNamed(c.command);
    ASSERT_TRUE(command);
    RunCommand(*command);
    EXPECT_EQ(calls_, byKey);
  }
}

// A menu item is carried out under the shifts of the key that opened the
// menu, as its own key would be.
TEST_F(DispatchHooksTest, MenuChoicesTakeTheShiftOfTheOpeningKey) {
  struct Case {
    const char* keys;
    Calls want;
  } cases[] = {
      {"<A-f><Down><Down><Enter>", {"save screens"}},
      {"<S-A-f><Down><Down><Enter>", {"save examples"}},
      {"<S-A-f><Enter>", {"open examples"}},
      {"<A-f><Down><Down><Down><Down><Enter>", {"output"}},
      {"<A-f><Esc>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(Run(kMortgageScreen, c.keys), c.want);
  }
}

// Where the terminal speaks the kitty keyboard protocol the Shift chords
// arrive as themselves: decoded, and dispatched with the shift bits they
// came with, they reach the same commands as on the PC keyboard.
TEST_F(DispatchHooksTest, KittyChordsReachTheirCommands) {
  struct Case {
    const char* name;
    std::string bytes;
    Calls want;
  } cases[] = {
      // Left Shift pressed (57441), then Ctrl-S with Shift and Ctrl.
      {"left shift + ctrl-s", "\x1b[57441;2u\x1b[115;6u", {"save examples"}},
      {"left shift + ctrl-w", "\x1b[57441;2u\x1b[119;6u", {"save examples"}},
      // Right Shift (57447) does not pick the example collection.
      {"right shift + ctrl-s", "\x1b[57447;2u\x1b[115;6u", {"save screens"}},
      {"ctrl-s", "\x1b[115;5u", {"save screens"}},
      {"shift + ctrl-r", "\x1b[57441;2u\x1b[114;6u", {"open examples"}},
      {"ctrl-r", "\x1b[114;5u", {"open screens"}},
      {"shift + alt-s", "\x1b[57441;2u\x1b[115;4u", {"settings 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder d;
    d.Feed(c.bytes, 0);
    d.Tick(5000);
    InputEvent ev;
    std::vector<InputEvent> keys;
    while (d.Next(ev))
      if (ev.kind == InputEvent::Kind::Key) keys.push_back(ev);
    ASSERT_EQ(keys.size(), 1u);
    Run(kMortgageScreen, "");
    DispatchCommand(keys[0].key, keys[0].shifts);
    EXPECT_EQ(calls_, c.want);
  }
}

// Shift+Ctrl-V and Shift+Ctrl-U as the kitty protocol sends them show the
// version message and the memory report; without Shift they do nothing.
TEST_F(DispatchHooksTest, KittyVersionAndMemoryChords) {
  struct Case {
    std::string bytes;
    bool version, memory;
  } cases[] = {
      {"\x1b[118;6u", true, false},
      {"\x1b[118;5u", false, false},
      {"\x1b[117;6u", false, true},
      {"\x1b[117;5u", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    KeyDecoder d;
    d.Feed(c.bytes, 0);
    d.Tick(5000);
    InputEvent ev;
    ASSERT_TRUE(d.Next(ev));
    Run(kMortgageScreen, "");
    rec_.shown.clear();
    DispatchCommand(ev.key, ev.shifts);
    bool version = false, memory = false;
    for (const auto& m : rec_.shown) {
      version = version || m.rfind("Quantorix version ", 0) == 0;
      memory = memory || m.rfind("Available memory: ", 0) == 0;
    }
    EXPECT_EQ(version, c.version);
    EXPECT_EQ(memory, c.memory);
  }
}

// Y at " Save screen (Y/N) ? " leaves only when the screen was saved: a
// save that failed or was given up leaves the screen marked modified, and
// the program stays with it rather than lose it.
TEST_F(DispatchHooksTest, LeavingAfterSaveOnlyWhenTheScreenWasSaved) {
  enum class Save { kNone, kSaves, kFails };
  struct Case {
    const char* name;
    Save save;
    const char* keys;
    bool exits;
  } cases[] = {
      {"saved", Save::kSaves, "5<A-x>yy", true},
      {"save failed", Save::kFails, "5<A-x>yy", false},
      {"no saving yet", Save::kNone, "5<A-x>yy", false},
      {"not saved on purpose", Save::kFails, "5<A-x>yn", true},
      {"unmodified", Save::kFails, "<A-x>y", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int saves = 0;
    hookSetup_ = [&] {
      if (c.save == Save::kNone) {
        GetServices().saveScreen = nullptr;
        return;
      }
      GetServices().saveScreen = [&, c](bool) {
        ++saves;
        if (c.save == Save::kSaves) screenStatus &= static_cast<uint8_t>(~kModifiedBit);
      };
    };
    Run(kAmortizationScreen, c.keys);
    EXPECT_EQ(exitFlag, c.exits);
    EXPECT_EQ(leaveScreen, c.exits);
    EXPECT_EQ(saves, c.save != Save::kNone && std::string(c.keys).find("yy") != std::string::npos ? 1 : 0);
    // The screen kept its value when the program stayed.
    if (!c.exits) {
      EXPECT_NE(Con().ReadText(6, 1, 13).find('5'), std::string::npos);
    }
  }
}

// In pop-up mode Alt-X leaves at once; Shift with Alt-X or Alt-Q, or the
// File menu's "Unload pop-up", asks at column 25 of row 12 and unloads on Y.
TEST_F(DispatchHooksTest, PopupExitAndUnload) {
  struct Case {
    const char* keys;
    bool popup;
    bool exits, unloads;
  } cases[] = {
      {"<A-x>", true, true, false},
      {"<S-A-x>y", true, true, true},
      {"<S-A-q>y", true, true, true},
      {"<S-A-x>n", true, false, false},
      {"<S-A-x><Esc>", true, false, false},
      {"<A-f><Up><Up><Enter>y", true, true, true},
      // In the foreground Shift changes nothing, and the menu item is off.
      {"<S-A-x>y", false, true, false},
      {"<A-f><Up><Up><Enter>y", false, false, false},
  };
  const bool wasPopup = PopupMode;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + (c.popup ? " pop-up" : " foreground"));
    PopupMode = c.popup;
    Run(kAmortizationScreen, c.keys);
    EXPECT_EQ(exitFlag, c.exits);
    EXPECT_EQ(unloadFlag, c.unloads);
  }
  // The question each asks, as the screen shows it while it waits.
  struct Prompt {
    bool popup;
    const char* keys;
    int col;
    std::string text;
  } prompts[] = {
      {true, "<S-A-x>", 25, " Remove from memory (Y/N) ? "},
      {false, "<S-A-x>", 29, " Exit to DOS (Y/N) ? "},
      {false, "<A-x>", 29, " Exit to DOS (Y/N) ? "},
  };
  for (const Prompt& p : prompts) {
    SCOPED_TRACE(p.text);
    PopupMode = p.popup;
    Run(kAmortizationScreen, p.keys);
    std::string row;
    for (int col = p.col; col < p.col + static_cast<int>(p.text.size()); ++col)
      row += char(console_->Shown().cells[11][col - 1].ch);
    EXPECT_EQ(row, p.text);
  }
  PopupMode = wasPopup;
}

TEST_F(DispatchHooksTest, TheCalendarGetsTheDayNumberOfTheCell) {
  // The Amortization screen's loan date is its second field.
  auto jan31 = Run(kAmortizationScreen, "1000<Tab>013126<A-d>");
  auto mar1 = Run(kAmortizationScreen, "1000<Tab>030126<A-d>");
  ASSERT_EQ(jan31.size(), 1u);
  ASSERT_EQ(mar1.size(), 1u);
  const long a = std::stol(jan31[0].substr(9)), b = std::stol(mar1[0].substr(9));
  EXPECT_EQ(b - a, 29);
}

TEST_F(DispatchHooksTest, ARefreshDrawsTheScreenBack) {
  HeadlessConsole console("<F8>");
  Con().SetColorMode(true);
  gSettings = Settings{};
  InitToday(CivilDate{2026, 12, 22});
  InitWorksheet();
  InitMenus();
  RegisterAmortizationScreen();
  ResetDispatchState();
  activeScreen = kAmortizationScreen;
  Handlers(kAmortizationScreen).prepare();
  Handlers(kAmortizationScreen).show(false);
  GoToBlock(ScreenBlocks(kAmortizationScreen).first);
  DrawBottomLine();
  std::vector<Cell> before;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) before.push_back(Con().At(r, c));
  // Something wrote over the frame, a cell and the settings line.
  Con().FastWrite(2, 1, "XXXXXXXXXX", 0x4F);
  Con().FastWrite(6, 3, "garbage", 0x4F);
  Con().FastWrite(25, 1, "  Message left on line 25", 0x4F);
  try {
    DispatchKey();
  } catch (const ConsoleInputExhausted&) {
  }
  size_t i = 0;
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c, ++i) {
      EXPECT_EQ(Con().At(r, c).ch, before[i].ch) << r << "," << c;
      EXPECT_EQ(Con().At(r, c).attr, before[i].attr) << r << "," << c;
    }
}

}  // namespace
}  // namespace qu
