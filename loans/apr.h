// The Truth-in-Lending disclosure of the Amortization screen: the figures
// and the report, whose lines go to the output sink of the chosen
// destination. The APR itself is loans/aprcalc.h, the options window
// loans/aproptions.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "loans/amortization.h"
#include "loans/aprcalc.h"
#include "loans/aproptions.h"

namespace qu {

struct DisclosureResults {
  double financeCharge = 0;
  double amountFinanced = 0;
  double totalOfPayments = 0;  // scripts read it; each calculation resets it
};
DisclosureResults& DisclosureFigures();

// The costs of the options added to the line for the computation, and
// taken off again (the payment remembered in between).
void AddDisclosureCosts(LoanLine& line);
void RemoveDisclosureCosts(LoanLine& line);

// The report lines in order (code page 437, without line ends).
std::vector<std::string> DisclosureReportLines(const LoanLine& line, const ExtendedOptions& ext,
                                               const DisclosureResults& figures);

// The whole disclosure of the Amortization screen (Ctrl-A, and the end of
// compute request 16).
void AprDisclosure();

}  // namespace qu
