// Extended options: the US rule, balloons, extra series, skipped months,
// rate changes, principal rules, the balance on a date and the run's guard,
// checked against a plain event-by-event simulation written here.
#include <string>

#include "tests/loans/amortization_fixture.h"
#include "worksheet/dates.h"

namespace qu {
namespace testing_amort {
namespace {

struct Event {
  Date date;
  long double payment;
};

// Simple interest on 30/360 days between the given payments.
std::vector<Row> Simulate(long double balance, Date start, long double rate,
                          const std::vector<Event>& events, bool usRule) {
  std::vector<Row> rows;
  long double shortfall = 0;
  Date prev = start;
  for (const Event& e : events) {
    const long double interest = rate * Days360(prev, e.date) / 360 * (balance - shortfall);
    balance += interest - e.payment;
    if (usRule) shortfall = std::max<long double>(0, shortfall + interest - e.payment);
    rows.push_back({e.date, e.payment, interest, balance, shortfall, true});
    prev = e.date;
  }
  return rows;
}

std::vector<Event> Regular(Date first, int n, long double payment) {
  std::vector<Event> v;
  for (int k = 0; k < n; ++k) v.push_back({AddPeriods(first, 12, k), payment});
  return v;
}

void ExpectRows(const std::vector<Row>& got, const std::vector<Row>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); ++k) {
    SCOPED_TRACE("row " + std::to_string(k));
    EXPECT_EQ(got[k].date, want[k].date);
    EXPECT_NEAR(static_cast<double>(got[k].payment), static_cast<double>(want[k].payment), 1e-6);
    EXPECT_NEAR(static_cast<double>(got[k].interest), static_cast<double>(want[k].interest), 1e-6);
    EXPECT_NEAR(static_cast<double>(got[k].balance), static_cast<double>(want[k].balance), 1e-6);
    EXPECT_NEAR(static_cast<double>(got[k].shortfall), static_cast<double>(want[k].shortfall), 1e-6);
  }
}

class ExtendedTest : public AmortTest {
 protected:
  // 10,000 at 12% from 1 January 1994, first payment 1 February.
  LoanLine line_ = Monthly(10000, 0.12, 12, 900);
  ExtendedOptions ext_;
  void SetUp() override {
    AmortTest::SetUp();
    ext_.on = true;
  }
  std::vector<Row> Table() {
    Amortization a(line_, ext_, CurrentConventions());
    RecordingTable t;
    RunOptions o;
    o.table = &t;
    RunResult r = a.Run(o);
    EXPECT_TRUE(r.ok);
    return t.rows;
  }
};

TEST_F(ExtendedTest, UsRuleKeepsUnpaidInterestApart) {
  // Payments below the interest, then a balloon that clears the tally.
  line_.payment = 50;
  ext_.balloons = {{D(1994, 5, 1), 1000, kEnteredStatus}};
  gSettings.balloonPlusRegular = 1;
  line_.periods = 8;
  line_.lastDate = AddPeriods(line_.firstDate, 12, 7);
  std::vector<Event> ev = Regular(line_.firstDate, 8, 50);
  ev[3].payment = 1050;
  for (int us : {1, 0}) {
    SCOPED_TRACE(us);
    gSettings.usRule = static_cast<uint8_t>(us);
    std::vector<Row> rows = Table();
    ExpectRows(rows, Simulate(10000, D(1994, 1, 1), 0.12L, ev, us == 1));
    if (us) {
      EXPECT_NEAR(static_cast<double>(rows[0].shortfall), 50, 1e-9);
      // The second period's interest is on balance less shortfall: 1% of 10,000.
      EXPECT_NEAR(static_cast<double>(rows[1].interest), 100, 1e-9);
      EXPECT_EQ(rows[3].shortfall, 0);
    } else {
      EXPECT_NEAR(static_cast<double>(rows[1].interest), 100.5, 1e-9);
    }
  }
}

struct BalloonCase {
  Date date;
  int plusRegular;
  long double paymentThatDay;
  size_t rows;
};

TEST_F(ExtendedTest, BalloonsOnAndOffTheRegularDates) {
  line_.payment = 500;
  const BalloonCase cases[] = {
      {D(1994, 5, 1), 0, 5000, 12},
      {D(1994, 5, 1), 1, 5500, 12},
      {D(1994, 5, 15), 0, 5000, 13},
      {D(1994, 5, 15), 1, 5000, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.date.day) + " plus=" + std::to_string(c.plusRegular));
    gSettings.balloonPlusRegular = static_cast<uint8_t>(c.plusRegular);
    ext_.balloons = {{c.date, 5000, kEnteredStatus}};
    std::vector<Event> ev = Regular(line_.firstDate, 12, 500);
    if (c.date.day == 1) {
      ev[3].payment = c.paymentThatDay;
    } else {
      ev.insert(ev.begin() + 4, Event{c.date, c.paymentThatDay});
    }
    std::vector<Row> rows = Table();
    ASSERT_EQ(rows.size(), c.rows);
    ExpectRows(rows, Simulate(10000, D(1994, 1, 1), 0.12L, ev, false));
    // The run consumed nothing of the list.
    ASSERT_EQ(ext_.balloons.size(), 1u);
    EXPECT_EQ(ext_.balloons[0].amount, 5000);
  }
}

