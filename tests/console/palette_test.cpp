#include "shell/console/palette.h"

#include <gtest/gtest.h>

namespace qu {
namespace {

// DOS has blue in bit 0 and red in bit 2; ANSI the other way round.
TEST(Palette, DosToAnsiSwapsRedAndBlue) {
  struct Case {
    int dos, ansi;
  } const cases[] = {
      {0, 0}, {1, 4},  {2, 2},   {3, 6},   {4, 1},  {5, 5},   {6, 3},   {7, 7},
      {8, 8}, {9, 12}, {10, 10}, {11, 14}, {12, 9}, {13, 13}, {14, 11}, {15, 15},
  };
  for (const auto& c : cases) EXPECT_EQ(DosToAnsi(c.dos), c.ansi) << "DOS colour " << c.dos;
}

TEST(Palette, VgaColoursIncludeTheBrownException) {
  EXPECT_EQ(VgaColor(6), (Rgb{170, 85, 0}));  // not dark yellow (170,170,0)
  EXPECT_EQ(VgaColor(1), (Rgb{0, 0, 170}));
  EXPECT_EQ(VgaColor(4), (Rgb{170, 0, 0}));
  EXPECT_EQ(VgaColor(8), (Rgb{85, 85, 85}));
  EXPECT_EQ(VgaColor(14), (Rgb{255, 255, 85}));
  EXPECT_EQ(VgaColor(15), (Rgb{255, 255, 255}));
}

TEST(Palette, Xterm256EntriesFollowTheCubeAndGreyRamp) {
  EXPECT_EQ(Xterm256Color(16), (Rgb{0, 0, 0}));
  EXPECT_EQ(Xterm256Color(196), (Rgb{255, 0, 0}));
  EXPECT_EQ(Xterm256Color(21), (Rgb{0, 0, 255}));
  EXPECT_EQ(Xterm256Color(145), (Rgb{175, 175, 175}));
  EXPECT_EQ(Xterm256Color(231), (Rgb{255, 255, 255}));
  EXPECT_EQ(Xterm256Color(232), (Rgb{8, 8, 8}));
  EXPECT_EQ(Xterm256Color(255), (Rgb{238, 238, 238}));
}

// Worked out by hand: VGA levels 0, 85, 170, 255 lie nearest the cube levels
// 0, 95, 175, 255, except the greys 85 and 170, which the grey ramp (88 and
// 168) matches better than the cube.
TEST(Palette, NearestOfEachVgaColour) {
  const int expected[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                            240, 63, 83, 87, 203, 207, 227, 231};
  for (int c = 0; c < 16; ++c)
    EXPECT_EQ(Nearest256(VgaColor(c)), expected[c]) << "DOS colour " << c;
}

TEST(Palette, NearestIsExactForPaletteColours) {
  for (int i = 16; i < 256; ++i) {
    Rgb c = Xterm256Color(i);
    EXPECT_EQ(Xterm256Color(Nearest256(c)), c) << "entry " << i;
  }
}

}  // namespace
}  // namespace qu
