// The Chronological computation against formulas written here: growth
// e^(delta t)(P + S), accumulated deposit streams summed term by term, and
// every single unknown solved and then fed forward again.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/settings_guard.h"
#include "loans/calendar.h"
#include "loans/rateconv.h"
#include "settings/settings.h"
#include "timevalue/chronological.h"
#include "worksheet/dates.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"

namespace qu {
namespace {

Date D(int y, int m, int d) {
  return Date{static_cast<uint8_t>(d), static_cast<uint8_t>(m), static_cast<uint8_t>(y - 1900)};
}

// A line built cell by cell, every cell as if typed.
struct L {
  ChronoLine l;
  explicit L(Date d) {
    l.dateStatus = kEnteredStatus;
    l.date = d;
  }
  L() = default;
  L& P(double v) { l.principalStatus = kEnteredStatus; l.principal = v; return *this; }
  L& Rate(double delta) { l.rateStatus = kTrueRateView; l.rate = delta; return *this; }
  L& Sum(double v) { l.sumStatus = kEnteredStatus; l.sum = v; return *this; }
  L& Deposit(double v) { l.depositStatus = kEnteredStatus; l.deposit = v; return *this; }
  L& PerYr(int n) { l.perYrStatus = kEnteredStatus; l.perYr = n; return *this; }
  operator ChronoLine() const { return l; }
};

// Actual days over 365.25 (basis 0 on this screen).
long double Years365(Date a, Date b) { return (DayNumberOf(a) - DayNumberOf(b)) / 365.25L; }

// The value at `to` of P from `from` and a deposit d on every monthly date
// from `from` (counted) up to `to` (not counted), summed term by term, for
// dates on the same day of the month under 30/360.
long double MonthlyForward360(long double p, long double delta, long double d, Date from, Date to) {
  int months = (to.year - from.year) * 12 + (to.month - from.month);
  long double t = months / 12.0L;
  long double v = p * std::exp(delta * t);
  for (int k = 0; k < months; ++k) v += d * std::exp(delta * (t - k / 12.0L));
  return v;
}

class ChronoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    activeScreen = kChronologicalScreen;
    gSettings.basis = 0;
    gSettings.exactMethod = 0;
    gSettings.ratePeriods = 12;
    RecomputeDaysPerYear();
    BeginComputation();
  }
  void Basis(int b) {
    gSettings.basis = static_cast<uint8_t>(b);
    RecomputeDaysPerYear();
  }
  // Runs a computation over the lines; a trailing empty line as the screen has.
  Chronology Run(std::vector<ChronoLine> lines) {
    lines.push_back(ChronoLine{});
    Chronology c(std::move(lines), CurrentConventions());
    ok_ = c.Compute();
    return c;
  }

  // What the message box showed, the Patience notice of the searches aside.
  std::vector<std::string> Errors() const {
    std::vector<std::string> r;
    for (const std::string& m : rec_.shown)
      if (m != kPatience) r.push_back(m);
    return r;
  }
  bool Patience() const {
    for (const std::string& m : rec_.shown)
      if (m == kPatience) return true;
    return false;
  }
  static constexpr const char* kPatience = " Patience.. . .  .";

  bool ok_ = false;
  test::SettingsGuard guard_;
  RecordingMessages rec_;
  ScopedMessages scope_{&rec_};
};

// --- forward growth ---------------------------------------------------------

struct GrowthCase {
  double p, s, delta;
  Date from, to;
};

TEST_F(ChronoTest, CompleteLineAndNextDateGrowBalanceAndDepositTogether) {
  const GrowthCase cases[] = {
      {1000, 0, 0.08, D(1995, 1, 1), D(1996, 1, 1)},
      {1000, 250, 0.05, D(1995, 3, 15), D(1997, 8, 2)},
      {50000, -2000, 0.12, D(2000, 2, 29), D(2000, 12, 31)},
      {1234.56, 0, -0.03, D(1990, 6, 30), D(2010, 6, 30)},
      {700, 300, 0, D(1999, 1, 1), D(1999, 1, 1)},
  };
  for (const GrowthCase& k : cases) {
    Chronology c = Run({L(k.from).P(k.p).Rate(k.delta).Sum(k.s), L(k.to)});
    ASSERT_TRUE(ok_);
    long double expected = std::exp(k.delta * Years365(k.to, k.from)) * (k.p + k.s);
    EXPECT_NEAR(c.Line(2).principal, static_cast<double>(expected), 1e-8 * std::fabs(expected))
        << k.p << " at " << k.delta;
    EXPECT_EQ(c.Line(2).principalStatus, kComputedStatus);
    EXPECT_NEAR(c.Line(1).interest, static_cast<double>(expected - k.p - k.s), 1e-7);
    EXPECT_EQ(c.Line(1).interestStatus, kComputedStatus);
  }
  EXPECT_TRUE(Errors().empty());
}