TEST_F(ExtendedTest, DailyConventionCompoundsWithinThePeriod) {
  // Under daily quoting a period's interest is e^(delta t) - 1 on the
  // balance, delta the continuous equivalent of the loan rate.
  gSettings.ratePeriods = kDailyCode;
  line_.payment = 900;
  ext_.balloons = {{D(1994, 5, 15), 2000, kEnteredStatus}};
  std::vector<Row> rows = Table();
  const long double delta = 12 * std::log1p(0.01L);
  long double b = 10000;
  Date prev = D(1994, 1, 1);
  ASSERT_EQ(rows.size(), 13u);
  for (const Row& r : rows) {
    const long double i = b * std::expm1(delta * Days360(prev, r.date) / 360);
    EXPECT_NEAR(static_cast<double>(r.interest), static_cast<double>(i), 1e-6);
    b += i - r.payment;
    prev = r.date;
  }
  EXPECT_NEAR(static_cast<double>(rows[0].interest), 100, 1e-9);
}

TEST_F(ExtendedTest, BalloonOnASeriesDate) {
  // A series payment of 200 and a balloon of 3,000 on 15 March: the balloon
  // adds to the series under PlusReg and replaces it otherwise.
  line_.payment = 900;
  ExtraPaymentSeries s;
  s.firstDate = D(1994, 3, 15);
  s.lastDate = D(1994, 4, 15);
  s.code = 12;
  s.amount = 200;
  s.amountState = kEnteredStatus;
  ext_.series = {s};
  ext_.balloons = {{D(1994, 3, 15), 3000, kEnteredStatus}};
  for (int plus : {0, 1}) {
    SCOPED_TRACE(plus);
    gSettings.balloonPlusRegular = static_cast<uint8_t>(plus);
    std::vector<Event> ev = Regular(line_.firstDate, 12, 900);
    ev.insert(ev.begin() + 2, Event{D(1994, 3, 15), plus ? 3200.0L : 3000.0L});
    ev.insert(ev.begin() + 4, Event{D(1994, 4, 15), 200});
    ExpectRows(Table(), Simulate(10000, D(1994, 1, 1), 0.12L, ev, false));
  }
}

TEST_F(ExtendedTest, TypedPaymentRoundsEachInterest) {
  line_.payment = 900;
  line_.paymentState = kEnteredStatus;
  ext_.balloons = {{D(1994, 5, 15), 1234.56, kEnteredStatus}};
  std::vector<Row> rows = Table();
  long double b = 10000;
  Date prev = D(1994, 1, 1);
  for (const Row& r : rows) {
    const long double raw = b * 0.12L * Days360(prev, r.date) / 360;
    EXPECT_NEAR(static_cast<double>(r.interest), static_cast<double>(std::round(raw * 100) / 100), 1e-9);
    b += r.interest - r.payment;
    prev = r.date;
  }
}

