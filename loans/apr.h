// The annual percentage rate of the Amortization screen's loan and the
// Truth-in-Lending disclosure: the options dialog, the figures, and the
// report, whose lines all pass through one line sink so that further
// destinations only add sinks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "loans/amortization.h"

namespace qu {

// Set while a script runs: the disclosure computes its figures and opens
// no dialog, window or output.
extern bool quietRun;

struct DisclosureOptions {
  double otherClosingCosts = 0;  // paid at settlement, counted as points
  double extraCostEachPayment = 0;
  uint8_t destination = 0;  // 0 screen, 2 printer, 3 word-processor file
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

// The costs of the options added to the line for the computation, and
// taken off again (the payment remembered in between).
void AddDisclosureCosts(LoanLine& line);
void RemoveDisclosureCosts(LoanLine& line);

// Total of every payment less (1 - Pts) x Amount Borrowed.
long double FinanceCharge(LoanLine& line, ExtendedOptions& ext, const Conventions& conv);

// The report lines in order (code page 437, without line ends).
std::vector<std::string> DisclosureReportLines(const LoanLine& line, const ExtendedOptions& ext,
                                               const DisclosureResults& figures);

// Where report lines go besides the window. Line returns false on a
// failure, which ends the report.
class ReportLineSink {
 public:
  virtual ~ReportLineSink() = default;
  virtual bool Line(std::string_view text) = 0;
  virtual bool Feed(int lines) = 0;
  // Ends the output; false when not everything arrived (the user has been
  // told).
  virtual bool Finish() { return true; }
};
// Opens the printer (2) or word-processor (3) destination of the options,
// setting the text the key line shows first. Null when it could not be
// opened (the opener has told the user). The output subsystem installs it;
// until then the word-processor file is written here and the printer is
// refused.
using ReportDestinationOpener =
    std::function<std::unique_ptr<ReportLineSink>(const DisclosureOptions& options, std::string& notice)>;
void SetReportDestinationOpener(ReportDestinationOpener opener);

// The checks and the options window. True when accepted. Sets a blank Pts
// cell to a given 0.
bool AprOptionsDialog();

// The whole disclosure of the Amortization screen (Ctrl-A, and the end of
// compute request 16).
void AprDisclosure();

}  // namespace qu
