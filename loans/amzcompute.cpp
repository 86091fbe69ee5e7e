#include "loans/amzcompute.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "loans/apr.h"
#include "loans/calendar.h"
#include "loans/rateconv.h"
#include "loans/settingsline.h"
#include "settings/settings.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"
#include "worksheet/numbers.h"

namespace qu {

namespace {

constexpr char kLastBeforeFirst[] = "Your last payment comes before your first.";
constexpr char kBasisNotice[] =
    "Changing to 365 day basis for weekly/biweekly payments. Any key to continue...";
constexpr char kTwoPayments[] = "There must be at least two regular payments.";
constexpr char kOutOfOrder[] = "Your dates are out of order.";
constexpr char kBalloonBeforePrincipal[] = "No balloon can precede first repayment of principal.";
constexpr char kPrincipalBeforeFirst[] =
    "Date that principal repayment begins cannot precede first payment date.";
constexpr char kAdvanceRateChange[] =
    "Sorry - you can't change rates when interest is computed in advance.";
constexpr char kPrincipalAfterLast[] = "Principal repayment must begin before the last payment date.";
constexpr char kTargetTooHigh[] = "Your principal reduction target is too high.";
constexpr char kZeroLoanRate[] = "Rate cannot be computed for a loan of zero.";
constexpr char kTargetAmount[] =
    "Cannot compute Amount Borrowed when using Targ Principal Reduction.";
constexpr char kRateTooSmallAmount[] = "Cannot determine loan amount - interest rate too small.";
constexpr char kSeriesDurationSetting[] =
    "Must set \"Balloon includes regular payment\" to \"NO\".  OK? ";
constexpr char kRateTooSmallDuration[] = "Rate too small to determine duration of extra payments.";
constexpr char kDurationNegative[] =
    "Principal is more than covered by fixed payments - duration is \"negative\".";
constexpr char kTerminatingBalloon[] =
    "Please note that the amount of your terminating balloon has been ajusted.";
constexpr char kAprFailed[] = "Computation of APR failed to converge.";
constexpr char kBalloonBeforeFirst[] = "Balloon cannot precede first regular payment.";
constexpr char kBalloonSettingNo[] =
    "Do you want to change \"Balloon includes regular pmt\" setting to \"NO\"? ";
constexpr char kBalloonSettingYes[] =
    "Do you want to change \"Balloon includes regular pmt\" setting to \"YES\"? ";
constexpr char kTwiceSameDate[] = "You can't adjust the interest rate twice on the same date.";
constexpr char kChangeBeforeLoan[] = "Rate change cannot precede date of loan.";
constexpr char kChangeAfterLast[] =
    "You can't change rate or payment amount after the last regular payment.";
// The text of the month list offers no message of its own; this names it.
constexpr char kBadSkipMonths[] = "Skip months must be month numbers 1 to 12.";

AmortizationTableOutput* tableOutput = nullptr;

bool Before(Date a, Date b) { return CompareDates(a, b) < 0; }
bool After(Date a, Date b) { return CompareDates(a, b) > 0; }
bool Present(uint8_t state) { return state != kBlankStatus; }

// Cursor on a cell: line n of the field's block.
void PutCursor(int field, int line) {
  const int b = Field(field).block;
  if (b == 0) return;
  const BlockDef& blk = Block(b);
  int row = blk.topRow + std::max(1, line - blk.scrollOffset);
  GoToField(field, row, 0);
}

// A message that stops the calculation.
void Refuse(const char* text, int field = 0, int line = 1) {
  Msg().MessageBox(text);
  calcAborted = true;
  errorShown = true;
  if (field) PutCursor(field, line);
}

// The engine reported (its message is shown): the calculation stops.
bool Stopped() {
  if (calcAborted || numericFault) {
    calcAborted = true;
    errorShown = true;
    return true;
  }
  return false;
}

void StoreNumber(int line, int field, double v) {
  if (std::isfinite(v)) StoreComputed(line, field, kComputedStatus, v);
}
void StoreDateCell(int line, int field, Date d) {
  if (IsValidDate(d)) StoreComputed(line, field, kComputedStatus, DayNumberOf(d));
}

double Num(int line, int field, uint8_t& state) {
  CellValue c = GetCell(line, field);
  state = c.status;
  return c.status == kBlankStatus ? 0 : c.value;
}
Date DateCell(int line, int field, uint8_t& state) {
  CellValue c = GetCell(line, field);
  state = IsValidDate(c.date) ? c.status : static_cast<uint8_t>(kBlankStatus);
  return state == kBlankStatus ? BlankDate() : c.date;
}

// --- the extended blocks as lines of the model --------------------------------

struct BalloonCell {
  Date date;
  uint8_t dateState;
  double amount;
  uint8_t amountState;
};

std::vector<BalloonCell> ReadBalloonLines() {
  std::vector<BalloonCell> v;
  for (int n = 1; n <= Block(kAmzBalloonBlock).lineCount(); ++n) {
    BalloonCell c{};
    c.date = DateCell(n, kBalloonDateField, c.dateState);
    c.amount = Num(n, kBalloonAmountField, c.amountState);
    v.push_back(c);
  }
  return v;
}

void WriteBalloonLines(const std::vector<BalloonCell>& v) {
  ReleaseLines(kAmzBalloonBlock);
  for (size_t i = 0; i < v.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    if (!EnsureLines(kAmzBalloonBlock, n)) return;
    if (v[i].dateState) SetCellDate(n, kBalloonDateField, v[i].dateState, v[i].date);
    if (v[i].amountState) SetCellNumber(n, kBalloonAmountField, v[i].amountState, v[i].amount);
  }
  if (activeScreen == kAmortizationScreen && BlockIsShown(kAmzBalloonBlock)) {
    DrawBlock(kAmzBalloonBlock);
    UpdateScrollBar(kAmzBalloonBlock);
  }
}

struct ChangeCell {
  Date date;
  uint8_t dateState;
  double rate;
  uint8_t rateState;
  double payment;
  uint8_t paymentState;
};

std::vector<ChangeCell> ReadChangeLines() {
  std::vector<ChangeCell> v;
  for (int n = 1; n <= Block(kAmzRateChangeBlock).lineCount(); ++n) {
    ChangeCell c{};
    c.date = DateCell(n, kChangeDateField, c.dateState);
    c.rate = Num(n, kChangeRateField, c.rateState);
    c.payment = Num(n, kChangePaymentField, c.paymentState);
    v.push_back(c);
  }
  return v;
}

void WriteChangeLines(const std::vector<ChangeCell>& v) {
  ReleaseLines(kAmzRateChangeBlock);
  for (size_t i = 0; i < v.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    if (!EnsureLines(kAmzRateChangeBlock, n)) return;
    if (v[i].dateState) SetCellDate(n, kChangeDateField, v[i].dateState, v[i].date);
    if (v[i].rateState) SetCellNumber(n, kChangeRateField, v[i].rateState, v[i].rate);
    if (v[i].paymentState) SetCellNumber(n, kChangePaymentField, v[i].paymentState, v[i].payment);
  }
  if (activeScreen == kAmortizationScreen && BlockIsShown(kAmzRateChangeBlock)) {
    DrawBlock(kAmzRateChangeBlock);
    UpdateScrollBar(kAmzRateChangeBlock);
  }
}

// What one calculation works on, with the model lines behind the engine's
// lists so that results find their cells.
struct Work {
  LoanLine line;
  ExtendedOptions ext;
  std::vector<int> seriesLine;
  std::vector<int> balloonLine;
  std::vector<int> changeLine;
  bool skipValid = true;
  // The calculation's conventions, fixed once the preparation has settled
  // the settings.
  Conventions conv;
};

void ReadMain(LoanLine& l) {
  l.amount = Num(1, kAmountField, l.amountState);
  l.loanDate = DateCell(1, kLoanDateField, l.loanDateState);
  l.rate = Num(1, kLoanRateField, l.rateState);
  l.firstDate = DateCell(1, kFirstDateField, l.firstDateState);
  l.periods = static_cast<int16_t>(std::lround(Num(1, kPeriodsField, l.periodsState)));
  l.lastDate = DateCell(1, kLastDateField, l.lastDateState);
  l.code = static_cast<int16_t>(std::lround(Num(1, kCodeField, l.codeState)));
  if (!IsPaymentFrequency(l.code)) l.codeState = kBlankStatus;
  l.payment = Num(1, kPaymentField, l.paymentState);
  l.points = Num(1, kPointsField, l.pointsState);
  l.apr = Num(1, kAprField, l.aprState);
  l.countFixed = Present(l.periodsState) || Present(l.lastDateState);
}

void ReadExtended(Work& w) {
  ExtendedOptions& e = w.ext;
  e = ExtendedOptions{};
  e.on = extendedOptions;
  uint8_t st;
  e.balanceDate = DateCell(1, kBalanceDateField, st);
  e.balanceAsOf = Num(1, kBalanceAsOfField, e.balanceAsOfState);
  if (!Present(st)) e.balanceDate = BlankDate();
  if (!e.on) return;
  for (int n = 1; n <= Block(kAmzSeriesBlock).lineCount(); ++n) {
    ExtraPaymentSeries x;
    uint8_t fs, ls, cs, ks;
    x.firstDate = DateCell(n, kSeriesFirstField, fs);
    if (!Present(fs)) continue;
    x.count = static_cast<int16_t>(std::lround(Num(n, kSeriesCountField, cs)));
    if (!Present(cs)) x.count = 0;
    x.lastDate = DateCell(n, kSeriesLastField, ls);
    x.code = static_cast<int16_t>(std::lround(Num(n, kSeriesCodeField, ks)));
    if (!Present(ks) || !IsPaymentFrequency(x.code)) x.code = w.line.code;
    x.amount = Num(n, kSeriesAmountField, x.amountState);
    x.nextDue = x.firstDate;
    e.series.push_back(x);
    w.seriesLine.push_back(n);
  }
  for (int n = 1; n <= Block(kAmzBalloonBlock).lineCount(); ++n) {
    Balloon b;
    uint8_t ds;
    b.date = DateCell(n, kBalloonDateField, ds);
    if (!Present(ds)) continue;
    b.amount = Num(n, kBalloonAmountField, b.amountState);
    e.balloons.push_back(b);
    w.balloonLine.push_back(n);
  }
  for (int n = 1; n <= Block(kAmzRateChangeBlock).lineCount(); ++n) {
    RateChange c;
    uint8_t ds;
    c.date = DateCell(n, kChangeDateField, ds);
    if (!Present(ds)) continue;
    c.rate = Num(n, kChangeRateField, c.rateState);
    c.payment = Num(n, kChangePaymentField, c.paymentState);
    e.rateChanges.push_back(c);
    w.changeLine.push_back(n);
  }
  e.interestOnlyUntil = DateCell(1, kInterestOnlyField, st);
  if (!Present(st)) e.interestOnlyUntil = BlankDate();
  e.principalTarget = Num(1, kTargetField, e.principalTargetState);
  CellValue skip = GetCell(1, kSkipMonthsField);
  if (skip.status != kBlankStatus && !skip.text.empty())
    w.skipValid = ParseSkipMonths(skip.text, e.skipMonths);
}

// --- preparation ----------------------------------------------------------------

// The first regular payment a loan gets when none is typed.
Date DefaultFirstPayment(Date loanDate, int code) {
  Date d = loanDate;
  d.day = 1;
  d = StepPeriod(d, code, 1, false);
  if (loanDate.day != 1) d = StepPeriod(d, code, 1, false);
  return d;
}

bool PrepareMain(LoanLine& l) {
  if (!Present(l.firstDateState) && Present(l.loanDateState) && Present(l.codeState)) {
    l.firstDate = DefaultFirstPayment(l.loanDate, l.code);
    if (IsValidDate(l.firstDate)) {
      l.firstDateState = kComputedStatus;
      StoreDateCell(1, kFirstDateField, l.firstDate);
    }
  }
  l.countFixed = false;
  if (!Present(l.firstDateState) || !Present(l.codeState)) return true;
  if (IsGiven(l.periodsState)) {
    l.lastDate = AddPeriods(l.firstDate, l.code, l.periods - 1);
    l.lastDateState = kComputedStatus;
    StoreDateCell(1, kLastDateField, l.lastDate);
    l.countFixed = IsValidDate(l.lastDate);
  } else if (Present(l.lastDateState)) {
    int n = PeriodsBetween(l.firstDate, l.lastDate, l.code, 1);
    if (n <= 0) {
      // PeriodsBetween counts both ends: nothing left means the last comes first.
      BlankSlot(1, kPeriodsField);
      Refuse(kLastBeforeFirst, kLastDateField);
      return false;
    }
    l.periods = static_cast<int16_t>(std::min(n, 32767));
    l.periodsState = kComputedStatus;
    StoreNumber(1, kPeriodsField, l.periods);
    l.countFixed = true;
  }
  return true;
}

bool PrepareSeries(Work& w) {
  for (size_t i = 0; i < w.ext.series.size(); ++i) {
    ExtraPaymentSeries& x = w.ext.series[i];
    const int n = w.seriesLine[i];
    uint8_t cs, ls;
    Num(n, kSeriesCountField, cs);
    DateCell(n, kSeriesLastField, ls);
    if (IsGiven(cs) && x.count > 0) {
      x.lastDate = AddPeriods(x.firstDate, x.code, x.count - 1);
      StoreDateCell(n, kSeriesLastField, x.lastDate);
    } else if (Present(ls)) {
      int k = PeriodsBetween(x.firstDate, x.lastDate, x.code, 1);
      if (k <= 0) {
        Refuse(kLastBeforeFirst, kSeriesLastField, n);
        return false;
      }
      x.count = static_cast<int16_t>(std::min(k, 32767));
      StoreNumber(n, kSeriesCountField, x.count);
    } else {
      x.count = 0;
      x.lastDate = BlankDate();
    }
  }
  return true;
}

bool ValidateBalloons(Work& w) {
  // Sorted and merged in the block itself, so that the user sees one line a date.
  std::vector<BalloonCell> lines = ReadBalloonLines();
  std::vector<BalloonCell> dated, undated;
  for (const BalloonCell& c : lines) (c.dateState ? dated : undated).push_back(c);
  std::stable_sort(dated.begin(), dated.end(),
                   [](const BalloonCell& a, const BalloonCell& b) { return Before(a.date, b.date); });
  std::vector<BalloonCell> merged;
  for (const BalloonCell& c : dated) {
    if (!merged.empty() && merged.back().date == c.date) {
      BalloonCell& m = merged.back();
      if (Present(c.amountState)) {
        m.amount = (Present(m.amountState) ? m.amount : 0) + c.amount;
        m.amountState = std::max(m.amountState, c.amountState);
      }
    } else {
      merged.push_back(c);
    }
  }
  bool changed = merged.size() != dated.size();
  for (size_t i = 0; !changed && i < merged.size(); ++i)
    changed = !(merged[i].date == lines[i].date) || merged[i].amount != lines[i].amount;
  if (changed) {
    for (const BalloonCell& c : undated)
      if (c.amountState) merged.push_back(c);
    WriteBalloonLines(merged);
    ReadExtended(w);
  }
  const LoanLine& l = w.line;
  for (size_t i = 0; i < w.ext.balloons.size(); ++i) {
    const Balloon& b = w.ext.balloons[i];
    if (Present(l.firstDateState) && Before(b.date, l.firstDate)) {
      Refuse(kBalloonBeforeFirst, kBalloonDateField, w.balloonLine[i]);
      return false;
    }
  }
  for (const Balloon& b : w.ext.balloons) {
    if (!IsGiven(b.amountState) || !Present(l.firstDateState) || b.date.day != l.firstDate.day) continue;
    if (gSettings.balloonPlusRegular == 0 && IsGiven(l.paymentState) &&
        std::fabs(b.amount - l.payment) < 0.005) {
      if (Msg().AskYesNoBox(kBalloonSettingNo)) {
        gSettings.balloonPlusRegular = 1;
        DrawSettingsLine();
      }
    } else if (gSettings.balloonPlusRegular == 1 && b.amount == 0) {
      if (Msg().AskYesNoBox(kBalloonSettingYes)) {
        gSettings.balloonPlusRegular = 0;
        DrawSettingsLine();
      }
    }
  }
  return true;
}

bool ValidateRateChanges(Work& w) {
  std::vector<ChangeCell> lines = ReadChangeLines();
  std::vector<ChangeCell> sorted = lines;
  std::stable_sort(sorted.begin(), sorted.end(), [](const ChangeCell& a, const ChangeCell& b) {
    if (!a.dateState || !b.dateState) return a.dateState > b.dateState;
    return Before(a.date, b.date);
  });
  bool moved = false;
  for (size_t i = 0; i < lines.size(); ++i)
    moved = moved || !(lines[i].date == sorted[i].date) || lines[i].dateState != sorted[i].dateState;
  if (moved) {
    WriteChangeLines(sorted);
    ReadExtended(w);
  }
  const LoanLine& l = w.line;
  const auto& c = w.ext.rateChanges;
  for (size_t i = 0; i < c.size(); ++i) {
    const int n = w.changeLine[i];
    if (i > 0 && c[i].date == c[i - 1].date) {
      Refuse(kTwiceSameDate, kChangeDateField, n);
      return false;
    }
    if (Present(l.loanDateState) && Before(c[i].date, l.loanDate)) {
      Refuse(kChangeBeforeLoan, kChangeDateField, n);
      return false;
    }
    if (l.countFixed && !Before(c[i].date, l.lastDate)) {
      Refuse(kChangeAfterLast, kChangeDateField, n);
      return false;
    }
  }
  return true;
}

bool Prepare(Work& w) {
  LoanLine& l = w.line;
  if (!PrepareMain(l)) return false;
  if (w.ext.on) {
    if (!w.skipValid) {
      Refuse(kBadSkipMonths, kSkipMonthsField);
      return false;
    }
    if (!ValidateRateChanges(w)) return false;
    if (!ValidateBalloons(w)) return false;
    // After the validations, which may have re-read the blocks.
    if (!PrepareSeries(w)) return false;
  }
  if (Present(l.codeState) && (l.code == 26 || l.code == 52) && gSettings.basis == 1) {
    Msg().MessageBox(kBasisNotice);
    gSettings.basis = 0;
    RecomputeDaysPerYear();
    DrawSettingsLine();
  }
  return true;
}

// --- checks ---------------------------------------------------------------------

bool Check(Work& w) {
  const LoanLine& l = w.line;
  const ExtendedOptions& e = w.ext;
  if (l.countFixed && !Before(l.firstDate, l.lastDate)) {
    Refuse(kTwoPayments, kPeriodsField);
    return false;
  }
  if (After(l.loanDate, l.firstDate)) {
    Refuse(kOutOfOrder, kFirstDateField);
    return false;
  }
  for (size_t i = 0; i < e.series.size(); ++i) {
    if (!Before(l.loanDate, e.series[i].firstDate)) {
      Refuse(kOutOfOrder, kSeriesFirstField, w.seriesLine[i]);
      return false;
    }
  }
  const bool delayed = e.on && IsValidDate(e.interestOnlyUntil);
  if (delayed) {
    for (size_t i = 0; i < e.balloons.size(); ++i) {
      if (Before(e.balloons[i].date, e.interestOnlyUntil)) {
        Refuse(kBalloonBeforePrincipal, kBalloonDateField, w.balloonLine[i]);
        return false;
      }
    }
    if (Before(e.interestOnlyUntil, l.firstDate)) {
      Refuse(kPrincipalBeforeFirst, kInterestOnlyField);
      return false;
    }
  }
  if (w.conv.interestInAdvance && e.on && !e.rateChanges.empty()) {
    Refuse(kAdvanceRateChange, kChangeDateField, w.changeLine.front());
    return false;
  }
  if (delayed && l.countFixed) {
    const int n = PeriodsBetween(e.interestOnlyUntil, l.lastDate, l.code, 1);
    if (n <= 0) {
      Refuse(kPrincipalAfterLast, kInterestOnlyField);
      return false;
    }
    if (IsGiven(e.principalTargetState) && Present(l.amountState) && l.amount / n < e.principalTarget) {
      Refuse(kTargetTooHigh, kTargetField);
      return false;
    }
  }
  return true;
}

// --- closed forms ----------------------------------------------------------------

// Value at the first period's start of what the balloons and the
// additional series pay, discounted at the loan's continuous rate.
long double DiscountedExtras(const Work& w, long double delta, int skipSeries = -1) {
  const LoanLine& l = w.line;
  const Date start = StepPeriod(l.firstDate, l.code, l.firstDate.day, true);
  long double sum = 0;
  for (const Balloon& b : w.ext.balloons)
    sum += b.amount * SafeExp(-delta * YearsBetween(b.date, start, kAmortizationScreen, w.conv));
  for (size_t i = 0; i < w.ext.series.size(); ++i) {
    if (static_cast<int>(i) == skipSeries) continue;
    const ExtraPaymentSeries& x = w.ext.series[i];
    Date d = x.firstDate;
    for (int k = 0; k < x.count && IsValidDate(d); ++k) {
      sum += x.amount * SafeExp(-delta * YearsBetween(d, start, kAmortizationScreen, w.conv));
      d = StepPeriod(d, x.code, x.firstDate.day, false);
    }
  }
  return sum;
}

// Sum over a series' payments of the discount factor (its annuity factor).
long double SeriesFactor(const Work& w, const ExtraPaymentSeries& x, long double delta, int count) {
  const LoanLine& l = w.line;
  const Date start = StepPeriod(l.firstDate, l.code, l.firstDate.day, true);
  long double sum = 0;
  Date d = x.firstDate;
  for (int k = 0; k < count && IsValidDate(d); ++k) {
    sum += SafeExp(-delta * YearsBetween(d, start, kAmortizationScreen, w.conv));
    d = StepPeriod(d, x.code, x.firstDate.day, false);
  }
  return sum;
}

long double RegularFactor(long double g, int n) {
  const long double denom = 1 - Power(g, -static_cast<long double>(n));
  if (std::fabs(g - 1) < 1e-12L) return n;
  return denom / (g - 1);
}

bool SolvePayment(Work& w, Amortization& am) {
  LoanLine& l = w.line;
  const long double g = am.PeriodGrowth();
  const int n = l.periods;
  const long double delta = ToContinuousRate(l.rate, l.code, w.conv);
  const long double b = l.amount - DiscountedExtras(w, delta);
  const long double denom = 1 - Power(g, -static_cast<long double>(n));
  long double p = std::fabs(denom) < 1e-10L ? b / n : (g - 1) * b / denom;
  if (numericFault) return false;
  am.regularPayment = p;
  l.payment = static_cast<double>(p);
  l.paymentState = kComputedStatus;
  // The closed form is exact only for the plainest loans; the secant
  // stands at once when it is.
  if (!am.SolveByIteration(Sought::kPayment)) return false;
  StoreNumber(1, kPaymentField, l.payment);
  return true;
}

bool SolveRate(Work& w, Amortization& am) {
  LoanLine& l = w.line;
  if (std::fabs(l.amount) < 1e-05) {
    Refuse(kZeroLoanRate, kAmountField);
    return false;
  }
  long double guess = std::max<long double>(l.code * l.payment / l.amount, 0.02L);
  am.loanRate = guess;
  l.rate = static_cast<double>(guess);
  l.rateState = kComputedStatus;
  if (!am.SolveByIteration(Sought::kRate)) return false;
  StoreNumber(1, kLoanRateField, l.rate);
  return true;
}

bool SolveAmount(Work& w, Amortization& am) {
  LoanLine& l = w.line;
  if (w.ext.on && IsGiven(w.ext.principalTargetState)) {
    Refuse(kTargetAmount, kAmountField);
    return false;
  }
  const long double g = am.PeriodGrowth();
  if (std::fabs(g - 1) < 1e-05L) {
    Refuse(kRateTooSmallAmount, kLoanRateField);
    return false;
  }
  const long double delta = ToContinuousRate(l.rate, l.code, w.conv);
  long double a = l.payment * RegularFactor(g, l.periods) + DiscountedExtras(w, delta);
  l.amount = static_cast<double>(a);
  l.amountState = kComputedStatus;
  if (!am.SolveByIteration(Sought::kAmount)) return false;
  StoreNumber(1, kAmountField, l.amount);
  return true;
}

// The amount a balloon on the last payment date takes to close the loan.
bool FinalDateBalloon(Work& w, Amortization& am, size_t i, long double& amount) {
  w.ext.balloons[i].amount = 0;
  RunResult r = am.Run();
  if (!r.ok) return false;
  amount = r.last.payment + r.last.balance;
  if (am.conventions.balloonPlusRegular) amount -= am.regularPayment;
  w.ext.balloons[i].amount = static_cast<double>(amount);
  return true;
}

bool SolveBalloon(Work& w, Amortization& am, size_t i) {
  LoanLine& l = w.line;
  Balloon& b = w.ext.balloons[i];
  if (b.date == l.lastDate) {
    long double amount;
    if (!FinalDateBalloon(w, am, i, amount)) return false;
    b.amountState = kComputedStatus;
  } else {
    b.amount = l.amount / 2;
    if (!am.SolveByIteration(Sought::kBalloon, static_cast<int>(i))) return false;
  }
  StoreNumber(w.balloonLine[i], kBalloonAmountField, b.amount);
  return true;
}

// What the regular payments, the balloons and the other series leave for
// series i to pay, valued at the first period's start.
long double SeriesRemainder(const Work& w, Amortization& am, int i, long double delta) {
  const LoanLine& l = w.line;
  const long double g = am.PeriodGrowth();
  return l.amount - l.payment * RegularFactor(g, l.periods) / g - DiscountedExtras(w, delta, i);
}

bool SolveSeriesAmount(Work& w, Amortization& am, size_t i) {
  LoanLine& l = w.line;
  ExtraPaymentSeries& x = w.ext.series[i];
  const long double delta = ToContinuousRate(l.rate, l.code, w.conv);
  long double est;
  if (delta == 0) {
    long double rest = l.amount - l.periods * l.payment;
    for (const Balloon& b : w.ext.balloons) rest -= b.amount;
    for (size_t k = 0; k < w.ext.series.size(); ++k)
      if (k != i) rest -= w.ext.series[k].count * w.ext.series[k].amount;
    est = x.count > 0 ? rest / x.count : 0;
  } else {
    const long double f = SeriesFactor(w, x, delta, x.count);
    est = f != 0 ? SeriesRemainder(w, am, static_cast<int>(i), delta) / f : 0;
  }
  // A zero start would leave the secant no step to take.
  if (est == 0) est = 1;
  x.amount = static_cast<double>(est);
  if (!am.SolveByIteration(Sought::kSeries, static_cast<int>(i))) return false;
  StoreNumber(w.seriesLine[i], kSeriesAmountField, x.amount);
  return true;
}

bool SolveSeriesDuration(Work& w, Amortization& am, size_t i) {
  LoanLine& l = w.line;
  ExtraPaymentSeries& x = w.ext.series[i];
  if (am.conventions.balloonPlusRegular == 0) {
    if (!Msg().AskYesNoBox(kSeriesDurationSetting)) {
      calcAborted = true;
      errorShown = true;
      return false;
    }
    // The user changed the setting itself, for this calculation and on.
    gSettings.balloonPlusRegular = 1;
    w.conv.balloonPlusRegular = 1;
    am.conventions.balloonPlusRegular = 1;
    DrawSettingsLine();
  }
  const long double delta = ToContinuousRate(l.rate, l.code, w.conv);
  // Per period of the series: the discount of one step and of its first date.
  const long double perYear = PeriodsPerYear(x.code, w.conv);
  if (std::fabs(delta) < 1e-05L || perYear <= 0) {
    Refuse(kRateTooSmallDuration, kSeriesCountField, w.seriesLine[i]);
    return false;
  }
  const long double rest = SeriesRemainder(w, am, static_cast<int>(i), delta);
  if (rest <= 0) {
    Refuse(kDurationNegative, kSeriesCountField, w.seriesLine[i]);
    return false;
  }
  const long double v = SafeExp(-delta / perYear);
  const long double first = SeriesFactor(w, x, delta, 1);
  // rest = S first (1 - v^n) / (1 - v)
  const long double inside = 1 - rest * (1 - v) / (x.amount * first);
  if (x.amount <= 0 || inside <= 0) {
    Refuse(kDurationNegative, kSeriesCountField, w.seriesLine[i]);
    return false;
  }
  long double n = SafeLn(inside) / SafeLn(v);
  if (numericFault) {
    Stopped();
    return false;
  }
  long count = std::max(1L, std::lround(std::floor(n)));
  count = std::min(count, 32767L);
  x.count = static_cast<int16_t>(count);
  x.lastDate = AddPeriods(x.firstDate, x.code, x.count - 1);
  if (l.countFixed && After(x.lastDate, l.lastDate)) {
    x.count = static_cast<int16_t>(std::max(1, PeriodsBetween(x.firstDate, l.lastDate, x.code, 1)));
    x.lastDate = AddPeriods(x.firstDate, x.code, x.count - 1);
  }
  StoreNumber(w.seriesLine[i], kSeriesCountField, x.count);
  StoreDateCell(w.seriesLine[i], kSeriesLastField, x.lastDate);
  return true;
}

bool SolveCount(Work& w, Amortization& am) {
  LoanLine& l = w.line;
  if (!am.SolvePeriodCount()) return false;
  l.countFixed = true;
  StoreNumber(1, kPeriodsField, l.periods);
  StoreDateCell(1, kLastDateField, l.lastDate);
  return true;
}

// Rate-change lines the engine completed go back to their cells.
void StoreRateChanges(const Work& w) {
  for (size_t i = 0; i < w.ext.rateChanges.size(); ++i) {
    const RateChange& c = w.ext.rateChanges[i];
    if (c.rateState == kComputedStatus) StoreNumber(w.changeLine[i], kChangeRateField, c.rate);
    if (c.paymentState == kComputedStatus) StoreNumber(w.changeLine[i], kChangePaymentField, c.payment);
  }
}

// The loan made to close exactly on its last payment date.
bool TerminatingBalloon(Work& w, Amortization& am) {
  LoanLine& l = w.line;
  ExtendedOptions& e = w.ext;
  size_t at = e.balloons.size();
  for (size_t i = 0; i < e.balloons.size(); ++i)
    if (e.balloons[i].date == l.lastDate) at = i;
  if (at < e.balloons.size()) {
    const long double before = e.balloons[at].amount;
    long double amount;
    if (!FinalDateBalloon(w, am, at, amount)) return false;
    if (std::fabs(amount - before) >= 1.00L) {
      e.balloons[at].amountState = kComputedStatus;
      StoreNumber(w.balloonLine[at], kBalloonAmountField, static_cast<double>(amount));
      Msg().MessageBox(kTerminatingBalloon);
    } else {
      e.balloons[at].amount = static_cast<double>(before);
    }
    return true;
  }
  Balloon b;
  b.date = l.lastDate;
  const long double start = am.conventions.balloonPlusRegular ? 0 : am.regularPayment;
  b.amount = static_cast<double>(start);
  b.amountState = kComputedStatus;
  size_t pos = 0;
  while (pos < e.balloons.size() && Before(e.balloons[pos].date, b.date)) ++pos;
  e.balloons.insert(e.balloons.begin() + static_cast<long>(pos), b);
  long double amount;
  if (!FinalDateBalloon(w, am, pos, amount)) return false;
  if (std::fabs(amount - start) < 1.00L) {
    e.balloons.erase(e.balloons.begin() + static_cast<long>(pos));
    return true;
  }
  const int n = Block(kAmzBalloonBlock).lineCount() + 1;
  if (!EnsureLines(kAmzBalloonBlock, n)) {
    Stopped();
    return false;
  }
  StoreDateCell(n, kBalloonDateField, b.date);
  StoreNumber(n, kBalloonAmountField, static_cast<double>(amount));
  w.balloonLine.insert(w.balloonLine.begin() + static_cast<long>(pos), n);
  // Keep the block in date order.
  std::vector<BalloonCell> lines = ReadBalloonLines();
  std::stable_sort(lines.begin(), lines.end(), [](const BalloonCell& a, const BalloonCell& c) {
    if (!a.dateState || !c.dateState) return a.dateState > c.dateState;
    return Before(a.date, c.date);
  });
  WriteBalloonLines(lines);
  return true;
}

void BalanceOrDate(Work& w, Amortization& am) {
  ExtendedOptions& e = w.ext;
  if (IsValidDate(e.balanceDate)) {
    long double balance;
    if (!am.BalanceAsOf(e.balanceDate, balance)) {
      Stopped();
      PutCursor(kBalanceDateField, 1);
      return;
    }
    StoreNumber(1, kBalanceAsOfField, static_cast<double>(balance));
    return;
  }
  if (!IsGiven(e.balanceAsOfState)) return;
  const long double target = e.balanceAsOf;
  if (!e.on && am.conventions.ruleOf78 && am.conventions.basis == 1) {
    Date d;
    bool differs = false;
    am.Rule78PaymentForBalance(target, d, differs);
    StoreDateCell(1, kBalanceDateField, d);
    if (differs) SetCellStatus(1, kBalanceAsOfField, kEnteredStatus);
    return;
  }
  RunOptions o;
  o.stopAtBalance = true;
  o.stopBalance = target;
  RunResult r = am.Run(o);
  if (!r.ok || Stopped()) return;
  if (r.last.balance <= target + 0.005L) StoreDateCell(1, kBalanceDateField, r.last.previousDate);
}

// --- too little data ---------------------------------------------------------------

// What a calculation lacks, and the cell to fill in.
struct Missing {
  const char* text;
  int field;
};

Missing MissingAmortizationData(const LoanLine& l) {
  const bool any = Present(l.amountState) || Present(l.loanDateState) || Present(l.rateState) ||
                   l.firstDateState == kEnteredStatus || Present(l.periodsState) ||
                   Present(l.lastDateState) || Present(l.paymentState);
  if (!any)
    return {"Nothing to calculate: fill in the loan, leaving the unknown blank.", kAmountField};
  if (!Present(l.codeState)) return {"Fill in Pmts /Yr.", kCodeField};
  if (!Present(l.loanDateState)) return {"Fill in the Loan Date.", kLoanDateField};
  if (!Present(l.paymentState) && !Present(l.rateState))
    return {"Loan Rate and Payment are both blank: fill in one of them.", kLoanRateField};
  if (!l.countFixed) {
    if (!Present(l.paymentState))
      return {"Payment and #of Pds are both blank: fill in one of them.", kPeriodsField};
    if (!Present(l.rateState))
      return {"Loan Rate and #of Pds are both blank: fill in one of them.", kPeriodsField};
    return {"Amount Borrowed and #of Pds are both blank: fill in one of them.", kAmountField};
  }
  if (!Present(l.paymentState))
    return {"Amount Borrowed and Payment are both blank: fill in one of them.", kAmountField};
  return {"Amount Borrowed and Loan Rate are both blank: fill in one of them.", kAmountField};
}

// --- the table --------------------------------------------------------------------

class RowAdapter : public TableWriter {
 public:
  RowAdapter(AmortizationTableOutput& out, const LoanLine& l) : out_(out), line_(l) {}
  bool Settlement(Date date, long double payment, long double balance) override {
    AmortizationTableRow row;
    row.date = date;
    row.payment = static_cast<double>(payment);
    row.balance = static_cast<double>(balance);
    row.settlement = true;
    return out_.Row(row);
  }
  bool Period(const PeriodRecord& r) override {
    interest_ += r.interest;
    totals.periods++;
    totals.interest = static_cast<double>(interest_);
    principal_ += r.payment - r.interest;
    totals.principal = static_cast<double>(principal_);
    lastPayment = r.payment;
    if (r.payment == 0 && !gSettings.zeroPaymentsInTables) return true;
    AmortizationTableRow row;
    row.date = r.previousDate;
    row.payment = static_cast<double>(r.payment);
    row.interest = static_cast<double>(r.interest);
    row.principal = static_cast<double>(r.payment - r.interest);
    row.balance = static_cast<double>(r.balance);
    row.interestToDate = static_cast<double>(interest_);
    return out_.Row(row);
  }
  void PaymentRecomputed(Date date, long double rate, long double payment) override {
    out_.Note(RateChangeNote(date, static_cast<double>(LoanRateForDisplay(rate, line_.code) * 100),
                             static_cast<double>(payment)));
  }
  AmortizationTableTotals totals;
  long double lastPayment = 0;

