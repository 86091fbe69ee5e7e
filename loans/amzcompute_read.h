// The Amortization screen's blocks read into the engine's records, and the
// extended blocks' lines written back in the engine's order.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "loans/amortization.h"
#include "loans/amzcompute_work.h"
#include "worksheet/dates.h"

namespace qu {

// Month numbers 1..12 separated by non-digits; "a-b" is a range, wrapping
// over the year end when b < a. False for 0 or a number above 12.
bool ParseSkipMonths(std::string_view text, MonthSet& months);

// The loan as the cells hold it, for the APR and disclosure routines.
// False when a cell cannot be read (the skip-months text).
bool ReadAmortizationLoan(LoanLine& line, ExtendedOptions& ext);

namespace amz {

struct BalloonCell {
  Date date;
  uint8_t dateState;
  double amount;
  uint8_t amountState;
};
std::vector<BalloonCell> ReadBalloonLines();
void WriteBalloonLines(const std::vector<BalloonCell>& v);

struct ChangeCell {
  Date date;
  uint8_t dateState;
  double rate;
  uint8_t rateState;
  double payment;
  uint8_t paymentState;
};
std::vector<ChangeCell> ReadChangeLines();
void WriteChangeLines(const std::vector<ChangeCell>& v);

void ReadMain(LoanLine& l);
void ReadExtended(Work& w);
// The first regular payment a loan gets when none is typed.
Date DefaultFirstPayment(Date loanDate, int code);

}  // namespace amz

}  // namespace qu
