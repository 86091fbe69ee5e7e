#include "loans/mortgage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "loans/rateconv.h"
#include "worksheet/messages.h"

namespace qu {
namespace {

// --- independent references ------------------------------------------------

// A monthly nominal rate j as the continuously compounded rate the line holds.
double TrueRate(double j) { return 12 * std::log1p(j / 12); }

// The textbook level payment of a loan of a over n months at nominal j.
double LevelPayment(double a, double j, int n) {
  if (j == 0) return a / n;
  const double i = j / 12;
  return a * i / (1 - std::pow(1 + i, -n));
}

// The buyer's APR (monthly nominal) when a loan at nominal j with payment p
// over term months is held for n months: p each month before n, then the
// balance (with that month's interest) at month n. Found by bisection on the
// month-by-month cash flows.
double HeldApr(double amount, double pts, double j, double p, int term, int n, double balloon = 0,
               int balloonMonth = -1) {
  std::vector<double> flows(n + 1, 0.0);
  double bal = amount;
  for (int k = 1; k <= n; ++k) {
    bal *= 1 + j / 12;
    if (k == n && n <= term) {  // pay off what is owed, balloon included
      flows[k] = bal;
      break;
    }
    if (k <= term) {
      flows[k] += p;
      bal -= p;
    }
    if (k == balloonMonth) {
      flows[k] += balloon;
      bal -= balloon;
    }
  }
  const double target = (1 - pts) * amount;
  auto pv = [&](double x) {
    double s = 0;
    for (int k = 1; k <= n; ++k) s += flows[k] / std::pow(1 + x / 12, k);
    return s;
  };
  double lo = -0.5, hi = 2.0;  // pv falls as the rate rises
  for (int it = 0; it < 200; ++it) {
    const double mid = 0.5 * (lo + hi);
    (pv(mid) > target ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

using Cells = std::vector<std::pair<int, double>>;

MortgageLine Line(const Cells& typed) {
  MortgageLine m;
  for (auto [cell, v] : typed) m.Type(cell, v);
  return m;
}

class MortgageTest : public ::testing::Test {
 protected:
  void SetUp() override { BeginComputation(); }
  void TearDown() override { BeginComputation(); }

  RecordingMessages rec_;
  ScopedMessages scope_{&rec_};
};

MortgageLine Offer(double nominal, double pts, int years = 30) {
  return Line({{kPriceCell, 250000},
               {kPointsCell, pts},
               {kDownCell, 0.2},
               {kYearsCell, double(years)},
               {kRateCell, TrueRate(nominal)},
               {kTaxInsCell, 200}});
}

// --- price, down, cash, amount --------------------------------------------

struct SplitCase {
  const char* what;
  int givenCell;
  double given;
  double down, cash, amount;  // expected
};

TEST_F(MortgageTest, PriceRulesCompleteDownCashAndAmount) {
  // Price 200,000 with one point: each way of stating the split gives the
  // other two.
  const SplitCase cases[] = {
      {"20% down", kDownCell, 0.20, 0.20, 41600, 160000},
      {"cash 41,600", kCashCell, 41600, 0.20, 41600, 160000},
      {"amount 160,000", kAmountCell, 160000, 0.20, 41600, 160000},
      {"nothing down", kDownCell, 0.0, 0.0, 2000, 200000},
      {"cash 101,000", kCashCell, 101000, 0.50, 101000, 100000},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.what);
    MortgageLine m = Line({{kPriceCell, 200000}, {kPointsCell, 0.01}, {c.givenCell, c.given}});
    ASSERT_TRUE(SolveMortgage(m).ok);
    EXPECT_NEAR(m[kDownCell], c.down, 1e-12);
    EXPECT_NEAR(m[kCashCell], c.cash, 1e-6);
    EXPECT_NEAR(m[kAmountCell], c.amount, 1e-6);
    for (int cell : {kDownCell, kCashCell, kAmountCell})
      EXPECT_EQ(m.computed[cell], cell != c.givenCell) << cell;
    EXPECT_FALSE(m.Known(kTotalCell));  // no term or rate yet
  }
  EXPECT_TRUE(rec_.shown.empty());
}

// --- monthly total --------------------------------------------------------

struct PaymentCase {
  double price, down, nominal, tax;
  int years;
};

TEST_F(MortgageTest, MonthlyTotalIsTheLevelPaymentPlusTaxes) {
  const PaymentCase cases[] = {
      {200000, 0.20, 0.075, 250, 30}, {350000, 0.10, 0.0425, 0, 15}, {90000, 0.0, 0.12, 80.5, 20},
      {500000, 0.25, 0.005, 1000, 30}, {120000, 0.05, 0.18, 0, 1},    {200000, 0.20, -0.01, 0, 10},
  };
  for (const PaymentCase& c : cases) {
    SCOPED_TRACE(c.nominal);
    MortgageLine m = Line({{kPriceCell, c.price},
                           {kDownCell, c.down},
                           {kYearsCell, double(c.years)},
                           {kRateCell, TrueRate(c.nominal)},
                           {kTaxInsCell, c.tax}});
    ASSERT_TRUE(SolveMortgage(m).ok);
    ASSERT_TRUE(m.computed[kTotalCell]);
    const double amount = c.price * (1 - c.down);
    EXPECT_NEAR(m[kTotalCell], LevelPayment(amount, c.nominal, 12 * c.years) + c.tax, 1e-7 * amount);
  }
}

struct ZeroRateCase {
  double amount, balloon, tax;
  int years;
};

TEST_F(MortgageTest, ZeroRateSpreadsTheAmountLessBalloonEvenly) {
  const ZeroRateCase cases[] = {{120000, 0, 0, 10}, {120000, 30000, 150, 10}, {60000, 6000, 20, 5}};
  for (const ZeroRateCase& c : cases) {
    SCOPED_TRACE(c.balloon);
    MortgageLine m = Line({{kPriceCell, c.amount},
                           {kDownCell, 0},
                           {kYearsCell, double(c.years)},
                           {kRateCell, 0},
                           {kTaxInsCell, c.tax}});
    if (c.balloon > 0) {
      m.Type(kBalloonYearsCell, c.years);
      m.Type(kBalloonCell, c.balloon);
    }
    ASSERT_TRUE(SolveMortgage(m).ok);
    EXPECT_NEAR(m[kTotalCell], (c.amount - c.balloon) / (12 * c.years) + c.tax, 1e-9);
  }
  EXPECT_DOUBLE_EQ(static_cast<double>(MonthlyAnnuityFactor(0, 30)), 360);
  EXPECT_DOUBLE_EQ(static_cast<double>(MonthlyAnnuityFactor(5e-11L, 7)), 84);
}

TEST_F(MortgageTest, AnnuityFactorSumsTheMonthlyDiscounts) {
  for (double delta : {0.0001, 0.05, 0.12, -0.03}) {
    for (int years : {1, 7, 30}) {
      long double sum = 0;
      for (int k = 1; k <= 12 * years; ++k) sum += std::exp(-delta * k / 12.0L);
      EXPECT_NEAR(static_cast<double>(MonthlyAnnuityFactor(delta, years)), static_cast<double>(sum), 1e-9 * sum)
          << delta << " " << years;
    }
  }
}

// --- solving for the other unknowns ---------------------------------------

TEST_F(MortgageTest, PriceFromTheMonthlyTotalReproducesIt) {
  // Solve a line forward, then blank the price and solve it back from the
  // total, once through % Down and once through Cash Required.
  for (int via : {kDownCell, kCashCell}) {
    SCOPED_TRACE(via);
    MortgageLine fwd = Line({{kPriceCell, 275000},
                             {kPointsCell, 0.02},
                             {kDownCell, 0.15},
                             {kYearsCell, 25},
                             {kRateCell, TrueRate(0.065)},
                             {kTaxInsCell, 310}});
    ASSERT_TRUE(SolveMortgage(fwd).ok);
    MortgageLine back = Line({{kPointsCell, 0.02},
                              {via, fwd[via]},
                              {kYearsCell, 25},
                              {kRateCell, TrueRate(0.065)},
                              {kTaxInsCell, 310},
                              {kTotalCell, fwd[kTotalCell]}});
    ASSERT_TRUE(SolveMortgage(back).ok);
    EXPECT_TRUE(back.computed[kPriceCell]);
    EXPECT_NEAR(back[kPriceCell], 275000, 1e-6);
    EXPECT_NEAR(back[kDownCell], 0.15, 1e-12);
    EXPECT_NEAR(back[kAmountCell], fwd[kAmountCell], 1e-6);
    EXPECT_NEAR(back[kCashCell], fwd[kCashCell], 1e-6);
  }
}

TEST_F(MortgageTest, BalloonToComputeLeavesTheLoanPaidOff) {
  // Years typed without an amount: the balloon is what the payments leave.
  const double j = 0.08, price = 180000, down = 0.1, total = 1100;
  MortgageLine m = Line({{kPriceCell, price},
                         {kDownCell, down},
                         {kYearsCell, 30},
                         {kRateCell, TrueRate(j)},
                         {kTotalCell, total},
                         {kBalloonYearsCell, 7}});
  ASSERT_TRUE(SolveMortgage(m).ok);
  EXPECT_EQ(m.balloonMode, kBalloonToCompute);
  ASSERT_TRUE(m.computed[kBalloonCell]);
  // Month by month: the payments over 30 years and the balloon in year 7
  // are worth exactly the amount borrowed.
  double pv = 0;
  for (int k = 1; k <= 360; ++k) pv += total / std::pow(1 + j / 12, k);
  pv += m[kBalloonCell] / std::pow(1 + j / 12, 84);
  EXPECT_NEAR(pv, price * (1 - down), 1e-6);

  // Given back as a balloon, it reproduces the monthly total.
  MortgageLine given = Line({{kPriceCell, price},
                             {kDownCell, down},
                             {kYearsCell, 30},
                             {kRateCell, TrueRate(j)},
                             {kBalloonYearsCell, 7},
                             {kBalloonCell, m[kBalloonCell]}});
  ASSERT_TRUE(SolveMortgage(given).ok);
  EXPECT_EQ(given.balloonMode, kBalloonGiven);
  EXPECT_NEAR(given[kTotalCell], total, 1e-7);
}

// --- refusals -------------------------------------------------------------

struct RefusalCase {
  const char* message;
  Cells cells;
  int errorCell;
};

TEST_F(MortgageTest, RefusalsNameTheProblemAndTheCell) {
  const double d = TrueRate(0.07);
  const RefusalCase cases[] = {
      {"Mortgage term (\"Yrs\") must be a positive number.",
       {{kPriceCell, 1e5}, {kDownCell, 0.2}, {kYearsCell, 0}, {kRateCell, d}},
       kYearsCell},
      {"Mortgage term (\"Yrs\") must be a positive number.", {{kYearsCell, -5}}, kYearsCell},
      {"You must specify how many years from now the balloon payment is to be made.",
       {{kPriceCell, 1e5}, {kDownCell, 0.2}, {kYearsCell, 30}, {kRateCell, d}, {kBalloonCell, 5000}},
       kBalloonYearsCell},
      {"Amount borrowed cannot exceed price.", {{kPriceCell, 1e5}, {kAmountCell, 100000.01}}, kAmountCell},
      {"Error - price too small. ", {{kPriceCell, 0}, {kDownCell, 0.2}}, kPriceCell},
      {"Leave PRICE or MONTHLY PAYMENT or ANY BALLOON AMOUNT blank, to be computed.",
       {{kPriceCell, 1e5}, {kDownCell, 0.2}, {kYearsCell, 30}, {kRateCell, d}, {kTotalCell, 600},
        {kBalloonYearsCell, 5}, {kBalloonCell, 1000}},
       -1},
      {"Leave PRICE or MONTHLY PAYMENT or ANY BALLOON AMOUNT blank, to be computed.",
       {{kPriceCell, 1e5}, {kDownCell, 0.2}, {kYearsCell, 30}, {kRateCell, d}, {kTotalCell, 600}},
       -1},
      {"Fill in Percent Down or Cash Required for computation of price. ",
       {{kAmountCell, 8e4}, {kYearsCell, 30}, {kRateCell, d}, {kTotalCell, 600}},
       kDownCell},
      {"Down payment must be less than 99.5% of price.",
       {{kPriceCell, 1e5}, {kPointsCell, 0.01}, {kCashCell, 99600}, {kYearsCell, 30}, {kRateCell, d}},
       kCashCell},
      {"Down payment must be less than 99.5% of price.", {{kPriceCell, 1e5}, {kAmountCell, 400}}, kAmountCell},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.message);
    rec_.shown.clear();
    MortgageLine m = Line(c.cells);
    MortgageOutcome out = SolveMortgage(m);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.errorCell, c.errorCell);
    ASSERT_EQ(rec_.shown.size(), 1u);
    EXPECT_EQ(rec_.shown[0], c.message);
    EXPECT_FALSE(m.Known(kTotalCell) && m.computed[kTotalCell]);
    EXPECT_FALSE(m.computed[kPriceCell]);
  }
}

TEST_F(MortgageTest, CashForNearlyTheWholePriceLeavesDownMissing) {
  // 99.5% down exactly is already too much; just below it goes through.
  MortgageLine at = Line({{kPriceCell, 1e5}, {kCashCell, 99500}});
  EXPECT_FALSE(SolveMortgage(at, false).ok);
  EXPECT_EQ(at[kDownCell], -8888);
  EXPECT_FALSE(at.Known(kDownCell));
  EXPECT_FALSE(at.Known(kAmountCell));
  MortgageLine below = Line({{kPriceCell, 1e5}, {kCashCell, 99400}});
  EXPECT_TRUE(SolveMortgage(below, false).ok);
  EXPECT_NEAR(below[kAmountCell], 600, 1e-9);
  EXPECT_TRUE(rec_.shown.empty());
}

// --- APR ------------------------------------------------------------------

struct AprCase {
  double nominal, pts;
  int years, heldMonths;
};

TEST_F(MortgageTest, AprIfHeldMatchesTheCashFlows) {
  const AprCase cases[] = {
      {0.07, 0.0, 30, 361}, {0.07, 0.02, 30, 361}, {0.07, 0.02, 30, 60}, {0.095, 0.03, 15, 24},
      {0.05, 0.01, 30, 120}, {0.12, 0.04, 10, 1},  {0.065, 0.0, 20, 84},
  };
  for (const AprCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nominal << " pts " << c.pts << " held " << c.heldMonths);
    MortgageLine m = Line({{kPriceCell, 250000},
                           {kPointsCell, c.pts},
                           {kDownCell, 0.2},
                           {kYearsCell, double(c.years)},
                           {kRateCell, TrueRate(c.nominal)}});
    ASSERT_TRUE(SolveMortgage(m).ok);
    AprResult r = AprIfHeld(m, c.heldMonths / 12.0L);
    ASSERT_TRUE(r.converged);
    const double expected = HeldApr(200000, c.pts, c.nominal, m[kTotalCell], 12 * c.years, c.heldMonths);
    EXPECT_NEAR(static_cast<double>(r.apr), expected, 1e-7);
    if (c.pts == 0) {
      EXPECT_NEAR(static_cast<double>(r.apr), c.nominal, 1e-8);
    }
  }
}

TEST_F(MortgageTest, HoldingPastTheTermAddsNoPayments) {
  MortgageLine m = Offer(0.07, 0.02, 15);
  ASSERT_TRUE(SolveMortgage(m).ok);
  const AprResult full = FullTermApr(m);
  ASSERT_TRUE(full.converged);
  for (long double t : {15.0L + 0.5L / 12, 15.5L, 40.0L}) {
    AprResult r = AprIfHeld(m, t);
    ASSERT_TRUE(r.converged);
    EXPECT_NEAR(static_cast<double>(r.apr), static_cast<double>(full.apr), 1e-9) << static_cast<double>(t);
  }
}

TEST_F(MortgageTest, AprIfHeldCountsABalloonOnceAtItsDate) {
  // The balloon falls due in month 60: held 60 months the buyer pays it and
  // what is left, held longer the balloon and the later payments.
  const double j = 0.075, pts = 0.02;
  MortgageLine m = Line({{kPriceCell, 200000},
                         {kPointsCell, pts},
                         {kDownCell, 0.2},
                         {kYearsCell, 30},
                         {kRateCell, TrueRate(j)},
                         {kBalloonYearsCell, 5},
                         {kBalloonCell, 40000}});
  ASSERT_TRUE(SolveMortgage(m).ok);
  for (int held : {36, 60, 61, 120, 361}) {
    SCOPED_TRACE(held);
    AprResult r = AprIfHeld(m, held / 12.0L);
    ASSERT_TRUE(r.converged);
    EXPECT_NEAR(static_cast<double>(r.apr), HeldApr(160000, pts, j, m[kTotalCell], 360, held, 40000, 60), 1e-7);
  }
}

TEST_F(MortgageTest, SingleLineReportShowsTheFullTermApr) {
  MortgageLine m = Line({{kPriceCell, 200000}, {kPointsCell, 0.01}, {kDownCell, 0.2}, {kYearsCell, 30},
                         {kRateCell, TrueRate(0.07)}});
  ASSERT_TRUE(SolveMortgage(m).ok);
  std::vector<std::string> lines = SingleLineReport(m);
  ASSERT_EQ(lines.size(), 2u);
  const double apr = HeldApr(160000, 0.01, 0.07, m[kTotalCell], 360, 361);
  EXPECT_EQ(lines[0], "APR if held to full term : " + AprText(apr));
  EXPECT_EQ(lines[1].rfind("(To compare two mortgage lines, 1) highlight one with double click", 0), 0u);
}

// --- comparison -----------------------------------------------------------

struct CrossCase {
  double rateA, ptsA, rateB, ptsB;
  int yearsA, yearsB;
  char better;  // lower rate, for long holds
};

TEST_F(MortgageTest, MorePointsForALowerRateCrossOver) {
  const CrossCase cases[] = {
      {0.075, 0.0, 0.07, 0.03, 30, 30, 'B'},
      {0.065, 0.025, 0.0675, 0.005, 30, 30, 'A'},
      {0.08, 0.01, 0.0725, 0.04, 30, 15, 'B'},
  };
  for (const CrossCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rateA << "/" << c.ptsA << " vs " << c.rateB << "/" << c.ptsB);
    MortgageLine a = Offer(c.rateA, c.ptsA, c.yearsA), b = Offer(c.rateB, c.ptsB, c.yearsB);
    MortgageComparison cmp = CompareMortgageLines(a, 'A', b, 'B');
    ASSERT_EQ(cmp.kind, ComparisonKind::kCrossover) << (cmp.lines.empty() ? "" : cmp.lines.back());
    EXPECT_EQ(cmp.better, c.better);
    const Crossover& x = cmp.crossover;
    ASSERT_GT(x.years, 0);
    EXPECT_EQ(x.months, static_cast<int>(std::floor(x.years * 12)));
    EXPECT_DOUBLE_EQ(crossoverYears, x.months / 12.0);

    // Recomputed at the crossover time, both APRs agree with the crossing rate.
    ASSERT_TRUE(SolveMortgage(a).ok && SolveMortgage(b).ok);
    AprResult ra = AprIfHeld(a, x.years), rb = AprIfHeld(b, x.years);
    ASSERT_TRUE(ra.converged && rb.converged);
    EXPECT_NEAR(static_cast<double>(ra.trueRate), static_cast<double>(x.trueRate), 2e-5);
    EXPECT_NEAR(static_cast<double>(rb.trueRate), static_cast<double>(x.trueRate), 2e-5);

    // From the cash flows alone: the cheaper line changes between the whole
    // months around the crossover, and the shorter hold favours the line
    // with fewer points.
    const int n = x.months;
    auto gap = [&](int held) {
      return HeldApr(200000, c.ptsA, c.rateA, a[kTotalCell] - 200, 12 * c.yearsA, held) -
             HeldApr(200000, c.ptsB, c.rateB, b[kTotalCell] - 200, 12 * c.yearsB, held);
    };
    EXPECT_LE(gap(n - 1) * gap(n + 2), 0.0);
    const double shortGap = gap(1);
    EXPECT_EQ(shortGap < 0 ? 'A' : 'B', c.better == 'A' ? 'B' : 'A');

    ASSERT_EQ(cmp.lines.size(), 5u);
    const std::string d = DurationText(n);
    EXPECT_EQ(cmp.lines[2], " APR's cross at " + AprText(ToNominalRate(x.trueRate, 12)) + " for duration " + d + ".");
    EXPECT_EQ(cmp.lines[3], " If mortgage is held for longer than " + d + ",");
    EXPECT_EQ(cmp.lines[4], std::string("    then Mortgage ") + c.better + " is better.");
  }
}