TEST_F(ChronoTest, ChainCarriesEachBalanceToTheNextAtItsOwnRate) {
  Chronology c = Run({L(D(1995, 1, 1)).P(1000).Rate(0.06), L(D(1996, 1, 1)).Rate(0.10).Sum(500),
                      L(D(1998, 7, 1))});
  ASSERT_TRUE(ok_);
  long double p2 = 1000 * std::exp(0.06L * Years365(D(1996, 1, 1), D(1995, 1, 1)));
  long double p3 = (p2 + 500) * std::exp(0.10L * Years365(D(1998, 7, 1), D(1996, 1, 1)));
  EXPECT_NEAR(c.Line(2).principal, static_cast<double>(p2), 1e-8);
  EXPECT_NEAR(c.Line(3).principal, static_cast<double>(p3), 1e-7);
}

TEST_F(ChronoTest, ThirtyThreeSixtyBasisCountsWholeMonths) {
  Basis(1);
  Chronology c = Run({L(D(1995, 1, 31)).P(1000).Rate(0.09), L(D(1995, 7, 31))});
  ASSERT_TRUE(ok_);
  EXPECT_NEAR(c.Line(2).principal, 1000 * std::exp(0.09 * 0.5), 1e-8);
}

// --- periodic deposits ------------------------------------------------------

TEST_F(ChronoTest, PeriodicDepositsAccumulateAsTheirTermByTermSum) {
  Basis(1);
  struct Case {
    double p, d, delta;
    Date from, to;
  };
  const Case cases[] = {
      {1000, 100, 0.06, D(1995, 1, 1), D(1996, 1, 1)},
      {0, 250, 0.10, D(1990, 5, 10), D(2000, 5, 10)},
      {5000, -75, 0.04, D(2001, 3, 15), D(2002, 9, 15)},
      {100, 10, 0.000001, D(1995, 1, 1), D(1997, 1, 1)},  // the small-rate series
  };
  for (int exact = 0; exact <= 1; ++exact) {
    gSettings.exactMethod = static_cast<uint8_t>(exact);
    for (const Case& k : cases) {
      Chronology c = Run({L(k.from).P(k.p).Rate(k.delta).Deposit(k.d).PerYr(12), L(k.to)});
      ASSERT_TRUE(ok_);
      long double expected = MonthlyForward360(k.p, k.delta, k.d, k.from, k.to);
      int months = (k.to.year - k.from.year) * 12 + (k.to.month - k.from.month);
      EXPECT_NEAR(c.Line(2).principal, static_cast<double>(expected), 1e-6 * std::fabs(expected) + 1e-9)
          << "exact " << exact << " deposit " << k.d;
      EXPECT_EQ(c.Line(1).count, months);
      EXPECT_NEAR(c.Line(1).sum, months * k.d, 1e-9);
      EXPECT_EQ(c.Line(1).sumStatus, kComputedStatus);
      EXPECT_NEAR(c.Line(1).depositInterest, static_cast<double>(expected - k.p * std::exp(k.delta * months / 12.0L) - months * k.d),
                  1e-6 * std::fabs(expected) + 1e-9);
    }
  }
}

TEST_F(ChronoTest, ExactMethodCarriesEachDepositOverItsOwnDays) {
  // Actual days over 365.25: the months differ in length, which the exact
  // sum follows deposit by deposit.
  gSettings.exactMethod = 1;
  const Date from = D(1996, 1, 10), to = D(1998, 4, 10);
  const long double delta = 0.09L, d = 40, p = 300;
  Chronology c = Run({L(from).P(p).Rate(delta).Deposit(d).PerYr(12), L(to)});
  ASSERT_TRUE(ok_);
  long double expected = p * std::exp(delta * Years365(to, from));
  int months = 0;
  for (Date at = from; CompareDates(at, to) < 0; ++months) {
    expected += d * std::exp(delta * Years365(to, at));
    int m = at.month % 12 + 1;
    at = Date{at.day, static_cast<uint8_t>(m), static_cast<uint8_t>(at.year + (m == 1 ? 1 : 0))};
  }
  EXPECT_EQ(months, 27);
  EXPECT_EQ(c.Line(1).count, months);
  EXPECT_NEAR(c.Line(2).principal, static_cast<double>(expected), 1e-9);
}

