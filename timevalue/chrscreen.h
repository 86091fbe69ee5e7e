// The Chronological screen's template: one framed block of dated lines.
#pragma once

#include <cstdint>

namespace qu {

inline constexpr int kChronologicalTitleRow = 1;
inline constexpr int kChronologicalTitleCol = 59;
inline constexpr uint8_t kChronologicalTitleColour = 0x3F;

// EnterChronologicalScreen: the active screen.
void PrepareChronologicalScreen();
// DrawChronologicalScreen, the show handler (the option is unused):
// template, lines, line 25.
void ShowChronologicalScreen(bool option);
// The template text alone, rows 2 to 24.
void DrawChronologicalTemplate();

}  // namespace qu
