// The Investment screen's template: deposits and withdrawals, each as
// single and periodic payments, over the line of rates.
#pragma once

#include <cstdint>

namespace qu {

inline constexpr int kInvestmentTitleRow = 1;
inline constexpr int kInvestmentTitleCol = 62;
inline constexpr uint8_t kInvestmentTitleColour = 0x5E;

// The prepare handler: the active screen; the Present Value screen's own
// lines (blocks 1 to 3) are set aside, its fourth-block option switched off
// for the visit, so the computations can lay out their lines there.
void EnterInvestmentScreen();
// The leave handler: whatever the computations left in blocks 1 to 3 is
// released and the Present Value screen gets its lines and option back.
void LeaveInvestmentScreen();
// True between entering and leaving.
bool PresentValueLinesSetAside();
// The show handler (the option is unused): template, lines, line 25.
void DrawInvestmentScreen(bool option);
// The template text alone, rows 2 to 24.
void DrawInvestmentTemplate();

}  // namespace qu
