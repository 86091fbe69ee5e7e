// The Chronological screen's template: one framed block of dated lines.
#pragma once

#include <cstdint>

namespace qu {

inline constexpr int kChronologicalTitleRow = 1;
inline constexpr int kChronologicalTitleCol = 59;
inline constexpr uint8_t kChronologicalTitleColour = 0x3F;

// The prepare handler: the active screen.
void EnterChronologicalScreen();
// The show handler (the option is unused): template, lines, line 25.
void DrawChronologicalScreen(bool option);
// The handler names some callers use.
inline void PrepareChronologicalScreen() { EnterChronologicalScreen(); }
inline void ShowChronologicalScreen(bool option) { DrawChronologicalScreen(option); }
// The template text alone, rows 2 to 24.
void DrawChronologicalTemplate();

}  // namespace qu
