// The scroll bar of a block that scrolls: drawn in the column right of the
// block, between the block's top row and the row below its bottom row.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/console/console.h"

namespace qu {

class ScrollBar {
 public:
  int block = 0;
  int total = 2;         // line count + 2, at most 127
  int visible = 0;       // visible rows - 1
  int column = 0;        // right of the block
  int topEndRow = 0;     // the block's top row
  int bottomEndRow = 0;  // the block's bottom row + 1
  int thumbRow = 0;
  uint8_t attr = 7;
  bool shown = false;
  bool confineClicks = false;
  std::vector<Cell> covered;  // what the bar hides, restored when it goes

  // Scrolling of the block's window; each redraws the bar.
  void LineUp();
  void LineDown();
  void PageUp();
  void PageDown();
  void ScrollToFraction(double f);

  // Brings total and the thumb up to date with the block and shows or hides
  // the bar.
  void Update();
  // Forgets the bar without restoring what it covered (the screen behind it
  // has been redrawn).
  void Invalidate() {
    shown = false;
    covered.clear();
  }
  // The row where the thumb stands for the block's offset.
  int ThumbRowFor(int offset) const;
  // True when (row, col) lies on the bar (its column, between its ends).
  bool Contains(int row, int col) const;

  // Handles a left press at (row, col) on the bar while the button is held:
  // repeats on the arrows, pages on the track, drags the thumb.
  void HandleMouse(int row, int col);
  // Turns a click into a key: left on the up arrow Up, down arrow Down,
  // above the thumb PgUp, below PgDn; right click Esc. Key{} when the click
  // is elsewhere.
  Key MouseToKey(uint16_t button, int row, int col) const;

 private:
  void Draw();
  void Hide();
};

}  // namespace qu
