// The Amortization calculation's solvers: each finds the one blank the
// data leave, in closed form where there is one, and stores it as computed.
// False after a refusal.
#pragma once

#include <cstddef>

#include "loans/amortization.h"
#include "loans/amzcompute_work.h"

namespace qu::amz {

bool SolvePayment(Work& w, Amortization& am);
bool SolveRate(Work& w, Amortization& am);
bool SolveAmount(Work& w, Amortization& am);
bool SolveBalloon(Work& w, Amortization& am, size_t i);
bool SolveSeriesAmount(Work& w, Amortization& am, size_t i);
bool SolveSeriesDuration(Work& w, Amortization& am, size_t i);
bool SolveCount(Work& w, Amortization& am);
// The rates and payments the run found for the rate-change lines.
void StoreRateChanges(const Work& w);
// With everything given: a balloon on the last date that closes the loan.
bool TerminatingBalloon(Work& w, Amortization& am);
// The Balance As Of block: the balance on a date, or the date of a balance.
void BalanceOrDate(Work& w, Amortization& am);

}  // namespace qu::amz
