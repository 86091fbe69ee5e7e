#include "loans/mortgage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "loans/rateconv.h"
#include "worksheet/messages.h"

namespace qu {

double crossoverYears = 0;

namespace {

constexpr long double kMonth = 1.0L / 12;
// A down payment this close to the whole price leaves nothing to borrow.
constexpr long double kMaxDown = 0.995L;

MortgageOutcome Fail(bool report, const char* text, int cell) {
  if (report) Msg().MessageBox(text);
  return {false, cell};
}

bool Aborted() { return calcAborted || numericFault; }

// Completes % Down, Cash Required and Amount Borrowed from a known price.
MortgageOutcome ApplyPriceRules(MortgageLine& m, bool report) {
  const long double price = m[kPriceCell];
  const long double pts = m[kPointsCell];
  if (std::fabs(price) < 1e-10L) return Fail(report, "Error - price too small. ", kPriceCell);
  if (m.typed[kDownCell]) {
    const long double down = m[kDownCell];
    m.Compute(kCashCell, static_cast<double>(price * (down + pts * (1 - down))));
    m.Compute(kAmountCell, static_cast<double>(price * (1 - down)));
  } else if (m.typed[kCashCell]) {
    const long double down = (m[kCashCell] / price - pts) / (1 - pts);
    if (down >= kMaxDown) {
      m.value[kDownCell] = -8888;
      // Going on would fill the line from the sentinel as if it were a down payment.
      return Fail(report, "Down payment must be less than 99.5% of price.", kCashCell);
    }
    m.Compute(kDownCell, static_cast<double>(down));
    m.Compute(kAmountCell, static_cast<double>((1 - down) * price));
  } else if (m.typed[kAmountCell]) {
    const long double down = 1 - m[kAmountCell] / price;
    if (down >= kMaxDown) {
      m.value[kDownCell] = -8888;
      return Fail(report, "Down payment must be less than 99.5% of price.", kAmountCell);
    }
    m.Compute(kDownCell, static_cast<double>(down));
    m.Compute(kCashCell, static_cast<double>((down + (1 - down) * pts) * price));
  }
  return {};
}

bool HasBalloon(const MortgageLine& m) {
  return m.balloonMode != kNoBalloon && m.Known(kBalloonCell) && m.Known(kBalloonYearsCell);
}

}  // namespace

MortgageLine::MortgageLine() { value.fill(-8888); }

void MortgageLine::Type(int cell, double v) {
  value[cell] = v;
  typed[cell] = true;
  computed[cell] = false;
}

void MortgageLine::Compute(int cell, double v) {
  value[cell] = v;
  computed[cell] = true;
}

long double MonthlyAnnuityFactor(long double delta, long double years) {
  if (std::fabs(delta) < 1e-10L) return 12 * years;
  const long double e = SafeExp(-delta / 12);
  return e * (1 - SafeExp(-delta * years)) / (1 - e);
}

MortgageOutcome ValidateMortgage(MortgageLine& m, bool report) {
  if (m.typed[kYearsCell] && m[kYearsCell] <= 0)
    return Fail(report, "Mortgage term (\"Yrs\") must be a positive number.", kYearsCell);
  if (m.typed[kBalloonYearsCell]) {
    m.balloonMode = m.typed[kBalloonCell] ? kBalloonGiven : kBalloonToCompute;
  } else if (m.typed[kBalloonCell]) {
    return Fail(report, "You must specify how many years from now the balloon payment is to be made.",
                kBalloonYearsCell);
  } else {
    m.balloonMode = kNoBalloon;
  }
  if (m.typed[kPriceCell] && m.Known(kAmountCell) && m[kAmountCell] > m[kPriceCell])
    return Fail(report, "Amount borrowed cannot exceed price.", kAmountCell);
  return {};
}

MortgageOutcome SolveMortgage(MortgageLine& m, bool report) {
  for (int c = 0; c < kMortgageCellCount; ++c) m.computed[c] = false;
  MortgageOutcome out = ValidateMortgage(m, report);
  if (!out.ok) return out;
  // Points and taxes are defaulted cells: blank means none.
  if (!m.typed[kPointsCell]) m.value[kPointsCell] = 0;
  if (!m.typed[kTaxInsCell]) m.value[kTaxInsCell] = 0;

  if (m.typed[kPriceCell]) {
    out = ApplyPriceRules(m, report);
    if (!out.ok) return out;
  }
  const bool splitGiven = m.typed[kDownCell] || m.typed[kCashCell] || m.typed[kAmountCell];
  if (!splitGiven || !m.typed[kYearsCell] || !m.typed[kRateCell]) return out;

  const long double delta = m[kRateCell];
  const long double years = m[kYearsCell];
  const long double af = MonthlyAnnuityFactor(delta, years);
  const long double balloonPv =
      m.balloonMode == kBalloonGiven ? SafeExp(-delta * m[kBalloonYearsCell]) * m[kBalloonCell] : 0.0L;
  const long double tax = m[kTaxInsCell];
  const long double pi = m.typed[kTotalCell] ? m[kTotalCell] - tax : 0.0L;
  if (Aborted()) return {false, -1};

  if (m.typed[kPriceCell]) {
    const long double borrowed = (1 - static_cast<long double>(m[kDownCell])) * m[kPriceCell];
    if (m.typed[kTotalCell]) {
      if (m.balloonMode != kBalloonToCompute)
        return Fail(report, "Leave PRICE or MONTHLY PAYMENT or ANY BALLOON AMOUNT blank, to be computed.", -1);
      const long double balloon = SafeExp(delta * m[kBalloonYearsCell]) * (borrowed - pi * af);
      if (Aborted()) return {false, -1};
      m.Compute(kBalloonCell, static_cast<double>(balloon));
    } else if (m.balloonMode != kBalloonToCompute) {
      m.Compute(kTotalCell, static_cast<double>((borrowed - balloonPv) / af + tax));
    }
    return out;
  }

  if (!m.typed[kTotalCell] || m.balloonMode == kBalloonToCompute) return out;
  long double price;
  if (m.typed[kDownCell]) {
    price = (af * pi + balloonPv) / (1 - static_cast<long double>(m[kDownCell]));
  } else if (m.typed[kCashCell]) {
    price = (1 - static_cast<long double>(m[kPointsCell])) * (af * pi + balloonPv) + m[kCashCell];
  } else {
    return Fail(report, "Fill in Percent Down or Cash Required for computation of price. ", kDownCell);
  }
  m.Compute(kPriceCell, static_cast<double>(price));
  out = ApplyPriceRules(m, report);
  if (!out.ok) m.computed[kPriceCell] = false;
  return out;
}

bool IsCompleteMortgage(const MortgageLine& m) {
  return m.Known(kAmountCell) && m.Known(kTotalCell) && m.Known(kRateCell) && m.Known(kYearsCell);
}

long double HoldingPresentValue(const MortgageLine& m, long double a, long double t) {
  const long double delta = m[kRateCell];
  const long double years = m[kYearsCell];
  const long double pi = static_cast<long double>(m[kTotalCell]) - m[kTaxInsCell];
  // Payments before t (the one due at t is part of the balance then); past
  // the term all of them and no balance.
  const long double paid = t > years ? years : std::max(t - kMonth, 0.0L);
  long double pv = pi * MonthlyAnnuityFactor(a, paid);
  // A balloon falling due exactly at t is paid, not left in the balance.
  const bool balloonPaid = HasBalloon(m) && m[kBalloonYearsCell] <= t;
  if (balloonPaid) pv += SafeExp(-a * m[kBalloonYearsCell]) * m[kBalloonCell];
  if (t <= years) {
    long double owed = m[kAmountCell] - pi * MonthlyAnnuityFactor(delta, paid);
    if (balloonPaid) owed -= SafeExp(-delta * m[kBalloonYearsCell]) * m[kBalloonCell];
    pv += SafeExp(delta * t) * owed * SafeExp(-a * t);
  }
  return pv;
}

AprResult AprIfHeld(const MortgageLine& m, long double t) {
  AprResult r;
  const long double pts = m[kPointsCell];
  const long double target = (1 - pts) * m[kAmountCell];
  long double a = pts / m[kYearsCell] + m[kRateCell];
  long double prev = HoldingPresentValue(m, a, t);
  long double step = 0.0001L;
  a += step;
  for (int count = 1; count <= 20; ++count) {
    if (numericFault) return r;
    const long double pv = HoldingPresentValue(m, a, t);
    if (std::fabs(pv - prev) <= 1e-10L)
      step = 0.0001L;
    else
      step = (target - pv) * step / (pv - prev);
    a += step;
    prev = pv;
    if (std::fabs(step) < 1e-10L) break;
  }
  if (numericFault || !std::isfinite(a)) return r;
  r.converged = std::fabs(step) < 1e-05L;
  r.trueRate = a;
  r.apr = ToNominalRate(a, 12);
  return r;
}

AprResult FullTermApr(const MortgageLine& m) { return AprIfHeld(m, m[kYearsCell] + kMonth); }

long double ShortHoldCostIndex(const MortgageLine& m) {
  // ToNominalRate(12 k, 12) rises with k, so k alone gives the same order
  // without risking the overflow report for large points.
  const long double j = ToNominalRate(m[kRateCell], 12);
  return (1 + j / 12) / (1 - static_cast<long double>(m[kPointsCell]));
}

namespace {

long double Residual(const MortgageLine& m, long double r, long double t) {
  return 1 - HoldingPresentValue(m, r, t) / ((1 - static_cast<long double>(m[kPointsCell])) * m[kAmountCell]);
}

bool Acceptable(const MortgageLine& a, const MortgageLine& b, long double t, long double r) {
  return t > 0 && t <= a[kYearsCell] && t <= b[kYearsCell] && r >= 0 && r < 1;
}

Crossover Accept(const MortgageLine& a, const MortgageLine& b, long double t, long double r) {
  Crossover c;
  if (!Acceptable(a, b, t, r)) return c;
  c.found = true;
  c.years = t;
  c.trueRate = r;
  c.months = static_cast<int>(std::floor(t * 12 + 1e-9L));
  return c;
}

// Sign of APR_a - APR_b at t; 0 when either does not converge.
int AprOrder(const MortgageLine& a, const MortgageLine& b, long double t) {
  AprResult ra = AprIfHeld(a, t), rb = AprIfHeld(b, t);
  if (!ra.converged || !rb.converged) return 0;
  return ra.trueRate < rb.trueRate ? -1 : ra.trueRate > rb.trueRate ? 1 : 0;
}

// A balloon makes the APR of its line jump; the APRs may cross at it.
Crossover BalloonCrossover(const MortgageLine& a, const MortgageLine& b) {
  const MortgageLine* lines[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    const MortgageLine& own = *lines[i];
    const MortgageLine& other = *lines[1 - i];
    if (!HasBalloon(own)) continue;
    const long double when = own[kBalloonYearsCell];
    const int before = AprOrder(a, b, when - 0.001L);
    const int after = AprOrder(a, b, when + kMonth);
    if (before == 0 || after == 0 || before == after) continue;
    AprResult there = AprIfHeld(other, when);
    if (!there.converged) continue;
    Crossover c = Accept(a, b, when, there.trueRate);
    if (c.found) return c;
  }
  return {};
}

}  // namespace

Crossover FindCrossover(const MortgageLine& a, const MortgageLine& b, const AprResult& aprA, const AprResult& aprB) {
  long double r0;
  if (aprA.converged && aprB.converged) {
    r0 = ToContinuousRate(0.5L * (aprA.apr + aprB.apr), 12);
  } else {
    const long double t = (static_cast<long double>(a[kYearsCell]) + b[kYearsCell]) * 0.25L;
    r0 = 0.5L * (a[kPointsCell] / t + a[kRateCell] + b[kRateCell] + b[kPointsCell] / t);
  }
  long double start = 3, r = r0, t = start;
  bool converged = false;
  for (int steps = 0; steps <= 40 && !numericFault; ++steps) {
    const long double fa = Residual(a, r, t), fb = Residual(b, r, t);
    if (numericFault) break;
    if (std::fabs(fa) < 1e-05L && std::fabs(fb) < 1e-05L) {
      converged = true;
      break;
    }
    if (steps == 40) break;
    const long double dr = 1e-05L, dt = 0.0001L;
    const long double a11 = (Residual(a, r + dr, t) - fa) / dr, a12 = (Residual(a, r, t + dt) - fa) / dt;
    const long double a21 = (Residual(b, r + dr, t) - fb) / dr, a22 = (Residual(b, r, t + dt) - fb) / dt;
    const long double det = a11 * a22 - a12 * a21;
    if (std::fabs(det) < 1e-10L) break;
    r -= (fa * a22 - fb * a12) / det;
    t -= (a11 * fb - a21 * fa) / det;
    if (t < 0) {
      start += 2;
      r = r0;
      t = start;
    }
  }
  if (converged) {
    Crossover c = Accept(a, b, t, r);
    if (c.found) return c;
  }
  if (numericFault) return {};
  return BalloonCrossover(a, b);
}

std::string DurationText(int months) {
  const int y = months / 12, mo = months % 12;
  std::string s;
  if (y > 0) s = std::to_string(y) + " years";
  if (mo > 0) s += (s.empty() ? "" : ", ") + std::to_string(mo) + " months";
  return s;
}

std::string AprText(long double apr) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f%%", static_cast<double>(apr * 100));
  return buf;
}

