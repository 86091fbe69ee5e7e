// The Amortization calculation's preparation and checks: what the program
// completes before it solves, and the refusals of data it cannot take.
#pragma once

#include "loans/amortization.h"
#include "loans/amzcompute_work.h"
#include "settings/conventions.h"

namespace qu {

// True when the screen has the data for a calculation: Pmts /Yr, the Loan
// Date, the 1st Pmt Date (or what fills it in) and Payment or Loan Rate; with
// Amount Borrowed blank every other main cell and a fixed count.
bool HasAmortizationData(const LoanLine& line);

// The conventions a calculation of this loan runs under: when the scheduled
// start (one period before the 1st Pmt Date) lies before the Loan Date and
// interest is in arrears, the first period is short and no interest is
// prepaid for it.
Conventions ConventionsForLoan(Conventions conv, const LoanLine& line);

namespace amz {

// Completes the cells the user left to the program; false after a refusal.
bool Prepare(Work& w);
// False after a refusal.
bool Check(Work& w);

// What a calculation lacks, and the cell to fill in.
struct Missing {
  const char* text;
  int field;
};
Missing MissingAmortizationData(const LoanLine& l);

}  // namespace amz

}  // namespace qu
