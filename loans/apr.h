// The Truth-in-Lending disclosure of the Amortization screen: the options
// dialog, the figures, and the report, whose lines go to the output sink of
// the chosen destination. The APR itself is loans/aprcalc.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "loans/amortization.h"
#include "loans/aprcalc.h"

namespace qu {

// Set while a script runs: the disclosure computes its figures and opens
// no dialog, window or output.
extern bool quietRun;

struct DisclosureOptions {
  double otherClosingCosts = 0;  // paid at settlement, counted as points
  double extraCostEachPayment = 0;
  uint8_t destination = 0;  // an OutputDestination: 0 screen, 2 printer, 3 word-processor file
  std::string fileName;     // up to 12 characters
};
// The one instance of the run; keeps the last accepted values.
DisclosureOptions& Disclosure();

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

// The checks and the options window. True when accepted. Sets a blank Pts
// cell to a given 0.
bool AprOptionsDialog();

// The whole disclosure of the Amortization screen (Ctrl-A, and the end of
// compute request 16).
void AprDisclosure();

}  // namespace qu