TEST_F(MortgageTest, LowerRateAndFewerPointsIsAlwaysBetter) {
  struct Case {
    MortgageLine a, b;
    char better;
  };
  const Case cases[] = {
      {Offer(0.07, 0.01), Offer(0.075, 0.02), 'A'},
      {Offer(0.08, 0.02), Offer(0.075, 0.02), 'B'},
      {Offer(0.07, 0.01), Offer(0.07, 0.01), 'A'},  // a tie goes to the first line
  };
  for (const Case& c : cases) {
    MortgageComparison cmp = CompareMortgageLines(c.a, 'A', c.b, 'C');
    const char expect = c.better == 'A' ? 'A' : 'C';
    ASSERT_EQ(cmp.kind, ComparisonKind::kAlwaysBetter);
    EXPECT_EQ(cmp.better, expect);
    ASSERT_EQ(cmp.lines.size(), 3u);
    EXPECT_EQ(cmp.lines[0].rfind(" Mortgage A if held to term, APR = ", 0), 0u);
    EXPECT_EQ(cmp.lines[1].rfind(" Mortgage C if held to term, APR = ", 0), 0u);
    EXPECT_EQ(cmp.lines[2], std::string(" Mortgage ") + expect + " is always better.");
    EXPECT_EQ(crossoverYears, 0);
  }
}

