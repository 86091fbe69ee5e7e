// Clearing a line (Ctrl-Enter) or the whole screen (Ctrl-Z, New) throws
// away what the user typed in one key, and Ctrl-Z is pressed by habit on
// Unix: where entered data would go, the user is asked first.
#pragma once

namespace qu {

// The questions on line 25.
inline constexpr char kClearLineQuestion[] = "Clear this line [Y/N] ? ";
inline constexpr char kClearScreenQuestion[] = "Clear the whole screen [Y/N] ? ";

// Line n of the block holds a value the user entered (a computed result,
// a default or a value a new line takes from the one above does not count).
bool LineHoldsEntries(int block, int line);
// Some line of a screen kind's blocks holds one.
bool ScreenHoldsEntries(int kind);

// True when the current line, or the current screen, may be cleared: it
// holds nothing entered (nor text typed into the current cell and not yet
// stored), or the user answered Y. N and Esc leave everything as it was.
bool ConfirmClearLine();
bool ConfirmClearScreen();

}  // namespace qu
