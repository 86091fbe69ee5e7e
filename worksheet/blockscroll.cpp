// Scrolling a block's window: the screen rows move or are redrawn, then the
// bar follows.
#include "worksheet/blockscroll.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "shell/console/console.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"
#include "worksheet/scrollbar.h"

namespace qu {
namespace {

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

void ScrollLineUp(int block) {
  BlockDef& blk = Block(block);
  if (blk.scrollOffset > 0) {
    --blk.scrollOffset;
    ShiftRows(block, blk, +1);
    DrawLine(block, 1);
  }
  UpdateScrollBar(block);
}

void ScrollLineDown(int block) {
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
  UpdateScrollBar(block);
}

void ScrollPageDown(int block) {
  BlockDef& blk = Block(block);
  if (CanScrollDown(blk)) {
    ClearWindow(block, blk);
    int off = blk.scrollOffset + blk.visibleRows;
    off = std::min(off, kMaxLines - blk.visibleRows);
    off = std::min(off, blk.lineCount() - blk.visibleRows + 2);
    blk.scrollOffset = std::max(0, off);
    DrawBlock(block);
  }
  UpdateScrollBar(block);
}

void ScrollPageUp(int block) {
  BlockDef& blk = Block(block);
  if (blk.scrollOffset > 0) {
    blk.scrollOffset = std::max(0, blk.scrollOffset - blk.visibleRows);
    DrawBlock(block);
  }
  UpdateScrollBar(block);
}

void ScrollToFraction(int block, double f) {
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
  UpdateScrollBar(block);
}

void HandleScrollBarMouse(int block, int row, int col) {
  const ScrollBar& bar = Block(block).bar;
  if (!HasConsole() || !bar.Contains(row, col)) return;
  Console& con = Con();
  // The release may never come (a focus change, a multiplexer): a key or
  // another press ends the hold, and the button counts as up.
  const size_t queued = con.KeysQueued();
  auto held = [&] { return con.LeftButtonDown() && con.KeysQueued() == queued; };
  if (row == bar.topEndRow || row == bar.bottomEndRow) {
    bool up = row == bar.topEndRow;
    const int repeatMs = up ? 200 : 100;
    for (;;) {
      const int before = Block(block).scrollOffset;
      if (up)
        ScrollLineUp(block);
      else
        ScrollLineDown(block);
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
  const bool onThumb = row == bar.thumbRow;
  // Ended by a key, the hold does nothing else.
  while (held()) con.PumpEvent(-1);
  if (con.LeftButtonDown()) {
    con.ForgetButtons();
    return;
  }
  int releaseRow = con.MouseRow();
  if (onThumb) {
    releaseRow = std::clamp(releaseRow, bar.topEndRow, bar.bottomEndRow);
    ScrollToFraction(block, static_cast<double>(releaseRow - bar.topEndRow) /
                                (bar.bottomEndRow - bar.topEndRow));
    return;
  }
  if (!bar.Contains(releaseRow, con.MouseCol()) || releaseRow == bar.topEndRow ||
      releaseRow == bar.bottomEndRow)
    return;
  if (releaseRow < bar.thumbRow)
    ScrollPageUp(block);
  else if (releaseRow > bar.thumbRow)
    ScrollPageDown(block);
}

}  // namespace qu