TEST_F(ChronoTest, GivenSumIsSpreadOverTheDepositsAndInterestShowsTheirGain) {
  Basis(1);
  Chronology c = Run({L(D(1995, 1, 1)).P(0).Rate(0.08).Sum(1200).PerYr(12), L(D(1996, 1, 1))});
  ASSERT_TRUE(ok_);
  EXPECT_NEAR(c.Line(1).deposit, 100, 1e-12);
  EXPECT_EQ(c.Line(1).depositStatus, kComputedStatus);
  long double expected = MonthlyForward360(0, 0.08, 100, D(1995, 1, 1), D(1996, 1, 1));
  EXPECT_NEAR(c.Line(2).principal, static_cast<double>(expected), 1e-8);
  EXPECT_NEAR(c.Line(1).interest, static_cast<double>(expected - 1200), 1e-8);
}

// --- each unknown solved, then fed forward ----------------------------------

TEST_F(ChronoTest, EachSingleUnknownSolvedThenRecomputedForwardGivesTheFigures) {
  struct Case {
    const char* name;
    ChronoLine first;
    double tolerance;
  };
  const Date a = D(1995, 2, 1), b = D(1998, 9, 1);
  const double target = 1500;
  const Case cases[] = {
      {"rate", L(a).P(1000), 1e-6},
      {"rate with single deposit", L(a).P(1000).Sum(200), 1e-6},
      {"earlier principal", L(a).Rate(0.07), 1e-6},
      {"earlier principal with deposits", L(a).Rate(0.07).Deposit(5).PerYr(12), 1e-6},
      {"earlier principal with sum", L(a).Rate(0.07).Sum(120).PerYr(4), 1e-6},
      {"date", L().P(1000).Rate(0.07), 0.01},
      {"deposit", L(a).P(1000).Rate(0.07).PerYr(12), 1e-6},
      {"rate with deposits", L(a).P(1000).Deposit(5).PerYr(12), 1e-6},
      {"rate with sum", L(a).P(1000).Sum(150).PerYr(26), 1e-6},
      {"date with deposits", L().P(1000).Rate(0.07).Deposit(5).PerYr(12), 0.01},
  };
  for (int basis : {0, 1}) {
    Basis(basis);
    for (const Case& k : cases) {
      rec_.shown.clear();
      Chronology c = Run({k.first, L(b).P(target)});
      ASSERT_TRUE(ok_) << k.name << (Errors().empty() ? "" : Errors()[0]);
      EXPECT_TRUE(Errors().empty()) << k.name;
      const ChronoLine& s = c.Line(1);
      ASSERT_TRUE(s.DateKnown() && s.PrincipalKnown() && s.RateKnown()) << k.name;
      EXPECT_GE(s.kind, kCompleteKind) << k.name;

      // The solved line fed forward as typed data, the next Principal left
      // blank: the forward step must give it back.
      L again(s.date);
      again.P(s.principal).Rate(s.rate);
      if (s.PerYrGiven()) {
        again.PerYr(s.perYr);
        again.Deposit(s.deposit);
      } else if (s.SumKnown()) {
        again.Sum(s.sum);
      }
      Chronology f = Run({again, L(b)});
      ASSERT_TRUE(ok_) << k.name;
      EXPECT_NEAR(f.Line(2).principal, target, k.tolerance) << k.name << " basis " << basis;
      // Solved dates are whole days; a Principal that had to move to fit
      // one is shown as fixed.
      if (s.principalStatus == kDefaultStatus) {
        EXPECT_GT(std::fabs(s.principal - 1000), 0.01) << k.name;
      }
    }
  }
}

TEST_F(ChronoTest, SolvedRateWithoutDepositsIsTheLogGrowthOverTheYears) {
  Chronology c = Run({L(D(1995, 1, 1)).P(800).Sum(200), L(D(2000, 1, 1)).P(1700)});
  ASSERT_TRUE(ok_);
  long double t = Years365(D(2000, 1, 1), D(1995, 1, 1));
  EXPECT_NEAR(c.Line(1).rate, static_cast<double>(std::log(1700.0L / 1000) / t), 1e-12);
  EXPECT_EQ(c.Line(1).rateStatus, kComputedStatus);
  EXPECT_NEAR(c.Line(1).interest, 700, 1e-9);
}

