// The Amortization screen's template: the frame over the main line, the
// payoff-balance box, and with Extended options the blocks of irregular
// features below the main line.
#pragma once

#include <cstdint>

namespace qu {

inline constexpr int kAmortizationTitleRow = 2;
inline constexpr int kAmortizationTitleCol = 60;
// The loan screens' titles stand in the heading colours: those of the
// template's text.
inline constexpr uint8_t kHeadingColour = 27;
inline constexpr uint8_t kHeadingMono = 7;
inline constexpr uint8_t kLoanTitleMono = 0x70;

// Makes the Amortization screen the active one.
void EnterAmortizationScreen();
// The show handler: the option is the Extended options flag, which it sets.
// Template, lines, line 25.
void DrawAmortizationScreen(bool extended);
// The template text alone (frame, labels, headings; no cells), rows 2 to 24.
void DrawAmortizationTemplate(bool extended);

}  // namespace qu
