// The settings summary on row 25 of the data screens and the loan-rate
// column headings that follow the rate convention.
#pragma once

#include <string>

namespace qu {

// Set while a computation runs without screen output (the Investment
// screen's inner solves, quiet script runs): DrawSettingsLine does nothing.
extern bool settingsLineSuppressed;

// The summary text for a screen, from column 1: "  Settings:  " and the
// items, each followed by one blank. Empty for the Mortgage screen and for
// anything that is no data screen.
std::string SettingsLineText(int screen);

// Draws row 25 in reverse video for the screen (the active one by default):
// the Mortgage screen only gets its first 50 columns blanked. Nothing when
// no data screen shows or drawing is suppressed. Also calls DrawRateHeading.
void DrawSettingsLine(int screen);
void DrawSettingsLine();

// The loan-rate heading of a screen's frame for gSettings.ratePeriods
// ("Canadian", " Daily  ", " Loan   " and the like); empty when the screen
// has no such heading.
std::string RateHeadingText(int screen, int ratePeriods);
// Rewrites the heading where the frame shows one of its forms, in the
// attribute already there.
void DrawRateHeading(int screen);

}  // namespace qu