TEST_F(ExtendedTest, BalloonsSortAndMergeByDate) {
  std::vector<Balloon> b = {{D(1995, 3, 1), 100, 3}, {D(1994, 6, 1), 50, 3},
                            {D(1995, 3, 1), 25, 3},  {D(1994, 6, 2), 10, 3},
                            {D(1994, 6, 1), 5, 3}};
  SortAndMergeBalloons(b);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].date, D(1994, 6, 1));
  EXPECT_EQ(b[0].amount, 55);
  EXPECT_EQ(b[1].date, D(1994, 6, 2));
  EXPECT_EQ(b[1].amount, 10);
  EXPECT_EQ(b[2].date, D(1995, 3, 1));
  EXPECT_EQ(b[2].amount, 125);
}

TEST_F(ExtendedTest, ExtraSeriesPayOnTheirOwnDates) {
  line_.payment = 800;
  ExtraPaymentSeries s;
  s.firstDate = D(1994, 3, 15);
  s.lastDate = D(1994, 5, 15);
  s.code = 12;
  s.amount = 200;
  s.amountState = kEnteredStatus;
  ext_.series = {s};
  std::vector<Event> ev = Regular(line_.firstDate, 12, 800);
  ev.insert(ev.begin() + 2, Event{D(1994, 3, 15), 200});
  ev.insert(ev.begin() + 4, Event{D(1994, 4, 15), 200});
  ev.insert(ev.begin() + 6, Event{D(1994, 5, 15), 200});
  ExpectRows(Table(), Simulate(10000, D(1994, 1, 1), 0.12L, ev, false));
  // The series list is untouched by the run.
  EXPECT_EQ(ext_.series[0].nextDue, BlankDate());

  // Solving the payment with the series: the simulation closes at zero.
  Amortization a(line_, ext_, CurrentConventions());
  ASSERT_TRUE(a.SolveByIteration(Sought::kPayment));
  std::vector<Event> ev2 = Regular(line_.firstDate, 12, line_.payment);
  ev2.insert(ev2.begin() + 2, Event{D(1994, 3, 15), 200});
  ev2.insert(ev2.begin() + 4, Event{D(1994, 4, 15), 200});
  ev2.insert(ev2.begin() + 6, Event{D(1994, 5, 15), 200});
  EXPECT_NEAR(static_cast<double>(Simulate(10000, D(1994, 1, 1), 0.12L, ev2, false).back().balance), 0, 0.01);
  EXPECT_LT(line_.payment, static_cast<double>(Annuity(10000, 0.01L, 12)));
}

TEST_F(ExtendedTest, SkippedMonthPaysNothingWhileInterestAccrues) {
  line_.payment = 900;
  ext_.skipMonths = 1u << (7 - 1);  // July
  std::vector<Event> ev = Regular(line_.firstDate, 12, 900);
  ev[5].payment = 0;  // 1 July 1994
  std::vector<Row> rows = Table();
  ExpectRows(rows, Simulate(10000, D(1994, 1, 1), 0.12L, ev, false));
  ASSERT_EQ(rows[5].date, D(1994, 7, 1));
  EXPECT_EQ(rows[5].payment, 0);
  EXPECT_NEAR(static_cast<double>(rows[5].balance), static_cast<double>(rows[4].balance * 1.01L), 1e-9);
}

TEST_F(ExtendedTest, PrincipalTargetRaisesThePayment) {
  line_.payment = 100;
  line_.periods = 20;
  line_.lastDate = AddPeriods(line_.firstDate, 12, 19);
  ext_.principalTarget = 500;
  ext_.principalTargetState = kEnteredStatus;
  std::vector<Row> rows = Table();
  ASSERT_EQ(rows.size(), 20u);
  for (size_t k = 0; k < rows.size(); ++k) {
    EXPECT_NEAR(static_cast<double>(rows[k].balance), 10000 - 500.0 * (k + 1), 1e-6) << k;
    EXPECT_NEAR(static_cast<double>(rows[k].interest), 0.01 * (10000 - 500.0 * k), 1e-6) << k;
  }
  // A payment that already repays more than the target is left alone.
  line_.payment = 800;
  rows = Table();
  EXPECT_NEAR(static_cast<double>(rows[0].payment), 800, 1e-9);
}

