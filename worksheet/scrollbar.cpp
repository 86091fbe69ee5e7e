// Scrolling a block's window and the scroll bar beside it.
#include "worksheet/scrollbar.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "worksheet/messages.h"
#include "worksheet/model.h"

namespace qu {
namespace {

constexpr uint8_t kUpArrow = 30, kDownArrow = 31, kTrack = 177, kThumb = 254;

// Moves the window's rows of the block by one: down (+1) or up (-1). Only the
// screen moves, so text typed but not stored moves with its line.
void ShiftRows(int block, const BlockDef& blk, int dir) {
  if (!HasConsole() || !BlockIsShown(block) || blk.visibleRows < 2) return;
  int n = blk.lastCol - blk.firstCol + 1;
  if (n < 1) return;
  std::vector<Cell> buf(n);
  int first = blk.topRow + 1, last = blk.bottomRow;
  if (dir > 0) {
    for (int r = last; r > first; --r) {
      Con().ReadCells(r - 1, blk.firstCol, n, buf.data());
      Con().WriteCells(r, blk.firstCol, n, buf.data());
    }
  } else {
    for (int r = first; r < last; ++r) {
      Con().ReadCells(r + 1, blk.firstCol, n, buf.data());
      Con().WriteCells(r, blk.firstCol, n, buf.data());
    }
  }
}

void ClearWindow(int block, const BlockDef& blk) {
  if (!HasConsole() || !BlockIsShown(block)) return;
  int n = blk.lastCol - blk.firstCol + 1;
  if (n < 1) return;
  for (int r = blk.topRow + 1; r <= blk.bottomRow; ++r)
    for (int f = blk.firstField; f <= blk.lastField; ++f) {
      const FieldDef& fd = Field(f);
      if (fd.startCol >= 1 && fd.width() >= 1)
        Con().FastWrite(r, fd.startCol, std::string(fd.width(), ' '), ScreenAttribute());
    }
}

// Room below the window: the lines end at least two rows above its bottom.
bool CanScrollDown(const BlockDef& blk) {
  return blk.visibleRows < blk.lineCount() - blk.scrollOffset + 2;
}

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

void ScrollBar::Update() {
  const BlockDef& blk = Block(block);
  total = std::min(blk.lineCount() + 2, kMaxLines);
  visible = blk.visibleRows - 1;
  column = blk.lastCol + 1;
  topEndRow = blk.topRow;
  bottomEndRow = blk.bottomRow + 1;
  thumbRow = ThumbRowFor(blk.scrollOffset);
  if (!BlockIsShown(block)) {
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

void ScrollBar::LineUp() {
  BlockDef& blk = Block(block);
  if (blk.scrollOffset > 0) {
    --blk.scrollOffset;
    ShiftRows(block, blk, +1);
    DrawLine(block, 1);
  }
  Update();
}

void ScrollBar::LineDown() {
  BlockDef& blk = Block(block);
  if (CanScrollDown(blk)) {
    if (blk.scrollOffset + blk.visibleRows >= kMaxLines) {
      Msg().MessageBox("Sorry - only room alotted for " + std::to_string(kMaxLines) +
                       " lines in block.");
    } else {
      ++blk.scrollOffset;
      ShiftRows(block, blk, -1);
      DrawLine(block, blk.visibleRows);
    }
  }
  Update();
}

void ScrollBar::PageDown() {
  BlockDef& blk = Block(block);
  if (CanScrollDown(blk)) {
    ClearWindow(block, blk);
    int off = blk.scrollOffset + blk.visibleRows;
    off = std::min(off, kMaxLines - blk.visibleRows);
    off = std::min(off, blk.lineCount() - blk.visibleRows + 2);
    blk.scrollOffset = std::max(0, off);
    DrawBlock(block);
  }
  Update();
}

void ScrollBar::PageUp() {
  BlockDef& blk = Block(block);
  if (blk.scrollOffset > 0) {
    blk.scrollOffset = std::max(0, blk.scrollOffset - blk.visibleRows);
    DrawBlock(block);
  }
  Update();
}

void ScrollBar::ScrollToFraction(double f) {
  BlockDef& blk = Block(block);
  int span = blk.lineCount() - blk.visibleRows + 2;
  int off = 0;
  if (f >= 1)
    off = span;
  else if (f > 0)
    off = static_cast<int>(std::lround(f * span));
  off = std::clamp(off, 0, std::max(0, std::min(span, kMaxLines - blk.visibleRows)));
  if (off != blk.scrollOffset) {
    blk.scrollOffset = off;
    DrawBlock(block);
  }
  Update();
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

void ScrollBar::HandleMouse(int row, int col) {
  if (!HasConsole() || !Contains(row, col)) return;
  Console& con = Con();
  // The release may never come (a focus change, a multiplexer): a key or
  // another press ends the hold, and the button counts as up.
  const size_t queued = con.KeysQueued();
  auto held = [&] { return con.LeftButtonDown() && con.KeysQueued() == queued; };
  if (row == topEndRow || row == bottomEndRow) {
    bool up = row == topEndRow;
    const int repeatMs = up ? 200 : 100;
    for (;;) {
      const int before = Block(block).scrollOffset;
      if (up)
        LineUp();
      else
        LineDown();
      // At either end (or after the room message) holding on does nothing.
      if (Block(block).scrollOffset == before || !held()) break;
      // Another event (a move) only delays the next repeat.
      while (held() && con.PumpEvent(repeatMs)) {
      }
      if (!held()) break;
    }
    if (con.KeysQueued() != queued) con.ForgetButtons();
    return;
  }
  const bool onThumb = row == thumbRow;
  // Ended by a key, the hold does nothing else.
  while (held()) con.PumpEvent(-1);
  if (con.LeftButtonDown()) {
    con.ForgetButtons();
    return;
  }
  int releaseRow = con.MouseRow();
  if (onThumb) {
    releaseRow = std::clamp(releaseRow, topEndRow, bottomEndRow);
    ScrollToFraction(static_cast<double>(releaseRow - topEndRow) / (bottomEndRow - topEndRow));
    return;
  }
  if (!Contains(releaseRow, con.MouseCol()) || releaseRow == topEndRow ||
      releaseRow == bottomEndRow)
    return;
  if (releaseRow < thumbRow)
    PageUp();
  else if (releaseRow > thumbRow)
    PageDown();
}

}  // namespace qu
