/*
 * Holds the 16 DOS colours as RGB and maps them to terminal colours. Nearest256 compares the
 * entries from 16 to 255 by squared RGB distance.
 */
#include "shell/console/palette.h"

namespace qu {
namespace {

constexpr Rgb kVga[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

constexpr uint8_t kCubeLevel[6] = {0, 95, 135, 175, 215, 255};

int Dist2(Rgb a, Rgb b) {
  int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

const Rgb& VgaColor(int dosColor) { return kVga[dosColor & 15]; }

Rgb Xterm256Color(int index) {
  if (index < 16 || index > 255) return {};
  if (index >= 232) {
    uint8_t v = static_cast<uint8_t>(8 + 10 * (index - 232));
    return {v, v, v};
  }
  // Index 196 gives i = 180, so the cube steps are 5, 0 and 0: (255, 0, 0).
  int i = index - 16;
  return {kCubeLevel[i / 36], kCubeLevel[(i / 6) % 6], kCubeLevel[i % 6]};
}

int Nearest256(Rgb c) {
  int best = 16, bestDist = Dist2(c, Xterm256Color(16));
  for (int i = 17; i < 256; ++i) {
    int d = Dist2(c, Xterm256Color(i));
    // On a tie the lower index stays.
    if (d < bestDist) {
      best = i;
      bestDist = d;
    }
  }
  return best;
}

int DosToAnsi(int dosColor) {
  int c = dosColor & 15;
  // DOS 6 (binary 110) becomes ANSI 3 (binary 011).
  return (c & 8) | (c & 2) | ((c & 1) << 2) | ((c & 4) >> 2);
}

}  // namespace qu