 private:
  AmortizationTableOutput& out_;
  const LoanLine& line_;
  long double interest_ = 0;
  long double principal_ = 0;
};

void ProduceTable(Work& w, Amortization& am) {
  if (!tableOutput) return;
  const bool ext = w.ext.on;
  tableOutput->Begin(ext, AmortizationTableHeading(ext),
                     !ext && am.conventions.ruleOf78 ? "Rule of 78 Amortization" : "");
  RowAdapter rows(*tableOutput, w.line);
  if (am.UsesStandardTable()) {
    am.StandardTable(rows);
  } else {
    const long double prepaid = am.PrepaidInterest();
    if (prepaid > 0 || w.line.points > 0) {
      long double pay = prepaid + w.line.points * w.line.amount;
      if (w.line.paymentState == kEnteredStatus) pay = RoundToCents(pay);
      if (!rows.Settlement(w.line.loanDate, pay, w.line.amount)) return;
    }
    RunOptions o;
    o.table = &rows;
    am.Run(o);
  }
  AmortizationTableTotals t = rows.totals;
  t.payments = t.principal + t.interest;
  if (!ext && std::fabs(rows.lastPayment - am.regularPayment) > 0.005L) {
    t.finalPaymentDiffers = true;
    t.finalPayment = static_cast<double>(rows.lastPayment);
  }
  tableOutput->End(t);
}

void Calculate(int request) {
  BeginComputation();
  errorShown = false;
  DisclosureFigures().totalOfPayments = 0;
  ClearComputedResults(kAmortizationScreen);

  Work w;
  ReadMain(w.line);
  ReadExtended(w);
  if (!Prepare(w)) return;
  LoanLine& l = w.line;
  w.conv = ConventionsForLoan(CurrentConventions(), l);

  if (!HasAmortizationData(l)) {
    if (request == kAmzTable) {
      ReportInsufficientData("table");
      errorShown = true;
    } else if (request == kAmzCalculate) {
      const Missing missing = MissingAmortizationData(l);
      Refuse(missing.text, missing.field);
    }
    return;
  }
  if (!Check(w)) return;

  const bool amountGiven = Present(l.amountState);
  const bool rateGiven = Present(l.rateState);
  const bool paymentGiven = Present(l.paymentState);
  Amortization am(l, w.ext, w.conv);

  bool ok = true;
  auto blankBalloon = [&]() -> int {
    for (size_t i = 0; i < w.ext.balloons.size(); ++i)
      if (!Present(w.ext.balloons[i].amountState)) return static_cast<int>(i);
    return -1;
  };
  auto blankSeries = [&](bool amount) -> int {
    for (size_t i = 0; i < w.ext.series.size(); ++i) {
      const ExtraPaymentSeries& x = w.ext.series[i];
      if (amount && !Present(x.amountState) && x.count > 0) return static_cast<int>(i);
      if (!amount && Present(x.amountState) && x.count == 0) return static_cast<int>(i);
    }
    return -1;
  };
  // Blank amounts of lines that are not solved count as nothing paid.
  for (Balloon& b : w.ext.balloons)
    if (!Present(b.amountState)) b.amount = 0;

  if (!paymentGiven) {
    ok = SolvePayment(w, am);
  } else if (!rateGiven) {
    ok = SolveRate(w, am);
  } else if (int b = l.countFixed ? blankBalloon() : -1; b >= 0) {
    ok = SolveBalloon(w, am, static_cast<size_t>(b));
  } else if (!l.countFixed) {
    ok = SolveCount(w, am);
  } else if (int s = blankSeries(true); s >= 0) {
    ok = SolveSeriesAmount(w, am, static_cast<size_t>(s));
  } else if (int d = blankSeries(false); d >= 0) {
    ok = SolveSeriesDuration(w, am, static_cast<size_t>(d));
  } else if (!amountGiven) {
    ok = SolveAmount(w, am);
  }
  if (!ok) {
    calcAborted = true;
    errorShown = true;
    return;
  }
  if (Stopped()) return;

  if (w.ext.on && !w.ext.rateChanges.empty()) {
    if (!am.Run().ok || Stopped()) return;
    StoreRateChanges(w);
  }

  if (w.ext.on && amountGiven && rateGiven && l.countFixed) {
    bool complete = true;
    for (const RateChange& c : w.ext.rateChanges)
      complete = complete && IsGiven(c.rateState) && IsGiven(c.paymentState);
    if ((w.ext.rateChanges.empty() && paymentGiven) || (!w.ext.rateChanges.empty() && complete)) {
      if (!TerminatingBalloon(w, am) || Stopped()) return;
    }
  }

  if (l.pointsState > kDefaultStatus) {
    if (!ComputeApr(l, w.ext, am.conventions)) {
      if (Stopped()) return;
      if (l.aprState == kComputedStatus) StoreNumber(1, kAprField, l.apr);
      Refuse(kAprFailed, kPointsField);
      return;
    }
    StoreNumber(1, kAprField, l.apr);
  }

  BalanceOrDate(w, am);
  if (Stopped()) return;

  if (request == kAmzTable) ProduceTable(w, am);
}

}  // namespace

Conventions ConventionsForLoan(Conventions conv, const LoanLine& l) {
  if (!conv.interestInAdvance && IsValidDate(l.firstDate) && IsValidDate(l.loanDate) &&
      IsPaymentFrequency(l.code) &&
      Before(StepPeriod(l.firstDate, l.code, l.firstDate.day, true), l.loanDate))
    conv.prepaidFirstInterest = 0;
  return conv;
}

bool ParseSkipMonths(std::string_view text, MonthSet& months) {
  MonthSet set = 0;
  size_t i = 0;
  auto number = [&](int& v) {
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      v = v * 10 + (text[i] - '0');
      if (v > 99) v = 99;
      ++i;
    }
    return true;
  };
  while (i < text.size()) {
    int a;
    if (!number(a)) {
      ++i;
      continue;
    }
    if (a < 1 || a > 12) return false;
    int b = a;
    if (i < text.size() && text[i] == '-' && i + 1 < text.size() &&
        std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      ++i;
      number(b);
      if (b < 1 || b > 12) return false;
    }
    for (int m = a;; m = m % 12 + 1) {
      set = static_cast<MonthSet>(set | (1u << (m - 1)));
      if (m == b) break;
    }
  }
  months = set;
  return true;
}

