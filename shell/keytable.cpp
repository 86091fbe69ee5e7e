#include "shell/keytable.h"

#include <array>
#include <string_view>

#include "shell/scancodes.h"

namespace qu {
namespace {

using C = Command;
constexpr uint8_t kShift = kLeftShift | kRightShift;
constexpr Key Ext(uint8_t s) { return Key{0, s}; }
constexpr Key Chr(uint8_t c) { return Key{c, 0}; }

constexpr KeyBinding kExtended[] = {
    {Ext(scan::kF1), C::kContextHelp},
    {Ext(scan::kCtrlF1), C::kHelpIndex},
    {Ext(scan::kAltF1), C::kExamplesThisScreen},
    {Ext(scan::kShiftF1), C::kChooseScript},
    {Ext(scan::kSelectedExamples), C::kExamplesAllScreens},
    {Ext(scan::kF2), C::kSaveScreen},
    {Ext(scan::kF3), C::kOpenScreen},
    // Terminals that cannot report Shift with Ctrl-S and Ctrl-R reach the
    // example collection through Ctrl-F2 and Ctrl-F3.
    {Ext(scan::kCtrlF2), C::kSaveIntoExamples},
    {Ext(scan::kCtrlF3), C::kOpenExamples},
    {Ext(scan::kF8), C::kRefresh},
    {Ext(scan::kF9), C::kCalculate},
    {Ext(scan::kF10), C::kFileMenu},
    {Ext(scan::kAltEquals), C::kSystemMenu},
    {Ext(scan::kAltF), C::kFileMenu},
    {Ext(scan::kAltE), C::kEditMenu},
    {Ext(scan::kAltS), C::kSettingsMenu, kShift, C::kComputationalSettings},
    {Ext(scan::kAltW), C::kWindowsMenu},
    {Ext(scan::kAltC), C::kCalcMenu},
    {Ext(scan::kAltH), C::kHelpMenu},
    {Ext(scan::kAltP), C::kGoPresentValue},
    {Ext(scan::kAltN), C::kGoChronological},
    {Ext(scan::kAltM), C::kGoMortgage},
    {Ext(scan::kAltA), C::kGoAmortization},
    {Ext(scan::kAltI), C::kGoInvestment},
    {Ext(scan::kAltR), C::kGoArbitraryLoan},
    {Ext(scan::kAltL), C::kGoLastScreen},
    {Ext(scan::kAltK), C::kCalculator},
    {Ext(scan::kAltD), C::kCalendar},
    {Ext(scan::kAltX), C::kExit, kShift, C::kExitOrUnload},
    {Ext(scan::kAltQ), C::kExit, kShift, C::kExitOrUnload},
    {Ext(scan::kUnloadItem), C::kUnload},
    {Ext(scan::kAlt1), C::kComputationalSettings},
    {Ext(scan::kAlt2), C::kPrinterSettings},
    {Ext(scan::kAlt3), C::kDirectorySettings},
    {Ext(scan::kAlt4), C::kDisplaySettings},
    {Ext(scan::kAltMinus), C::kAbout},
    // Stand-ins for Shift+Ctrl-V, Shift+Ctrl-U and Shift-Enter.
    {Ext(scan::kAltV), C::kVersion},
    {Ext(scan::kAltU), C::kMemoryReport},
    {Ext(scan::kCtrlDown), C::kNewRow},
    {Ext(scan::kUp), C::kUp},
    {Ext(scan::kDown), C::kDown},
    {Ext(scan::kPgUp), C::kPageUp},
    {Ext(scan::kPgDn), C::kPageDown},
    {Ext(scan::kHome), C::kCellStart},
    {Ext(scan::kEnd), C::kCellEnd},
    {Ext(scan::kLeft), C::kLeft},
    {Ext(scan::kRight), C::kRight},
    {Ext(scan::kCtrlHome), C::kBlockFirstField},
    {Ext(scan::kCtrlEnd), C::kBlockLastField},
    {Ext(scan::kCtrlLeft), C::kPreviousBlock},
    {Ext(scan::kCtrlRight), C::kNextBlock},
    {Ext(scan::kShiftTab), C::kPreviousField},
    {Ext(scan::kDel), C::kDeleteChar, kShift, C::kBlankCell},
    {Ext(scan::kIns), C::kInsertToggle},
    {Ext(scan::kMouseLeft), C::kClick},
    {Ext(scan::kPaste), C::kPasteText},
};

constexpr KeyBinding kCharacters[] = {
    {Chr(1), C::kScreenSpecial},
    {Chr(3), C::kCopyLine},
    {Chr(4), C::kClearCell},
    {Chr(5), C::kEditHeader},
    {Chr(6), C::kChooseHeader},
    {Chr(7), C::kGlobalOptions},
    {Chr(8), C::kBackspace},
    {Chr(9), C::kNextField, kShift, C::kPreviousField},
    {Chr(10), C::kClearLine},
    {Chr(12), C::kLifeExpectancy},
    {Chr(13), C::kEnter, kShift, C::kNewRow},
    {Chr(14), C::kInsertLine},
    {Chr(15), C::kOutputChoices},
    {Chr('O'), C::kOutputChoices},
    {Chr(16), C::kPrintScreen},
    {Chr('P'), C::kPrintScreen},
    {Chr(17), C::kExit},
    {Chr(24), C::kExit},
    {Chr(18), C::kOpenScreen, kShift, C::kOpenExamples},
    {Chr(19), C::kSaveScreen, kLeftShift, C::kSaveIntoExamples},
    {Chr(23), C::kSaveScreen, kLeftShift, C::kSaveIntoExamples},
    {Chr(20), C::kTable},
    {Chr(21), C::kNone, kShift, C::kMemoryReport},
    {Chr(22), C::kNone, kShift, C::kVersion},
    {Chr(25), C::kDeleteLine},
    {Chr(26), C::kNewScreen},
    {Chr(27), C::kLeaveExample},
    {Chr(28), C::kGoMainMenu},
    {Chr('?'), C::kMarkToSolve},
    {Chr('U'), C::kMarkToSolve},
    {Chr('C'), C::kCalculate},
    {Chr('F'), C::kFillExtendedOptions},
    {Chr('H'), C::kHarden},
    {Chr('I'), C::kOpenEndedDate},
    {Chr('M'), C::kCopyToClipboard},
    {Chr('R'), C::kPasteClipboard},
    {Chr('T'), C::kToday},
    {Chr('V'), C::kVariableRate},
    {Chr('X'), C::kExtendedOptions},
};

constexpr MenuLetter kMenuLetters[] = {
    {'=', C::kSystemMenu, MenuLetter::kNever},
    {'E', C::kEditMenu, MenuLetter::kNever},
    // F fills the Extended options field.
    {'F', C::kFileMenu, MenuLetter::kInField78},
    // S chooses SIMPLE in the SIMPLE/COMPOUND field.
    {'S', C::kSettingsMenu, MenuLetter::kInField16},
    {'H', C::kHelpMenu, MenuLetter::kOnComputedCell},
    {'W', C::kWindowsMenu, MenuLetter::kNever},
};

const KeyBinding* BindingOf(Key key) {
  if (key.ch == 0) {
    for (const KeyBinding& b : kExtended)
      if (b.key.scan == key.scan) return &b;
    return nullptr;
  }
  for (const KeyBinding& b : kCharacters)
    if (b.key.ch == key.ch) return &b;
  return nullptr;
}

Command Apply(const KeyBinding& b, uint8_t shifts) {
  return (shifts & b.shiftMask) ? b.shifted : b.command;
}

}  // namespace

std::span<const KeyBinding> ExtendedKeyTable() { return kExtended; }
std::span<const KeyBinding> CharacterKeyTable() { return kCharacters; }
std::span<const MenuLetter> MenuLetterTable() { return kMenuLetters; }

Command BoundCommand(Key key, uint8_t shifts) {
  if (const KeyBinding* b = BindingOf(key)) return Apply(*b, shifts);
  return key.ch == 0 ? C::kNone : C::kTypeChar;
}

Command ShiftedChoice(Command chosen, uint8_t shifts) {
  const KeyBinding* b = BindingOf(CommandKey(chosen));
  return b && b->command == chosen ? Apply(*b, shifts) : chosen;
}

Command MenuOfLetter(uint8_t ch, int field, bool onComputedCell) {
  for (const MenuLetter& l : kMenuLetters) {
    if (l.ch != ch) continue;
    switch (l.except) {
      case MenuLetter::kNever:
        return l.menu;
      case MenuLetter::kInField78:
        return field == 78 ? C::kNone : l.menu;
      case MenuLetter::kInField16:
        return field == 16 ? C::kNone : l.menu;
      case MenuLetter::kOnComputedCell:
        return onComputedCell ? C::kNone : l.menu;
    }
  }
  return C::kNone;
}

bool ToggleFieldTakes(Key key) {
  return key.ch >= 32 && key.ch < 127 &&
         std::string_view("CHOPVX").find(static_cast<char>(key.ch)) == std::string_view::npos;
}

}  // namespace qu
