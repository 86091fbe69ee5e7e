// The scroll bar beside a block: its figures, its drawing, its clicks.
#include "worksheet/scrollbar.h"

#include <algorithm>

namespace qu {
namespace {

constexpr uint8_t kUpArrow = 30, kDownArrow = 31, kTrack = 177, kThumb = 254;

}  // namespace

int ScrollBar::ThumbRowFor(int offset) const {
  int span = total - visible;
  if (offset <= 0 || span <= 0) return topEndRow;
  if (offset + 1 >= span) return bottomEndRow;
  return topEndRow + 1 + (bottomEndRow - topEndRow - 1) * offset / span;
}

bool ScrollBar::Contains(int row, int col) const {
  return shown && col == column && row >= topEndRow && row <= bottomEndRow;
}

void ScrollBar::Place(int topRow, int bottomRow, int lastCol, int visibleRows) {
  visible = visibleRows - 1;
  column = lastCol + 1;
  topEndRow = topRow;
  bottomEndRow = bottomRow + 1;
}

void ScrollBar::Update(int lineCount, int scrollOffset, bool onScreen) {
  total = std::min(lineCount + 2, kMaxTotal);
  thumbRow = ThumbRowFor(scrollOffset);
  if (!onScreen) {
    // Another screen is showing: what the bar covered is gone with it.
    Invalidate();
    return;
  }
  if (visible < total)
    Draw();
  else
    Hide();
}

void ScrollBar::Draw() {
  if (!HasConsole() || column < 1 || column > kCols) return;
  int rows = bottomEndRow - topEndRow + 1;
  if (rows < 2) return;
  if (!shown) {
    covered.assign(rows, Cell{});
    for (int i = 0; i < rows; ++i) covered[i] = Con().At(topEndRow + i, column);
    attr = covered[rows / 2].attr;
    shown = true;
  }
  for (int r = topEndRow; r <= bottomEndRow; ++r) {
    uint8_t ch = r == topEndRow ? kUpArrow : r == bottomEndRow ? kDownArrow : kTrack;
    if (r == thumbRow) ch = kThumb;
    Con().At(r, column) = Cell{ch, attr};
  }
}

void ScrollBar::Hide() {
  if (!shown) return;
  shown = false;
  if (!HasConsole()) return;
  for (size_t i = 0; i < covered.size(); ++i) {
    int r = topEndRow + static_cast<int>(i);
    if (r >= 1 && r <= kRows && column >= 1 && column <= kCols) Con().At(r, column) = covered[i];
  }
  covered.clear();
}

Key ScrollBar::MouseToKey(uint16_t button, int row, int col) const {
  if (button == kMouseRightCode) return Key{27, 1};
  if (button != kMouseLeftCode || !Contains(row, col)) return Key{};
  if (row == topEndRow) return Key{0, 72};     // Up
  if (row == bottomEndRow) return Key{0, 80};  // Down
  if (row < thumbRow) return Key{0, 73};       // PgUp
  if (row > thumbRow) return Key{0, 81};       // PgDn
  return Key{};
}

}  // namespace qu