AmortizationTableOutput* SetAmortizationTableOutput(AmortizationTableOutput* out) {
  AmortizationTableOutput* prev = tableOutput;
  tableOutput = out;
  return prev;
}

std::vector<std::string> AmortizationTableHeading(bool extended) {
  // Code page 437: 179 is the vertical frame line.
  const std::string bar(1, static_cast<char>(179));
  if (extended)
    return {bar + "              Payment      Interest     Principal      Principal      Interest" + bar,
            bar + "   Date        Amount   This Period   This Period    New Balance       To Date" + bar};
  return {bar + "                     Interest       Principal       Principal        Interest " + bar,
          bar + " ##      Date     This Period     This Period     New Balance         To Date " + bar};
}

std::string RateChangeNote(Date date, double ratePercent, double payment) {
  // Code page 437: 196 is the horizontal line.
  std::string s(4, static_cast<char>(196));
  s += ">  On ";
  s += DateText(date);
  s += ", re-computed at ";
  std::string rate = FormatReal(ratePercent, 7);
  s += rate.substr(rate.find_first_not_of(' ') == std::string::npos ? 0 : rate.find_first_not_of(' '));
  s += "%:  Payment fixed at ";
  std::string amount = FormatAmount(payment, 12, gSettings.commas != 0);
  s += amount.substr(amount.find_first_not_of(' ') == std::string::npos ? 0 : amount.find_first_not_of(' '));
  return s;
}

