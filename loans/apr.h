// The Truth-in-Lending disclosure of the Amortization screen: the options,
// the figures, and the report in its window and at the chosen destination.
// The APR itself is loans/aprcalc.h, the options window loans/aproptions.h,
// the report's lines loans/aprreport.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "loans/amortization.h"
#include "loans/aprcalc.h"
#include "loans/aproptions.h"
#include "loans/aprreport.h"

namespace qu {

DisclosureResults& DisclosureFigures();

// The costs of the options added to the line for the computation, and
// taken off again (the payment remembered in between).
void AddDisclosureCosts(LoanLine& line);
void RemoveDisclosureCosts(LoanLine& line);

// The whole disclosure of the Amortization screen (Ctrl-A, and the end of
// compute request 16).
void AprDisclosure();

}  // namespace qu
