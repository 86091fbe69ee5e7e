// The numbers behind the Chronological screen: an account followed line by
// line through time. A complete line and the next line's date give the next
// balance; a balance and the next line give a missing rate, date, earlier
// balance or periodic deposit. Works on its own copy of the lines (filled
// from block 7 by the compute handler) and reports through qu::Msg().
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "settings/conventions.h"
#include "worksheet/dates.h"

namespace qu {

// Block 7's fields.
enum ChronoField : int {
  kChrDateField = 42,
  kChrPrincipalField = 43,
  kChrTrueRateField = 44,
  kChrLoanRateField = 45,
  kChrSumField = 46,
  kChrInterestField = 47,
  kChrDepositField = 48,
  kChrPerYrField = 49,
};
constexpr int kChronoBlock = 7;

enum DepositMode : int {
  kNoDeposits = 0,      // Single Deposit is one deposit on the line's date
  kSumGiven = 1,        // the deposit is Sum / count
  kDepositsGiven = 2,   // the Sum is count * deposit
  kDepositUnknown = 3,  // the deposit is the unknown
  kDepositPartDone = 254,
};

// Line kinds: 250 plus one for each of rate, date and Principal known, less
// one when the deposit is the unknown; each solved cell adds one.
constexpr int kCompleteKind = 253;
constexpr int kOneMissingKind = 252;

// One line as the computation sees it. Statuses are the cell states
// (0 blank, 1 computed, 2 default or fixed, 3 entered; the rate's 2 and 3
// name the True and Loan views).
struct ChronoLine {
  uint8_t dateStatus = 0;
  Date date = BlankDate();
  uint8_t principalStatus = 0;
  double principal = -8888.0;
  uint8_t rateStatus = 0;
  double rate = -8888.0;  // true (continuous) rate
  uint8_t rateForm = 0;   // the code in force when a Loan Rate was typed
  uint8_t sumStatus = 0;
  double sum = -8888.0;
  uint8_t interestStatus = 0;
  double interest = -8888.0;
  uint8_t depositStatus = 0;
  double deposit = -8888.0;
  uint8_t perYrStatus = 0;
  int perYr = 0;

  // Working values of one computation.
  int depositMode = kNoDeposits;
  double depositInterest = 0;  // accumulated deposits at the next date less their sum
  double growth = 0;           // e^(delta t)
  double perPeriod = 0;        // e^(delta/n)
  int count = 0;               // deposits in the period
  int kind = 250;

  // The cells this computation changed and must store: bit (field - 42).
  uint16_t changed = 0;
  void Mark(int field) { changed = static_cast<uint16_t>(changed | (1u << (field - kChrDateField))); }
  bool Changed(int field) const { return (changed >> (field - kChrDateField)) & 1u; }

  bool DateKnown() const;
  bool PrincipalKnown() const;
  bool RateKnown() const;
  bool SumKnown() const;
  bool DepositKnown() const;
  // Per Yr typed (a default does not start periodic deposits).
  bool PerYrGiven() const;
};

// The deposit mode the checking step gives a line (the silent stop for a
// Periodic Deposit without Per Yr aside), and the kind it starts with.
int DepositModeOf(const ChronoLine& l);
int KindOf(const ChronoLine& l);
// The code the Loan Rate view of a line uses: Per Yr when the cell holds
// one and the setting is an ordinary frequency, else the setting.
int LoanViewCode(const ChronoLine& l, const Conventions& conv);

// Deposits of a period from `from` (counted) up to `to` (not counted) at
// code freq: their number, the last of them, and the factor that carries a
// deposit of 1 at each of them to `to` at the true rate delta.
struct DepositFactors {
  int count = 0;
  Date last = BlankDate();
  long double accumulation = 0;
  long double perPeriod = 1;  // e^(delta/n)
};
DepositFactors DepositFactorsOf(Date from, Date to, int freq, long double delta,
                                const Conventions& conv);

// How the rate search went.
struct RateSearch {
  bool converged = false;
  long double rate = 0;
  int rounds = 0;
  std::vector<long double> restarts;  // the starting rate of each restart
};

class Chronology {
 public:
  Chronology(std::vector<ChronoLine> lines, const Conventions& conv)
      : lines_(std::move(lines)), conv_(conv) {}

  // Lines counted from 1.
  ChronoLine& Line(int i) { return lines_[static_cast<size_t>(i - 1)]; }
  const ChronoLine& Line(int i) const { return lines_[static_cast<size_t>(i - 1)]; }
  int LineCount() const { return static_cast<int>(lines_.size()); }
  const std::vector<ChronoLine>& Lines() const { return lines_; }

  // Checking, the forward pass and the backward pass. Clears the status
  // flags first. False when it stopped (calcAborted or numericFault).
  bool Compute();
  // The checking step alone. False when the computation cannot go on.
  bool Check();

  // A silent stop of the checks: the cell the cursor goes to (0 if none).
  int stopLine = 0;
  int stopField = 0;
  // Messages shown by this computation (errors and notices that failed it).
  int failures = 0;
  // The last rate search (for scripts and tests).
  RateSearch lastRateSearch;

  // The steps, each for line i and line i+1.
  void DepositPart(int i);
  void ForwardStep(int i);
  void SolveNextDate(int i);
  void BackwardStep(int i);
  RateSearch SearchRate(int i);
  void SolveDateByIteration(int i);

 private:
  long double Years(int i) const;  // from line i's date to line i+1's
  void Fail(const std::string& text, bool abort);
  void SetPrincipal(int i, long double p, bool fixIfDiffers);
  void SetRate(int i, long double delta);
  void SetDate(int i, Date d);
  void SetInterest(int i, long double v);
  void CheckPrincipalBackward(int i);
  bool RefineNextDate(int i, Date estimate, Date& result);

  std::vector<ChronoLine> lines_;
  Conventions conv_;
};

}  // namespace qu
