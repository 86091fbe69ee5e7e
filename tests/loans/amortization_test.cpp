// Plain loans: annuity payments, first periods, prepaid and advance
// interest, the standard recursion and table, the Rule of 78 and the
// solvers, each against references computed here.
#include <string>

#include "tests/loans/amortization_fixture.h"
#include "worksheet/dates.h"

namespace qu {
namespace testing_amort {
namespace {

class PlainLoanTest : public AmortTest {};

struct AnnuityCase {
  long double amount, rate;
  int n, code;
};

TEST_F(PlainLoanTest, SolvedPaymentIsTheAnnuityAndLeavesNoBalance) {
  const AnnuityCase cases[] = {
      {100000, 0.08, 360, 12}, {25000, 0.12, 48, 12}, {5000, 0.18, 12, 12},
      {80000, 0.095, 60, 4},   {1000, 0.05, 10, 1},   {250000, 0.0725, 180, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<double>(c.amount)) + " n=" + std::to_string(c.n));
    LoanLine l = Monthly(c.amount, c.rate, c.n, c.amount / c.n);
    l.code = static_cast<int16_t>(c.code);
    l.firstDate = AddPeriods(l.loanDate, c.code, 1);
    l.lastDate = AddPeriods(l.firstDate, c.code, c.n - 1);
    ExtendedOptions ext;
    Amortization a(l, ext, CurrentConventions());
    ASSERT_TRUE(a.SolveByIteration(Sought::kPayment));
    const long double i = c.rate / c.code;
    EXPECT_NEAR(l.payment, static_cast<double>(Annuity(c.amount, i, c.n)), 0.005);
    EXPECT_EQ(l.paymentState, kComputedStatus);
    // An independent recursion with the solved payment.
    long double b = c.amount;
    for (int k = 0; k < c.n; ++k) b = b * (1 + i) - l.payment;
    EXPECT_NEAR(static_cast<double>(b), 0.0, 0.01);
    EXPECT_TRUE(rec_.shown.empty());
  }
}

TEST_F(PlainLoanTest, RunAgreesWithTheRecursionOnWholeMonths) {
  // On whole months a full run and the standard recursion charge the same interest.
  LoanLine l = Monthly(40000, 0.09, 120, 500);
  ExtendedOptions ext;
  Amortization a(l, ext, CurrentConventions());
  RunResult r = a.Run();
  ASSERT_TRUE(r.ok);
  long double b = 40000;
  for (int k = 0; k < 120; ++k) b = b * (1 + 0.09L / 12) - 500;
  EXPECT_NEAR(static_cast<double>(r.last.balance), static_cast<double>(b), 1e-6);
  EXPECT_NEAR(static_cast<double>(a.BalanceAfterPayments(40000)), static_cast<double>(b), 1e-6);
  EXPECT_EQ(r.periods, 120);
  EXPECT_EQ(r.last.previousDate, l.lastDate);
}

struct LengthCase {
  int basis, exact, code;
  Date p, d;
  long double years;
};

TEST_F(PlainLoanTest, InterestPeriodLengths) {
  const LengthCase cases[] = {
      // Whole months: same day, or the earlier day a month end.
      {1, 0, 12, D(1994, 1, 31), D(1994, 2, 28), 1.0L / 12},
      {1, 0, 12, D(1994, 2, 28), D(1994, 3, 31), 1.0L / 12},
      {1, 0, 12, D(1994, 1, 15), D(1994, 4, 15), 3.0L / 12},
      {1, 0, 1, D(1994, 6, 1), D(1995, 6, 1), 1},
      // Odd days fall back to the day basis.
      {1, 0, 12, D(1994, 1, 15), D(1994, 3, 1), 46.0L / 360},
      {1, 0, 12, D(1994, 3, 10), D(1994, 3, 25), 15.0L / 360},
      // Twice a month: the 15th counts as a month end.
      {1, 0, 24, D(1994, 1, 15), D(1994, 1, 31), 1.0L / 24},
      {1, 0, 24, D(1994, 1, 31), D(1994, 2, 15), 1.0L / 24},
      {1, 0, 24, D(1994, 1, 1), D(1994, 1, 16), 15.0L / 360},
      // Basis 365 without the exact method still counts whole months.
      {0, 0, 12, D(1994, 1, 1), D(1994, 2, 1), 1.0L / 12},
      // With it, actual days in the calendar year.
      {0, 1, 12, D(1994, 1, 1), D(1994, 2, 1), 31.0L / 365},
      {0, 1, 12, D(1996, 2, 1), D(1996, 3, 1), 29.0L / 366},
      // On a 360 basis the exact method changes nothing.
      {1, 1, 12, D(1994, 1, 31), D(1994, 2, 28), 1.0L / 12},
  };
  for (const auto& c : cases) {
    gSettings.basis = static_cast<uint8_t>(c.basis);
    gSettings.exactMethod = static_cast<uint8_t>(c.exact);
    RecomputeDaysPerYear();
    LoanLine l = Monthly(1000, 0.1, 12, 100);
    l.code = static_cast<int16_t>(c.code);
    ExtendedOptions ext;
    Amortization a(l, ext, CurrentConventions());
    EXPECT_NEAR(static_cast<double>(a.PeriodLength(c.p, c.d)), static_cast<double>(c.years), 1e-12)
        << c.basis << c.exact << " code " << c.code << " " << int(c.p.month) << "/" << int(c.p.day)
        << " -> " << int(c.d.month) << "/" << int(c.d.day);
  }
}

TEST_F(PlainLoanTest, PeriodGrowthByFrequency) {
  struct { int basis, code; long double growth; } cases[] = {
      {0, 52, 1 + 0.1L * 7 / 365.25L}, {0, 26, 1 + 0.1L * 14 / 365.25L},
      {1, 52, 1 + 0.1L * 7 / 360},     {0, 12, 1 + 0.1L / 12},
      {1, 4, 1 + 0.1L / 4},            {1, 24, 1 + 0.1L / 24},
  };
  for (const auto& c : cases) {
    gSettings.basis = static_cast<uint8_t>(c.basis);
    RecomputeDaysPerYear();
    LoanLine l = Monthly(1000, 0.1, 12, 100);
    l.code = static_cast<int16_t>(c.code);
    ExtendedOptions ext;
    EXPECT_NEAR(static_cast<double>(Amortization(l, ext, CurrentConventions()).PeriodGrowth()), static_cast<double>(c.growth), 1e-15)
        << c.basis << " " << c.code;
  }
}

struct FirstPeriodCase {
  Date loan, first;
};

TEST_F(PlainLoanTest, FirstPeriodFractionFollowsTheOddDays) {
  gSettings.prepaidFirstInterest = 0;
  const FirstPeriodCase cases[] = {
      {D(1994, 1, 16), D(1994, 3, 1)},  // 45 days: 1.5
      {D(1994, 1, 15), D(1994, 3, 1)},
      {D(1994, 2, 10), D(1994, 3, 1)},
      {D(1994, 1, 1), D(1994, 2, 1)},
  };
  for (const auto& c : cases) {
    LoanLine l = Monthly(1000, 0.1, 12, 100, c.loan);
    l.firstDate = c.first;
    ExtendedOptions ext;
    Amortization a(l, ext, CurrentConventions());
    EXPECT_NEAR(static_cast<double>(a.FirstPeriodFraction()), Days360(c.loan, c.first) / 30.0, 1e-12);
  }
  LoanLine l = Monthly(1000, 0.1, 12, 100, D(1994, 1, 16));
  l.firstDate = D(1994, 3, 1);
  ExtendedOptions ext;
  EXPECT_NEAR(static_cast<double>(Amortization(l, ext, CurrentConventions()).FirstPeriodFraction()), 1.5, 1e-12);
  // Prepaid first interest or interest in advance measure it as one period.
  gSettings.prepaidFirstInterest = 1;
  EXPECT_EQ(Amortization(l, ext, CurrentConventions()).FirstPeriodFraction(), 1);
  gSettings.prepaidFirstInterest = 0;
  gSettings.interestInAdvance = 1;
  EXPECT_EQ(Amortization(l, ext, CurrentConventions()).FirstPeriodFraction(), 1);
}

TEST_F(PlainLoanTest, ThirtyYearLoanFromMidJanuary) {
  // 100,000 on 15 January, 8%, 360 payments, first on 1 March, first
  // interest not prepaid.
  gSettings.prepaidFirstInterest = 0;
  LoanLine l = Monthly(100000, 0.08, 360, 700, D(1994, 1, 15));
  l.firstDate = D(1994, 3, 1);
  l.lastDate = AddPeriods(l.firstDate, 12, 359);
  EXPECT_EQ(l.lastDate, D(2024, 2, 1));
  ExtendedOptions ext;
  Amortization a(l, ext, CurrentConventions());
  ASSERT_TRUE(a.SolveByIteration(Sought::kPayment));
  // Closed form: B (1 + i f) g^(n-1) = P (g^n - 1) / (g - 1).
  const long double i = 0.08L / 12, g = 1 + i, f = 46.0L / 30;
  const long double p = 100000 * (1 + i * f) * std::pow(g, 359.0L) * (g - 1) / (std::pow(g, 360.0L) - 1);
  EXPECT_NEAR(l.payment, static_cast<double>(p), 0.005);
  EXPECT_GT(l.payment, static_cast<double>(Annuity(100000, i, 360)));
  // The table pays it off on 1 February 2024.
  RecordingTable t;
  ASSERT_TRUE(a.StandardTable(t));
  ASSERT_EQ(t.rows.size(), 360u);
  EXPECT_EQ(t.rows.front().date, D(1994, 3, 1));
  EXPECT_EQ(t.rows.back().date, D(2024, 2, 1));
  EXPECT_NEAR(static_cast<double>(t.rows.front().interest), static_cast<double>(100000 * i * f), 1e-6);
  EXPECT_EQ(t.rows.back().balance, 0);
  EXPECT_NEAR(static_cast<double>(t.rows.back().payment), l.payment, 0.05);
  EXPECT_TRUE(t.settlements.empty());
}

struct PrepaidCase {
  Date loan, first;
  long double expectedDays;  // 30/360 days from the loan date to a period before first
};

TEST_F(PlainLoanTest, PrepaidInterestCoversTheOddDays) {
  const PrepaidCase cases[] = {
      {D(1994, 1, 15), D(1994, 3, 1), 16},
      {D(1994, 2, 1), D(1994, 3, 1), 0},
      {D(1994, 2, 10), D(1994, 3, 1), -9},  // loan after the scheduled start
      {D(1993, 12, 20), D(1994, 2, 5), 15},
  };
  for (const auto& c : cases) {
    LoanLine l = Monthly(50000, 0.09, 24, 2300, c.loan);
    l.firstDate = c.first;
    ExtendedOptions ext;
    Amortization a(l, ext, CurrentConventions());
    EXPECT_NEAR(static_cast<double>(a.PrepaidInterest()),
                static_cast<double>(50000 * 0.09L * c.expectedDays / 360), 1e-8);
  }
  // Not prepaid: nothing at settlement.
  gSettings.prepaidFirstInterest = 0;
  LoanLine l = Monthly(50000, 0.09, 24, 2300, D(1994, 1, 15));
  ExtendedOptions ext;
  EXPECT_EQ(Amortization(l, ext, CurrentConventions()).PrepaidInterest(), 0);
}

TEST_F(PlainLoanTest, PrepaidInterestUnderTheDailyConvention) {
  gSettings.ratePeriods = kDailyCode;
  LoanLine l = Monthly(50000, 0.09, 24, 2300, D(1994, 1, 15));
  l.firstDate = D(1994, 3, 1);
  ExtendedOptions ext;
  const long double delta = 12 * std::log1p(0.09L / 12);
  EXPECT_NEAR(static_cast<double>(Amortization(l, ext, CurrentConventions()).PrepaidInterest()),
              static_cast<double>(50000 * std::expm1(delta * 16 / 360)), 1e-8);
}

TEST_F(PlainLoanTest, PrepaidTableHasSettlementRowAndFullFirstPeriod) {
  LoanLine l = Monthly(50000, 0.09, 24, 2000, D(1994, 1, 15));
  l.firstDate = D(1994, 3, 1);
  l.lastDate = AddPeriods(l.firstDate, 12, 23);
  l.points = 0.01;
  ExtendedOptions ext;
  Amortization a(l, ext, CurrentConventions());
  ASSERT_TRUE(a.SolveByIteration(Sought::kPayment));
  EXPECT_NEAR(l.payment, static_cast<double>(Annuity(50000, 0.09L / 12, 24)), 0.005);
  RecordingTable t;
  ASSERT_TRUE(a.StandardTable(t));
  ASSERT_EQ(t.settlements.size(), 1u);
  EXPECT_EQ(t.settlements[0].date, D(1994, 1, 15));
  EXPECT_NEAR(static_cast<double>(t.settlements[0].payment), 50000 * 0.09 * 16 / 360 + 500, 1e-6);
  EXPECT_EQ(t.settlements[0].balance, 50000);
  ASSERT_EQ(t.rows.size(), 24u);
  EXPECT_NEAR(static_cast<double>(t.rows[0].interest), 50000 * 0.09 / 12, 1e-6);
  EXPECT_EQ(t.rows.back().balance, 0);
  EXPECT_NEAR(static_cast<double>(t.rows.back().payment), l.payment, 0.01);
}

TEST_F(PlainLoanTest, InterestInAdvance) {
  gSettings.interestInAdvance = 1;
  const int n = 36;
  LoanLine l = Monthly(20000, 0.12, n, 600, D(1994, 1, 15));
  l.firstDate = D(1994, 3, 1);
  l.lastDate = AddPeriods(l.firstDate, 12, n - 1);
  ExtendedOptions ext;
  Amortization a(l, ext, CurrentConventions());
  // Each payment carries the interest of the following period on the
  // balance it leaves: b' = (b - P) / (1 - i), so P = B i / (1 - (1 - i)^n).
  ASSERT_TRUE(a.SolveByIteration(Sought::kPayment));
  const long double i = 0.01L;
  EXPECT_NEAR(l.payment, static_cast<double>(20000 * i / (1 - std::pow(1 - i, n))), 0.005);
  // Settlement: interest from the loan date to the first payment.
  EXPECT_NEAR(static_cast<double>(a.PrepaidInterest()), 20000 * 0.12 * 46 / 360, 1e-8);
  RecordingTable t;
  ASSERT_TRUE(a.StandardTable(t));
  ASSERT_EQ(t.settlements.size(), 1u);
  ASSERT_EQ(t.rows.size(), static_cast<size_t>(n));
  EXPECT_EQ(t.rows[0].interest, 0);
  EXPECT_EQ(t.rows.back().balance, 0);
}

TEST_F(PlainLoanTest, TypedPaymentRoundsInterestToCents) {
  LoanLine l = Monthly(12345.67, 0.0975, 12, 1083.33);
  l.paymentState = kEnteredStatus;
  ExtendedOptions ext;
  Amortization a(l, ext, CurrentConventions());
  RecordingTable t;
  ASSERT_TRUE(a.StandardTable(t));
  long double b = 12345.67L;
  for (size_t k = 0; k < t.rows.size(); ++k) {
    const long double raw = b * 0.0975L / 12;
    const long double cents = std::round(raw * 100) / 100;
    EXPECT_NEAR(static_cast<double>(t.rows[k].interest), static_cast<double>(cents), 1e-9) << k;
    b = b + t.rows[k].interest - 1083.33L;
  }
}

TEST_F(PlainLoanTest, FinalPaymentAbsorbsARemainderBelowOne) {
  // A payment slightly above the annuity: the last row pays less.
  const long double p = std::ceil(Annuity(10000, 0.01L, 12) * 100) / 100 + 0.05L;
  LoanLine l = Monthly(10000, 0.12, 12, p);
  ExtendedOptions ext;
  Amortization a(l, ext, CurrentConventions());
  RecordingTable t;
  ASSERT_TRUE(a.StandardTable(t));
  long double b = 10000;
  for (int k = 0; k < 11; ++k) b = b * 1.01L - p;
  const long double last = b * 1.01L;
  ASSERT_EQ(t.rows.size(), 12u);
  EXPECT_NEAR(static_cast<double>(t.rows.back().payment), static_cast<double>(last), 1e-6);
  EXPECT_EQ(t.rows.back().balance, 0);

  // A run that must find its end closes the same way.
  l.countFixed = false;
  l.lastDate = BlankDate();
  l.lastDateState = 0;
  RunResult r = a.Run();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.last.balance, 0);
  EXPECT_EQ(r.periods, 12);
  EXPECT_NEAR(static_cast<double>(r.last.payment), static_cast<double>(last), 1e-6);
  EXPECT_EQ(l.lastDate, AddPeriods(l.firstDate, 12, 11));
  EXPECT_EQ(l.lastDateState, kComputedStatus);
}

TEST_F(PlainLoanTest, RuleOf78InterestFractions) {
  gSettings.ruleOf78 = 1;
  const long double p = 900;
  LoanLine l = Monthly(10000, 0.15, 12, p);
  ExtendedOptions ext;
  Amortization a(l, ext, CurrentConventions());
  ASSERT_TRUE(a.UsesStandardTable());
  RecordingTable t;
  ASSERT_TRUE(a.StandardTable(t));
  ASSERT_EQ(t.rows.size(), 12u);
  const long double f = 12 * p - 10000;
  long double total = 0;
  for (int k = 0; k < 12; ++k) {
    EXPECT_NEAR(static_cast<double>(t.rows[k].interest), static_cast<double>(f * (12 - k) / 78), 1e-9);
    total += t.rows[k].interest;
  }
  EXPECT_NEAR(static_cast<double>(t.rows[0].interest / f), 12.0 / 78, 1e-12);
  EXPECT_NEAR(static_cast<double>(t.rows[11].interest / f), 1.0 / 78, 1e-12);
  EXPECT_NEAR(static_cast<double>(total), static_cast<double>(f), 1e-9);
  EXPECT_NEAR(static_cast<double>(t.rows.back().balance), 0, 1e-9);
}

TEST_F(PlainLoanTest, RuleOf78PaymentNumberForABalance) {
  gSettings.ruleOf78 = 1;
  const int n = 24;
  const long double p = 500, amount = 10000;
  LoanLine l = Monthly(amount, 0.1, n, p);
  ExtendedOptions ext;
  Amortization a(l, ext, CurrentConventions());
  RecordingTable t;
  ASSERT_TRUE(a.StandardTable(t));
  ASSERT_EQ(t.rows.size(), static_cast<size_t>(n));
  // Targets on and between the balances of the table: the answer is the
  // first payment that brings the balance to the target or below.
  for (int k = 2; k < n; ++k) {
    for (long double w : {0.0L, 0.3L, 0.8L}) {
      const long double target = t.rows[k - 1].balance + w * (t.rows[k - 2].balance - t.rows[k - 1].balance);
      int expected = 1;
      while (t.rows[expected - 1].balance > target + 0.01L) ++expected;
      Date date{};
      bool differs = false;
      SCOPED_TRACE(std::to_string(k) + " w=" + std::to_string(static_cast<double>(w)));
      EXPECT_EQ(a.Rule78PaymentForBalance(target, date, differs), expected);
      EXPECT_EQ(date, AddPeriods(l.firstDate, 12, expected - 1));
      EXPECT_EQ(differs, w != 0);
    }
  }
}

struct CountCase {
  long double amount, rate;
  int n;
};

TEST_F(PlainLoanTest, PeriodCountForAPayment) {
  const CountCase cases[] = {{100000, 0.08, 360}, {20000, 0.12, 48}, {5000, 0.06, 7}};
  for (const auto& c : cases) {
    const long double p = Annuity(c.amount, c.rate / 12, c.n);
    LoanLine l = Monthly(c.amount, c.rate, 0, p);
    l.periods = 0;
    l.lastDate = BlankDate();
    l.countFixed = false;
    ExtendedOptions ext;
    Amortization a(l, ext, CurrentConventions());
    ASSERT_TRUE(a.SolvePeriodCount());
    EXPECT_EQ(l.periods, c.n);
    EXPECT_EQ(l.periodsState, kComputedStatus);
    EXPECT_EQ(l.lastDate, AddPeriods(l.firstDate, 12, c.n - 1));
    // A cent more still needs the same number (the last is smaller).
    a.regularPayment = p + 0.01L;
    ASSERT_TRUE(a.SolvePeriodCount());
    EXPECT_EQ(l.periods, c.n);
  }
}

TEST_F(PlainLoanTest, PeriodCountCountsTheSmallerLastPayment) {
  // Payments between two annuity levels: the count is the number of
  // payments an independent recursion needs to bring the balance to zero.
  const long double extras[] = {1, 3, 10, 25};
  for (long double extra : extras) {
    const long double p = Annuity(15000, 0.01L, 60) + extra;
    LoanLine l = Monthly(15000, 0.12, 0, p);
    l.countFixed = false;
    ExtendedOptions ext;
    Amortization a(l, ext, CurrentConventions());
    ASSERT_TRUE(a.SolvePeriodCount());
    int n = 0;
    long double b = 15000;
    while (b > 0) b = b * 1.01L - p, ++n;
    EXPECT_EQ(l.periods, n) << static_cast<double>(extra);
  }
}

TEST_F(PlainLoanTest, PeriodCountRefusesAPaymentBelowTheInterest) {
  LoanLine l = Monthly(10000, 0.12, 0, 100);
  l.countFixed = false;
  ExtendedOptions ext;
  Amortization a(l, ext, CurrentConventions());
  EXPECT_FALSE(a.SolvePeriodCount());
  ASSERT_EQ(rec_.shown.size(), 1u);
  EXPECT_EQ(rec_.shown[0], "Payment amount is too small to compute number of periods.");
  EXPECT_TRUE(calcAborted);
}

TEST_F(PlainLoanTest, SolvesRateAndAmount) {
  const long double p = Annuity(30000, 0.11L / 12, 60);
  LoanLine l = Monthly(30000, 0.05, 60, p);
  ExtendedOptions ext;
  Amortization a(l, ext, CurrentConventions());
  ASSERT_TRUE(a.SolveByIteration(Sought::kRate));
  EXPECT_NEAR(l.rate, 0.11, 1e-6);
  EXPECT_EQ(l.rateState, kComputedStatus);
  EXPECT_NEAR(static_cast<double>(a.loanRate), 0.11, 1e-6);

  LoanLine m = Monthly(1000, 0.11, 60, p);
  Amortization b(m, ext, CurrentConventions());
  ASSERT_TRUE(b.SolveByIteration(Sought::kAmount));
  EXPECT_NEAR(m.amount, 30000, 0.01);
}

}  // namespace

