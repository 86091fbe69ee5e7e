/*
 * Turns a screen frame into UTF-8 text, row by row, with the colour attributes optionally appended
 * as a second block.
 */
#include "shell/console/framedump.h"

#include "shell/console/cp437.h"

namespace qu {

std::string DumpFrame(const Frame& f, bool attrs) {
  std::string s;
  s.reserve(kRows * (kCols * 3 + 1) * (attrs ? 2 : 1));
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) s += Utf8OfCp437(f.cells[r][c].ch);
    s += '\n';
  }
  if (attrs) {
    static const char kHex[] = "0123456789ABCDEF";
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        // The high four bits come first, so 0x1F is written as 1F.
        s += kHex[f.cells[r][c].attr >> 4];
        s += kHex[f.cells[r][c].attr & 15];
      }
      s += '\n';
    }
  }
  return s;
}

}  // namespace qu
