// The Amortization screen's calculation: reads the main line and the
// Extended options blocks, completes what the user left to the program,
// checks the data, decides which blank to solve, solves it with the engine
// and writes the results back as computed cells. Messages go through
// qu::Msg(); the table rows of Ctrl-T go to an AmortizationTableOutput.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "loans/amortization.h"
#include "worksheet/dates.h"

namespace qu {

// Blocks and fields of the screen.
inline constexpr int kAmzMainBlock = 8;
inline constexpr int kAmzBalanceBlock = 9;
inline constexpr int kAmzSeriesBlock = 10;
inline constexpr int kAmzBalloonBlock = 11;
inline constexpr int kAmzRateChangeBlock = 12;
inline constexpr int kAmzInterestOnlyBlock = 13;
inline constexpr int kAmzTargetBlock = 14;
inline constexpr int kAmzSkipBlock = 15;

enum AmzField : int {
  kAmountField = 50,
  kLoanDateField = 51,
  kLoanRateField = 52,
  kFirstDateField = 53,
  kPeriodsField = 54,
  kLastDateField = 55,
  kCodeField = 56,
  kPaymentField = 57,
  kPointsField = 58,
  kAprField = 59,
  kBalanceDateField = 60,
  kBalanceAsOfField = 61,
  kSeriesFirstField = 64,
  kSeriesCountField = 65,
  kSeriesLastField = 66,
  kSeriesCodeField = 67,
  kSeriesAmountField = 68,
  kBalloonDateField = 69,
  kBalloonAmountField = 70,
  kChangeDateField = 71,
  kChangeRateField = 72,
  kChangePaymentField = 73,
  kInterestOnlyField = 77,
  kTargetField = 78,
  kSkipMonthsField = 79,
};

enum AmzRequest : int {
  kAmzCalculate = 0,
  kAmzEnter = 1,
  kAmzTable = 2,
  kAmzDisclose = 16,
};

// Month numbers 1..12 separated by non-digits; "a-b" is a range, wrapping
// over the year end when b < a. False for 0 or a number above 12.
bool ParseSkipMonths(std::string_view text, MonthSet& months);

// --- table rows ---------------------------------------------------------------

struct AmortizationTableRow {
  Date date = BlankDate();
  double payment = 0;
  double interest = 0;
  double principal = 0;  // payment less interest
  double balance = 0;
  double interestToDate = 0;
  bool settlement = false;  // the row of prepaid interest and points
};

struct AmortizationTableTotals {
  double payments = 0;
  double principal = 0;
  double interest = 0;
  int periods = 0;
  // Standard loans: set when the last payment differs from the regular one.
  bool finalPaymentDiffers = false;
  double finalPayment = 0;
};

// Where the table of compute request 2 goes (the output options and the
// viewer connect here). Rows arrive in order; returning false cancels.
class AmortizationTableOutput {
 public:
  virtual ~AmortizationTableOutput() = default;
  // The heading lines (code page 437) and, under the Rule of 78, the title
  // the top border carries (empty otherwise).
  virtual void Begin(bool extended, const std::vector<std::string>& heading, std::string_view borderTitle) = 0;
  virtual bool Row(const AmortizationTableRow& row) = 0;
  // A line between rows: a rate change that recomputed the payment.
  virtual void Note(std::string_view line) = 0;
  virtual void End(const AmortizationTableTotals& totals) = 0;
};
// Installs the table output; returns the previous one (none by default:
// the table is computed and dropped).
AmortizationTableOutput* SetAmortizationTableOutput(AmortizationTableOutput* out);

// The heading lines of a table.
std::vector<std::string> AmortizationTableHeading(bool extended);
// "────>  On <date>, re-computed at <rate>%:  Payment fixed at <amount>".
std::string RateChangeNote(Date date, double ratePercent, double payment);

// --- the calculation ------------------------------------------------------------

// Compute requests 0 (calculate), 1 (Enter: calculate when one is
// pending), 2 (calculate, then the table) and 16 (calculate, then the
// Truth-in-Lending disclosure).
void CalculateAmortization(int request);
// Installs CalculateAmortization as the Amortization screen's compute
// handler (start-up calls it after RegisterAmortizationScreen).
void RegisterAmortizationCompute();

// The loan as the cells hold it, for the APR and disclosure routines.
// False when a cell cannot be read (the skip-months text).
bool ReadAmortizationLoan(LoanLine& line, ExtendedOptions& ext);
// True when the screen has the data for a calculation: Pmts /Yr, the Loan
// Date, the 1st Pmt Date (or what fills it in) and Payment or Loan Rate; with
// Amount Borrowed blank every other main cell and a fixed count.
bool HasAmortizationData(const LoanLine& line);

// The conventions a calculation of this loan runs under: when the scheduled
// start (one period before the 1st Pmt Date) lies before the Loan Date and
// interest is in arrears, the first period is short and no interest is
// prepaid for it.
Conventions ConventionsForLoan(Conventions conv, const LoanLine& line);

}  // namespace qu