TEST_F(ChronoTest, SolvedDepositMatchesTheAnnuityDueFactor) {
  Basis(1);
  Chronology c = Run({L(D(1995, 1, 1)).P(1000).Rate(0.06).PerYr(12), L(D(2000, 1, 1)).P(10000)});
  ASSERT_TRUE(ok_);
  long double factor = 0;
  for (int k = 0; k < 60; ++k) factor += std::exp(0.06L * (5 - k / 12.0L));
  long double expected = (10000 - 1000 * std::exp(0.3L)) / factor;
  EXPECT_NEAR(c.Line(1).deposit, static_cast<double>(expected), 1e-9);
  EXPECT_NEAR(c.Line(1).sum, static_cast<double>(60 * expected), 1e-7);
  EXPECT_EQ(c.Line(1).depositStatus, kComputedStatus);
}

TEST_F(ChronoTest, NextDateFromNextBalanceReproducesIt) {
  struct Case {
    ChronoLine first;
    double target;
    bool firstReach = true;  // the balance only moves towards the target
  };
  const Date a = D(1995, 1, 1);
  const Case cases[] = {
      {L(a).P(1000).Rate(0.08), 2000},
      {L(a).P(1000).Rate(0.05).Sum(500), 1800},
      {L(a).P(1000).Rate(0.06).Deposit(50).PerYr(12), 5000},
      {L(a).P(0).Rate(0.04).Deposit(100).PerYr(4), 3000},
      {L(a).P(500).Rate(0.00000000001).Deposit(25).PerYr(12), 800},
      // Withdrawals: the balance falls in steps and earns in between.
      {L(a).P(1000).Rate(0.05).Deposit(-10).PerYr(12), 500, false},
  };
  for (int basis : {0, 1}) {
    Basis(basis);
    for (const Case& k : cases) {
      Chronology c = Run({k.first, L().P(k.target)});
      ASSERT_TRUE(ok_) << k.target << (Errors().empty() ? "" : Errors()[0]);
      const ChronoLine& n = c.Line(2);
      ASSERT_TRUE(n.DateKnown());
      EXPECT_EQ(n.dateStatus, kComputedStatus);
      EXPECT_GT(CompareDates(n.date, a), 0);
      // Whole days: the entered balance stays when the date reaches it to
      // the cent, otherwise the balance on that date replaces it, fixed.
      L again;
      again.l = k.first;
      Chronology f = Run({again, L(n.date)});
      ASSERT_TRUE(ok_);
      EXPECT_NEAR(f.Line(2).principal, n.principal, 0.01);
      if (n.principalStatus == kEnteredStatus) {
        EXPECT_NEAR(n.principal, k.target, 1e-9);
      } else {
        EXPECT_EQ(n.principalStatus, kDefaultStatus);
      }
      // The day before would not have reached the target.
      if (!k.firstReach) continue;
      Chronology before = Run({again, L(AddDays(n.date, -1))});
      double missing = before.Line(2).principal - k.target;
      EXPECT_TRUE(missing * (k.first.principal - k.target) > 0 || std::fabs(missing) <= 0.01)
          << k.target << " basis " << basis << " day before " << before.Line(2).principal;
    }
  }
}

TEST_F(ChronoTest, DateMissingTheEnteredBalanceByMoreThanACentFixesIt) {
  // 1000 at 10% doubles after 2531.7 days; the nearest whole day, 2532,
  // gives 16 cents more, so that balance replaces the 2000 typed.
  const Date a = D(1995, 1, 1);
  const long days = std::lround(std::log(2.0L) / 0.10L * 365.25L);
  const long double onThatDay = 1000 * std::exp(0.10L * days / 365.25L);
  ASSERT_GT(onThatDay - 2000, 0.01L);
  for (bool forward : {true, false}) {
    Chronology c = forward ? Run({L(a).P(1000).Rate(0.10), L().P(2000)})
                           : Run({L().P(1000).Rate(0.10), L(AddDays(a, days)).P(2000)});
    ASSERT_TRUE(ok_);
    if (forward) {
      const ChronoLine& n = c.Line(2);
      EXPECT_EQ(n.date, AddDays(a, days));
      EXPECT_EQ(n.principalStatus, kDefaultStatus);
      EXPECT_TRUE(n.Changed(kChrPrincipalField));
      EXPECT_NEAR(n.principal, static_cast<double>(onThatDay), 1e-8);
    } else {
      // Solved backward: the earlier balance moves instead.
      const ChronoLine& f = c.Line(1);
      EXPECT_EQ(f.date, a);
      EXPECT_EQ(f.principalStatus, kDefaultStatus);
      EXPECT_NEAR(f.principal, static_cast<double>(2000 / std::exp(0.10L * days / 365.25L)), 1e-8);
      EXPECT_EQ(c.Line(2).principal, 2000);
    }
  }
}

