// The Mortgage screen's template: one framed table of purchase alternatives.
#pragma once

namespace qu {

inline constexpr int kMortgageTitleRow = 2;
inline constexpr int kMortgageTitleCol = 64;

void EnterMortgageScreen();
// The show handler (the option is unused): template, lines, line 25.
void DrawMortgageScreen(bool option);
// The template text alone, rows 2 to 24.
void DrawMortgageTemplate();

}  // namespace qu
