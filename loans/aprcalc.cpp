#include "loans/aprcalc.h"

#include <cmath>
#include <cstdint>

#include "loans/calendar.h"
#include "loans/rateconv.h"
#include "worksheet/codes.h"

namespace qu {

namespace {

// What the last payment of a loan without extended options pays beyond
// (or, negative, short of) the regular payment, as the table shows it: a
// balance below 1.00 that the regular payments leave is settled by the
// last one; a larger one stays unpaid in the table and is left out here
// too. The extra cost on each payment is a charge, not principal.
long double LastPaymentRemainder(const LoanLine& l, const ExtendedOptions& ext,
                                 const Conventions& conv) {
  LoanLine regular = l;
  if (l.costInPayment) regular.payment = l.regularPayment;
  ExtendedOptions none = ext;
  Amortization am(regular, none, conv);
  // Rule of 78 interest makes the payments close the loan exactly.
  if (conv.ruleOf78 && am.UsesStandardTable()) return 0;
  const long double rest = am.FinalBalance();
  return rest < 1.00L ? rest : 0;
}

bool NeedsRun(const ExtendedOptions& ext, const Conventions& conv) {
  return ext.on || conv.exactMethod || conv.basis != 1;
}

// The convention the APR is quoted in.
int AprCode(const LoanLine& l, const Conventions& conv) {
  const int rp = conv.ratePeriods;
  return rp == kDailyCode || rp >= kCanadianBit ? rp : l.code;
}

}  // namespace

long double AnnuityPresentValue(const LoanLine& l, long double delta, long double payment,
                                const Conventions& conv) {
  const long double m = PeriodsPerYear(l.code, conv);
  const long double e1 =
      SafeExp(-delta * YearsBetween(l.firstDate, l.loanDate, kAmortizationScreen, conv));
  const long double toLast = YearsBetween(l.lastDate, l.loanDate, kAmortizationScreen, conv);
  if (std::fabs(delta) < 0.0001L) {
    const long k = std::lround(toLast * m);
    const long double u = delta / m;
    const int32_t k1 = static_cast<int32_t>((k + 1) * (k + 1));
    return e1 * payment * k * (1 - 0.5L * k * u + (k1 + 0.5L) * u * u / 6);
  }
  const long double v = SafeExp(-delta / m);
  const long double w = SafeExp(-delta * toLast);
  return (e1 - w * v) * payment / (1 - v);
}

long double LoanPresentValue(LoanLine& l, ExtendedOptions& ext, long double delta,
                             const Conventions& conv) {
  Amortization am(l, ext, conv);
  if (!NeedsRun(ext, conv)) {
    // The closed form counts every payment as the regular one; the last
    // one also settles what the regular payments leave.
    const long double rest = LastPaymentRemainder(l, ext, conv);
    return AnnuityPresentValue(l, delta, am.regularPayment, conv) +
           rest * SafeExp(-delta * YearsBetween(l.lastDate, l.loanDate, kAmortizationScreen, conv));
  }
  const ExtendedOptions saved = ext;
  const double rate = l.rate;
  RunOptions o;
  o.presentValue = true;
  o.untilPaidOff = true;
  o.trialRate = delta;
  RunResult r = am.Run(o);
  ext = saved;
  l.rate = rate;
  return r.presentValue;
}

bool ComputeApr(LoanLine& l, ExtendedOptions& ext, const Conventions& conv) {
  long double target;
  {
    Amortization am(l, ext, conv);
    target = (1 - static_cast<long double>(l.points)) * l.amount - am.PrepaidInterest();
  }
  long double delta = l.rateState == kEnteredStatus ? l.rate : 0.1L;
  long double pvPrev = LoanPresentValue(l, ext, delta, conv);
  long double step = 0.0001L;
  delta += step;
  for (int count = 1; count <= 20; ++count) {
    if (numericFault) return false;
    const long double pv = LoanPresentValue(l, ext, delta, conv);
    if (numericFault) return false;
    step = std::fabs(pv - pvPrev) <= 1e-10L ? 0.0001L : (target - pv) * step / (pv - pvPrev);
    delta += step;
    pvPrev = pv;
    if (std::fabs(step) < 1e-10L) break;
  }
  if (numericFault) return false;
  if (std::fabs(step) < 1e-5L) {
    l.apr = static_cast<double>(ToNominalRate(delta, AprCode(l, conv), conv));
    l.aprState = kComputedStatus;
  }
  return std::fabs(step) < 1e-10L;
}

long double FinanceCharge(LoanLine& l, ExtendedOptions& ext, const Conventions& conv) {
  Amortization am(l, ext, conv);
  long double total;
  if (ext.on) {
    const ExtendedOptions saved = ext;
    RunOptions o;
    o.presentValue = true;
    o.untilPaidOff = true;
    o.trialRate = 0;
    total = am.Run(o).presentValue;
    ext = saved;
  } else {
    total = static_cast<long double>(l.periods) * l.payment + LastPaymentRemainder(l, ext, conv);
  }
  // Interest paid at settlement is a finance charge the amount financed
  // does not include.
  return total - ((1 - static_cast<long double>(l.points)) * l.amount - am.PrepaidInterest());
}

}  // namespace qu