TEST_F(ChronoTest, BackwardPassChainsEarlierPrincipalsUpwards) {
  Chronology c = Run({L(D(1995, 1, 1)).Rate(0.05), L(D(1996, 1, 1)).Rate(0.07), L(D(1997, 1, 1)).P(1000)});
  ASSERT_TRUE(ok_);
  long double p2 = 1000 * std::exp(-0.07L * Years365(D(1997, 1, 1), D(1996, 1, 1)));
  long double p1 = p2 * std::exp(-0.05L * Years365(D(1996, 1, 1), D(1995, 1, 1)));
  EXPECT_NEAR(c.Line(2).principal, static_cast<double>(p2), 1e-9);
  EXPECT_NEAR(c.Line(1).principal, static_cast<double>(p1), 1e-9);
}

TEST_F(ChronoTest, RateBelowALineWhoseBalanceComesFromBelow) {
  // Line 1's rate needs line 2's Principal, which only line 3 gives.
  Chronology c = Run({L(D(1995, 1, 1)).P(900), L(D(1996, 1, 1)).Rate(0.07), L(D(1997, 1, 1)).P(1100)});
  ASSERT_TRUE(ok_);
  long double p2 = 1100 * std::exp(-0.07L * Years365(D(1997, 1, 1), D(1996, 1, 1)));
  EXPECT_NEAR(c.Line(1).rate, static_cast<double>(std::log(p2 / 900) / Years365(D(1996, 1, 1), D(1995, 1, 1))), 1e-12);
}

// --- refusals ---------------------------------------------------------------

struct Refusal {
  const char* name;
  std::vector<ChronoLine> lines;
  std::string message;
};

TEST_F(ChronoTest, RefusalsShowTheirMessageAndAbort) {
  const Refusal cases[] = {
      {"over-determined",
       {L(D(1995, 1, 1)).P(1000).Rate(0.05), L(D(1996, 1, 1)).P(1100)},
       "Line 1 is over-determined by the line below it."},
      {"over-determined further down",
       {L(D(1995, 1, 1)).P(1000).Rate(0.05), L(D(1996, 1, 1)).Rate(0.05), L(D(1997, 1, 1)).P(1200)},
       "Line 2 is over-determined by the line below it."},
      {"out of order",
       {L(D(1995, 1, 1)).P(1000).Rate(0.05), L(D(1994, 12, 31))},
       "Your dates are out of order, lines 1 and 2."},
      {"out of order lower down",
       {L(D(1995, 1, 1)).P(1000).Rate(0.05), L(D(1996, 1, 1)), L(D(1995, 6, 1))},
       "Your dates are out of order, lines 2 and 3."},
      {"same dates, rate unknown",
       {L(D(1995, 1, 1)).P(1000), L(D(1995, 1, 1)).P(1100)},
       "Cannot compute a rate between two dates that are the same, lines 1 and 2."},
  };
  for (const Refusal& k : cases) {
    rec_.shown.clear();
    Chronology c = Run(k.lines);
    EXPECT_FALSE(ok_) << k.name;
    EXPECT_TRUE(calcAborted) << k.name;
    ASSERT_EQ(Errors().size(), 1u) << k.name;
    EXPECT_EQ(Errors()[0], k.message) << k.name;
  }
}

TEST_F(ChronoTest, OverDeterminedLineKeepsWhatWasFilledAbove) {
  Chronology c = Run({L(D(1995, 1, 1)).P(1000).Rate(0.05), L(D(1996, 1, 1)).Rate(0.05), L(D(1997, 1, 1)).P(1200)});
  EXPECT_TRUE(c.Line(2).Changed(kChrPrincipalField));
  EXPECT_FALSE(c.Line(3).Changed(kChrPrincipalField));
  EXPECT_EQ(c.Line(3).principal, 1200);
}

