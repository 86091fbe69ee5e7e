// Year fractions against QuantLib's day counters, an independent reference.
// The build defines QU_HAVE_QUANTLIB when it links the library; without it
// a single test says the reference is missing and skips.
#if __has_include(<ql/quantlib.hpp>) && defined(QU_HAVE_QUANTLIB)

#include <gtest/gtest.h>
#include <ql/time/daycounters/actual360.hpp>
#include <ql/time/daycounters/actual36525.hpp>
#include <ql/time/daycounters/actualactual.hpp>
#include <ql/time/daycounters/thirty360.hpp>

#include <random>
#include <string>

#include "common/settings_guard.h"
#include "loans/calendar.h"
#include "loans/rateconv.h"
#include "settings/settings.h"
#include "worksheet/model.h"

namespace qu {
namespace {

namespace ql = QuantLib;

Date D(int y, int m, int d) {
  return Date{static_cast<uint8_t>(d), static_cast<uint8_t>(m), static_cast<uint8_t>(y - 1900)};
}

ql::Date Q(Date d) {
  return ql::Date(static_cast<ql::Day>(d.day), static_cast<ql::Month>(d.month), 1900 + d.year);
}

std::string Show(Date d) {
  return std::to_string(d.month) + "/" + std::to_string(d.day) + "/" +
         std::to_string(1900 + d.year);
}

bool IsFebruaryEnd(Date d) { return d.month == 2 && d.day == DaysInMonth(d); }

class QuantLibDayCountTest : public ::testing::Test {
 protected:
  void UseBasis(int basis) {
    gSettings.basis = static_cast<uint8_t>(basis);
    RecomputeDaysPerYear();
  }
  // Ordered pairs (later, earlier) of dates from 1901 to 2099, the years in
  // which the program's leap years and the Gregorian ones agree.
  std::pair<Date, Date> RandomPair() {
    auto pick = [this] {
      std::uniform_int_distribution<int> year(1901, 2099), month(1, 12), day(1, 31);
      Date d = D(year(rng_), month(rng_), 1);
      d.day = static_cast<uint8_t>(std::min(day(rng_), DaysInMonth(d)));
      return d;
    };
    Date a = pick(), b = pick();
    if (CompareDates(a, b) < 0) std::swap(a, b);
    return {a, b};
  }
  // Month-end-heavy pairs, where the 30/360 rules bite.
  std::pair<Date, Date> MonthEndPair() {
    std::uniform_int_distribution<int> year(1990, 2030), month(1, 12), late(27, 31), span(0, 40);
    Date b = D(year(rng_), month(rng_), 1);
    b.day = static_cast<uint8_t>(std::min(late(rng_), DaysInMonth(b)));
    int months = b.month - 1 + span(rng_);
    Date a = D(1900 + b.year + months / 12, months % 12 + 1, 1);
    a.day = static_cast<uint8_t>(std::min(late(rng_), DaysInMonth(a)));
    if (CompareDates(a, b) < 0) std::swap(a, b);
    return {a, b};
  }

