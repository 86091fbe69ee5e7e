// The numbers of the Mortgage screen: one line of a home purchase, the
// closed formulas that fill in its unknown cells, the APR of a line held for
// a given time, and the comparison of two lines with the holding time at
// which their APRs cross. No screen I/O: messages go through qu::Msg().
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qu {

constexpr int kMortgageBlock = 5;
constexpr int kMortgageFirstField = 20;
// The screen's byte after the eleven slots of a line record.
constexpr int kBalloonModeOffset = 87;

// Cells of a line in column order; the field is kMortgageFirstField + cell.
enum MortgageCell : int {
  kPriceCell = 0,
  kPointsCell,
  kDownCell,
  kCashCell,
  kAmountCell,
  kYearsCell,
  kRateCell,  // held as the true rate
  kTaxInsCell,
  kTotalCell,
  kBalloonYearsCell,
  kBalloonCell,
  kMortgageCellCount,
};

enum BalloonMode : uint8_t {
  kBalloonGiven = 0,
  kBalloonToCompute = 1,
  kNoBalloon = 2,
};

struct MortgageLine {
  std::array<double, kMortgageCellCount> value{};
  std::array<bool, kMortgageCellCount> typed{};     // entered (or defaulted)
  std::array<bool, kMortgageCellCount> computed{};  // filled in by SolveMortgage
  uint8_t balloonMode = kNoBalloon;

  MortgageLine();
  bool Known(int cell) const { return typed[cell] || computed[cell]; }
  double operator[](int cell) const { return value[cell]; }
  void Type(int cell, double v);
  void Compute(int cell, double v);
};

// Sum of exp(-delta k/12) over the monthly payments k = 1 .. 12 years.
long double MonthlyAnnuityFactor(long double delta, long double years);

// Where a failed line wants the cursor: a cell, or none.
struct MortgageOutcome {
  bool ok = true;
  int errorCell = -1;
};

// The checks made before anything is filled in; sets the balloon mode.
MortgageOutcome ValidateMortgage(MortgageLine& line, bool report = true);
// Validation, the price / down / cash / amount rules and the filling in of
// the monthly total, the price or the balloon. With report false the
// line's own messages are not shown (the guarded routines still report).
MortgageOutcome SolveMortgage(MortgageLine& line, bool report = true);

// Amount Borrowed, Monthly Total, the rate and Yrs all hold values.
bool IsCompleteMortgage(const MortgageLine& line);

struct AprResult {
  bool converged = false;
  long double trueRate = 0;  // a, continuously compounded
  long double apr = 0;       // the same as a monthly nominal rate
};
// Present value, at the trial true rate a, of what a buyer who holds the
// line for t years pays: the payments made, a balloon paid by then, and the
// balance owed at t.
long double HoldingPresentValue(const MortgageLine& line, long double a, long double t);
// The APR of a solved line held t years.
AprResult AprIfHeld(const MortgageLine& line, long double t);
// Held to the last payment: t = Yrs + 1/12.
AprResult FullTermApr(const MortgageLine& line);
// Orders lines by their cost for a very short hold (lower is cheaper).
long double ShortHoldCostIndex(const MortgageLine& line);

struct Crossover {
  bool found = false;
  long double years = 0;     // the holding time where the APRs meet
  long double trueRate = 0;  // the common APR there, continuously compounded
  int months = 0;            // years cut down to whole months
};
// The holding time at which both lines have the same APR; aprA and aprB are
// their full-term APRs (for the start of the search).
Crossover FindCrossover(const MortgageLine& a, const MortgageLine& b, const AprResult& aprA, const AprResult& aprB);

// "N years, M months" with a zero part left out.
std::string DurationText(int months);
// The APR as the percentage text of the reports.
std::string AprText(long double apr);

enum class ComparisonKind { kInsufficient, kSameLine, kAlwaysBetter, kCrossover, kNoCrossover };

struct MortgageComparison {
  ComparisonKind kind = ComparisonKind::kInsufficient;
  AprResult aprA, aprB;
  char better = 0;  // the always-better line, or the better one for long holds
  Crossover crossover;
  std::vector<std::string> lines;  // the report, one entry per window line
};
// Solves both lines (copies) and compares them. The crossover time of the
// last comparison is left in crossoverYears.
MortgageComparison CompareMortgageLines(MortgageLine a, char letterA, MortgageLine b, char letterB);

// The single-line report: the full-term APR and the hint, or the failure.
std::vector<std::string> SingleLineReport(const MortgageLine& solved);

// For scripts: the crossover holding time of the last comparison in years,
// 0 when one mortgage is always better.
extern double crossoverYears;

}  // namespace qu