TEST_F(ChronoTest, SameDatesWithAKnownRateAreFine) {
  Chronology c = Run({L(D(1995, 1, 1)).P(1000).Rate(0.05).Sum(50), L(D(1995, 1, 1))});
  EXPECT_TRUE(ok_);
  EXPECT_TRUE(Errors().empty());
  EXPECT_NEAR(c.Line(2).principal, 1050, 1e-12);
}

TEST_F(ChronoTest, PeriodicDepositWithoutPerYrStopsSilentlyOnPerYr) {
  ChronoLine first = L(D(1995, 1, 1)).P(1000).Rate(0.05).Deposit(20);
  first.perYrStatus = kDefaultStatus;  // the default shown is not a choice
  first.perYr = 12;
  Chronology c = Run({L(D(1994, 1, 1)).P(10).Rate(0.01), first, L(D(1996, 1, 1))});
  EXPECT_FALSE(ok_);
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(c.stopLine, 2);
  EXPECT_EQ(c.stopField, kChrPerYrField);
  EXPECT_FALSE(c.Line(3).Changed(kChrPrincipalField));
}

TEST_F(ChronoTest, ZeroRateGivesNoNextDate) {
  Chronology c = Run({L(D(1995, 1, 1)).P(1000).Rate(0), L().P(2000)});
  EXPECT_FALSE(ok_);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "Error - time period too long.");
  EXPECT_FALSE(c.Line(2).DateKnown());
}

TEST_F(ChronoTest, BalanceReachedBeforeTheLineIsAnInconsistency) {
  Chronology c = Run({L(D(1995, 1, 1)).P(1000).Rate(0.05), L().P(900)});
  EXPECT_FALSE(ok_);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "Error: The data you have specified contain an inconsistency.");
  EXPECT_FALSE(c.Line(2).DateKnown());
}

TEST_F(ChronoTest, NextDateFromAGivenSumSaysSoAndStillFillsTheLine) {
  Basis(1);
  Chronology c = Run({L(D(1995, 1, 1)).P(1000).Rate(0.06).Sum(1200).PerYr(12), L().P(2500)});
  ASSERT_TRUE(ok_);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "This computation has not been implemented because I thought it was useless.");
  const ChronoLine& n = c.Line(2);
  ASSERT_TRUE(n.DateKnown());
  // Reckoned as if the Sum came in on the first date.
  long double t = std::log(2500.0L / 2200) / 0.06L;
  EXPECT_NEAR(YearsBetween(n.date, D(1995, 1, 1), kChronologicalScreen), static_cast<double>(t), 1.0 / 360);
  // The line's own figures then agree with the date.
  EXPECT_NEAR(c.Line(1).principal + c.Line(1).sum + c.Line(1).interest, n.principal, 1e-6);
}

// --- rate search ------------------------------------------------------------

TEST_F(ChronoTest, RateSearchRestartsHigherEachTimeItRunsAway) {
  Basis(1);
  // About 80% a year over ten years: the first secant steps from 10% shoot
  // past 100%.
  const long double delta = 0.8L;
  const Date a = D(1990, 1, 1), b = D(2000, 1, 1);
  long double target = MonthlyForward360(100, delta, 1, a, b);
  Chronology c = Run({L(a).P(100).Deposit(1).PerYr(12), L(b).P(static_cast<double>(target))});
  ASSERT_TRUE(ok_) << (Errors().empty() ? "" : Errors()[0]);
  const RateSearch& r = c.lastRateSearch;
  ASSERT_GE(r.restarts.size(), 2u);
  for (size_t k = 0; k < r.restarts.size(); ++k)
    EXPECT_NEAR(static_cast<double>(r.restarts[k]), 0.1 * (1 + 0.5 * static_cast<double>(k + 1)), 1e-15);
  EXPECT_NEAR(static_cast<double>(r.restarts[0]), 0.15, 1e-15);
  EXPECT_NEAR(static_cast<double>(r.restarts[1]), 0.20, 1e-15);
  EXPECT_TRUE(r.converged);
  EXPECT_TRUE(Patience());
  EXPECT_NEAR(c.Line(1).rate, static_cast<double>(delta), 1e-9);
  EXPECT_EQ(c.Line(1).rateStatus, kComputedStatus);
}

