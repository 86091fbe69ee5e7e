// The key dispatcher: one key or mouse event per pass, turned into the
// command it means on the current screen, with the cursor rules, screen
// switching, exit prompts and the copy prompt of the dated blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/console/console.h"

namespace qu {

// --- state of the interactive loop --------------------------------------------

extern bool leaveScreen;
extern bool exitFlag;
extern bool unloadFlag;
extern bool menuShownOnce;
extern bool refreshRequested;
// Visit stamps of the screens 1..6 (index 0 unused), the shared counter and
// the time of the last switch in hundredths of a second since midnight.
extern int screenStamps[7];
extern int stampCounter;
extern int64_t lastSwitchTime;
// Forgets the stamps and the last-switch time (a new run; tests).
void ResetDispatchState();

// --- keys ----------------------------------------------------------------------

// Scan codes of the extended keys the tables bind.
namespace scan {
constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF8 = 66, kF9 = 67, kF10 = 68;
constexpr uint8_t kShiftF1 = 84, kCtrlF1 = 94, kAltF1 = 104;
constexpr uint8_t kCtrlF2 = 95, kCtrlF3 = 96;
constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80,
                  kPgDn = 81, kIns = 82, kDel = 83;
constexpr uint8_t kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117, kCtrlHome = 119, kCtrlDown = 145;
constexpr uint8_t kShiftTab = 15;
constexpr uint8_t kAltP = 25, kAltN = 49, kAltM = 50, kAltA = 30, kAltI = 23, kAltR = 19, kAltL = 38;
constexpr uint8_t kAltK = 37, kAltD = 32, kAltX = 45, kAltQ = 16, kAltU = 22, kAltV = 47;
constexpr uint8_t kAltEquals = 131, kAltMinus = 130, kAlt1 = 120, kAlt2 = 121, kAlt3 = 122, kAlt4 = 123;
constexpr uint8_t kAltF = 33, kAltE = 18, kAltS = 31, kAltW = 17, kAltC = 46, kAltH = 35;
constexpr uint8_t kSelectedExamples = 58, kUnloadItem = 103;
constexpr uint8_t kMouseLeft = 0xEF, kMouseRight = 0xEE;
constexpr uint8_t kPaste = kPasteCode >> 8;
}  // namespace scan

// Waits for one key or mouse event and carries out its command.
void DispatchKey();
// Carries out the command of a key already read (everything of a pass after
// the read); shifts are the shift-state bits held with it.
void DispatchCommand(Key key, uint8_t shifts);

// --- screen switching ------------------------------------------------------------

// The switch keys Alt-P .. Alt-R, Alt-L: stamps the leaving screen and
// sets the leave-screen flag for a target other than the current one.
void SwitchScreen(uint8_t scanCode);
// The screen chosen after a visit of the current one ends.
int NextScreen(int current);

// --- cursor movement -------------------------------------------------------------

// Every move first commits the cell; false (after a beep) when the text
// is no valid entry and the cursor did not move.
bool MoveTab();
bool MoveShiftTab();
bool MoveLeft();
bool MoveRight();
bool MoveUp();
bool MoveDown();
bool MovePageUp();
bool MovePageDown();
bool MoveCtrlHome();
bool MoveCtrlEnd();
bool MoveCtrlLeft();
bool MoveCtrlRight();
// Shift-Enter in blocks 1, 2, 3, 5 and 7: the block's first field on the
// next row.
bool MoveNextRowStart();
// A left click at (row, col).
bool ClickAt(int row, int col);
// The next and previous block of a screen's block order.
int NextBlockOf(int block);
int PreviousBlockOf(int block);

// --- prompts -------------------------------------------------------------------

// The exit prompt (and, with unload, the unload prompt); sets exitFlag and
// unloadFlag when confirmed.
void AskExit(bool unload);
// The copy prompt of Ctrl-C in the dated blocks.
void CopyLineCommand();
// ShowResultMessage lives with the editing operations (worksheet/editing.h)
// so the screens can reach it; the dispatcher installs its key actions.
void InstallResultMessageActions();
// "Quantorix version " and the version text.
std::string VersionMessage();
// F8: the whole screen drawn again through the show handler.
void RefreshScreen();
// Line 25 of a data screen: the bar, the settings line and the clipboard.
void DrawBottomLine();

// --- commands carried out by other subsystems ----------------------------------

// Each may be left empty (a build or a test without that subsystem); an empty
// hook does nothing.
struct DispatchHooks {
  std::function<bool()> exampleRunning;
  std::function<void()> leaveExample;
  std::function<void()> closeExample;
  std::function<void(int screen, int field)> contextHelp;
  std::function<void(std::string_view topic)> helpTopic;
  std::function<void(int screen)> examplesThisScreen;
  std::function<void()> examplesAllScreens;
  std::function<void()> chooseScript;
  // intoExamples: the example collection of this screen kind in the home
  // directory instead of the screens directory.
  std::function<void(bool intoExamples)> saveScreen;
  std::function<void(bool fromExamples)> openScreen;
  std::function<void()> outputChoices;
  std::function<void()> printScreen;
  std::function<void(bool visibleOnly)> copyScreenQuestion;
  std::function<void(double value)> calculator;
  std::function<void(double dayNumber)> calendar;
  std::function<void(int which)> settingsScreen;  // 1..4
  std::function<void()> editHeader;
  std::function<void()> chooseHeader;
  std::function<void()> lifeExpectancy;
  std::function<void()> aprDisclosure;
  std::function<void()> toggleFourthBlock;
  std::function<void()> toggleExtendedOptions;
  std::function<void()> fillExtendedOptions;  // F in field 78
  // Residency: release the resident copy; false when it refuses.
  std::function<bool(bool releaseExpandedMemory)> unloadResident;
};
DispatchHooks& GetDispatchHooks();

}  // namespace qu