TEST_F(ExtendedTest, InterestOnlyUntilADate) {
  ext_.interestOnlyUntil = D(1994, 7, 1);
  Amortization a(line_, ext_, CurrentConventions());
  EXPECT_EQ(a.FirstPeriodFraction(), 1);
  ASSERT_TRUE(a.SolveByIteration(Sought::kPayment));
  // Seven payments (July to January) repay the whole amount.
  EXPECT_NEAR(line_.payment, static_cast<double>(Annuity(10000, 0.01L, 7)), 0.005);
  std::vector<Row> rows = Table();
  ASSERT_EQ(rows.size(), 12u);
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(static_cast<double>(rows[k].payment), 100, 1e-9) << k;
    EXPECT_NEAR(static_cast<double>(rows[k].balance), 10000, 1e-9) << k;
  }
  EXPECT_NEAR(static_cast<double>(rows[5].payment), line_.payment, 1e-9);
}

class RateChangeTest : public ExtendedTest {
 protected:
  void SetUp() override {
    ExtendedTest::SetUp();
    line_ = Monthly(100000, 0.12, 360, Annuity(100000, 0.01L, 360));
  }
  // Balance after k payments at 1%, by recursion.
  long double BalanceAfter(int k) const {
    long double b = 100000;
    for (int j = 0; j < k; ++j) b = b * 1.01L - line_.payment;
    return b;
  }
};

TEST_F(RateChangeTest, NewRateRecomputesThePayment) {
  const Date change = AddPeriods(line_.firstDate, 12, 59);
  ext_.rateChanges = {{change, 0.06, kEnteredStatus, 0, kBlankStatus}};
  const long double expected = Annuity(BalanceAfter(60), 0.005L, 300);
  Amortization a(line_, ext_, CurrentConventions());
  RecordingTable t;
  RunOptions o;
  o.table = &t;
  RunResult r = a.Run(o);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(t.changes.size(), 1u);
  EXPECT_EQ(t.changes[0].date, change);
  EXPECT_NEAR(static_cast<double>(t.changes[0].rate), 0.06, 1e-12);
  EXPECT_NEAR(static_cast<double>(t.changes[0].payment), static_cast<double>(expected), 1e-6);
  EXPECT_NEAR(ext_.rateChanges[0].payment, static_cast<double>(expected), 1e-6);
  EXPECT_EQ(ext_.rateChanges[0].paymentState, kComputedStatus);
  EXPECT_NEAR(static_cast<double>(r.last.balance), 0, 0.01);
  EXPECT_NEAR(static_cast<double>(t.rows[60].interest), static_cast<double>(BalanceAfter(60) * 0.005L), 1e-6);
  // The run restored the loan rate and the payment in force, and a second
  // run reads the same.
  EXPECT_EQ(a.loanRate, static_cast<long double>(line_.rate));
  EXPECT_EQ(a.regularPayment, static_cast<long double>(line_.payment));
  RunResult again = a.Run();
  EXPECT_EQ(again.last.balance, r.last.balance);
  EXPECT_EQ(again.periods, r.periods);
}