TEST_F(ChronoTest, RateSearchThatCannotBeSatisfiedSaysItDidNotConverge) {
  Basis(1);
  // No rate brings 100 and twelve deposits of 10 down to nothing.
  Chronology c = Run({L(D(1995, 1, 1)).P(100).Deposit(10).PerYr(12), L(D(1996, 1, 1)).P(0.0)});
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "Computation of rate did not converge in line 1.");
  EXPECT_FALSE(c.Line(1).RateKnown());
  EXPECT_FALSE(c.lastRateSearch.converged);
}

TEST_F(ChronoTest, RateSearchThatOverflowsStopsOnTheOverflowAlone) {
  Basis(1);
  // A root near 72% over a century: the restart from 70% steps past 75%,
  // where e^(delta t) is beyond the numeric format.
  const Date a = D(1950, 1, 1), b = D(2050, 1, 1);
  Chronology c = Run({L(a).P(100).Deposit(1).PerYr(12), L(b).P(100 * std::exp(72.0))});
  EXPECT_FALSE(ok_);
  EXPECT_TRUE(numericFault);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "Overflow error: answer too large for this computer's numeric format.");
  EXPECT_FALSE(c.Line(1).Changed(kChrTrueRateField));
}

// --- rate views -------------------------------------------------------------

TEST_F(ChronoTest, LoanRateTypedUnderAnotherCompoundingKeepsItsNominalValue) {
  // Typed as 12% compounded monthly; Per Yr now says quarterly.
  long double typed = 0.12L;
  ChronoLine first = L(D(1995, 1, 1)).P(1000).PerYr(4).Sum(0);
  first.rateStatus = kLoanRateView;
  first.rate = static_cast<double>(ToContinuousRate(typed, 12));
  first.rateForm = 12;
  Chronology c = Run({first, L(D(1996, 1, 1))});
  ASSERT_TRUE(ok_);
  const ChronoLine& l = c.Line(1);
  EXPECT_TRUE(l.Changed(kChrLoanRateField));
  EXPECT_EQ(l.rateForm, 4);
  EXPECT_EQ(l.rateStatus, kLoanRateView);
  EXPECT_NEAR(l.rate, 4 * std::log1p(0.12 / 4), 1e-15);
  // And the balance grows at 12% compounded quarterly.
  EXPECT_NEAR(c.Line(2).principal, 1000 * std::pow(1.03, 4 * static_cast<double>(Years365(D(1996, 1, 1), D(1995, 1, 1)))), 1e-9);
}

TEST_F(ChronoTest, LoanRateUnderItsOwnCompoundingIsLeftAlone) {
  ChronoLine first = L(D(1995, 1, 1)).P(1000);
  first.rateStatus = kLoanRateView;
  first.rate = static_cast<double>(ToContinuousRate(0.12L, 12));
  first.rateForm = 12;
  Chronology c = Run({first, L(D(1996, 1, 1))});
  EXPECT_FALSE(c.Line(1).Changed(kChrLoanRateField));
  EXPECT_EQ(c.Line(1).rate, first.rate);
}

// --- kinds ------------------------------------------------------------------

TEST_F(ChronoTest, KindsCountTheKnownCells) {
  struct Case {
    ChronoLine l;
    int kind;
    int mode;
  };
  const Case cases[] = {
      {L(D(1995, 1, 1)).P(1).Rate(0.1), 253, kNoDeposits},
      {L(D(1995, 1, 1)).P(1), 252, kNoDeposits},
      {L().P(1).Rate(0.1), 252, kNoDeposits},
      {L(D(1995, 1, 1)), 251, kNoDeposits},
      {L(), 250, kNoDeposits},
      {L(D(1995, 1, 1)).P(1).Rate(0.1).PerYr(12), 252, kDepositUnknown},
      {L(D(1995, 1, 1)).P(1).Rate(0.1).PerYr(12).Deposit(5), 253, kDepositsGiven},
      {L(D(1995, 1, 1)).P(1).Rate(0.1).PerYr(12).Sum(60), 253, kSumGiven},
      {L(D(1995, 1, 1)).P(1).Rate(0.1).PerYr(12).Sum(-60), 253, kNoDeposits},
      {L(D(1995, 1, 1)).P(1).Rate(0.1).PerYr(12).Deposit(0).Sum(60), 253, kSumGiven},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(KindOf(k.l), k.kind);
    EXPECT_EQ(DepositModeOf(k.l), k.mode);
  }
}

}  // namespace
}  // namespace qu
