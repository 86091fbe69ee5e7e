// The Arbitrary loan screen's template: the origination box (with the
// first-payment box for the methods that keep a schedule) and one of two
// payment tables, with or without the Exempt Portion column.
#pragma once

#include <cstdint>

namespace qu {

inline constexpr int kArbitraryLoanTitleRow = 1;
inline constexpr int kArbitraryLoanTitleCol = 58;
inline constexpr uint8_t kArbitraryLoanTitleColour = 0x3F;

// The method the screen is laid out for: the origination line's, or the
// remembered one while there is no origination line.
int ArbitraryLoanMethod();
// PERIODIC, US RULE and P BEFORE I show the Exempt Portion column.
bool UsesExemptColumn(int method);
// PERIODIC and SKIP-PMT need the payment frequency and first payment date.
bool UsesPaymentSchedule(int method);

// Fields for a method: block 23 takes 105 to 110 with a schedule, else 105
// to 108; fields 112 to 117 (and 118 with the Exempt column) move to the
// table's columns; block 24 ends at 118 or 117.
void PointArbitraryLoanFields(int method);

void EnterArbitraryLoanScreen();
// The show handler (the option is unused): template for the current
// method, lines, line 25.
void DrawArbitraryLoanScreen(bool option);
// The template text alone for a method, rows 2 to 24.
void DrawArbitraryLoanTemplate(int method);
// Shows or hides the box of the payment frequency and first payment date
// right of field 108 (rows 3 to 7), leaving the origination box whole.
void DrawFirstPaymentBox(bool shown);

}  // namespace qu
