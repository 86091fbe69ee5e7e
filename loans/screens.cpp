#include "loans/screens.h"

#include <string>

#include "loans/settingsline.h"
#include "shell/console/console.h"
#include "shell/console/cp437.h"
#include "worksheet/editing.h"
#include "worksheet/model.h"
#include "worksheet/palette.h"
#include "worksheet/services.h"

namespace qu {
namespace {

// One code point from UTF-8; a malformed byte gives U+FFFD and is skipped.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  size_t extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (extra == 0 || b >= 0xF8 || i + extra >= s.size()) {
    ++i;
    return U'\uFFFD';
  }
  char32_t u = b & (0x3F >> extra);
  for (size_t k = 1; k <= extra; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return U'\uFFFD';
    }
    u = (u << 6) | (c & 0x3F);
  }
  i += extra + 1;
  return u;
}

}  // namespace

void DrawScreenMenuBar() {
  if (!HasConsole()) return;
  if (const auto& paint = GetServices().drawMenuBar) {
    paint();
    return;
  }
  Con().FastWrite(1, 1, std::string(kCols, ' '), Attr(PaletteUse::kBar));
}

std::string Cp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t u = NextCodePoint(utf8, i);
    auto b = UnicodeToCp437(u);
    out += b ? static_cast<char>(*b) : '?';
  }
  return out;
}

void DrawTemplateText(int row, int col, std::string_view utf8) {
  if (!HasConsole()) return;
  Con().FastWrite(row, col, Cp437(utf8), ScreenAttribute());
}

void DrawTemplateRows(int firstRow, std::initializer_list<std::string_view> rows) {
  int row = firstRow;
  for (std::string_view r : rows) DrawTemplateText(row++, 1, r);
}

void DrawScreenTitle(int row, int col, std::string_view title, uint8_t colour, uint8_t mono) {
  if (!HasConsole()) return;
  Con().FastWrite(row, col, Cp437(title), Con().ColorMode() ? colour : mono);
}

void BeginScreenDrawing() {
  if (!HasConsole()) return;
  for (int r = 2; r <= kRows; ++r) Con().FastWrite(r, 1, std::string(kCols, ' '), ScreenAttribute());
  DrawScreenMenuBar();
}

void DrawScreenBottomLine(int kind) {
  if (!HasConsole()) return;
  Con().FastWrite(kRows, 1, std::string(kCols, ' '), Attr(PaletteUse::kBar));
  DrawSettingsLine(kind);
  // The indicator's drawing clears the error-shown flag, which belongs to
  // the command that asked for the redraw.
  const bool shown = errorShown;
  DrawClipboardIndicator();
  errorShown = shown;
}

void DrawScreenLines(int kind) {
  auto [first, last] = ScreenBlocks(kind);
  for (int b = first; b <= last; ++b) Block(b).bar.Invalidate();
  DrawScreenBlocks(kind);
  if (currentBlock < first || currentBlock > last) GoToBlock(first);
}

}  // namespace qu
