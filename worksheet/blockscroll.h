// Scrolling a block's window, by key or by its scroll bar. Each call brings
// the block's bar up to date afterwards.
#pragma once

namespace qu {

void ScrollLineUp(int block);
// At the last room for lines, says so instead of scrolling.
void ScrollLineDown(int block);
void ScrollPageUp(int block);
void ScrollPageDown(int block);
// Scrolls so that the offset stands at fraction f (0..1) of its span.
void ScrollToFraction(int block, double f);

// Handles a left press at (row, col) on the block's bar while the button is
// held: repeats on the arrows, pages on the track, drags the thumb.
void HandleScrollBarMouse(int block, int row, int col);

}  // namespace qu
