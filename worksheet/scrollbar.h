// The scroll bar of a block that scrolls: drawn in the column right of the
// block, between the block's top row and the row below its bottom row.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/console/console.h"

namespace qu {

class ScrollBar {
 public:
  static constexpr int kMaxTotal = 127;

  int block = 0;         // the block it scrolls, for those who find it on screen
  int total = 2;         // line count + 2, at most kMaxTotal
  int visible = 0;       // visible rows - 1
  int column = 0;        // right of the block
  int topEndRow = 0;     // the block's top row
  int bottomEndRow = 0;  // the block's bottom row + 1
  int thumbRow = 0;
  uint8_t attr = 7;
  bool shown = false;
  bool confineClicks = false;
  std::vector<Cell> covered;  // what the bar hides, restored when it goes

  // Stands the bar beside a block whose window is rows topRow+1..bottomRow,
  // ending at lastCol.
  void Place(int topRow, int bottomRow, int lastCol, int visibleRows);
  // Brings total and the thumb up to date with the block's lines and offset
  // and shows or hides the bar; onScreen false while another screen shows.
  void Update(int lineCount, int scrollOffset, bool onScreen);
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

  // Turns a click into a key: left on the up arrow Up, down arrow Down,
  // above the thumb PgUp, below PgDn; right click Esc. Key{} when the click
  // is elsewhere.
  Key MouseToKey(uint16_t button, int row, int col) const;

 private:
  void Draw();
  void Hide();
};

}  // namespace qu