bool HasAmortizationData(const LoanLine& l) {
  // A blank 1st Pmt Date is filled in from the Loan Date.
  if (!Present(l.codeState) || !Present(l.loanDateState)) return false;
  if (!Present(l.paymentState) && !Present(l.rateState)) return false;
  // A payment or a rate cannot be found without a term to find it over.
  if ((!Present(l.paymentState) || !Present(l.rateState)) && !l.countFixed) return false;
  if (!Present(l.amountState))
    return Present(l.rateState) && Present(l.paymentState) && l.countFixed;
  return true;
}

bool ReadAmortizationLoan(LoanLine& line, ExtendedOptions& ext) {
  Work w;
  ReadMain(w.line);
  ReadExtended(w);
  // Complete the line as a calculation's preparation would, without
  // touching the cells.
  LoanLine& l = w.line;
  if (!Present(l.firstDateState) && Present(l.loanDateState) && Present(l.codeState)) {
    l.firstDate = DefaultFirstPayment(l.loanDate, l.code);
    if (IsValidDate(l.firstDate)) l.firstDateState = kComputedStatus;
  }
  if (Present(l.firstDateState) && Present(l.codeState)) {
    if (Present(l.periodsState)) {
      l.lastDate = AddPeriods(l.firstDate, l.code, l.periods - 1);
      if (IsValidDate(l.lastDate) && !Present(l.lastDateState)) l.lastDateState = kComputedStatus;
    } else if (Present(l.lastDateState)) {
      const int n = PeriodsBetween(l.firstDate, l.lastDate, l.code, 1);
      if (n > 0) {
        l.periods = static_cast<int16_t>(std::min(n, 32767));
        l.periodsState = kComputedStatus;
      }
    }
  }
  l.countFixed = Present(l.periodsState) && IsValidDate(l.lastDate);
  line = w.line;
  ext = std::move(w.ext);
  SortAndMergeBalloons(ext.balloons);
  SortRateChanges(ext.rateChanges);
  return w.skipValid;
}

void CalculateAmortization(int request) {
  if (request == kAmzEnter && !(screenStatus & kCalcPendingBit)) return;
  if (request != kAmzDisclose) {
    Calculate(request);
    return;
  }
  Calculate(kAmzCalculate);
  if (errorShown) return;
  // Calculated just now: the disclosure need not calculate again.
  const uint8_t pending = screenStatus & kCalcPendingBit;
  screenStatus &= static_cast<uint8_t>(~kCalcPendingBit);
  AprDisclosure();
  if (quietRun) screenStatus |= pending;
}

void RegisterAmortizationCompute() {
  Handlers(kAmortizationScreen).compute = CalculateAmortization;
}

}  // namespace qu