TEST_F(RateChangeTest, RunFromAChange) {
  const Date change = AddPeriods(line_.firstDate, 12, 59);
  ext_.rateChanges = {{change, 0.06, kEnteredStatus, 0, kBlankStatus}};
  Amortization a(line_, ext_, CurrentConventions());
  RecordingTable t;
  RunOptions o;
  o.table = &t;
  o.fromRateChange = 0;
  RunResult r = a.Run(o);
  ASSERT_TRUE(r.ok);
  // Only the 300 periods after the change, at the new rate.
  ASSERT_EQ(t.rows.size(), 300u);
  EXPECT_EQ(t.rows.front().date, AddPeriods(change, 12, 1));
  EXPECT_NEAR(static_cast<double>(t.rows.front().interest), static_cast<double>(BalanceAfter(60) * 0.005L), 1e-6);
  EXPECT_NEAR(ext_.rateChanges[0].payment, static_cast<double>(Annuity(BalanceAfter(60), 0.005L, 300)), 1e-6);
  EXPECT_NEAR(static_cast<double>(r.last.balance), 0, 0.01);
  EXPECT_EQ(t.rows.back().date, line_.lastDate);
}

TEST_F(RateChangeTest, NewPaymentSolvesTheRate) {
  const Date change = AddPeriods(line_.firstDate, 12, 59);
  const long double payment = Annuity(BalanceAfter(60), 0.0075L, 300);
  ext_.rateChanges = {{change, 0, kBlankStatus, static_cast<double>(payment), kEnteredStatus}};
  Amortization a(line_, ext_, CurrentConventions());
  RunResult r = a.Run();
  ASSERT_TRUE(r.ok);
  EXPECT_NEAR(ext_.rateChanges[0].rate, 0.09, 1e-5);
  EXPECT_EQ(ext_.rateChanges[0].rateState, kComputedStatus);
  EXPECT_NEAR(static_cast<double>(r.last.balance), 0, 0.01);
  EXPECT_TRUE(rec_.shown.empty());
}

TEST_F(RateChangeTest, UnreachablePaymentFailsOnce) {
  // A new payment of 1.00 cannot repay the balance at any rate the secant
  // may try: the run fails and the message shows once, also when the
  // payment solve around it runs many trials.
  const Date change = AddPeriods(line_.firstDate, 12, 59);
  ext_.rateChanges = {{change, 0, kBlankStatus, 1.0, kEnteredStatus}};
  Amortization a(line_, ext_, CurrentConventions());
  EXPECT_FALSE(a.Run().ok);
  ASSERT_EQ(rec_.shown.size(), 1u);
  EXPECT_EQ(rec_.shown[0], "Computation of payment amount or interest rate did not converge.");
  BeginComputation();
  rec_.shown.clear();
  EXPECT_FALSE(a.SolveByIteration(Sought::kPayment));
  EXPECT_EQ(rec_.shown.size(), 1u);
}

TEST_F(RateChangeTest, ChangesApplyInDateOrderWhenSolvingThePayment) {
  // Rate and payment both given at the later change; the first only
  // changes the rate, so its payment is found with the later change in
  // force. Both payments close the loan in an independent recursion.
  line_.periods = 36;
  line_.lastDate = AddPeriods(line_.firstDate, 12, 35);
  ext_.rateChanges = {{AddPeriods(line_.firstDate, 12, 11), 0.09, kEnteredStatus, 0, kBlankStatus},
                      {AddPeriods(line_.firstDate, 12, 23), 0.06, kEnteredStatus, 3000, kEnteredStatus}};
  SortRateChanges(ext_.rateChanges);
  Amortization a(line_, ext_, CurrentConventions());
  ASSERT_TRUE(a.SolveByIteration(Sought::kPayment));
  const long double p1 = line_.payment, p2 = ext_.rateChanges[0].payment;
  long double b = 100000;
  for (int k = 0; k < 12; ++k) b = b * 1.01L - p1;
  EXPECT_EQ(ext_.rateChanges[0].paymentState, kComputedStatus);
  for (int k = 12; k < 24; ++k) b = b * 1.0075L - p2;
  for (int k = 24; k < 36; ++k) b = b * 1.005L - 3000;
  EXPECT_NEAR(static_cast<double>(b), 0, 0.01);
}