// The secant itself, on functions whose roots are known.
class SecantTest : public AmortTest {};

TEST_F(SecantTest, FindsRootsAndReportsFailure) {
  long double x = 100;
  EXPECT_TRUE(SolveByIteration(x, 1000, false, [](long double v) { return 3 * v - 600; }));
  EXPECT_NEAR(static_cast<double>(x), 200, 0.005 / 3);
  x = 1;
  EXPECT_TRUE(SolveByIteration(x, 1000, false, [](long double v) { return v * v - 2; }));
  EXPECT_NEAR(static_cast<double>(x * x - 2), 0, 0.005);
  EXPECT_TRUE(rec_.shown.empty());

  // No root at all.
  x = 5;
  EXPECT_FALSE(SolveByIteration(x, 1000, false, [](long double v) { return v * v + 10; }));
  ASSERT_EQ(rec_.shown.size(), 1u);
  EXPECT_EQ(rec_.shown[0], "Computation of payment amount or interest rate did not converge.");
  EXPECT_TRUE(calcAborted);
}

TEST_F(SecantTest, ToleranceScalesWithTheBalance) {
  // A residual of 0.01 is accepted on a balance of a million (2e-8 x 1e6 = 0.02).
  long double x = 1;
  EXPECT_TRUE(SolveByIteration(x, 1e6, false, [](long double v) { return 0.01L + 0 * v; }));
  x = 1;
  EXPECT_FALSE(SolveByIteration(x, 1e3, false, [](long double v) { return 0.01L + 0 * v; }));
}

TEST_F(SecantTest, StartsFromZero) {
  long double x = 0;
  EXPECT_TRUE(SolveByIteration(x, 1000, false, [](long double v) { return v - 250; }));
  EXPECT_NEAR(static_cast<double>(x), 250, 0.005);
}

TEST_F(SecantTest, StopsAtANumericFault) {
  long double x = 1;
  EXPECT_FALSE(SolveByIteration(x, 1000, true, [](long double v) { return SafeExp(v * 100) - 5; }));
  EXPECT_TRUE(numericFault);
}

}  // namespace testing_amort
}  // namespace qu
