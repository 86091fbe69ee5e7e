// The Amortization screen's calculation: reads the main line and the
// Extended options blocks (amzcompute_read), completes and checks the data
// (amzcompute_checks), decides which blank to solve, solves it with the
// engine (amzcompute_solve) and writes the results back as computed cells.
// Messages go through qu::Msg(); the table of Ctrl-T goes to the output
// sink (amzcompute_table).
#pragma once

#include "loans/amortization.h"
#include "loans/amzcompute_checks.h"
#include "loans/amzcompute_fields.h"
#include "loans/amzcompute_read.h"

namespace qu {

// Compute requests 0 (calculate), 1 (Enter: calculate when one is
// pending), 2 (calculate, then the table) and 16 (calculate, then the
// Truth-in-Lending disclosure).
void CalculateAmortization(int request);
// Installs CalculateAmortization as the Amortization screen's compute
// handler (start-up calls it after RegisterAmortizationScreen).
void RegisterAmortizationCompute();

}  // namespace qu