TEST_F(ExtendedTest, BalanceAsOfADate) {
  line_.payment = 900;
  Amortization a(line_, ext_, CurrentConventions());
  long double bal = 0;
  EXPECT_FALSE(a.BalanceAsOf(D(1993, 12, 31), bal));
  ASSERT_EQ(rec_.shown.size(), 1u);
  EXPECT_EQ(rec_.shown[0], "It makes no sense to ask for the loan balance before the loan date.");

  ASSERT_TRUE(a.BalanceAsOf(D(1994, 1, 16), bal));
  EXPECT_NEAR(static_cast<double>(bal), 10000 * (1 + 0.12 * 15 / 360), 1e-9);

  std::vector<Row> sim = Simulate(10000, D(1994, 1, 1), 0.12L, Regular(line_.firstDate, 12, 900), false);
  ASSERT_TRUE(a.BalanceAsOf(D(1994, 4, 16), bal));
  EXPECT_NEAR(static_cast<double>(bal), static_cast<double>(sim[2].balance * (1 + 0.12L * 15 / 360)), 1e-6);
  ASSERT_TRUE(a.BalanceAsOf(D(1994, 4, 1), bal));
  EXPECT_NEAR(static_cast<double>(bal), static_cast<double>(sim[2].balance), 1e-6);

  ASSERT_TRUE(a.BalanceAsOf(D(1995, 2, 1), bal));
  EXPECT_EQ(bal, 0);
  EXPECT_EQ(rec_.shown.size(), 1u);
}

TEST_F(ExtendedTest, StopsAtATargetBalance) {
  line_.payment = 900;
  Amortization a(line_, ext_, CurrentConventions());
  RunOptions o;
  o.stopAtBalance = true;
  o.stopBalance = 5000;
  RunResult r = a.Run(o);
  ASSERT_TRUE(r.ok);
  std::vector<Row> sim = Simulate(10000, D(1994, 1, 1), 0.12L, Regular(line_.firstDate, 12, 900), false);
  size_t k = 0;
  while (sim[k].balance > 5000) ++k;
  EXPECT_EQ(r.last.previousDate, sim[k].date);
  EXPECT_TRUE(rec_.shown.empty());
}

TEST_F(ExtendedTest, RunFindsTheEndWhenTheCountIsOpen) {
  line_.payment = static_cast<double>(Annuity(10000, 0.01L, 12));
  line_.countFixed = false;
  line_.periods = 0;
  line_.lastDate = BlankDate();
  Amortization a(line_, ext_, CurrentConventions());
  ASSERT_TRUE(a.SolvePeriodCount());
  EXPECT_EQ(line_.periods, 12);
  EXPECT_EQ(line_.lastDate, D(1995, 1, 1));

  line_.payment = 50;  // never pays off
  line_.countFixed = false;
  Amortization b(line_, ext_, CurrentConventions());
  EXPECT_FALSE(b.SolvePeriodCount());
  EXPECT_EQ(rec_.shown.back(), "Payment amount is too small to compute number of periods.");
}

// An open count runs as far as the calendar goes: a payoff in 2091 is found,
// and a loan never paid off ends at the calendar's last day with the
// too-small message, whatever the schedule's step.
TEST_F(ExtendedTest, OpenCountRunsToTheCalendarsEnd) {
  LoanLine late = Monthly(100000, 0.06, 360, Annuity(100000, 0.005L, 360), D(2060, 12, 1));
  late.countFixed = false;
  late.periods = 0;
  late.lastDate = BlankDate();
  Amortization a(late, ext_, CurrentConventions());
  ASSERT_TRUE(a.SolvePeriodCount()) << (rec_.shown.empty() ? "" : rec_.shown.back());
  EXPECT_EQ(late.periods, 360);
  EXPECT_EQ(late.lastDate, D(2090, 12, 1));

  for (int code : {12, 24, 26, 52}) {
    SCOPED_TRACE("per year " + std::to_string(code));
    rec_.shown.clear();
    LoanLine never = Monthly(10000, 0.12, 12, 10, D(2060, 1, 1));
    never.code = code;
    never.countFixed = false;
    never.periods = 0;
    never.lastDate = BlankDate();
    Amortization b(never, ext_, CurrentConventions());
    EXPECT_FALSE(b.SolvePeriodCount());
    ASSERT_EQ(rec_.shown.size(), 1u);
    EXPECT_EQ(rec_.shown[0], "Payment amount is too small to compute number of periods.");
  }
}