TEST_F(MortgageTest, CrossingPastTheShorterTermIsNoCrossover) {
  // A 15-year loan without points against a 30-year one with a slightly
  // lower rate and 2 points: B only catches up after A is paid off.
  MortgageLine a = Offer(0.06, 0.0, 15), b = Offer(0.058, 0.02, 30);
  MortgageComparison cmp = CompareMortgageLines(a, 'A', b, 'B');
  ASSERT_EQ(cmp.kind, ComparisonKind::kNoCrossover);
  ASSERT_EQ(cmp.lines.size(), 3u);
  EXPECT_EQ(cmp.lines[2], " Crossover computation did not converge.");
  EXPECT_EQ(crossoverYears, 0);
  // The cash flows agree: held the whole of A's term B still costs more,
  // while held to its own term B is cheaper.
  ASSERT_TRUE(SolveMortgage(a).ok && SolveMortgage(b).ok);
  const double pa = a[kTotalCell] - 200, pb = b[kTotalCell] - 200;
  EXPECT_LT(HeldApr(200000, 0, 0.06, pa, 180, 180), HeldApr(200000, 0.02, 0.058, pb, 360, 180));
  EXPECT_LT(HeldApr(200000, 0.02, 0.058, pb, 360, 361), HeldApr(200000, 0, 0.06, pa, 180, 181));
}