std::vector<std::string> SingleLineReport(const MortgageLine& m) {
  AprResult r = FullTermApr(m);
  if (!r.converged) return {"APR computation did not converge. "};
  return {"APR if held to full term : " + AprText(r.apr),
          "(To compare two mortgage lines, 1) highlight one with double click, 2) locate cursorin the other, and 3) "
          "Select menu option for APR comparison.)"};
}

MortgageComparison CompareMortgageLines(MortgageLine a, char letterA, MortgageLine b, char letterB) {
  MortgageComparison out;
  crossoverYears = 0;
  if (!SolveMortgage(a, false).ok || !SolveMortgage(b, false).ok || !IsCompleteMortgage(a) ||
      !IsCompleteMortgage(b)) {
    out.lines = {"Insufficient data in second mortgage."};
    return out;
  }
  const std::string nameA = std::string(" Mortgage ") + letterA;
  const std::string nameB = std::string(" Mortgage ") + letterB;
  out.aprA = FullTermApr(a);
  out.aprB = FullTermApr(b);
  for (auto [name, apr] : {std::pair{&nameA, &out.aprA}, std::pair{&nameB, &out.aprB}}) {
    out.lines.push_back(apr->converged ? *name + " if held to term, APR = " + AprText(apr->apr)
                                       : *name + ": APR computation did not converge.");
  }
  const long double costA = ShortHoldCostIndex(a), costB = ShortHoldCostIndex(b);
  if (out.aprA.converged && out.aprB.converged) {
    // Ties go to the first line.
    char always = 0;
    if (costA <= costB && out.aprA.trueRate <= out.aprB.trueRate)
      always = letterA;
    else if (costB <= costA && out.aprB.trueRate <= out.aprA.trueRate)
      always = letterB;
    if (always) {
      out.kind = ComparisonKind::kAlwaysBetter;
      out.better = always;
      out.lines.push_back(std::string(" Mortgage ") + always + " is always better.");
      return out;
    }
  }
  out.crossover = FindCrossover(a, b, out.aprA, out.aprB);
  if (!out.crossover.found) {
    out.kind = ComparisonKind::kNoCrossover;
    out.lines.push_back(" Crossover computation did not converge.");
    return out;
  }
  out.kind = ComparisonKind::kCrossover;
  crossoverYears = out.crossover.months / 12.0;
  const bool aLower = out.aprA.converged && (!out.aprB.converged || out.aprA.trueRate < out.aprB.trueRate);
  out.better = aLower ? letterA : letterB;
  const std::string duration = DurationText(out.crossover.months);
  out.lines.push_back(" APR's cross at " + AprText(ToNominalRate(out.crossover.trueRate, 12)) + " for duration " +
                      duration + ".");
  out.lines.push_back(" If mortgage is held for longer than " + duration + ",");
  out.lines.push_back(std::string("    then Mortgage ") + out.better + " is better.");
  return out;
}

}  // namespace qu
