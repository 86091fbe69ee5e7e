// The loan screens' modules (Mortgage, Amortization, Arbitrary loan) and
// what every data screen's template shares: the menu bar on line 1, the
// frame text in code page 437, the title, and line 25.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qu {

// Each installs its screen's prepare and show handlers over the defaults
// (compute and leave stay as they are). Start-up calls them in its order.
void RegisterMortgageScreen();
void RegisterAmortizationScreen();
void RegisterArbitraryLoanScreen();

// --- shared by the six templates --------------------------------------------

// The shell owns the menus and paints the bar through the drawMenuBar
// service; without it line 1 is only cleared in the bar attribute.
void DrawScreenMenuBar();

// Code page 437 bytes of a text written with the glyphs it shows (the
// templates are kept readable in the source). A glyph the code page lacks
// becomes '?'.
std::string Cp437(std::string_view utf8);

// Writes template text at (row, col) in the data-screen attribute.
void DrawTemplateText(int row, int col, std::string_view utf8);
// Writes rows of template text from column 1, the first on firstRow.
void DrawTemplateRows(int firstRow, std::initializer_list<std::string_view> rows);

// A screen's title in its own colours.
void DrawScreenTitle(int row, int col, std::string_view title, uint8_t colour, uint8_t mono);

// The whole screen blanked in the data-screen attribute, the menu bar drawn.
void BeginScreenDrawing();
// Line 25: 80 blanks in the bar attribute, then the settings line (which
// also fits the rate heading to the convention) and the clipboard indicator.
void DrawScreenBottomLine(int kind);

// Forgets the scroll bars of a screen's blocks (their template is being
// redrawn), draws every block's lines and bars, and puts the cursor back on
// the current cell when it lies on this screen.
void DrawScreenLines(int kind);

}  // namespace qu