TEST_F(MortgageTest, CrossingAtABalloonYearIsFoundThere) {
  // The same loan but for a balloon in year 1 and a hair of rate: the
  // balloon turns the order round at its date, where the search from three
  // years cannot reach.
  MortgageLine a = Offer(0.07, 0.01), b = Offer(0.07001, 0.01);
  a.Type(kBalloonYearsCell, 1);
  a.Type(kBalloonCell, 20000);
  MortgageComparison cmp = CompareMortgageLines(a, 'A', b, 'B');
  ASSERT_EQ(cmp.kind, ComparisonKind::kCrossover) << cmp.lines.back();
  EXPECT_EQ(cmp.crossover.months, 12);
  EXPECT_EQ(cmp.better, 'B');
  ASSERT_TRUE(SolveMortgage(a).ok && SolveMortgage(b).ok);
  const AprResult there = AprIfHeld(b, 1);
  ASSERT_TRUE(there.converged);
  EXPECT_NEAR(static_cast<double>(cmp.crossover.trueRate), static_cast<double>(there.trueRate), 1e-12);
  EXPECT_EQ(cmp.lines[3], " If mortgage is held for longer than 1 years,");
  // Month by month: A is cheaper held 11 months, dearer held 13.
  const double pa = a[kTotalCell] - 200, pb = b[kTotalCell] - 200;
  auto gap = [&](int held) {
    return HeldApr(200000, 0.01, 0.07, pa, 360, held, 20000, 12) - HeldApr(200000, 0.01, 0.07001, pb, 360, held);
  };
  EXPECT_LT(gap(11), 0);
  EXPECT_GT(gap(13), 0);
}

