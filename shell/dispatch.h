// The key dispatcher: one key or mouse event per pass, turned into the
// command it means on the current screen, with the cursor rules, screen
// switching, exit prompts and the copy prompt of the dated blocks.
#pragma once

#include <cstdint>
#include <string>

#include "shell/commands.h"
#include "shell/console/console.h"
#include "shell/runstate.h"

namespace qu {

// Waits for one key or mouse event and carries out its command.
void DispatchKey();
// Carries out the command of a key already read (everything of a pass after
// the read); shifts are the shift-state bits held with it.
void DispatchCommand(Key key, uint8_t shifts);
// The one place commands are carried out, whether a key, a menu or a script
// asked for them. typed: the character of kTypeChar.
void RunCommand(Command command, uint8_t typed = 0);

// --- screen switching ------------------------------------------------------------

// The switch commands (Alt-P .. Alt-R, Alt-L): stamps the leaving screen and
// sets the leave-screen flag for a target other than the current one.
void SwitchScreen(Command command);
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
// "Quantorix version " and the version text.
std::string VersionMessage();
// F8: the whole screen drawn again through the show handler.
void RefreshScreen();
// Line 25 of a data screen: the bar, the settings line and the clipboard.
void DrawBottomLine();

}  // namespace qu
