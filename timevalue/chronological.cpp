// The Chronological screen's arithmetic: deposit parts of a period, the
// forward step, the next-date solve and its refinement, the backward steps,
// and the rate and date iterations.
#include "timevalue/chronological.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "loans/calendar.h"
#include "loans/rateconv.h"
#include "worksheet/codes.h"
#include "worksheet/messages.h"

namespace qu {

namespace {

constexpr long double kTinyRate = 1e-10L;
constexpr long double kTinyDeposit = 0.001L;
constexpr long double kCentTolerance = 0.01L;

bool Known(uint8_t status, double v) { return status != kBlankStatus && IsKnownValue(v); }

bool Between(long double x, long double a, long double b) {
  return x >= std::min(a, b) && x <= std::max(a, b);
}

bool IsRateCode(int code) {
  return IsPaymentFrequency(code) || code == kDailyCode || (code > kCanadianBit && code < 256);
}

std::string LinePair(int i) { return std::to_string(i - 1) + " and " + std::to_string(i) + "."; }

// The refinement of a date without the exact method searches on the 360-day
// basis.
Conventions SearchConventions(Conventions conv) {
  if (!conv.exactMethod) conv.basis = 1;
  return conv;
}

}  // namespace

// --- line predicates -------------------------------------------------------

bool ChronoLine::DateKnown() const { return dateStatus != kBlankStatus && IsValidDate(date); }
bool ChronoLine::PrincipalKnown() const { return Known(principalStatus, principal); }
bool ChronoLine::RateKnown() const { return Known(rateStatus, rate); }
bool ChronoLine::SumKnown() const { return Known(sumStatus, sum); }
bool ChronoLine::DepositKnown() const { return Known(depositStatus, deposit); }
bool ChronoLine::PerYrGiven() const { return perYrStatus == kEnteredStatus && IsPaymentFrequency(perYr); }

int DepositModeOf(const ChronoLine& l) {
  if (!l.PerYrGiven()) return kNoDeposits;
  if (l.DepositKnown() && l.deposit != 0) return kDepositsGiven;
  if (l.SumKnown() && l.sum > 0) return kSumGiven;
  if (!l.DepositKnown() && !l.SumKnown()) return kDepositUnknown;
  return kNoDeposits;
}

int KindOf(const ChronoLine& l) {
  int kind = 250 + (l.RateKnown() ? 1 : 0) + (l.DateKnown() ? 1 : 0) + (l.PrincipalKnown() ? 1 : 0);
  if (DepositModeOf(l) == kDepositUnknown) --kind;
  return kind;
}

int LoanViewCode(const ChronoLine& l, const Conventions& conv) {
  int code = conv.ratePeriods;
  if (l.perYrStatus != kBlankStatus && l.perYr > 0 && code < kDailyCode) code = l.perYr;
  return code;
}

DepositFactors DepositFactorsOf(Date from, Date to, int freq, long double delta,
                                const Conventions& conv) {
  DepositFactors f;
  if (!IsValidDate(from) || !IsValidDate(to) || !IsPaymentFrequency(freq)) return f;
  f.count = std::max(0, PeriodsBetween(from, to, freq, 0));
  long double n = PeriodsPerYear(freq, conv);
  long double x = delta / n;
  f.perPeriod = SafeExp(x);
  if (f.count == 0 || numericFault) return f;
  f.last = AddPeriods(from, freq, f.count - 1);
  const long double count = f.count;
  if (std::fabs(delta) < kTinyRate) {
    f.accumulation = count;
  } else if (conv.exactMethod) {
    long double a = 0;
    for (int k = 0; k < f.count && !numericFault; ++k)
      a += SafeExp(delta * YearsBetween(to, AddPeriods(from, freq, k), kChronologicalScreen, conv));
    f.accumulation = a;
  } else {
    long double ratio;
    if (std::fabs(x) < 1e-5L) {
      long double nx = count * x;
      ratio = (-nx - nx * nx / 2) / (-x - x * x / 2);
    } else {
      ratio = (1 - SafeExp(count * x)) / (1 - f.perPeriod);
    }
    // One overflow is one message.
    if (!numericFault)
      f.accumulation =
          ratio * SafeExp(delta * YearsBetween(to, f.last, kChronologicalScreen, conv));
  }
  return f;
}

// --- helpers ---------------------------------------------------------------

long double Chronology::Years(int i) const {
  return YearsBetween(Line(i + 1).date, Line(i).date, kChronologicalScreen, conv_);
}

void Chronology::Fail(const std::string& text, bool abort) {
  Msg().MessageBox(text);
  ++failures;
  if (abort) calcAborted = true;
}

void Chronology::SetPrincipal(int i, long double p, bool fixIfDiffers) {
  ChronoLine& l = Line(i);
  if (l.PrincipalKnown() && l.principalStatus != kComputedStatus) {
    if (fixIfDiffers && std::fabs(p - l.principal) > kCentTolerance) {
      l.principal = static_cast<double>(p);
      l.principalStatus = kDefaultStatus;
      l.Mark(kChrPrincipalField);
    }
    return;
  }
  if (!l.PrincipalKnown()) ++l.kind;
  l.principal = static_cast<double>(p);
  l.principalStatus = kComputedStatus;
  l.Mark(kChrPrincipalField);
}

void Chronology::SetRate(int i, long double delta) {
  ChronoLine& l = Line(i);
  if (!l.RateKnown()) ++l.kind;
  l.rate = static_cast<double>(delta);
  l.rateStatus = kComputedStatus;
  l.Mark(kChrTrueRateField);
}

void Chronology::SetDate(int i, Date d) {
  ChronoLine& l = Line(i);
  if (!l.DateKnown()) ++l.kind;
  l.date = d;
  l.dateStatus = kComputedStatus;
  l.Mark(kChrDateField);
}

void Chronology::SetInterest(int i, long double v) {
  ChronoLine& l = Line(i);
  l.interest = static_cast<double>(v);
  l.interestStatus = kComputedStatus;
  l.Mark(kChrInterestField);
}

// --- checking --------------------------------------------------------------

bool Chronology::Check() {
  BeginComputation();
  stopLine = stopField = 0;
  failures = 0;
  // Values computed last time are unknowns again; the Interest always is.
  for (ChronoLine& l : lines_) {
    l.changed = 0;
    if (l.dateStatus == kComputedStatus) l.dateStatus = kBlankStatus, l.date = BlankDate();
    if (l.principalStatus == kComputedStatus) l.principalStatus = kBlankStatus, l.principal = kBlankNumber;
    if (l.rateStatus == kComputedStatus) l.rateStatus = kBlankStatus, l.rate = kBlankNumber;
    if (l.sumStatus == kComputedStatus) l.sumStatus = kBlankStatus, l.sum = kBlankNumber;
    if (l.depositStatus == kComputedStatus) l.depositStatus = kBlankStatus, l.deposit = kBlankNumber;
    l.interestStatus = kBlankStatus;
    l.interest = kBlankNumber;
  }

  for (int i = 2; i <= LineCount(); ++i) {
    const ChronoLine& prev = Line(i - 1);
    const ChronoLine& l = Line(i);
    if (!prev.DateKnown() || !l.DateKnown()) continue;
    int c = CompareDates(l.date, prev.date);
    if (c < 0) {
      Fail("Your dates are out of order, lines " + LinePair(i), true);
      return false;
    }
    if (c == 0 && prev.rateStatus == kBlankStatus && KindOf(prev) == kOneMissingKind) {
      Fail("Cannot compute a rate between two dates that are the same, lines " + LinePair(i), true);
      return false;
    }
  }

  for (int i = 1; i <= LineCount(); ++i) {
    ChronoLine& l = Line(i);
    if (l.DepositKnown() && l.deposit != 0 && !l.PerYrGiven()) {
      stopLine = i;
      stopField = kChrPerYrField;
      calcAborted = true;
      return false;
    }
    l.depositMode = DepositModeOf(l);
    l.count = 0;
    l.growth = l.perPeriod = 0;
    l.depositInterest = 0;
    if (l.depositMode == kNoDeposits && !l.SumKnown()) l.sum = 0;
  }

  // A Loan Rate keeps the number typed when the compounding it was typed
  // under is no longer the one its view shows.
  for (ChronoLine& l : lines_) {
    if (l.rateStatus == kLoanRateView && l.RateKnown()) {
      int code = LoanViewCode(l, conv_);
      if (l.rateForm != code && IsRateCode(code)) {
        if (IsRateCode(l.rateForm)) {
          long double typed = TrueRateToView(l.rate, kLoanRateView, l.rateForm, conv_);
          l.rate = static_cast<double>(TrueRateFromView(typed, kLoanRateView, code, conv_));
        }
        l.rateForm = static_cast<uint8_t>(code);
        l.Mark(kChrLoanRateField);
      }
    }
    l.kind = KindOf(l);
  }
  return !calcAborted && !numericFault;
}

// --- deposit part and forward step -----------------------------------------

void Chronology::DepositPart(int i) {
  ChronoLine& l = Line(i);
  const ChronoLine& next = Line(i + 1);
  DepositFactors f = DepositFactorsOf(l.date, next.date, l.perYr, l.rate, conv_);
  l.count = f.count;
  l.perPeriod = static_cast<double>(f.perPeriod);
  if (l.depositMode == kDepositsGiven) {
    l.sum = static_cast<double>(f.count * static_cast<long double>(l.deposit));
    l.sumStatus = kComputedStatus;
    l.Mark(kChrSumField);
  } else if (l.depositMode == kSumGiven && f.count > 0) {
    l.deposit = static_cast<double>(l.sum / static_cast<long double>(f.count));
    l.depositStatus = kComputedStatus;
    l.Mark(kChrDepositField);
  }
  if (l.depositMode == kDepositsGiven || (l.depositMode == kSumGiven && f.count > 0)) {
    l.depositInterest = static_cast<double>(f.accumulation * l.deposit - l.sum);
    if (l.depositMode == kSumGiven) SetInterest(i, l.depositInterest);
  } else {
    l.depositInterest = 0;
  }
  l.depositMode = kDepositPartDone;
}

void Chronology::ForwardStep(int i) {
  ChronoLine& l = Line(i);
  long double t = Years(i);
  long double g = SafeExp(l.rate * t);
  if (numericFault) return;
  l.growth = static_cast<double>(g);
  if (l.depositMode == kSumGiven || l.depositMode == kDepositsGiven) DepositPart(i);
  if (numericFault) return;
  long double p = l.principal;
  long double s = IsKnownValue(l.sum) ? l.sum : 0;
  long double interest = l.depositMode == kDepositPartDone ? (g - 1) * p + l.depositInterest : (p + s) * (g - 1);
  SetInterest(i, interest);
  SetPrincipal(i + 1, p + s + interest, true);
}

// --- next date -------------------------------------------------------------

bool Chronology::RefineNextDate(int i, Date estimate, Date& result) {
  const ChronoLine& l = Line(i);
  const long double d = l.deposit;
  if (std::fabs(d) < kTinyDeposit) {
    result = estimate;
    return true;
  }
  const long double target = Line(i + 1).principal;
  const long double p = l.principal;
  const long double delta = l.rate;
  bool found = false;
  {
    const Conventions search = SearchConventions(conv_);
    // Trials stand on the deposit dates; the value just before a trial's
    // deposit is h, just after it h + D.
    int k = std::max(0, PeriodsBetween(l.date, estimate, l.perYr, 1) - 1 - 5);
    Date trial = AddPeriods(l.date, l.perYr, k);
    for (int round = 1; round <= 8 && !found; ++round) {
      DepositFactors f = DepositFactorsOf(l.date, trial, l.perYr, delta, search);
      if (numericFault) break;
      long double t = YearsBetween(trial, l.date, kChronologicalScreen, search);
      long double h = p * SafeExp(delta * t) + f.accumulation * d;
      long double after = h + d;
      Date nextPayment = AddPeriods(l.date, l.perYr, k + 1);
      long double later =
          after * SafeExp(delta * YearsBetween(nextPayment, trial, kChronologicalScreen, search));
      if (numericFault || !IsValidDate(trial) || !IsValidDate(nextPayment)) break;
      if (Between(target, after, later)) {
        if (std::fabs(delta) >= kTinyRate) {
          long double dt = 0;
          if (std::fabs(target) >= 1e-5L && std::fabs(after) >= 1e-5L) dt = SafeLn(target / after) / delta;
          Date candidate = AddYears(trial, dt, search);
          if (calcAborted || numericFault) break;
          if (CompareDates(candidate, nextPayment) > 0) {
            Fail("Internal error in date computation, line " + std::to_string(i) + ".", true);
            break;
          }
          // The trial's own deposit counts only on a later day.
          result = CompareDates(candidate, trial) == 0 ? AddDays(trial, 1) : candidate;
        } else {
          result = AddDays(trial, 1);
        }
        found = true;
      } else if (Between(target, h, after)) {
        result = std::fabs(target - h) <= std::fabs(target - after) ? trial : AddDays(trial, 1);
        found = true;
      } else {
        ++k;
        trial = nextPayment;
      }
    }
  }
  if (!found && !calcAborted && !numericFault)
    Fail("Could not compute date, line " + std::to_string(i) + ".", true);
  return found;
}

void Chronology::SolveNextDate(int i) {
  ChronoLine& l = Line(i);
  const ChronoLine& next = Line(i + 1);
  const long double p = l.principal;
  const long double delta = l.rate;
  const long double target = next.principal;
  const long double s = IsKnownValue(l.sum) ? l.sum : 0;
  long double t = 0;
  bool periodic = l.depositMode == kDepositsGiven;
  if (l.depositMode == kSumGiven) {
    Msg().MessageBox("This computation has not been implemented because I thought it was useless.");
  }
  if (!periodic) {
    if (p + s == 0 || delta == 0) {
      ReportTimeTooLong();
      return;
    }
    t = SafeLn(target / (p + s)) / delta;
  } else {
    const long double n = PeriodsPerYear(l.perYr, conv_);
    const long double d = l.deposit;
    if (std::fabs(delta) < kTinyRate) {
      t = (target - p) / (n * d) - 1 / n;
    } else if (std::fabs(d) < kTinyDeposit) {
      if (p == 0) {
        ReportTimeTooLong();
        return;
      }
      t = SafeLn(target / p) / delta;
    } else {
      long double f = SafeExp(delta / n);
      t = SafeLn(((f - 1) * target + d) / (d + (f - 1) * p)) / delta;
    }
  }
  if (calcAborted || numericFault) return;
  if (t < 0) {
    // The balance would have been reached before this line's date.
    ReportInconsistency();
    return;
  }
  Date estimate = AddYears(l.date, t, conv_);
  if (calcAborted) return;
  if (!IsValidDate(estimate)) {
    ReportTimeTooLong();
    return;
  }
  Date result = estimate;
  if (periodic && !RefineNextDate(i, estimate, result)) return;
  SetDate(i + 1, result);
  ForwardStep(i);
}

// --- backward steps --------------------------------------------------------

void Chronology::CheckPrincipalBackward(int i) {
  ChronoLine& l = Line(i);
  const ChronoLine& next = Line(i + 1);
  long double t = Years(i);
  long double back = SafeExp(-l.rate * t);
  long double s = IsKnownValue(l.sum) ? l.sum : 0;
  long double p = l.depositMode == kDepositPartDone && l.count > 0
                      ? (next.principal - s - l.depositInterest) * back
                      : next.principal * back - s;
  if (numericFault) return;
  SetPrincipal(i, p, true);
  SetInterest(i, next.principal - l.principal - s);
}

RateSearch Chronology::SearchRate(int i) {
  RateSearch r;
  ChronoLine& l = Line(i);
  const ChronoLine& next = Line(i + 1);
  const long double t = Years(i);
  const long double p = l.principal;
  const long double target = next.principal;
  int count = DepositFactorsOf(l.date, next.date, l.perYr, 0.1L, conv_).count;
  if (count == 0) {
    // No deposit falls in the period: the plain rate.
    l.depositMode = kNoDeposits;
    if (!IsKnownValue(l.sum)) l.sum = 0;
    BackwardStep(i);
    r.converged = l.RateKnown();
    r.rate = l.rate;
    return r;
  }
  const long double d = l.depositMode == kDepositsGiven ? static_cast<long double>(l.deposit)
                                                        : l.sum / static_cast<long double>(count);
  ShowPatience();
  long double delta = 0.1L, step = 0.0001L, previous = 0;
  bool fresh = true;
  int restarts = 0;
  for (r.rounds = 1; r.rounds <= 200; ++r.rounds) {
    long double a = DepositFactorsOf(l.date, next.date, l.perYr, delta, conv_).accumulation;
    if (numericFault) return r;
    long double v = a * d + p * SafeExp(delta * t);
    if (numericFault) return r;
    bool restart = false;
    if (fresh) {
      step = 0.0001L;
      fresh = false;
    } else {
      long double slope = (previous - v) / step;
      if (slope == 0 || !std::isfinite(slope)) restart = true;
      else step = (v - target) / slope;
    }
    previous = v;
    if (!restart) delta -= step;
    if (restart || std::fabs(delta) > 1) {
      ++restarts;
      delta = 0.1L * (1 + 0.5L * restarts);
      step = 0.0001L;
      fresh = true;
      r.restarts.push_back(delta);
      continue;
    }
    if (std::fabs(step) < 1e-10L) {
      r.converged = true;
      break;
    }
  }
  if (r.rounds > 200) r.rounds = 200;
  r.rate = delta;
  if (!r.converged) {
    Fail("Computation of rate did not converge in line " + std::to_string(i) + ".", false);
    return r;
  }
  SetRate(i, delta);
  DepositPart(i);
  SetInterest(i, target - p - l.sum);
  return r;
}

void Chronology::SolveDateByIteration(int i) {
  ChronoLine& l = Line(i);
  const ChronoLine& next = Line(i + 1);
  const long double delta = l.rate;
  const long double p = l.principal;
  const long double d = l.deposit;
  const long double target = next.principal;
  if (std::fabs(delta) < kTinyRate) {
    ReportTimeTooLong();
    return;
  }
  const long double n = PeriodsPerYear(l.perYr, conv_);
  const long double f = SafeExp(-delta / n);
  const long double k = d / (1 - f);
  long double t = SafeLn((target + k) / (k + p)) / delta;
  ShowPatience();
  bool converged = false;
  for (int round = 1; round <= 30 && !numericFault && !calcAborted; ++round) {
    Date trial = AddYears(next.date, -t, conv_);
    if (calcAborted) return;
    if (!IsValidDate(trial)) {
      ReportTimeTooLong();
      return;
    }
    DepositFactors fac = DepositFactorsOf(trial, next.date, l.perYr, delta, conv_);
    if (numericFault) return;
    long double years = YearsBetween(next.date, trial, kChronologicalScreen, conv_);
    long double sum = fac.count * d;
    long double interest = (SafeExp(delta * years) - 1) * p + (fac.accumulation * d - sum);
    long double change = SafeLn(target / (p + sum + interest)) / delta;
    t += change;
    if (std::fabs(change) < 0.003L) {
      converged = true;
      break;
    }
  }
  if (numericFault || calcAborted) return;
  if (!converged) Fail("Date computation did not converge.", false);
  Date date = AddYears(next.date, -t, conv_);
  if (calcAborted) return;
  if (!IsValidDate(date)) {
    ReportTimeTooLong();
    return;
  }
  SetDate(i, date);
  DepositPart(i);
  SetInterest(i, target - p - l.sum);
  CheckPrincipalBackward(i);
}

void Chronology::BackwardStep(int i) {
  ChronoLine& l = Line(i);
  const ChronoLine& next = Line(i + 1);
  if (!next.DateKnown() || !next.PrincipalKnown()) return;
  const bool date = l.DateKnown(), principal = l.PrincipalKnown(), rate = l.RateKnown();
  const long double target = next.principal;
  const int mode = l.depositMode;

  if (mode == kDepositUnknown) {
    if (!(date && principal && rate)) return;
    long double t = Years(i);
    DepositFactors f = DepositFactorsOf(l.date, next.date, l.perYr, l.rate, conv_);
    if (numericFault) return;
    if (f.count == 0 || f.accumulation == 0) {
      ReportInconsistency();
      return;
    }
    long double d = (target - l.principal * SafeExp(l.rate * t)) / f.accumulation;
    if (numericFault) return;
    l.count = f.count;
    l.perPeriod = static_cast<double>(f.perPeriod);
    l.deposit = static_cast<double>(d);
    l.depositStatus = kComputedStatus;
    l.Mark(kChrDepositField);
    l.sum = static_cast<double>(f.count * d);
    l.sumStatus = kComputedStatus;
    l.Mark(kChrSumField);
    l.depositInterest = static_cast<double>(f.accumulation * d - l.sum);
    l.depositMode = kDepositPartDone;
    ++l.kind;
    SetInterest(i, target - l.principal - l.sum);
    return;
  }

  if (mode == kNoDeposits || mode == kDepositPartDone) {
    const long double s = IsKnownValue(l.sum) ? l.sum : 0;
    if (date && principal && !rate) {
      long double t = Years(i);
      if (t == 0) {
        Fail("Cannot compute a rate between two dates that are the same, lines " + LinePair(i + 1), true);
        return;
      }
      long double interest = target - l.principal - s;
      long double base = l.principal + s;
      long double delta = std::fabs(base) >= 1e-5L ? SafeLn(interest / base + 1) / t : SafeLn(0);
      if (numericFault) return;
      SetRate(i, delta);
      SetInterest(i, interest);
    } else if (date && rate && !principal) {
      long double t = Years(i);
      long double interest = target * (1 - SafeExp(-l.rate * t));
      if (numericFault) return;
      SetPrincipal(i, target - s - interest, false);
      SetInterest(i, interest);
    } else if (principal && rate && !date) {
      long double base = l.principal + s;
      if (std::fabs(l.rate) < kTinyRate || base == 0) {
        ReportTimeTooLong();
        return;
      }
      long double years = SafeLn(target / base) / l.rate;
      if (numericFault) return;
      Date d = AddYears(next.date, -years, conv_);
      if (calcAborted) return;
      if (!IsValidDate(d)) {
        ReportTimeTooLong();
        return;
      }
      SetDate(i, d);
      SetInterest(i, target - l.principal - s);
      CheckPrincipalBackward(i);
    }
    return;
  }

  // Periodic deposits (Sum or deposit given).
  if (date && rate && !principal) {
    long double t = Years(i);
    DepositPart(i);
    long double p = (target - l.sum - l.depositInterest) * SafeExp(-l.rate * t);
    if (numericFault) return;
    SetPrincipal(i, p, false);
    SetInterest(i, target - p - l.sum);
  } else if (date && principal && !rate) {
    lastRateSearch = SearchRate(i);
  } else if (mode == kDepositsGiven && principal && rate && !date) {
    SolveDateByIteration(i);
  }
}

// --- the command -----------------------------------------------------------

bool Chronology::Compute() {
  if (!Check()) return false;
  const int n = LineCount();
  std::vector<bool> tried(static_cast<size_t>(n + 1), false);
  for (int i = 1; i < n && !calcAborted && !numericFault; ++i) {
    ChronoLine& l = Line(i);
    const ChronoLine& next = Line(i + 1);
    if (l.kind >= 254 || l.kind == kCompleteKind) {
      if (l.kind == kCompleteKind && next.DateKnown() && next.PrincipalKnown()) {
        Fail("Line " + std::to_string(i) + " is over-determined by the line below it.", true);
        break;
      }
      if (next.DateKnown()) ForwardStep(i);
      else if (next.PrincipalKnown()) SolveNextDate(i);
    } else if (l.kind == kOneMissingKind && l.DateKnown() && l.PrincipalKnown()) {
      tried[static_cast<size_t>(i)] = next.DateKnown() && next.PrincipalKnown();
      BackwardStep(i);
    }
  }
  for (int i = n - 1; i >= 1 && !calcAborted && !numericFault; --i) {
    if (Line(i).kind == kOneMissingKind && !tried[static_cast<size_t>(i)]) BackwardStep(i);
  }
  return !calcAborted && !numericFault;
}

}  // namespace qu