TEST_F(MortgageTest, ComparisonNeedsTwoSolvableLines) {
  MortgageLine bad = Line({{kPriceCell, 1e5}, {kAmountCell, 2e5}, {kYearsCell, 30}});
  MortgageComparison cmp = CompareMortgageLines(Offer(0.07, 0.01), 'A', bad, 'B');
  EXPECT_EQ(cmp.kind, ComparisonKind::kInsufficient);
  EXPECT_EQ(cmp.lines, std::vector<std::string>{"Insufficient data in second mortgage."});
  EXPECT_TRUE(rec_.shown.empty());  // the line's own refusal is not shown here
}

TEST_F(MortgageTest, ShortHoldIndexOrdersByRateAndPoints) {
  // Points dominate a short hold: 1 point costs more than a quarter percent.
  EXPECT_LT(ShortHoldCostIndex(Offer(0.0725, 0.0)), ShortHoldCostIndex(Offer(0.07, 0.01)));
  EXPECT_LT(ShortHoldCostIndex(Offer(0.07, 0.01)), ShortHoldCostIndex(Offer(0.0725, 0.01)));
}

TEST(MortgageText, DurationLeavesOutZeroParts) {
  const std::pair<int, const char*> cases[] = {
      {0, ""}, {5, "5 months"}, {12, "1 years"}, {30, "2 years, 6 months"}, {360, "30 years"}};
  for (auto [months, text] : cases) EXPECT_EQ(DurationText(months), text) << months;
}

}  // namespace
}  // namespace qu
