// The Present Value screen's template and its two layouts: the as-of lines,
// or (fourth-block option, "Variable rate") the rate list with the
// valuation line.
#pragma once

#include <cstdint>

namespace qu {

inline constexpr int kPresentValueTitleRow = 1;
inline constexpr int kPresentValueTitleCol = 59;
inline constexpr uint8_t kPresentValueTitleColour = 0x5F;
inline constexpr uint8_t kTimeValueTitleMono = 0x70;

// Block rows and the columns of fields 10 to 13 for the option as it is set;
// lines are not touched.
void ApplyPresentValueLayout();
// Brings the layout and block 3's lines to the option as it is set: block
// 3's lines are exchanged with the set kept aside (as-of lines and rate list
// each keep theirs), and turning the option on creates the rate list's first
// line (effective 1 January 1900, with as-of line 1's loan rate when it was
// typed as one) and the valuation line (with as-of line 1's typed date and
// value) when they are missing. Draws nothing.
void SyncFourthBlock();
// Switches the fourth-block option ("Variable rate"; loading a worksheet of
// the other layout) and syncs.
void ToggleFourthBlock();
// The lines of block 3 that the other layout holds, and their release
// (clearing the screen releases both sets).
int KeptAsideBlock3Lines();
void ReleaseKeptAsideBlock3Lines();
// For a model just built: nothing kept aside, the layout that of the option.
void ResetPresentValueLayout();

// The prepare handler: the active screen, the layout for the option.
void EnterPresentValueScreen();
// The show handler: takes the option (switching the layout when it
// differs), creates block 3's first line (and block 4's) when missing, then
// draws the template, the lines and line 25.
void DrawPresentValueScreen(bool option);
// The template text alone for a layout, rows 2 to 24.
void DrawPresentValueTemplate(bool option);

}  // namespace qu