  test::SettingsGuard guard_;
  std::mt19937 rng_{20261222};
};

TEST_F(QuantLibDayCountTest, Basis360AgreesWithBondBasisOutsideFebruaryEnds) {
  // Bond basis: an earlier 31st is the 30th; a later 31st is the 30th when
  // the earlier date is a 30th or 31st. The rule here is the same as long as
  // the earlier date is not a February day above 27.
  UseBasis(1);
  const ql::Thirty360 bond(ql::Thirty360::BondBasis);
  for (int i = 0; i < 20000; ++i) {
    auto [a, b] = i % 2 ? RandomPair() : MonthEndPair();
    if (b.month == 2 && b.day > 27) continue;
    double ref = bond.yearFraction(Q(b), Q(a));
    EXPECT_NEAR(static_cast<double>(YearsBetween(a, b, kAmortizationScreen)), ref, 1e-13)
        << Show(b) << " to " << Show(a);
  }
}

TEST_F(QuantLibDayCountTest, Basis360AgreesWithUsRuleFromAFebruaryEnd) {
  // US 30/360 also counts an earlier end of February as the 30th; it agrees
  // while the later date is not itself a February end.
  UseBasis(1);
  const ql::Thirty360 us(ql::Thirty360::USA);
  const Date ends[] = {D(2023, 2, 28), D(2024, 2, 29), D(1999, 2, 28), D(2000, 2, 29)};
  for (Date b : ends) {
    for (int months = 0; months < 30; ++months) {
      for (int day : {1, 15, 28, 30, 31}) {
        int m = b.month - 1 + months;
        Date a = D(1900 + b.year + m / 12, m % 12 + 1, 1);
        a.day = static_cast<uint8_t>(std::min(day, DaysInMonth(a)));
        if (CompareDates(a, b) <= 0 || IsFebruaryEnd(a)) continue;
        EXPECT_NEAR(static_cast<double>(YearsBetween(a, b, kMortgageScreen)), us.yearFraction(Q(b), Q(a)), 1e-13)
            << Show(b) << " to " << Show(a);
      }
    }
  }
}

TEST_F(QuantLibDayCountTest, Basis360DiffersFromUsRuleByDesign) {
  UseBasis(1);
  const ql::Thirty360 us(ql::Thirty360::USA);
  const long double day = 1.0L / 360;
  struct Case {
    Date later, earlier;
    long double rulesMinusUs;
    const char* why;
  };
  const Case cases[] = {
      // Any February day above 27 counts as the 30th, also 28 February of a
      // leap year, which is no month end for the US rule.
      {D(2024, 3, 28), D(2024, 2, 28), -2 * day, "28 February of a leap year"},
      // The US rule also turns a later February end into the 30th.
      {D(2025, 2, 28), D(2023, 2, 28), -2 * day, "February end to February end"},
  };
  for (const auto& c : cases) {
    long double ours = YearsBetween(c.later, c.earlier, kAmortizationScreen);
    double ref = us.yearFraction(Q(c.earlier), Q(c.later));
    EXPECT_NEAR(static_cast<double>(ours - ref), static_cast<double>(c.rulesMinusUs), 1e-13)
        << c.why;
  }
}

TEST_F(QuantLibDayCountTest, Basis365OnLoanScreensIsActualActualIsda) {
  UseBasis(0);
  const ql::ActualActual isda(ql::ActualActual::ISDA);
  for (int i = 0; i < 20000; ++i) {
    auto [a, b] = RandomPair();
    double ref = isda.yearFraction(Q(b), Q(a));
    for (int screen : {kMortgageScreen, kAmortizationScreen, kArbitraryLoanScreen}) {
      EXPECT_NEAR(static_cast<double>(YearsBetween(a, b, screen)), ref, 1e-12)
          << Show(b) << " to " << Show(a) << " screen " << screen;
    }
  }
}

TEST_F(QuantLibDayCountTest, ActualActualDiffersIn2100ByDesign) {
  // The day numbers make every year byte divisible by 4 a leap year except
  // 1900, so 2100 has 366 days here and 365 in the Gregorian calendar.
  UseBasis(0);
  const ql::ActualActual isda(ql::ActualActual::ISDA);
  Date b = D(2100, 1, 1), a = D(2100, 3, 1);
  EXPECT_NEAR(static_cast<double>(YearsBetween(a, b, kAmortizationScreen)), 60.0 / 366, 1e-15);
  EXPECT_NEAR(isda.yearFraction(Q(b), Q(a)), 59.0 / 365, 1e-15);
}

TEST_F(QuantLibDayCountTest, DayDifferenceBasesAreActual360AndActual36525) {
  const ql::Actual360 a360;
  const ql::Actual36525 a36525;
  for (int i = 0; i < 5000; ++i) {
    auto [a, b] = RandomPair();
    UseBasis(2);
    for (int screen : {kPresentValueScreen, kAmortizationScreen, kInvestmentScreen})
      EXPECT_NEAR(static_cast<double>(YearsBetween(a, b, screen)), a360.yearFraction(Q(b), Q(a)),
                  1e-12)
          << Show(b) << " to " << Show(a);
    UseBasis(0);
    for (int screen : {kPresentValueScreen, kChronologicalScreen, kInvestmentScreen})
      EXPECT_NEAR(static_cast<double>(YearsBetween(a, b, screen)),
                  a36525.yearFraction(Q(b), Q(a)), 1e-12)
          << Show(b) << " to " << Show(a);
  }
}

}  // namespace
}  // namespace qu

#else

#include <gtest/gtest.h>

TEST(QuantLibDayCountTest, NeedsQuantLib) {
  GTEST_SKIP() << "QuantLib is not installed (libquantlib0-dev): no day-count reference";
}

#endif
