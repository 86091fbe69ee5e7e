/*
 * Checks the bytes the renderer writes in two ways: small edits are compared with exact strings,
 * and longer runs are replayed into a model terminal whose cells are then compared with the frame.
 * Data goes from a Frame through Render to a string, then through Apply into the model, where
 * ExpectShows looks at it. The renderer keeps state between calls, so each string depends on the
 * frames rendered before it. A first Render whose result is dropped therefore sets the starting
 * point, and a model terminal must be given every string in order.
 */
#include "shell/console/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "shell/console/cp437.h"

namespace qu {
namespace {

// A small terminal: cursor addressing, forward moves, SGR colours, erase,
// UTF-8 glyphs and the pending wrap of the last column. Enough to check
// that what the renderer writes leaves the screen equal to the frame.
class MiniTerminal {
 public:
  struct Glyph {
    std::string text = " ";
    Rgb fg{1, 2, 3}, bg{4, 5, 6};  // the terminal's defaults: no DOS colour
  };
  Glyph cells[kRows][kCols];
  // Counted from 1, as in the cursor sequences; cells is indexed with one less.
  int row = 1, col = 1;
  // Set after a glyph lands in the last column: col stays there, and only the next glyph moves to
  // a new row.
  bool pendingWrap = false;
  // Never cleared, so one scroll makes every later ExpectShows on this terminal fail.
  bool scrolled = false;
  std::string unknown;  // sequences it did not understand
  std::string shapes;   // private-mode and cursor-style sequences seen

  // Colours of ANSI indices 0..15 written out from the standard order
  // (black, red, green, yellow, blue, magenta, cyan, white), as VGA colours.
  static Rgb Ansi(int i) {
    // Literal values, not taken from DosToAnsi or VgaColor, so that a wrong mapping there shows up
    // as a mismatch.
    static const Rgb k[16] = {
        {0, 0, 0},     {170, 0, 0},    {0, 170, 0},    {170, 85, 0},
        {0, 0, 170},   {170, 0, 170},  {0, 170, 170},  {170, 170, 170},
        {85, 85, 85},  {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
        {85, 85, 255}, {255, 85, 255}, {85, 255, 255}, {255, 255, 255},
    };
    return k[i];
  }

  // Keeps no partial input between calls, so each string must hold whole sequences and whole
  // characters. The lead byte gives the length: E2 95 94 is taken as three bytes and fills one
  // cell.
  void Apply(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
      if (s[i] == '\x1b') {
        i = Escape(s, i);
        continue;
      }
      size_t n = 1;
      unsigned char lead = static_cast<unsigned char>(s[i]);
      if (lead >= 0xF0)
        n = 4;
      else if (lead >= 0xE0)
        n = 3;
      else if (lead >= 0xC0)
        n = 2;
      Print(std::string(s.substr(i, n)));
      i += n;
    }
  }

 private:
  Rgb fg_{1, 2, 3}, bg_{4, 5, 6};

  void Print(const std::string& g) {
    if (pendingWrap) {
      pendingWrap = false;
      col = 1;
      // After a glyph in the bottom right cell the next one gets here with row kRows + 1. That is
      // recorded as a scroll, and the row is held at the last one to keep the index in range; the
      // cells do not shift.
      if (++row > kRows) {
        scrolled = true;
        row = kRows;
      }
    }
    cells[row - 1][col - 1] = Glyph{g, fg_, bg_};
    if (col == kCols)
      pendingWrap = true;
    else
      ++col;
  }

