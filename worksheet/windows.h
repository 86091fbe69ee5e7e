// The window stack: every box drawn over a screen saves the whole text
// screen, the cursor, the worksheet's current field and the mouse pointer,
// and closing it puts all of them back. Also the frames, titles, key-label
// line and window-relative writes drawn on top of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/console/console.h"
#include "worksheet/messages.h"

namespace qu {

constexpr int kMaxWindowLevel = 11;  // levels 0..11, save slots 0..10
constexpr int kScreenImageBytes = 4000;

// Level 0 is the whole screen; slot 0 gets its buffer. Also closes whatever
// a previous run left open (deleting its spill files).
void InitWindows();
int WindowLevel();
Rect LevelRect(int level);

// Pushes a level and saves the screen. With left == 0 only the screen is
// saved and the text window stays as it was; otherwise the rectangle becomes
// the text and mouse window and is cleared in the current text attribute.
void OpenWindow(int left, int top, int right, int bottom);
// Replaces the current level's rectangle and activates it.
void SetWindow(int left, int top, int right, int bottom);
// The current level's rectangle as text window and mouse window again.
void ActivateWindow();
// A box with a single-line frame one cell outside the rectangle; the text
// window then runs from its top row down to line 25.
void OpenFramedWindow(int left, int top, int right, int bottom, uint8_t frameAttr, uint8_t textAttr);
// A box with the frame two cells outside, the title on the frame and a
// key-label line on line 25.
void OpenTitledWindow(int left, int top, int right, int bottom, uint8_t attr, std::string_view title,
                      std::string_view keyLine);
// Pops a level and restores everything it saved.
void CloseWindow();
// Opens a window over level k's rectangle showing the screen as it was
// before level k + 1 opened; closing it brings the current picture back.
void RevealLevel(int k);

// Single-line frame on the border cells of the current text window.
void DrawFrame(uint8_t attr);
// The key-label line on line 25, in the bar attribute.
void ShowKeyLine(std::string_view text);
// The key-label line as ShowKeyLine lays it out (80 characters).
std::string KeyLineText(std::string_view text);
// The text centred in the current window on the cursor's row, then a new line.
void WriteCentred(std::string_view text);

// Relative to the current text window; none of them moves the cursor.
void WriteAt(int row, int col, std::string_view text, uint8_t attr);
std::string ReadAt(int row, int col, int count);
void ChangeAttrAt(int row, int col, int count, uint8_t attr);

// Block cursor while the keyboard's Insert state is on, normal otherwise.
void SetEntryCursor();

// --- seams -----------------------------------------------------------------

// The worksheet's current field, saved per level. Defaults to the model's
// currentField.
struct CurrentFieldAccess {
  int (*get)() = nullptr;
  void (*set)(int) = nullptr;
};
void SetCurrentFieldAccess(CurrentFieldAccess access);

// Where screen images go when memory is short: first "<primary>TEMPSCR.n"
// (primary ends in a slash; empty: $TMPDIR or /tmp), then "TEMPSCR.n" in the
// fallback directory (empty: the current directory; the slot keeps the full
// path). n is the character 48 + level.
void SetSpillDirectories(std::string primary, std::string fallback);
// The spill file name a level's save slot holds, empty for a memory buffer.
std::string SpillFileOf(int slot);

// How the program ends when a screen image can neither be saved nor read
// back. Defaults to ending the process with kWindowsExitCode; tests replace it.
constexpr int kWindowsExitCode = 3;
void SetWindowsAbort(void (*abort)());

// --- the message interface over the console ----------------------------------

// What start-up installs with SetMessages: the line-25 message box and
// notices of this console.
class ConsoleMessages : public Messages {
 public:
  Key MessageBox(std::string_view text) override;
  bool AskYesNoBox(std::string_view text, Key* key = nullptr) override;
  void NoticeWithNumber(std::string_view text, long number) override;
  void ShowNotice(std::string_view text) override;
  void ClearNotice() override;

 private:
  bool noticeShown_ = false;
  Cell savedLine_[kCols];
};

}  // namespace qu
