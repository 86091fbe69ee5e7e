// The 16 DOS text colours and how they reach terminals that offer 24-bit,
// 256 or only the 16 ANSI colours.
#pragma once

#include <cstdint>

namespace qu {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  constexpr bool operator==(const Rgb&) const = default;
};

enum class ColorDepth { Ansi16, Palette256, TrueColor };

// The VGA text-mode palette, indexed by DOS colour 0..15.
const Rgb& VgaColor(int dosColor);

// The colour of an xterm 256-palette entry 16..255 (the 6x6x6 cube and the
// grey ramp; entries 0..15 are the terminal's own choice and are not used).
Rgb Xterm256Color(int index);

// The 256-palette entry (16..255) nearest to c.
int Nearest256(Rgb c);

// DOS colour 0..15 as an ANSI colour index 0..15: DOS puts blue in bit 0
// and red in bit 2, ANSI the other way round.
int DosToAnsi(int dosColor);

}  // namespace qu