  // Handles one sequence starting at i and returns the index just after it. ESC[5;10H gives the
  // parameters 5 and 10 and the final byte H.
  size_t Escape(std::string_view s, size_t i) {
    if (i + 1 >= s.size() || s[i + 1] != '[') {
      unknown += "ESC?";
      return i + 1;
    }
    size_t j = i + 2;
    std::string params;
    while (j < s.size() && s[j] >= 0x20 && s[j] <= 0x3F) params += s[j++];
    char f = s[j];
    std::string whole(s.substr(i, j + 1 - i));
    // Must come before the number parsing below, which expects only digits and semicolons.
    if (!params.empty() && (params[0] == '?' || params.back() == ' ')) {
      shapes += whole;
      return j + 1;
    }
    std::vector<int> p;
    // -1 marks a parameter left out, which at() replaces by the default: ESC[;5H means row 1,
    // column 5, and ESC[m reads as a single 0, the reset.
    int v = -1;
    for (char c : params) {
      if (c == ';') {
        p.push_back(v);
        v = -1;
      } else {
        v = (v < 0 ? 0 : v) * 10 + (c - '0');
      }
    }
    p.push_back(v);
    auto at = [&](size_t k, int def) { return k < p.size() && p[k] >= 0 ? p[k] : def; };
    switch (f) {
      case 'H':
        row = at(0, 1);
        col = at(1, 1);
        pendingWrap = false;
        break;
      case 'C':
        col = std::min(kCols, col + at(0, 1));
        pendingWrap = false;
        break;
      // Blanks take the colours in force, so a reset sent before the erase decides what an
      // untouched cell shows.
      case 'J':
        if (at(0, 0) == 2)
          for (auto& r : cells)
            for (auto& c : r) c = Glyph{" ", fg_, bg_};
        break;
      case 'm':
        for (size_t k = 0; k < p.size(); ++k) {
          int x = at(k, 0);
          if (x == 0) {
            fg_ = {1, 2, 3};
            bg_ = {4, 5, 6};
          } else if ((x == 38 || x == 48) && at(k + 1, 0) == 2) {
            Rgb c{uint8_t(at(k + 2, 0)), uint8_t(at(k + 3, 0)), uint8_t(at(k + 4, 0))};
            (x == 38 ? fg_ : bg_) = c;
            // Steps over the colour's own parameters. In 38;2;255;255;85;48;2;0;0;170 the loop
            // goes on at 48; otherwise the zeros would be read as resets.
            k += 4;
          } else if ((x == 38 || x == 48) && at(k + 1, 0) == 5) {
            (x == 38 ? fg_ : bg_) = Xterm256Color(at(k + 2, 0));
            k += 2;
          } else if (x >= 30 && x <= 37) {
            fg_ = Ansi(x - 30);
          } else if (x >= 90 && x <= 97) {
            // 93 gives index 11, bright yellow.
            fg_ = Ansi(x - 90 + 8);
          } else if (x >= 40 && x <= 47) {
            bg_ = Ansi(x - 40);
          } else if (x >= 100 && x <= 107) {
            bg_ = Ansi(x - 100 + 8);
          } else {
            unknown += whole;
          }
        }
        break;
      default:
        unknown += whole;
    }
    return j + 1;
  }
};

// The low four bits of attr are the foreground and the high four the background: 0x1E is 14 on 1.
// An ASSERT here leaves only this function, so a caller that loops has to check HasFatalFailure.
void ExpectShows(const MiniTerminal& t, const Frame& f, ColorDepth depth) {
  ASSERT_FALSE(t.scrolled);
  ASSERT_EQ(t.unknown, "");
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      const Cell& cell = f.cells[r][c];
      const auto& g = t.cells[r][c];
      ASSERT_EQ(g.text, Utf8OfCp437(cell.ch)) << "row " << r + 1 << " col " << c + 1;
      Rgb fg = VgaColor(cell.attr & 15), bg = VgaColor(cell.attr >> 4);
      if (depth == ColorDepth::Palette256) {
        // Built on first use and kept until the process ends. The t inside is the table and hides
        // the terminal parameter.
        static const auto* shown = [] {
          auto* t = new Rgb[16];
          for (int i = 0; i < 16; ++i) t[i] = Xterm256Color(Nearest256(VgaColor(i)));
          return t;
        }();
        fg = shown[cell.attr & 15];
        bg = shown[cell.attr >> 4];
      }
      ASSERT_EQ(g.fg, fg) << "row " << r + 1 << " col " << c + 1;
      ASSERT_EQ(g.bg, bg) << "row " << r + 1 << " col " << c + 1;
    }
  // With a hidden cursor the renderer may leave it where the last glyph ended, so its position is
  // not compared.
  if (f.cursorShape != CursorShape::Hidden) {
    EXPECT_EQ(t.row, f.cursorRow);
    EXPECT_EQ(t.col, f.cursorCol);
  }
}

Renderer Make(ColorDepth depth) {
  RenderCaps caps;
  caps.depth = depth;
  return Renderer(caps);
}

TEST(Renderer, UnchangedFrameWritesNothing) {
  Renderer r = Make(ColorDepth::TrueColor);
  Frame f;
  f.cells[3][3] = {'A', 0x1F};
  EXPECT_FALSE(r.Render(f).empty());
  EXPECT_EQ(r.Render(f), "");
  EXPECT_EQ(r.Render(f), "");
}

TEST(Renderer, OneChangedCellIsMoveColoursGlyph) {
  Renderer r = Make(ColorDepth::TrueColor);
  Frame f;
  const std::string full = r.Render(f);
  f.cells[4][9] = {'X', 0x1E};  // yellow on blue at row 5, column 10
  // The closing move is needed because X leaves the cursor in column 11 while the frame wants it
  // at (1,1).
  EXPECT_EQ(r.Render(f), "\x1b[5;10H\x1b[38;2;255;255;85;48;2;0;0;170mX\x1b[1;1H");
  f.cells[4][9] = {' ', 0x07};
  EXPECT_EQ(r.Render(f), "\x1b[5;10H\x1b[38;2;170;170;170;48;2;0;0;0m \x1b[1;1H");
  EXPECT_GT(full.size(), 2000u);
}

TEST(Renderer, ChangedRunNeedsOneMove) {
  Renderer r = Make(ColorDepth::Ansi16);
  Frame f;
  r.Render(f);
  f.cells[2][4] = {'a', 0x07};
  f.cells[2][5] = {'b', 0x07};
  f.cells[2][6] = {'c', 0x07};
  // The glyphs fill columns 5 to 7, so the cursor is already at column 8 and no closing move is
  // expected.
  f.cursorRow = 3;
  f.cursorCol = 8;
  // Colours are those in force already; the cursor ends where it belongs.
  EXPECT_EQ(r.Render(f), "\x1b[3;5Habc");
}

TEST(Renderer, OnlyTheColourThatChangesIsSet) {
  Renderer r = Make(ColorDepth::Ansi16);
  Frame f;
  r.Render(f);
  f.cells[0][1] = {'x', 0x0C};  // light red on black: the background stays
  f.cursorShape = CursorShape::Hidden;
  // The cursor sits on (1,1): writing that blank again is shorter than a move.
  EXPECT_EQ(r.Render(f), " \x1b[91mx" + RenderCaps{}.cursorHidden);
}

// Both colours are expected every time, unlike in Render, which leaves out one already in force.
// For 0x1E in 16 colours, DOS 14 becomes ANSI 11 and so 93, and DOS 1 becomes ANSI 4 and so 44.
TEST(Renderer, SgrInEachColourMode) {
  struct Case {
    uint8_t attr;
    ColorDepth depth;
    const char* sgr;
  } const cases[] = {
      {0x1E, ColorDepth::TrueColor, "\x1b[38;2;255;255;85;48;2;0;0;170m"},
      {0x1E, ColorDepth::Palette256, "\x1b[38;5;227;48;5;19m"},
      {0x1E, ColorDepth::Ansi16, "\x1b[93;44m"},
      {0x47, ColorDepth::Ansi16, "\x1b[37;41m"},   // light grey on red
      {0x06, ColorDepth::Ansi16, "\x1b[33;40m"},   // brown
      {0x09, ColorDepth::Ansi16, "\x1b[94;40m"},   // light blue: bright, not bold
      {0xF0, ColorDepth::Ansi16, "\x1b[30;107m"},  // bit 7: bright background, no blink
      {0x8F, ColorDepth::TrueColor, "\x1b[38;2;255;255;255;48;2;85;85;85m"},
      {0x70, ColorDepth::Palette256, "\x1b[38;5;16;48;5;248m"},
      {0x3B, ColorDepth::Palette256, "\x1b[38;5;87;48;5;37m"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SgrOfAttr(c.attr, c.depth), c.sgr)
        << "attr " << int(c.attr) << " depth " << int(c.depth);
}

TEST(Renderer, GlyphsAreUtf8) {
  Renderer r = Make(ColorDepth::TrueColor);
  Frame f;
  r.Render(f);
  f.cells[0][0] = {0xC9, 7};  // double top-left corner
  f.cells[0][1] = {0xCD, 7};  // double horizontal
  f.cells[0][2] = {0xB0, 7};  // light shade
  // Three glyphs from column 1 end at column 4, so the output is glyph bytes alone.
  f.cursorCol = 4;
  EXPECT_EQ(r.Render(f), "\xe2\x95\x94\xe2\x95\x90\xe2\x96\x91");
  f.cells[0][0] = {0x00, 7};  // NUL shows as a blank
  EXPECT_EQ(r.Render(f), "\x1b[1;1H \x1b[1;4H");
}

TEST(Renderer, CursorShapeSentOnlyWhenItChanges) {
  RenderCaps caps;
  caps.cursorNormal = "<N>";
  caps.cursorBlock = "<B>";
  caps.cursorHidden = "<H>";
  Renderer r(caps);
  Frame f;
  std::string first = r.Render(f);
  EXPECT_NE(first.find("<N>"), std::string::npos);
  f.cursorShape = CursorShape::Block;
  EXPECT_EQ(r.Render(f), "<B>");
  EXPECT_EQ(r.Render(f), "");
  f.cursorShape = CursorShape::Hidden;
  EXPECT_EQ(r.Render(f), "<H>");
  f.cursorShape = CursorShape::Normal;
  f.cursorRow = 10;
  EXPECT_EQ(r.Render(f), "<N>\x1b[10;1H");
  // Forgets the cursor shape as well as the cells, so the shape is sent again although it did not
  // change.
  r.Invalidate();
  std::string again = r.Render(f);
  EXPECT_EQ(again.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_NE(again.find("<N>"), std::string::npos);
}

TEST(Renderer, LastCellNeverScrolls) {
  Renderer r = Make(ColorDepth::TrueColor);
  MiniTerminal t;
  Frame f;
  f.cursorShape = CursorShape::Hidden;
  t.Apply(r.Render(f));
  for (int i = 0; i < 3; ++i) {
    // Both cells change on every pass, so each pass writes the corner again while a wrap may still
    // be pending from the one before.
    f.cells[kRows - 1][kCols - 1].ch = static_cast<uint8_t>('a' + i);
    f.cells[kRows - 1][kCols - 2].ch = static_cast<uint8_t>('A' + i);
    t.Apply(r.Render(f));
  }
  ExpectShows(t, f, ColorDepth::TrueColor);
}

// Random edits, applied through the renderer to the small terminal, must
// always leave it showing the frame.
class RendererRandom : public testing::TestWithParam<ColorDepth> {};

TEST_P(RendererRandom, TerminalAlwaysShowsTheFrame) {
  const ColorDepth depth = GetParam();
  Renderer r = Make(depth);
  MiniTerminal t;
  // The fixed seed repeats the same edits on every run, so a failing step can be reproduced.
  std::mt19937 rng(20261222);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const uint8_t attrs[] = {0x07, 0x1E, 0x70, 0x4F, 0x8A, 0xF1};
  Frame f;
  for (int step = 0; step < 300; ++step) {
    // About a quarter of the steps edit no cell, which covers frames where only the cursor changes
    // or nothing does.
    int edits = pick(4) == 0 ? 0 : pick(40);
    for (int e = 0; e < edits; ++e) {
      int row = pick(kRows), col = pick(kCols);
      int len = 1 + pick(6);
      uint8_t attr = attrs[pick(6)];
      // A run is cut off at the right edge and does not continue on the next row.
      for (int k = 0; k < len && col + k < kCols; ++k)
        f.cells[row][col + k] = {static_cast<uint8_t>(pick(256)), attr};
    }
    if (pick(3) == 0) {
      f.cursorRow = 1 + pick(kRows);
      f.cursorCol = 1 + pick(kCols);
      f.cursorShape = static_cast<CursorShape>(pick(3));
    }
    // Forces a full repaint halfway, over a terminal that still shows the earlier frame.
    if (step == 150) r.Invalidate();
    t.Apply(r.Render(f));
    ExpectShows(t, f, depth);
    // Without this the loop would go on after a mismatch and report it again at later steps.
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, RendererRandom,
                         testing::Values(ColorDepth::TrueColor, ColorDepth::Palette256,
                                         ColorDepth::Ansi16));

}  // namespace
}  // namespace qu
