// The annual percentage rate of a loan: the present value of its payments
// at a trial rate, the secant on that rate, and the finance charge.
#pragma once

#include "loans/amortization.h"
#include "settings/conventions.h"

namespace qu {

// Present value at the continuous annual rate delta of the regular
// payments, in closed form, from the Loan Date.
long double AnnuityPresentValue(const LoanLine& line, long double delta, long double payment,
                                const Conventions& conv);

// The present value from the Loan Date, at the continuous rate delta, of
// every payment of the loan (a full run when a date rule applies). The
// lists and the rate are left as they were.
long double LoanPresentValue(LoanLine& line, ExtendedOptions& ext, long double delta,
                             const Conventions& conv);

// Secant on the continuous rate; when the last step is below 1e-5 the APR
// (in the daily or Canadian convention when that is in force, otherwise at
// the line's frequency) goes into line.apr with state computed. True when
// it converged.
bool ComputeApr(LoanLine& line, ExtendedOptions& ext, const Conventions& conv);

// Total of every payment less (1 - Pts) x Amount Borrowed.
long double FinanceCharge(LoanLine& line, ExtendedOptions& ext, const Conventions& conv);

}  // namespace qu
