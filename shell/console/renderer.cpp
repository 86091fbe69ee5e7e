/*
 * Turns a frame into the escape sequences and glyphs that bring the terminal from the last frame
 * to this one. Render scans the cells row by row, skips those that match shown_, and for the
 * others calls MoveTo, SetColors and PutGlyph. These share the believed cursor position and
 * colours of the terminal, so they emit only what differs. The caller has to send each returned
 * string in order, since the next one builds on it.
 */
#include "shell/console/renderer.h"

#include <string_view>

#include "shell/console/cp437.h"

namespace qu {
namespace {

void AppendInt(std::string& out, int v) { out += std::to_string(v); }

// CUP: the cursor to (row, col).
void AppendPosition(std::string& out, int row, int col) {
  out += "\x1b[";
  AppendInt(out, row);
  out += ';';
  AppendInt(out, col);
  out += 'H';
}

// SGR parameters for one DOS colour as foreground (bg false) or background.
void AppendColor(std::string& out, int dosColor, bool bg, ColorDepth depth) {
  switch (depth) {
    case ColorDepth::Ansi16: {
      // Bright colours by their own codes: bold-as-bright is not reliable.
      int a = DosToAnsi(dosColor);
      // DOS 12 is ANSI 9, which gives 90 + 1 = 91 as foreground and 101 as background.
      AppendInt(out, (a < 8 ? (bg ? 40 : 30) : (bg ? 100 : 90)) + (a & 7));
      break;
    }
    case ColorDepth::Palette256:
      // Built on first use and kept for the whole run, since each entry costs a search through 240
      // colours.
      static const auto* nearest = [] {
        auto* t = new int[16];
        for (int c = 0; c < 16; ++c) t[c] = Nearest256(VgaColor(c));
        return t;
      }();
      out += bg ? "48;5;" : "38;5;";
      AppendInt(out, nearest[dosColor & 15]);
      break;
    case ColorDepth::TrueColor: {
      const Rgb& c = VgaColor(dosColor);
      out += bg ? "48;2;" : "38;2;";
      AppendInt(out, c.r);
      out += ';';
      AppendInt(out, c.g);
      out += ';';
      AppendInt(out, c.b);
      break;
    }
  }
}

const std::string& Glyph(uint8_t ch) {
  static const auto* table = [] {
    auto* t = new std::string[256];
    for (int c = 0; c < 256; ++c) t[c] = Utf8OfCp437(static_cast<uint8_t>(c));
    return t;
  }();
  return table[ch];
}

int GlyphBytes(uint8_t ch) { return static_cast<int>(Glyph(ch).size()); }

}  // namespace

std::string SgrOfAttr(uint8_t attr, ColorDepth depth) {
  std::string out = "\x1b[";
  AppendColor(out, attr & 15, false, depth);
  out += ';';
  AppendColor(out, (attr >> 4) & 15, true, depth);
  out += 'm';
  return out;
}

Renderer::Renderer(RenderCaps caps) : caps_(std::move(caps)) {}

void Renderer::SetCaps(const RenderCaps& caps) {
  caps_ = caps;
  // What the screen shows was made with the old codes, so the next Render clears it, draws each
  // cell and sends the cursor shape again.
  known_ = false;
  shapeKnown_ = false;
}

void Renderer::SetColors(std::string& out, uint8_t attr) {
  int fg = attr & 15, bg = (attr >> 4) & 15;
  if (fg == fg_ && bg == bg_) return;
  out += "\x1b[";
  if (fg != fg_) AppendColor(out, fg, false, caps_.depth);
  if (bg != bg_) {
    if (fg != fg_) out += ';';
    AppendColor(out, bg, true, caps_.depth);
  }
  out += 'm';
  fg_ = fg;
  bg_ = bg;
}

void Renderer::PutGlyph(std::string& out, uint8_t ch) {
  out += Glyph(ch);
  // Past the last column the terminal's cursor sits in its pending-wrap
  // state; treat it as unknown so the next write positions it afresh.
  col_ = (col_ >= kCols) ? 0 : col_ + 1;
  // Zero is no valid row or column, so MoveTo can't match it and sends a full position.
  if (col_ == 0) row_ = 0;
}

void Renderer::MoveTo(std::string& out, const Frame& f, int row, int col) {
  if (row_ == row && col_ == col) return;
  if (row_ == row && col_ > 0 && col_ < col) {
    int gap = col - col_;
    std::string cuf = "\x1b[";
    if (gap > 1) AppendInt(cuf, gap);
    cuf += 'C';
    // Rewriting a few unchanged cells in the colours already set is
    // often shorter than a cursor move.
    int cost = 0;
    bool sameColors = true;
    for (int c = col_; c < col && sameColors; ++c) {
      const Cell& cell = f.cells[row - 1][c - 1];
      sameColors = (cell.attr & 15) == fg_ && ((cell.attr >> 4) & 15) == bg_;
      cost += GlyphBytes(cell.ch);
    }
    // The cells in the gap were skipped as unchanged or already written in this pass, so writing
    // them again alters nothing. From column 10 to 12 the move "ESC [ 2 C" takes 4 bytes, while
    // two ASCII glyphs take 2 and win.
    if (sameColors && cost <= static_cast<int>(cuf.size())) {
      for (int c = col_; c < col; ++c) PutGlyph(out, f.cells[row - 1][c - 1].ch);
    } else {
      out += cuf;
      col_ = col;
    }
    return;
  }
  AppendPosition(out, row, col);
  row_ = row;
  col_ = col;
}

std::string Renderer::Render(const Frame& f) {
  std::string out;
  if (!known_) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    row_ = col_ = 1;
    // No colour is -1, so the first cell sets both foreground and background after the reset.
    fg_ = bg_ = -1;
  }
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      const Cell& cell = f.cells[r - 1][c - 1];
      if (known_ && shown_.cells[r - 1][c - 1] == cell) continue;
      // Moving comes first, so the cells of a gap are compared with the colours of the last cell
      // written, not with those of this one.
      MoveTo(out, f, r, c);
      SetColors(out, cell.attr);
      PutGlyph(out, cell.ch);
    }
  }
  if (!shapeKnown_ || shape_ != f.cursorShape) {
    switch (f.cursorShape) {
      case CursorShape::Normal:
        out += caps_.cursorNormal;
        break;
      case CursorShape::Block:
        out += caps_.cursorBlock;
        break;
      case CursorShape::Hidden:
        out += caps_.cursorHidden;
        break;
    }
    shape_ = f.cursorShape;
    shapeKnown_ = true;
  }
  if (f.cursorShape != CursorShape::Hidden) {
    // A cursor outside the frame is pulled to the nearest edge; a hidden one is left where the
    // last write put it.
    int row = f.cursorRow < 1 ? 1 : (f.cursorRow > kRows ? kRows : f.cursorRow);
    int col = f.cursorCol < 1 ? 1 : (f.cursorCol > kCols ? kCols : f.cursorCol);
    if (row_ != row || col_ != col) {
      AppendPosition(out, row, col);
      row_ = row;
      col_ = col;
    }
  }
  shown_ = f;
  known_ = true;
  return out;
}

}  // namespace qu