TEST_F(ExtendedTest, LastPaymentOffTheScheduleIsReported) {
  line_.lastDate = D(1994, 6, 15);
  Amortization a(line_, ext_, CurrentConventions());
  RunResult r = a.Run();
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(rec_.shown.size(), 1u);
  EXPECT_EQ(rec_.shown[0], "Internal error - last payment not found.  Please contact Dune & Fable.");
  EXPECT_TRUE(calcAborted);
}

TEST_F(ExtendedTest, ScheduleThatCannotMoveEndsTheRun) {
  // No payment frequency: the schedule never advances; the run ends with
  // the guard's message instead of looping.
  line_.code = 0;
  Amortization a(line_, ext_, CurrentConventions());
  EXPECT_FALSE(a.Run().ok);
  ASSERT_EQ(rec_.shown.size(), 1u);
  EXPECT_EQ(rec_.shown[0], "Internal error - last payment not found.  Please contact Dune & Fable.");
  EXPECT_FALSE(a.SolveByIteration(Sought::kPayment));
  EXPECT_EQ(rec_.shown.size(), 2u);
}

TEST_F(ExtendedTest, PresentValueAtTheLoanRateIsTheAmount) {
  // Discounting each payment continuously at the loan's own continuous rate
  // gives back the amount borrowed.
  line_.payment = static_cast<double>(Annuity(10000, 0.01L, 12));
  Amortization a(line_, ext_, CurrentConventions());
  RunOptions o;
  o.presentValue = true;
  o.untilPaidOff = true;
  o.trialRate = 12 * std::log1p(0.01L);
  RunResult r = a.Run(o);
  ASSERT_TRUE(r.ok);
  EXPECT_NEAR(static_cast<double>(r.presentValue), 10000, 0.01);
}

TEST_F(ExtendedTest, OddFirstPeriodInRuns) {
  // Loan on 15 January, first payment 1 March. Prepaid: the run charges a
  // full month from 1 February; not prepaid: the 46 days from the loan date.
  line_.loanDate = D(1994, 1, 15);
  line_.firstDate = D(1994, 3, 1);
  line_.lastDate = AddPeriods(line_.firstDate, 12, 11);
  line_.payment = static_cast<double>(Annuity(10000, 0.01L, 12));
  for (int prepaid : {1, 0}) {
    SCOPED_TRACE(prepaid);
    gSettings.prepaidFirstInterest = static_cast<uint8_t>(prepaid);
    std::vector<Row> rows = Table();
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_NEAR(static_cast<double>(rows[0].interest), prepaid ? 100.0 : 10000 * 0.12 * 46 / 360, 1e-9);
    // Present values are measured from the loan date either way.
    Amortization a(line_, ext_, CurrentConventions());
    RunOptions o;
    o.presentValue = true;
    o.untilPaidOff = true;
    o.trialRate = 0.1L;
    RunResult r = a.Run(o);
    ASSERT_TRUE(r.ok);
    long double pv = 0;
    for (const Row& row : rows)
      pv += row.payment * std::exp(-0.1L * Days360(line_.loanDate, row.date) / 360);
    pv += rows.back().balance * std::exp(-0.1L * Days360(line_.loanDate, rows.back().date) / 360);
    EXPECT_NEAR(static_cast<double>(r.presentValue), static_cast<double>(pv), 1e-6);
  }
}

TEST_F(ExtendedTest, CancelledTableStops) {
  line_.payment = 900;
  Amortization a(line_, ext_, CurrentConventions());
  RecordingTable t;
  t.cancelAfter = 3;
  RunOptions o;
  o.table = &t;
  RunResult r = a.Run(o);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(t.rows.size(), 3u);
  EXPECT_TRUE(rec_.shown.empty());
}

}  // namespace
}  // namespace testing_amort
}  // namespace qu
