// The command table and the key tables: every key of the two key tables and
// every menu item stands for the command the program's own tables name for
// it, written out here by name so that a binding moved to another command,
// or shadowed by a second binding of the same key, shows.
#include "shell/commands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/keytable.h"
#include "shell/menus.h"
#include "worksheet/model.h"

namespace qu {
namespace {

constexpr uint8_t kL = kLeftShift, kR = kRightShift;

struct KeyCase {
  Key key;
  uint8_t shifts;
  std::string_view command;
};

// Keys with character 0, by scan code.
const KeyCase kExtendedCases[] = {
    {{0, 59}, 0, "CONTEXT_HELP"},
    {{0, 94}, 0, "HELP_INDEX"},
    {{0, 104}, 0, "EXAMPLES_THIS_SCREEN"},
    {{0, 84}, 0, "CHOOSE_SCRIPT"},
    {{0, 58}, 0, "EXAMPLES_ALL_SCREENS"},
    {{0, 60}, 0, "SAVE_SCREEN"},
    {{0, 60}, kL, "SAVE_SCREEN"},
    {{0, 61}, 0, "OPEN_SCREEN"},
    {{0, 95}, 0, "SAVE_INTO_EXAMPLES"},
    {{0, 96}, 0, "OPEN_EXAMPLES"},
    {{0, 66}, 0, "REFRESH"},
    {{0, 67}, 0, "CALCULATE"},
    {{0, 68}, 0, "FILE_MENU"},
    {{0, 131}, 0, "SYSTEM_MENU"},
    {{0, 33}, 0, "FILE_MENU"},
    {{0, 18}, 0, "EDIT_MENU"},
    {{0, 31}, 0, "SETTINGS_MENU"},
    {{0, 31}, kL, "COMPUTATIONAL_SETTINGS"},
    {{0, 31}, kR, "COMPUTATIONAL_SETTINGS"},
    {{0, 17}, 0, "WINDOWS_MENU"},
    {{0, 46}, 0, "CALC_MENU"},
    {{0, 35}, 0, "HELP_MENU"},
    {{0, 25}, 0, "PRESENT_VALUE_SCREEN"},
    {{0, 49}, 0, "CHRONOLOGICAL_SCREEN"},
    {{0, 50}, 0, "MORTGAGE_SCREEN"},
    {{0, 30}, 0, "AMORTIZATION_SCREEN"},
    {{0, 23}, 0, "INVESTMENT_SCREEN"},
    {{0, 19}, 0, "ARBITRARY_LOAN_SCREEN"},
    {{0, 38}, 0, "LAST_SCREEN"},
    {{0, 37}, 0, "CALCULATOR"},
    {{0, 32}, 0, "CALENDAR"},
    {{0, 45}, 0, "EXIT"},
    {{0, 45}, kR, "EXIT_OR_UNLOAD"},
    {{0, 16}, 0, "EXIT"},
    {{0, 16}, kL, "EXIT_OR_UNLOAD"},
    {{0, 103}, 0, "UNLOAD"},
    {{0, 120}, 0, "COMPUTATIONAL_SETTINGS"},
    {{0, 121}, 0, "PRINTER_SETTINGS"},
    {{0, 122}, 0, "DIRECTORY_SETTINGS"},
    {{0, 123}, 0, "DISPLAY_SETTINGS"},
    {{0, 130}, 0, "ABOUT"},
    {{0, 47}, 0, "VERSION"},
    {{0, 22}, 0, "MEMORY_REPORT"},
    {{0, 145}, 0, "NEW_ROW"},
    {{0, 72}, 0, "UP"},
    {{0, 80}, 0, "DOWN"},
    {{0, 73}, 0, "PAGE_UP"},
    {{0, 81}, 0, "PAGE_DOWN"},
    {{0, 71}, 0, "CELL_START"},
    {{0, 79}, 0, "CELL_END"},
    {{0, 75}, 0, "LEFT"},
    {{0, 77}, 0, "RIGHT"},
    {{0, 119}, 0, "BLOCK_FIRST_FIELD"},
    {{0, 117}, 0, "BLOCK_LAST_FIELD"},
    {{0, 115}, 0, "PREVIOUS_BLOCK"},
    {{0, 116}, 0, "NEXT_BLOCK"},
    {{0, 15}, 0, "PREVIOUS_FIELD"},
    {{0, 83}, 0, "DELETE_CHAR"},
    {{0, 83}, kL, "BLANK_CELL"},
    {{0, 82}, 0, "INSERT_TOGGLE"},
    {{0, 0xEF}, 0, "CLICK"},
    {{0, 0xED}, 0, "PASTE_TEXT"},
    // Keys no table binds.
    {{0, 63}, 0, "NONE"},
    {{0, 48}, 0, "NONE"},
};

// Keys with a character; the scan code plays no part.
const KeyCase kCharacterCases[] = {
    {{1, 30}, 0, "SCREEN_SPECIAL"},
    {{3, 46}, 0, "COPY_LINE"},
    {{4, 32}, 0, "CLEAR_CELL"},
    {{5, 18}, 0, "EDIT_HEADER"},
    {{6, 33}, 0, "CHOOSE_HEADER"},
    {{7, 34}, 0, "GLOBAL_OPTIONS"},
    {{8, 14}, 0, "BACKSPACE"},
    {{9, 15}, 0, "NEXT_FIELD"},
    {{9, 15}, kR, "PREVIOUS_FIELD"},
    {{10, 28}, 0, "CLEAR_LINE"},
    {{12, 38}, 0, "LIFE_EXPECTANCY"},
    {{13, 28}, 0, "ENTER"},
    {{13, 28}, kL, "NEW_ROW"},
    {{14, 49}, 0, "INSERT_LINE"},
    {{15, 24}, 0, "OUTPUT_CHOICES"},
    {{'O', 24}, 0, "OUTPUT_CHOICES"},
    {{16, 25}, 0, "PRINT_SCREEN"},
    {{'P', 25}, 0, "PRINT_SCREEN"},
    {{17, 16}, 0, "EXIT"},
    {{17, 16}, kL, "EXIT"},
    {{24, 45}, 0, "EXIT"},
    {{18, 19}, 0, "OPEN_SCREEN"},
    {{18, 19}, kR, "OPEN_EXAMPLES"},
    {{19, 31}, 0, "SAVE_SCREEN"},
    {{19, 31}, kL, "SAVE_INTO_EXAMPLES"},
    {{19, 31}, kR, "SAVE_SCREEN"},
    {{23, 17}, 0, "SAVE_SCREEN"},
    {{23, 17}, kL, "SAVE_INTO_EXAMPLES"},
    {{20, 20}, 0, "TABLE"},
    {{21, 22}, 0, "NONE"},
    {{21, 22}, kL, "MEMORY_REPORT"},
    {{22, 47}, 0, "NONE"},
    {{22, 47}, kR, "VERSION"},
    {{25, 21}, 0, "DELETE_LINE"},
    {{26, 44}, 0, "NEW_SCREEN"},
    {{27, 1}, 0, "LEAVE_EXAMPLE"},
    {{28, 43}, 0, "MAIN_MENU"},
    {{'?', 53}, 0, "MARK_TO_SOLVE"},
    {{'U', 22}, 0, "MARK_TO_SOLVE"},
    {{'C', 46}, 0, "CALCULATE"},
    {{'F', 33}, 0, "FILL_EXTENDED_OPTIONS"},
    {{'H', 35}, 0, "HARDEN"},
    {{'I', 23}, 0, "OPEN_ENDED_DATE"},
    {{'M', 50}, 0, "COPY_TO_CLIPBOARD"},
    {{'R', 19}, 0, "PASTE_CLIPBOARD"},
    {{'T', 20}, 0, "TODAY"},
    {{'V', 47}, 0, "VARIABLE_RATE"},
    {{'X', 45}, 0, "EXTENDED_OPTIONS"},
    // Everything else is typed (or refused) by the cell.
    {{'5', 6}, 0, "TYPE"},
    {{' ', 57}, 0, "TYPE"},
    {{',', 51}, 0, "TYPE"},
    {{'Z', 44}, 0, "TYPE"},
    {{'S', 31}, 0, "TYPE"},
};

std::string_view Bound(const KeyCase& c) { return CommandName(BoundCommand(c.key, c.shifts)); }

TEST(KeyTables, EveryKeyStandsForItsCommand) {
  for (const KeyCase& c : kExtendedCases)
    EXPECT_EQ(Bound(c), c.command) << "scan " << int(c.key.scan);
  for (const KeyCase& c : kCharacterCases)
    EXPECT_EQ(Bound(c), c.command) << "character " << int(c.key.ch);
}

// A binding the cases above do not name, or one that a first binding of the
// same key hides, is a key whose meaning nobody checked.
TEST(KeyTables, EveryBindingIsNamedAboveAndReachable) {
  auto named = [](std::span<const KeyCase> cases, const KeyBinding& b) {
    for (const KeyCase& c : cases)
      if (c.shifts == 0 &&
          (b.key.ch == 0 ? c.key.ch == 0 && c.key.scan == b.key.scan : c.key.ch == b.key.ch))
        return CommandName(b.command) == c.command;
    return false;
  };
  for (const KeyBinding& b : ExtendedKeyTable()) {
    EXPECT_TRUE(named(kExtendedCases, b)) << "scan " << int(b.key.scan);
    EXPECT_EQ(BoundCommand(b.key, 0), b.command) << "scan " << int(b.key.scan);
  }
  for (const KeyBinding& b : CharacterKeyTable()) {
    EXPECT_TRUE(named(kCharacterCases, b)) << "character " << int(b.key.ch);
    EXPECT_EQ(BoundCommand(b.key, 0), b.command) << "character " << int(b.key.ch);
  }
}

TEST(KeyTables, LettersOpenMenusExceptWhereTheCellTakesThem) {
  struct Case {
    uint8_t ch;
    int field;
    bool computed;
    std::string_view menu;
  } cases[] = {
      {'=', 16, true, "SYSTEM_MENU"},  {'E', 16, true, "EDIT_MENU"},
      {'W', 78, true, "WINDOWS_MENU"}, {'F', 20, false, "FILE_MENU"},
      {'F', 78, false, "NONE"},        {'S', 20, false, "SETTINGS_MENU"},
      {'S', 16, false, "NONE"},        {'H', 20, false, "HELP_MENU"},
      {'H', 20, true, "NONE"},         {'C', 20, false, "NONE"},
      {'M', 20, false, "NONE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, char(c.ch)) + " in field " + std::to_string(c.field));
    EXPECT_EQ(CommandName(MenuOfLetter(c.ch, c.field, c.computed)), c.menu);
  }
  EXPECT_EQ(MenuLetterTable().size(), 6u);
}

TEST(KeyTables, ToggleFieldsTakeThePrintableKeysThatAreNoCommandThere) {
  for (uint8_t ch : {'S', 'A', '5', ' ', 'M', 'R', '?'})
    EXPECT_TRUE(ToggleFieldTakes(Key{ch, 0})) << ch;
  for (uint8_t ch : {'C', 'H', 'O', 'P', 'V', 'X'})
    EXPECT_FALSE(ToggleFieldTakes(Key{ch, 0})) << ch;
  for (Key k : {Key{13, 28}, Key{9, 15}, Key{27, 1}, Key{0, 59}, Key{127, 14}})
    EXPECT_FALSE(ToggleFieldTakes(k));
}

// A menu item's command is chosen by the key the item shows, and carries out
// what that key does typed; Shift held with the key that opened the menu
// picks the key's shifted command.
TEST(MenuItems, EveryItemStandsForTheCommandItShows) {
  struct Item {
    int menu, item;
    std::string_view text;
    std::string_view command;
    Key key;
  } items[] = {
      {kSystemMenu, 1, "Choose a calc script  Shft-F1", "CHOOSE_SCRIPT", {0, 84}},
      {kSystemMenu, 2, "Refresh display            F8", "REFRESH", {0, 66}},
      {kSystemMenu, 3, "Main Menu                    ", "MAIN_MENU", {28, 0}},
      {kSystemMenu, 4, "About Quantorix              ", "ABOUT", {0, 130}},
      {kFileMenu, 1, "Open     Ctrl-R", "OPEN_SCREEN", {18, 0}},
      {kFileMenu, 2, "New      Ctrl-Z", "NEW_SCREEN", {26, 0}},
      {kFileMenu, 3, "Save     Ctrl-S", "SAVE_SCREEN", {19, 0}},
      {kFileMenu, 4, "Print    Ctrl-P", "PRINT_SCREEN", {16, 0}},
      {kFileMenu, 5, "Output   Ctrl-O", "OUTPUT_CHOICES", {15, 0}},
      {kFileMenu, 6, "Table    Ctrl-T", "TABLE", {20, 0}},
      {kFileMenu, 7, "Global   Ctrl-G", "GLOBAL_OPTIONS", {7, 0}},
      {kFileMenu, 8, "Unload pop-up  ", "UNLOAD", {0, 103}},
      {kFileMenu, 9, "Exit      Alt-X", "EXIT", {0, 45}},
      {kEditMenu, 1, "Copy line       Ctrl-C", "COPY_LINE", {3, 0}},
      {kEditMenu, 2, "Insert line     Ctrl-N", "INSERT_LINE", {14, 0}},
      {kEditMenu, 3, "Delete line     Ctrl-Y", "DELETE_LINE", {25, 0}},
      {kEditMenu, 4, "Clear cell    Shft-Del", "CLEAR_CELL", {4, 0}},
      {kEditMenu, 5, "Clear screen    Ctrl-Z", "NEW_SCREEN", {26, 0}},
      {kEditMenu, 6, "Copy to clipboard    M", "COPY_TO_CLIPBOARD", {77, 0}},
      {kEditMenu, 7, "Paste fr clipboard   R", "PASTE_CLIPBOARD", {82, 0}},
      {kEditMenu, 8, "Harden value         H", "HARDEN", {72, 0}},
      {kEditMenu, 9, "Edit header     Ctrl-E", "EDIT_HEADER", {5, 0}},
      {kSettingsMenu,
       1,
       "Computational                       ",
       "COMPUTATIONAL_SETTINGS",
       {0, 120}},
      {kSettingsMenu, 2, "Printer                             ", "PRINTER_SETTINGS", {0, 121}},
      {kSettingsMenu, 3, "Directories                         ", "DIRECTORY_SETTINGS", {0, 122}},
      {kSettingsMenu, 4, "Display and pop-up                  ", "DISPLAY_SETTINGS", {0, 123}},
      {kSettingsMenu, 5, "Edit header                   Ctrl-E", "EDIT_HEADER", {5, 0}},
      {kSettingsMenu, 6, "Chg header file (\"NONE\")      Ctrl-F", "CHOOSE_HEADER", {6, 0}},
      {kWindowsMenu, 1, "Mortgage       Alt-M", "MORTGAGE_SCREEN", {0, 50}},
      {kWindowsMenu, 2, "Amortization   Alt-A", "AMORTIZATION_SCREEN", {0, 30}},
      {kWindowsMenu, 3, "  Extended optns   X", "EXTENDED_OPTIONS", {'X', 0}},
      {kWindowsMenu, 4, "Chronological  Alt-N", "CHRONOLOGICAL_SCREEN", {0, 49}},
      {kWindowsMenu, 5, "Present value  Alt-P", "PRESENT_VALUE_SCREEN", {0, 25}},
      {kWindowsMenu, 6, "  Variable rate    V", "VARIABLE_RATE", {'V', 0}},
      {kWindowsMenu, 7, "Investment     Alt-I", "INVESTMENT_SCREEN", {0, 23}},
      {kWindowsMenu, 8, "Arbitrary loan Alt-R", "ARBITRARY_LOAN_SCREEN", {0, 19}},
      {kWindowsMenu, 9, "Last active    Alt-L", "LAST_SCREEN", {0, 38}},
      {kWindowsMenu, 10, "Calculator     Alt-K", "CALCULATOR", {0, 37}},
      {kWindowsMenu, 11, "Calendar       Alt-D", "CALENDAR", {0, 32}},
      {kCalcMenu, 1, "Calculate                         C", "CALCULATE", {'C', 0}},
      {kCalcMenu, 2, "Life expectancy              Ctrl-L", "LIFE_EXPECTANCY", {12, 0}},
      {kCalcMenu, 3, "Actuarial calc               Ctrl-A", "SCREEN_SPECIAL", {1, 0}},
      {kCalcMenu, 4, "Compare APR's                Ctrl-A", "SCREEN_SPECIAL", {1, 0}},
      {kCalcMenu, 5, "Table output                 Ctrl-T", "TABLE", {20, 0}},
      {kCalcMenu, 6, "Generate multiple mtg lines  Ctrl-T", "TABLE", {20, 0}},
      {kCalcMenu, 7, "Computational settings        Alt-S", "COMPUTATIONAL_SETTINGS", {0, 120}},
      {kHelpMenu, 1, "Contextual Help                  F1", "CONTEXT_HELP", {0, 59}},
      {kHelpMenu, 2, "Help index                   Ctl-F1", "HELP_INDEX", {0, 94}},
      {kHelpMenu, 3, "Examples this screen         Alt-F1", "EXAMPLES_THIS_SCREEN", {0, 104}},
      {kHelpMenu, 4, "Selected examples fr all screens   ", "EXAMPLES_ALL_SCREENS", {0, 58}},
      {kHelpMenu, 5, "Choose a calc script        Shft-F1", "CHOOSE_SCRIPT", {0, 84}},
      {kMainMenu, 1, "Help                                F1", "CONTEXT_HELP", {0, 59}},
      {kMainMenu, 2, "Selected examples, all screens  Alt-F1", "EXAMPLES_THIS_SCREEN", {0, 104}},
      {kMainMenu, 3, "Choose a calculation script    Shft-F1", "CHOOSE_SCRIPT", {0, 84}},
      {kMainMenu, 4, "Present Value screen             Alt-P", "PRESENT_VALUE_SCREEN", {0, 25}},
      {kMainMenu, 5, "Amortization screen              Alt-A", "AMORTIZATION_SCREEN", {0, 30}},
      {kMainMenu, 6, "Mortgage screen                  Alt-M", "MORTGAGE_SCREEN", {0, 50}},
      {kMainMenu, 7, "Investment screen                Alt-I", "INVESTMENT_SCREEN", {0, 23}},
      {kMainMenu, 8, "Arbitrary loan                   Alt-R", "ARBITRARY_LOAN_SCREEN", {0, 19}},
      {kMainMenu, 9, "Settings menu                    Alt-S", "SETTINGS_MENU", {0, 31}},
      {kMainMenu, 10, "Quit program                     Alt-X", "EXIT", {0, 45}},
      {kMainMenu, 11, "Unload pop-up                Shf-Alt-X", "UNLOAD", {0, 103}},
  };
  InitWorksheet();
  InitMenus();
  std::set<std::pair<int, int>> seen;
  for (const Item& it : items) {
    SCOPED_TRACE(it.text);
    const MenuDef& m = Menu(it.menu);
    ASSERT_LE(it.item, kMaxMenuItems);
    const Command c = m.itemCommands[it.item - 1];
    EXPECT_EQ(m.items[it.item - 1], it.text);
    EXPECT_EQ(CommandName(c), it.command);
    EXPECT_EQ(CommandKey(c), it.key);
    // Chosen, it does what its key does typed.
    EXPECT_EQ(BoundCommand(it.key, 0), c);
    EXPECT_EQ(ShiftedChoice(c, 0), c);
    seen.insert({it.menu, it.item});
  }
  // Every item of every menu is named above.
  for (int id = 0; id <= kMainMenu; ++id) {
    const int count = id == kMainMenu ? kMaxMenuItems : Menu(id).count;
    for (int i = 1; i <= count; ++i)
      EXPECT_TRUE(seen.count({id, i})) << "menu " << id << " item " << i;
  }
}

TEST(MenuItems, ShiftWithTheOpeningKeyPicksTheShiftedCommand) {
  struct Case {
    std::string_view chosen;
    uint8_t shifts;
    std::string_view carried;
  } cases[] = {
      {"SAVE_SCREEN", kL, "SAVE_INTO_EXAMPLES"},
      {"SAVE_SCREEN", kR, "SAVE_SCREEN"},
      {"OPEN_SCREEN", kR, "OPEN_EXAMPLES"},
      {"EXIT", kL, "EXIT_OR_UNLOAD"},
      {"EXIT", 0, "EXIT"},
      {"HARDEN", kL, "HARDEN"},
      {"CALCULATE", kR, "CALCULATE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    auto chosen = CommandNamed(c.chosen);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(CommandName(ShiftedChoice(*chosen, c.shifts)), c.carried);
  }
}

TEST(CommandTable, NamesAreUniqueAndFindTheirCommand) {
  std::set<std::string_view> names;
  for (int i = 0; i < kCommandCount; ++i) {
    const Command c = static_cast<Command>(i);
    EXPECT_EQ(InfoOf(c).command, c);
    EXPECT_FALSE(CommandName(c).empty());
    EXPECT_TRUE(names.insert(CommandName(c)).second) << CommandName(c);
    EXPECT_EQ(CommandNamed(CommandName(c)), c);
  }
  EXPECT_FALSE(CommandNamed("NO_SUCH_COMMAND"));
  EXPECT_FALSE(CommandNamed("save_screen"));
}

}  // namespace
}  // namespace qu
