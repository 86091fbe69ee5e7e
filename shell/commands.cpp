/*
 * Keeps one compile-time table with a row for each command: the name scripts use, the key menus
 * show and whether a cell is needed. Lookups by command use the enumeration value as the row
 * index, so the rows must stand in enumeration order, and a compile-time check holds them to it.
 * Lookups by name scan the same table, so a name and its command cannot drift apart. Nothing here
 * changes at run time, so the references and string views handed out stay valid for the whole run.
 */
#include "shell/commands.h"

#include <array>

#include "shell/scancodes.h"

namespace qu {
namespace {

using C = Command;
// Marks a row with no menu key. Several rows share it, so it must not be used to find a command.
// Its character is 255 rather than 0 because a zero character would make it an extended key.
constexpr Key kNoKey{255, 0};
// Extended keys have character 0 and carry their scan code in the high byte of code():
// Ext(0x3B).code() is 0x3B00.
constexpr Key Ext(uint8_t s) { return Key{0, s}; }
// Leaves the scan code 0, and Key equality compares both bytes, so a key that also carries a scan
// code does not equal this one. Chr('C').code() is 0x0043.
constexpr Key Chr(uint8_t c) { return Key{c, 0}; }

// The key of each command is the one its menu item carries.
constexpr std::array<CommandInfo, kCommandCount> kCommands = {{
    {C::kNone, "NONE", kNoKey, false},
    {C::kSystemMenu, "SYSTEM_MENU", Ext(scan::kAltEquals), false},
    {C::kFileMenu, "FILE_MENU", Ext(scan::kAltF), false},
    {C::kEditMenu, "EDIT_MENU", Ext(scan::kAltE), false},
    {C::kSettingsMenu, "SETTINGS_MENU", Ext(scan::kAltS), false},
    {C::kWindowsMenu, "WINDOWS_MENU", Ext(scan::kAltW), false},
    {C::kCalcMenu, "CALC_MENU", Ext(scan::kAltC), false},
    {C::kHelpMenu, "HELP_MENU", Ext(scan::kAltH), false},
    {C::kMenuAtPointer, "MENU_AT_POINTER", Ext(scan::kMouseLeft), false},
    {C::kMenuLeft, "MENU_LEFT", Ext(scan::kLeft), false},
    {C::kMenuRight, "MENU_RIGHT", Ext(scan::kRight), false},
    {C::kContextHelp, "CONTEXT_HELP", Ext(scan::kF1), false},
    {C::kHelpIndex, "HELP_INDEX", Ext(scan::kCtrlF1), false},
    {C::kAbout, "ABOUT", Ext(scan::kAltMinus), false},
    {C::kExamplesThisScreen, "EXAMPLES_THIS_SCREEN", Ext(scan::kAltF1), false},
    {C::kExamplesAllScreens, "EXAMPLES_ALL_SCREENS", Ext(scan::kSelectedExamples), false},
    {C::kChooseScript, "CHOOSE_SCRIPT", Ext(scan::kShiftF1), false},
    {C::kLeaveExample, "LEAVE_EXAMPLE", Chr(27), false},
    {C::kSaveScreen, "SAVE_SCREEN", Chr(19), false},
    {C::kSaveIntoExamples, "SAVE_INTO_EXAMPLES", Ext(scan::kCtrlF2), false},
    {C::kOpenScreen, "OPEN_SCREEN", Chr(18), false},
    {C::kOpenExamples, "OPEN_EXAMPLES", Ext(scan::kCtrlF3), false},
    {C::kNewScreen, "NEW_SCREEN", Chr(26), false},
    {C::kOutputChoices, "OUTPUT_CHOICES", Chr(15), false},
    {C::kPrintScreen, "PRINT_SCREEN", Chr(16), false},
    {C::kTable, "TABLE", Chr(20), false},
    {C::kGlobalOptions, "GLOBAL_OPTIONS", Chr(7), false},
    {C::kGoPresentValue, "PRESENT_VALUE_SCREEN", Ext(scan::kAltP), false},
    {C::kGoChronological, "CHRONOLOGICAL_SCREEN", Ext(scan::kAltN), false},
    {C::kGoMortgage, "MORTGAGE_SCREEN", Ext(scan::kAltM), false},
    {C::kGoAmortization, "AMORTIZATION_SCREEN", Ext(scan::kAltA), false},
    {C::kGoInvestment, "INVESTMENT_SCREEN", Ext(scan::kAltI), false},
    {C::kGoArbitraryLoan, "ARBITRARY_LOAN_SCREEN", Ext(scan::kAltR), false},
    {C::kGoLastScreen, "LAST_SCREEN", Ext(scan::kAltL), false},
    {C::kGoMainMenu, "MAIN_MENU", Chr(28), false},
    {C::kRefresh, "REFRESH", Ext(scan::kF8), false},
    {C::kCalculate, "CALCULATE", Chr('C'), true},
    {C::kEnter, "ENTER", Chr(13), false},
    {C::kScreenSpecial, "SCREEN_SPECIAL", Chr(1), false},
    {C::kExtendedOptions, "EXTENDED_OPTIONS", Chr('X'), true},
    {C::kVariableRate, "VARIABLE_RATE", Chr('V'), true},
    {C::kFillExtendedOptions, "FILL_EXTENDED_OPTIONS", Chr('F'), true},
    {C::kLifeExpectancy, "LIFE_EXPECTANCY", Chr(12), false},
    {C::kCalculator, "CALCULATOR", Ext(scan::kAltK), false},
    {C::kCalendar, "CALENDAR", Ext(scan::kAltD), false},
    {C::kComputationalSettings, "COMPUTATIONAL_SETTINGS", Ext(scan::kAlt1), false},
    {C::kPrinterSettings, "PRINTER_SETTINGS", Ext(scan::kAlt2), false},
    {C::kDirectorySettings, "DIRECTORY_SETTINGS", Ext(scan::kAlt3), false},
    {C::kDisplaySettings, "DISPLAY_SETTINGS", Ext(scan::kAlt4), false},
    {C::kEditHeader, "EDIT_HEADER", Chr(5), false},
    {C::kChooseHeader, "CHOOSE_HEADER", Chr(6), false},
    {C::kExit, "EXIT", Ext(scan::kAltX), false},
    {C::kExitOrUnload, "EXIT_OR_UNLOAD", kNoKey, false},
    {C::kUnload, "UNLOAD", Ext(scan::kUnloadItem), false},
    {C::kVersion, "VERSION", Ext(scan::kAltV), false},
    {C::kMemoryReport, "MEMORY_REPORT", Ext(scan::kAltU), false},
    {C::kUp, "UP", Ext(scan::kUp), false},
    {C::kDown, "DOWN", Ext(scan::kDown), false},
    {C::kPageUp, "PAGE_UP", Ext(scan::kPgUp), false},
    {C::kPageDown, "PAGE_DOWN", Ext(scan::kPgDn), false},
    {C::kCellStart, "CELL_START", Ext(scan::kHome), false},
    {C::kCellEnd, "CELL_END", Ext(scan::kEnd), false},
    {C::kLeft, "LEFT", Ext(scan::kLeft), false},
    {C::kRight, "RIGHT", Ext(scan::kRight), false},
    {C::kBlockFirstField, "BLOCK_FIRST_FIELD", Ext(scan::kCtrlHome), false},
    {C::kBlockLastField, "BLOCK_LAST_FIELD", Ext(scan::kCtrlEnd), false},
    {C::kPreviousBlock, "PREVIOUS_BLOCK", Ext(scan::kCtrlLeft), false},
    {C::kNextBlock, "NEXT_BLOCK", Ext(scan::kCtrlRight), false},
    {C::kNextField, "NEXT_FIELD", Chr(9), false},
    {C::kPreviousField, "PREVIOUS_FIELD", Ext(scan::kShiftTab), false},
    {C::kNewRow, "NEW_ROW", Ext(scan::kCtrlDown), false},
    {C::kClick, "CLICK", Ext(scan::kMouseLeft), false},
    {C::kTypeChar, "TYPE", kNoKey, true},
    {C::kPasteText, "PASTE_TEXT", Ext(scan::kPaste), false},
    {C::kDeleteChar, "DELETE_CHAR", Ext(scan::kDel), false},
    {C::kBlankCell, "BLANK_CELL", kNoKey, false},
    {C::kInsertToggle, "INSERT_TOGGLE", Ext(scan::kIns), false},
    {C::kBackspace, "BACKSPACE", Chr(8), false},
    {C::kClearCell, "CLEAR_CELL", Chr(4), false},
    {C::kClearLine, "CLEAR_LINE", Chr(10), false},
    {C::kInsertLine, "INSERT_LINE", Chr(14), false},
    {C::kCopyLine, "COPY_LINE", Chr(3), false},
    {C::kDeleteLine, "DELETE_LINE", Chr(25), false},
    {C::kMarkToSolve, "MARK_TO_SOLVE", Chr('?'), true},
    {C::kHarden, "HARDEN", Chr('H'), true},
    {C::kOpenEndedDate, "OPEN_ENDED_DATE", Chr('I'), true},
    {C::kToday, "TODAY", Chr('T'), true},
    {C::kCopyToClipboard, "COPY_TO_CLIPBOARD", Chr('M'), true},
    {C::kPasteClipboard, "PASTE_CLIPBOARD", Chr('R'), true},
    {C::kFlipToggle, "FLIP_TOGGLE", kNoKey, false},
}};

// Checks that row i describes the command whose value is i. If the FILE_MENU row were dropped,
// EDIT_MENU (3) would sit at index 2 and the result would be false. A row missing at the end is
// caught too: the array fills the gap with a zeroed entry, whose command is kNone.
constexpr bool InEnumOrder() {
  for (int i = 0; i < kCommandCount; ++i)
    if (static_cast<int>(kCommands[static_cast<size_t>(i)].command) != i) return false;
  return true;
}
// A new enumerator therefore needs its row at the same position, or the build stops here. Only the
// order is checked, not whether names or keys repeat.
static_assert(InEnumOrder(), "the command table follows the enumeration");

}  // namespace

// A value outside the table, such as kCount, gets row 0 (NONE) instead of reading past the end, so
// callers always have a row to look at.
const CommandInfo& InfoOf(Command c) {
  const int i = static_cast<int>(c);
  return kCommands[static_cast<size_t>(i >= 0 && i < kCommandCount ? i : 0)];
}

// An out-of-range command reads as "NONE", through the fallback in InfoOf.
std::string_view CommandName(Command c) { return InfoOf(c).name; }

// Not reversible: kLeft and kMenuLeft carry the same key, as do kClick and kMenuAtPointer, so a
// key alone does not settle which command is meant.
Key CommandKey(Command c) { return InfoOf(c).key; }

// The match is exact and case-sensitive: "TYPE" gives kTypeChar, while "type" or an empty name
// gives nullopt. "NONE" is a real row and gives kNone, so a caller must tell that apart from
// nullopt.
std::optional<Command> CommandNamed(std::string_view name) {
  // The first match wins, so a repeated name would hide the later row.
  for (const CommandInfo& info : kCommands)
    if (info.name == name) return info.command;
  return std::nullopt;
}

}  // namespace qu
