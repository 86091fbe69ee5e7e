// The options window of the APR disclosure: points, closing costs, the
// extra cost on each payment, and where the report goes.
#pragma once

#include <cstdint>
#include <string>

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

// The checks and the options window. True when accepted. Sets a blank Pts
// cell to a given 0.
bool AprOptionsDialog();

}  // namespace qu
