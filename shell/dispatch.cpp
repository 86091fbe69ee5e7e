// One pass of the dispatcher, the two key tables, cursor movement, screen
// switching and the prompts of the main loop.
#include "shell/dispatch.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "loans/settingsline.h"
#include "settings/settings.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "worksheet/checkio.h"
#include "worksheet/clearconfirm.h"
#include "worksheet/editing.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"
#include "worksheet/palette.h"
#include "worksheet/paste.h"
#include "worksheet/prompts.h"
#include "worksheet/refusals.h"
#include "worksheet/scrollbar.h"
#include "worksheet/windows.h"

namespace qu {

bool leaveScreen = false;
bool exitFlag = false;
bool unloadFlag = false;
bool menuShownOnce = false;
bool refreshRequested = false;
int screenStamps[7] = {};
int stampCounter = 0;
int64_t lastSwitchTime = 0;

void ResetDispatchState() {
  leaveScreen = exitFlag = unloadFlag = menuShownOnce = refreshRequested = false;
  std::fill(std::begin(screenStamps), std::end(screenStamps), 0);
  stampCounter = 0;
  lastSwitchTime = 0;
}

DispatchHooks& GetDispatchHooks() {
  static DispatchHooks hooks;
  return hooks;
}

namespace {

constexpr int64_t kHundredthsPerDay = 8640000;
constexpr int64_t kGlanceHundredths = 300;

DispatchHooks& H() { return GetDispatchHooks(); }

bool ExampleRunning() { return H().exampleRunning && H().exampleRunning(); }

// A refused entry beeps and says why; what was typed ahead goes.
void CommitBeep() { ReportRefusedCommit(); }

// Most commands store the typed text first and are not carried out when it
// is no valid entry.
bool Commit() {
  if (CommitCell()) return true;
  CommitBeep();
  return false;
}

BlockDef& Cur() { return Block(currentBlock); }
int Row() { return Con().CursorRow(); }
int Col() { return Con().CursorCol(); }

bool Placed(int f) { return Field(f).startCol >= 1 && Field(f).width() >= 1; }

int FirstFieldOf(int b) {
  const BlockDef& blk = Block(b);
  for (int f = blk.firstField; f <= blk.lastField; ++f)
    if (Placed(f)) return f;
  return blk.firstField;
}

int LastFieldOf(int b) {
  const BlockDef& blk = Block(b);
  for (int f = blk.lastField; f >= blk.firstField; --f)
    if (Placed(f)) return f;
  return blk.lastField;
}

int FirstRowOf(int b) { return Block(b).topRow + 1; }

int LastAllowedRow(int b) {
  const BlockDef& blk = Block(b);
  return std::max(blk.topRow + 1, std::min(blk.bottomRow, blk.topRow + blk.lineCount() + 1 - blk.scrollOffset));
}

bool Go(int field, int row) {
  if (!GoToField(field, row, Field(field).startCol)) {
    CommitBeep();
    return false;
  }
  return true;
}

bool GoBlockFirst(int b) { return Go(FirstFieldOf(b), FirstRowOf(b)); }

int ScreenOption() {
  if (activeScreen == kPresentValueScreen) return fourthBlockOption;
  if (activeScreen == kAmortizationScreen) return extendedOptions;
  return false;
}

bool CellShowsNothing() {
  const FieldDef& f = Field(currentField);
  if (!Placed(currentField)) return true;
  std::string t = Con().ReadText(Row(), f.startCol, f.width());
  return t.find_first_not_of(' ') == std::string::npos;
}

bool LineIsEmpty(int b, int n) {
  if (LineData(b, n) == nullptr) return true;
  const BlockDef& blk = Block(b);
  for (int f = blk.firstField; f <= blk.lastField; ++f) {
    // Values a new line copies from the one above say nothing about it.
    if (IsDefaultedField(f) || IsPerYearField(f) || IsRateViewField(f)) continue;
    if (CellStatusOf(n, f) != kBlankStatus) return false;
  }
  return true;
}

int CurrentCellLine() { return CurrentLine(); }

}  // namespace

// --- blocks ------------------------------------------------------------------------

int NextBlockOf(int b) {
  switch (b) {
    case 1: return 2;
    case 2: return 3;
    case 3: return fourthBlockOption ? 4 : 1;
    case 4: return 1;
    case 8: return extendedOptions ? 11 : 9;
    case 9: return 8;
    case 10: return 11;
    case 11: case 12: case 13: case 14: return b + 1;
    case 15: return 9;
    case 16: case 17: case 18: case 19: return b + 1;
    case 20: return 16;
    case 23: return 24;
    case 24: return 23;
    default: return b;
  }
}

int PreviousBlockOf(int b) {
  switch (b) {
    case 1: return fourthBlockOption ? 4 : 3;
    case 2: case 3: case 4: return b - 1;
    case 8: return 9;
    case 9: return 8;
    case 11: return 8;
    case 10: case 12: case 13: case 14: case 15: return b - 1;
    case 16: return 20;
    case 17: case 18: case 19: case 20: return b - 1;
    case 23: return 24;
    case 24: return 23;
    default: return b;
  }
}

// --- cursor movement -----------------------------------------------------------------

bool MoveTab() {
  const int b = currentBlock;
  if (b == 0) return false;
  const int row = Row();
  for (int f = currentField + 1; f <= Block(b).lastField; ++f)
    if (Placed(f)) return Go(f, row);
  int target = 0;
  switch (b) {
    case 1: target = 2; break;
    case 2: target = 1; break;
    case 3: target = fourthBlockOption ? 4 : 0; break;
    case 9: target = extendedOptions ? 15 : 0; break;
    case 10: return Go(58, FirstRowOf(8));
    case 11: target = 12; break;
    case 13: target = 14; break;
    case 14: target = 15; break;
    case 15: target = 9; break;
    case 16: target = 17; break;
    case 18: target = 19; break;
    default: break;
  }
  if (target == 0) return Go(FirstFieldOf(b), row);
  return Go(FirstFieldOf(target), FirstRowOf(target));
}

bool MoveShiftTab() {
  const int b = currentBlock;
  if (b == 0) return false;
  const int row = Row();
  for (int f = currentField - 1; f >= Block(b).firstField; --f)
    if (Placed(f)) return Go(f, row);
  int target = 0;
  switch (b) {
    case 1: target = 2; break;
    case 2: target = 1; break;
    case 3: target = fourthBlockOption ? 4 : 0; break;
    case 4: target = 3; break;
    case 9: target = extendedOptions ? 15 : 0; break;
    case 10: return Go(52, FirstRowOf(8));
    case 12: target = 11; break;
    case 13: target = 9; break;
    case 14: target = 13; break;
    case 15: target = 14; break;
    case 17: target = 16; break;
    case 19: target = 18; break;
    default: break;
  }
  if (target == 0) return Go(LastFieldOf(b), row);
  return Go(LastFieldOf(target), FirstRowOf(target));
}

bool MoveLeft() {
  if (currentBlock == 0) return false;
  if (Col() <= Field(currentField).startCol) return MoveShiftTab();
  Con().SetCursor(Row(), Col() - 1);
  return true;
}

bool MoveRight() {
  if (currentBlock == 0) return false;
  const FieldDef& f = Field(currentField);
  if (CellShowsNothing() || Col() >= f.endCol || IsToggleField(currentField)) return MoveTab();
  Con().SetCursor(Row(), Col() + 1);
  return true;
}

bool MoveUp() {
  const int b = currentBlock;
  if (b == 0) return false;
  BlockDef& blk = Cur();
  const int row = Row();
  if (b == 5) screenStatus |= kCalcPendingBit;
  if (row == FirstRowOf(b) && blk.hasScrollBar && blk.scrollOffset > 0) {
    if (!Commit()) return false;
    blk.bar.LineUp();
    return true;
  }
  if (row > FirstRowOf(b)) return Go(currentField, row - 1);
  switch (b) {
    case 3: case 8: case 11: case 12: case 13: case 14: case 24:
      return GoBlockFirst(PreviousBlockOf(b));
    case 4: case 18: case 19: case 20:
      return GoBlockFirst(b - 2);
    case 10:
      return Go(std::clamp(currentField - 11, Block(8).firstField, Block(8).lastField), FirstRowOf(8));
    case 9:
      return GoBlockFirst(extendedOptions ? 12 : 8);
    default:
      if (!Commit()) return false;
      return Go(currentField, LastAllowedRow(b));
  }
}

bool MoveDown() {
  const int b = currentBlock;
  if (b == 0) return false;
  if (!Commit()) return false;
  BlockDef& blk = Cur();
  const int row = Row();
  const int n = CurrentCellLine();
  bool pastLines = n > blk.lineCount() || (b == 7 && LineIsEmpty(7, n));
  if (b == 7 && pastLines) pastLines = n <= 1 || LineIsEmpty(7, n - 1);
  if (row < blk.bottomRow && !pastLines) return Go(currentField, row + 1);
  if (!pastLines && row == blk.bottomRow && blk.hasScrollBar &&
      blk.scrollOffset + blk.visibleRows < blk.lineCount() + 2) {
    blk.bar.LineDown();
    return true;
  }
  if (b == 8) {
    if (extendedOptions)
      return Go(std::clamp(currentField + 11, Block(10).firstField, Block(10).lastField), FirstRowOf(10));
    return GoBlockFirst(9);
  }
  if ((b == 13 || b == 14) && extendedOptions) return GoBlockFirst(8);
  switch (b) {
    case 1: case 11: case 16: case 17: case 18:
      return GoBlockFirst(b + 2);
    case 2: case 10: case 12: case 19: case 23:
      return GoBlockFirst(b + 1);
    default:
      return Go(currentField, FirstRowOf(b));
  }
}

bool MovePageUp() {
  const int b = currentBlock;
  if (b == 0) return false;
  auto [first, last] = ScreenBlocks(activeScreen);
  if (first != last) return GoBlockFirst(PreviousBlockOf(b));
  if (Cur().hasScrollBar) {
    if (!Commit()) return false;
    Cur().bar.PageUp();
    return true;
  }
  return GoBlockFirst(b);
}

bool MovePageDown() {
  const int b = currentBlock;
  if (b == 0) return false;
  auto [first, last] = ScreenBlocks(activeScreen);
  (void)first;
  if (b != last) return GoBlockFirst(NextBlockOf(b));
  if (Cur().hasScrollBar) {
    if (!Commit()) return false;
    Cur().bar.PageDown();
    return true;
  }
  return GoBlockFirst(NextBlockOf(b));
}

bool MoveCtrlHome() {
  const int b = currentBlock;
  if (b == 0) return false;
  if (extendedOptions && (b == 9 || b == 14)) return GoBlockFirst(13);
  return Go(FirstFieldOf(b), Row());
}

bool MoveCtrlEnd() {
  const int b = currentBlock;
  if (b == 0) return false;
  if (extendedOptions && (b == 13 || b == 14)) return GoBlockFirst(9);
  return Go(LastFieldOf(b), Row());
}

bool MoveCtrlLeft() {
  const int b = currentBlock;
  if (activeScreen == kPresentValueScreen && b >= 1 && b <= 3) return GoBlockFirst(b == 1 ? 3 : b - 1);
  if (activeScreen == kAmortizationScreen && b == 12) return GoBlockFirst(11);
  return MoveShiftTab();
}

bool MoveCtrlRight() {
  const int b = currentBlock;
  if (activeScreen == kPresentValueScreen && b >= 1 && b <= 3) return GoBlockFirst(b == 3 ? 1 : b + 1);
  if (activeScreen == kAmortizationScreen && b == 11) return GoBlockFirst(12);
  return MoveTab();
}

bool MoveNextRowStart() {
  const int b = currentBlock;
  if (b == 0) return false;
  return Go(FirstFieldOf(b), std::min(Row() + 1, Cur().bottomRow));
}

bool ClickAt(int row, int col) {
  int field = FieldAt(activeScreen, row, col);
  if (field == 0) return false;
  if (field == currentField && row == Row()) {
    Con().SetCursor(row, col);
    return true;
  }
  return Go(field, row);
}

// --- screen switching ----------------------------------------------------------------

void SwitchScreen(uint8_t scanCode) {
  const int current = gSettings.lastScreen;
  int64_t now = Con().TimeOfDayHundredths();
  int64_t elapsed = now - lastSwitchTime;
  if (elapsed < 0) elapsed += kHundredthsPerDay;  // past midnight
  if (current >= 1 && current <= kScreenKinds) {
    ++stampCounter;
    bool visited = (screenStatus & kChangedSinceSwitchBit) || elapsed > kGlanceHundredths;
    screenStamps[current] = visited ? stampCounter : -stampCounter;
  }
  lastSwitchTime = now;
  screenStatus &= static_cast<uint8_t>(~kChangedSinceSwitchBit);
  if (H().closeExample) H().closeExample();
  int target = 0;
  switch (scanCode) {
    case scan::kAltP: target = kPresentValueScreen; break;
    case scan::kAltN: target = kChronologicalScreen; break;
    case scan::kAltM: target = kMortgageScreen; break;
    case scan::kAltA: target = kAmortizationScreen; break;
    case scan::kAltI: target = kInvestmentScreen; break;
    case scan::kAltR: target = kArbitraryLoanScreen; break;
    case scan::kAltL: leaveScreen = true; return;
    default: return;
  }
  if (target == current) return;
  leaveScreen = true;
  screenStamps[target] = ++stampCounter;
}

int NextScreen(int current) {
  int candidate = current >= 1 && current <= kScreenKinds ? current % kScreenKinds + 1 : 1;
  for (int i = 1; i <= kScreenKinds; ++i)
    if (screenStamps[i] > screenStamps[candidate] && i != current) candidate = i;
  return candidate;
}

// --- prompts ---------------------------------------------------------------------------

namespace {

// Y, N or Esc at the cursor; true for Y. Other keys are read again.
char PromptAnswer() { return ReadYesNoEsc(false, true); }

bool SaveQuestion(bool& cancelled) {
  cancelled = false;
  Con().WriteLn();
  Con().Write(" Save screen (Y/N) ? ");
  char a = PromptAnswer();
  if (a == 27) {
    cancelled = true;
    return false;
  }
  return a == 'Y';
}

void OpenPrompt(int col, int rows, std::string_view text) {
  Con().SetTextAttr(Attr(PaletteUse::kMenu));
  OpenWindow(col, 12, col + static_cast<int>(text.size()) + 1, 12 + rows - 1);
  Con().GotoXY(1, 1);
  Con().Write(text);
}

}  // namespace

void AskExit(bool unload) {
  const bool onScreen = activeScreen >= 1 && activeScreen <= kScreenKinds;
  const bool askSave = onScreen && (screenStatus & kModifiedBit) && !ExampleRunning();
  if (!unload && PopupMode) {
    exitFlag = leaveScreen = true;
    return;
  }
  const std::string_view text = unload ? " Remove from memory (Y/N) ? " : " Exit to DOS (Y/N) ? ";
  OpenPrompt(unload ? 25 : 29, askSave ? 2 : 1, text);
  bool yes;
  if (unload) {
    yes = PromptAnswer() == 'Y';
  } else {
    Key k = Con().ReadKeyOrButton();
    yes = std::toupper(k.ch) == 'Y';
    if (yes) Con().Write("Y");
  }
  if (!yes) {
    CloseWindow();
    return;
  }
  bool save = false;
  if (askSave) {
    bool cancelled = false;
    save = SaveQuestion(cancelled);
    if (cancelled) {
      CloseWindow();
      return;
    }
  }
  CloseWindow();
  if (save) {
    if (H().saveScreen) H().saveScreen(false);
    // A save that failed or was given up leaves the screen marked modified;
    // leaving then would lose it.
    if (screenStatus & kModifiedBit) return;
  }
  exitFlag = leaveScreen = true;
  if (unload) unloadFlag = true;
}

void CopyLineCommand() {
  const int b = currentBlock;
  if (b != 1 && b != 7 && b != 24) {
    CopyLine();
    return;
  }
  Con().SetTextAttr(Attr(PaletteUse::kBar));
  OpenWindow(1, kRows, kCols, kRows);
  Con().GotoXY(1, 1);
  Con().Write("Copy (incrementing date) how many times? ");
  std::vector<long> numbers;
  int found = ReadIntegers(1, numbers);
  CloseWindow();
  if (found == kIntegersEscCount || found == kRealsEscCount || found == kLeftLineCount) return;
  long count = found >= 1 && !numbers.empty() ? numbers[0] : 1;
  count = std::min<long>(count, kMaxLines - Block(b).lineCount());
  bool copied = false;
  if (count == 1) {
    int before = Block(b).lineCount();
    CopyLine();
    copied = Block(b).lineCount() > before;
  } else if (count >= 2) {
    copied = CopyWithIncrementingDate(static_cast<int>(count));
  }
  if (!copied) return;
  RefreshScreen();
  Handlers(activeScreen).compute(0);
}

std::string VersionMessage() { return "Quantorix version " + VersionText(); }

void InstallResultMessageActions() {
  ResultMessageActions& a = GetResultMessageActions();
  a.copyScreen = [](bool visibleOnly) {
    if (H().copyScreenQuestion) H().copyScreenQuestion(visibleOnly);
  };
  a.printScreen = [] {
    if (H().printScreen) H().printScreen();
  };
  a.calculator = [] {
    if (H().calculator) H().calculator(0);
  };
  a.calendar = [] {
    if (H().calendar) H().calendar(0);
  };
}

void DrawBottomLine() {
  if (activeScreen < 1 || activeScreen > kScreenKinds) return;
  // The Mortgage screen keeps its own text on the right of line 25.
  if (activeScreen != kMortgageScreen) Con().FastWrite(kRows, 1, std::string(kCols, ' '), Attr(PaletteUse::kBar));
  DrawSettingsLine();
  DrawClipboardIndicator();
}

void RefreshScreen() {
  if (activeScreen < 1 || activeScreen > kScreenKinds) return;
  const int row = Row(), col = Col();
  const int field = currentField, block = currentBlock;
  Handlers(activeScreen).show(ScreenOption());
  DrawClipboardIndicator();
  currentField = field;
  currentBlock = block;
  if (block >= 1) {
    const BlockDef& blk = Block(block);
    Con().SetCursor(std::clamp(row, blk.topRow + 1, std::max(blk.topRow + 1, blk.bottomRow)), col);
  }
}

// --- one pass ----------------------------------------------------------------------------

namespace {

// A release can be lost (a focus change, a terminal multiplexer, a report
// the decoder does not pair), so a key or a press, or this long, ends the
// wait, and the buttons then count as up. Events are taken one at a time:
// the click acts where the pointer is when the wait ends.
constexpr int kReleaseWaitMs = 1000;

void WaitForRelease() {
  Console& con = Con();
  const int64_t end = con.NowMs() + kReleaseWaitMs;
  const size_t queued = con.KeysQueued();
  while (con.LeftButtonDown() || con.RightButtonDown()) {
    const int64_t left = end - con.NowMs();
    if (left <= 0 || con.KeysQueued() != queued) {
      con.ForgetButtons();
      return;
    }
    con.PumpEvent(static_cast<int>(left));
  }
}

bool IsTypeableDigitOrBlank(uint8_t c) { return (c >= '0' && c <= '9') || c == ' '; }

bool OnComputedCell() {
  if (currentBlock == 0 || IsToggleField(currentField)) return false;
  return CellStatusOf(CurrentCellLine(), currentField) == kComputedStatus;
}

double CurrentCellValue(bool date) {
  if (currentBlock == 0) return 0;
  if (date) {
    double n = ReadCellDayNumber(Row(), currentField, true);
    return n == kBlankNumber ? 0 : n;
  }
  bool given = false;
  double v = ReadCellNumber(Row(), currentField, given, true);
  errorShown = false;
  return given ? v : 0;
}

void Calculate(int request) {
  if (!Commit()) return;
  screenStatus |= kCalcPendingBit;
  Handlers(activeScreen).compute(request);
  if (!errorShown) screenStatus &= static_cast<uint8_t>(~kCalcPendingBit);
}

void ToggleScreenOption() {
  if (activeScreen == kPresentValueScreen && H().toggleFourthBlock) {
    H().toggleFourthBlock();
    return;
  }
  if (activeScreen == kAmortizationScreen && H().toggleExtendedOptions) {
    H().toggleExtendedOptions();
    return;
  }
  if (activeScreen != kPresentValueScreen && activeScreen != kAmortizationScreen) return;
  // Stored first: a refused cell leaves the option as the layout shows it.
  if (!Commit()) return;
  if (activeScreen == kPresentValueScreen)
    fourthBlockOption = !fourthBlockOption;
  else
    extendedOptions = !extendedOptions;
  Handlers(activeScreen).show(ScreenOption());
  auto [first, last] = ScreenBlocks(activeScreen);
  (void)last;
  GoToBlock(first);
}

void OpenSettingsScreen(int which) {
  if (H().settingsScreen) H().settingsScreen(which);
  if (which == 1 || which == 4) RefreshScreen();
}

void ExtendedKey(Key k, uint8_t shifts) {
  const bool shift = shifts & (kLeftShift | kRightShift);
  switch (k.scan) {
    case scan::kF1:
      if (H().contextHelp) H().contextHelp(activeScreen, currentField);
      return;
    case scan::kCtrlF1:
      if (H().helpTopic) H().helpTopic("INDEX");
      return;
    case scan::kAltF1:
      if (Commit() && H().examplesThisScreen) H().examplesThisScreen(activeScreen);
      return;
    case scan::kShiftF1:
      if (Commit() && H().chooseScript) H().chooseScript();
      return;
    case scan::kSelectedExamples:
      if (Commit() && H().examplesAllScreens) H().examplesAllScreens();
      return;
    case scan::kF2:
      if (H().saveScreen) H().saveScreen(false);
      return;
    case scan::kF3:
      if (H().openScreen) H().openScreen(false);
      return;
    // Terminals that cannot report Shift with Ctrl-S and Ctrl-R reach the
    // example collection through Ctrl-F2 and Ctrl-F3.
    case scan::kCtrlF2:
      if (H().saveScreen) H().saveScreen(true);
      return;
    case scan::kCtrlF3:
      if (H().openScreen) H().openScreen(true);
      return;
    case scan::kF8:
      RefreshScreen();
      DrawBottomLine();
      return;
    case scan::kAltP: case scan::kAltN: case scan::kAltM: case scan::kAltA: case scan::kAltI:
    case scan::kAltR: case scan::kAltL:
      SwitchScreen(k.scan);
      return;
    case scan::kAltK:
      if (H().calculator) H().calculator(CurrentCellValue(false));
      return;
    case scan::kAltD:
      if (H().calendar) H().calendar(CurrentCellValue(true));
      return;
    case scan::kAltX: case scan::kAltQ:
      AskExit(shift && PopupMode);
      return;
    case scan::kUnloadItem:
      if (PopupMode) AskExit(true);
      return;
    case scan::kAlt1: OpenSettingsScreen(1); return;
    case scan::kAlt2: OpenSettingsScreen(2); return;
    case scan::kAlt3: OpenSettingsScreen(3); return;
    case scan::kAlt4: OpenSettingsScreen(4); return;
    case scan::kAltMinus:
      if (H().helpTopic) H().helpTopic("About");
      return;
    // Stand-ins for Shift+Ctrl-V and Shift+Ctrl-U.
    case scan::kAltV:
      Msg().MessageBox(VersionMessage());
      return;
    case scan::kAltU:
      ShowMemoryReport();
      return;
    case scan::kUp: MoveUp(); return;
    case scan::kDown: MoveDown(); return;
    case scan::kPgUp: MovePageUp(); return;
    case scan::kPgDn: MovePageDown(); return;
    case scan::kHome:
      if (currentBlock) Con().SetCursor(Row(), Field(currentField).startCol);
      return;
    case scan::kEnd:
      if (currentBlock) Con().SetCursor(Row(), Field(currentField).endCol);
      return;
    case scan::kLeft: MoveLeft(); return;
    case scan::kRight: MoveRight(); return;
    case scan::kCtrlHome: MoveCtrlHome(); return;
    case scan::kCtrlEnd: MoveCtrlEnd(); return;
    case scan::kCtrlLeft: MoveCtrlLeft(); return;
    case scan::kCtrlRight: MoveCtrlRight(); return;
    case scan::kShiftTab: MoveShiftTab(); return;
    case scan::kDel:
      DeleteChar(shift);
      return;
    case scan::kIns:
      // The keyboard's Insert toggle; the cursor shape shows it.
      Con().SetToggles(static_cast<uint8_t>((Con().ShiftState() ^ kInsertState) & 0xF0));
      SetEntryCursor();
      return;
    // Stand-in for Shift-Enter.
    case scan::kCtrlDown:
      DispatchCommand(Key{13, 28}, kLeftShift);
      return;
    case scan::kMouseLeft:
      ClickAt(Con().MouseRow(), Con().MouseCol());
      return;
    case scan::kPaste:
      PasteIntoCell(Con().PastedText());
      return;
    default:
      return;
  }
}

void CharacterKey(Key k, uint8_t shifts) {
  const bool shift = shifts & (kLeftShift | kRightShift);
  const uint8_t c = k.ch;
  const int field = currentField;
  const CellFormat fmt = currentBlock ? Field(field).format : kShortFormat;
  const bool inCell = currentBlock != 0 && Placed(field);
  switch (c) {
    case 1:
      if (!Commit()) return;
      if (activeScreen == kMortgageScreen) Handlers(activeScreen).compute(16);
      else if (activeScreen == kAmortizationScreen) { if (H().aprDisclosure) H().aprDisclosure(); }
      else if (activeScreen == kPresentValueScreen || activeScreen == kInvestmentScreen) Handlers(activeScreen).compute(4);
      return;
    case 3:
      if (Commit()) CopyLineCommand();
      return;
    case 4:
      ClearCurrentCell();
      screenStatus = 15;
      return;
    case 5:
      if (H().editHeader) H().editHeader();
      return;
    case 6:
      if (H().chooseHeader) H().chooseHeader();
      return;
    case 7:
      RunGlobalOptions();
      return;
    case 8:
      if (!Backspace()) MoveShiftTab();
      return;
    case 9:
      if (shift) MoveShiftTab();
      else MoveTab();
      return;
    case 10:
      if (ConfirmClearLine()) ClearLine();
      return;
    case 12:
      if (H().lifeExpectancy) H().lifeExpectancy();
      return;
    case 13: {
      if (!Commit()) return;
      const int b = currentBlock;
      if (shift && (b == 1 || b == 2 || b == 3 || b == 5 || b == 7)) {
        MoveNextRowStart();
        return;
      }
      Handlers(activeScreen).compute(1);
      if (!errorShown) screenStatus &= static_cast<uint8_t>(~kCalcPendingBit);
      return;
    }
    case 14:
      if (Commit() && !(currentBlock >= 8 && currentBlock <= 15)) InsertLine();
      return;
    case 15: case 'O':
      if (H().outputChoices) H().outputChoices();
      return;
    case 16: case 'P':
      if (H().printScreen) H().printScreen();
      return;
    case 17: case 24:
      AskExit(false);
      return;
    case 18:
      if (H().openScreen) H().openScreen(shift);
      return;
    case 19: case 23:
      if (H().saveScreen) H().saveScreen((shifts & kLeftShift) != 0);
      return;
    case 20:
      if (!Commit()) return;
      if (activeScreen == kPresentValueScreen || activeScreen == kMortgageScreen ||
          activeScreen == kAmortizationScreen || activeScreen == kArbitraryLoanScreen)
        Handlers(activeScreen).compute(2);
      return;
    case 21:
      if (shift) ShowMemoryReport();
      return;
    case 22:
      if (shift) Msg().MessageBox(VersionMessage());
      return;
    case 25:
      DeleteLine();
      return;
    case 26:
      if (ExampleRunning()) {
        if (H().leaveExample) H().leaveExample();
        return;
      }
      if (!ConfirmClearScreen()) return;
      ClearScreen();
      Handlers(activeScreen).show(ScreenOption());
      screenStatus = 0;
      {
        auto [first, last] = ScreenBlocks(activeScreen);
        (void)last;
        if (first >= 1) GoToBlock(first);
      }
      return;
    case 27:
      if (ExampleRunning() && H().leaveExample) H().leaveExample();
      return;
    case 28:
      leaveScreen = true;
      activeScreen = 0;
      return;
    default:
      break;
  }
  if (!inCell) return;
  // Digits, blank and the separators are typed, as a paste is.
  if (TypeIntoCell(static_cast<char>(c)) || IsTypeableDigitOrBlank(c)) return;
  switch (c) {
    case '?':
    case 'U':
      MarkToSolve();
      return;
    case 'C':
      Calculate(0);
      return;
    case 'F':
      if (field == 78 && H().fillExtendedOptions) H().fillExtendedOptions();
      return;
    case 'H':
      Harden();
      return;
    case 'I':
      if (field == 5) TypeDateChar('I');
      return;
    case 'M':
      CopyToClipboard();
      return;
    case 'R':
      if (!IsToggleField(field)) PasteFromClipboard();
      return;
    case 'T':
      if (fmt == kDateFormat) TypeDateChar('T');
      return;
    case 'V':
    case 'X':
      ToggleScreenOption();
      return;
    default:
      return;
  }
}

// The bar from the letter commands, the menu keys, F10 and Esc; the key
// chosen comes back for dispatching, or nothing.
bool FromBar(int position, Key& key) {
  Key chosen = RunMenuBar(position);
  if (chosen == kNothingChosen || chosen.ch == 255) return false;
  key = chosen;
  return true;
}

// Menu-bar mode while Alt is held alone: the ≡ symbol lit and the next key
// read as a bar key. False when the pass ends.
bool MenuBarMode(Key& key, uint8_t& shifts) {
  Cell saved = Con().At(1, 3);
  Con().ChangeAttribute(1, 3, 1, Attr(PaletteUse::kSelectedTitle));
  Key k = Con().ReadKey();
  shifts = Con().ShiftState();
  Con().At(1, 3) = saved;
  uint8_t up = static_cast<uint8_t>(std::toupper(k.ch));
  int position = -1;
  if (k.ch == 0 && k.scan == scan::kLeft) position = kHelpMenu;
  else if (k.ch == 0 && k.scan == scan::kRight) position = kFileMenu;
  else if ((k.ch == 0 && k.scan == scan::kDown) || k.ch == 13) position = kSystemMenu;
  else if (up == 'C' || (k.ch == 0 && k.scan == scan::kAltC)) position = kCalcMenu;
  else if (up == 'H' || (k.ch == 0 && k.scan == scan::kAltH)) position = kHelpMenu;
  else if (k.ch == 27) return false;
  if (position < 0) {
    key = k;
    return true;
  }
  return FromBar(position, key);
}

}  // namespace

void DispatchCommand(Key key, uint8_t shifts) {
  bool fromMenu = false;
  if (key.ch >= 'a' && key.ch <= 'z') key.ch = static_cast<uint8_t>(key.ch - 'a' + 'A');
  const bool mouseLeft = key.code() == kMouseLeftCode;
  const bool mouseRight = key.code() == kMouseRightCode;

  // Letters that open menus.
  if (!mouseLeft && !mouseRight) {
    int position = -1;
    switch (key.ch) {
      case '=': position = kSystemMenu; break;
      case 'E': position = kEditMenu; break;
      case 'F': position = currentField == 78 ? -1 : kFileMenu; break;
      case 'H': position = OnComputedCell() ? -1 : kHelpMenu; break;
      case 'S': position = currentField == 16 ? -1 : kSettingsMenu; break;
      case 'W': position = kWindowsMenu; break;
      default: break;
    }
    if (position >= 0) {
      if (!FromBar(position, key)) return;
      fromMenu = true;
    }
  }

  if (mouseRight) {
    if (!ExampleRunning()) return;
    key = Key{27, 1};
  }
  if (mouseLeft) {
    const int r = Con().MouseRow(), c = Con().MouseCol();
    if (r == 1) {
      if (!FromBar(kBarAtPointer, key)) return;
      fromMenu = true;
    } else if (r == kRows && c < 65) {
      key = Key{0, scan::kAlt1};
    }
  }

  if (!fromMenu) {
    int position = -1;
    if (key.ch == 0) {
      if (key.scan == scan::kAltS && (shifts & (kLeftShift | kRightShift))) {
        key = Key{0, scan::kAlt1};
      } else if (key.scan == scan::kF10) {
        position = kFileMenu;
      } else if (key.scan == scan::kF9) {
        key = Key{'C', 46};
      } else {
        position = BarPositionOfKey(key);
      }
    } else if (key.ch == 27 && !ExampleRunning()) {
      position = kFileMenu;
    }
    if (position >= 0) {
      if (!FromBar(position, key)) return;
      if (key.ch >= 'a' && key.ch <= 'z') key.ch = static_cast<uint8_t>(key.ch - 'a' + 'A');
    }
  }

  // Toggle fields take the printable keys that are not commands there.
  if (currentBlock != 0 && IsToggleField(currentField) && key.ch >= 32 && key.ch < 127 &&
      std::string_view("CHOPVX").find(static_cast<char>(key.ch)) == std::string_view::npos) {
    FlipToggle();
  } else if (key.ch == 0) {
    ExtendedKey(key, shifts);
  } else {
    CharacterKey(key, shifts);
  }

  // Cursor fix-up.
  if (leaveScreen || currentBlock == 0 || !Placed(currentField)) {
    if (refreshRequested) {
      refreshRequested = false;
      RefreshScreen();
    }
    return;
  }
  const BlockDef& blk = Cur();
  if (Row() > blk.topRow && Row() <= blk.bottomRow) {
    if (ShowsNoEntryMark(Row(), currentField)) MoveTab();
    else if (CellShowsNothing()) Con().SetCursor(Row(), Field(currentField).startCol);
  }
  if (refreshRequested) {
    refreshRequested = false;
    RefreshScreen();
  }
}

void DispatchKey() {
  Console& con = Con();
  // Line 25 shows the settings line unless something wrote over it.
  if (activeScreen >= 1 && activeScreen <= kScreenKinds && con.ReadText(kRows, 3, 1) != "S") DrawBottomLine();
  SetEntryCursor();
  if (currentBlock != 0 && Placed(currentField)) {
    const FieldDef& f = Field(currentField);
    const BlockDef& blk = Cur();
    int row = con.CursorRow(), col = con.CursorCol();
    // The cursor may rest just past a cell's last column: there a full cell
    // refuses more (see TypeChar) and a date goes on to a four-digit year.
    const int lastCol = f.endCol + 1;
    if (col < f.startCol || col > lastCol || row <= blk.topRow || row > blk.bottomRow)
      con.SetCursor(std::clamp(row, blk.topRow + 1, std::max(blk.topRow + 1, blk.bottomRow)), f.startCol);
  }
  errorShown = false;

  Key key;
  uint8_t shifts = 0;
  const bool mouse = con.MousePresent();
  // Alt held alone can be seen only where the back end reports the keys held.
  if (con.Backend().PolledShiftState() >= 0) {
    while (!(mouse ? con.KeyOrButtonPressed() : con.KeyPressed())) {
      if ((con.ShiftState() & 0x0F) == kAlt) {
        if (!MenuBarMode(key, shifts)) return;
        DispatchCommand(key, shifts);
        return;
      }
      con.PumpEvent(50);
    }
  }
  key = mouse ? con.ReadKeyOrButton() : con.ReadKey();
  shifts = con.ShiftState();
  if (key.code() == kMouseLeftCode) {
    const int r = con.MouseRow(), c = con.MouseCol();
    if (r != 1) {
      if (ScrollBar* bar = ScrollBarAt(activeScreen, r, c)) {
        bar->HandleMouse(r, c);
        WaitForRelease();
        return;
      }
      WaitForRelease();
    }
  } else if (key.code() == kMouseRightCode) {
    WaitForRelease();
  }
  DispatchCommand(key, shifts);
}

}  // namespace qu
