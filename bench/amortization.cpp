// Solving the payment of a 30-year weekly loan with extended options
// (extra series, balloons, rate changes), against a bare payment-by-payment
// loop over the same number of periods.
#include <benchmark/benchmark.h>

#include "bench/bare_loop.h"
#include "loans/amortization.h"
#include "loans/rateconv.h"
#include "settings/settings.h"
#include "worksheet/dates.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"

namespace {

using namespace qu;

Date D(int y, int m, int d) {
  return Date{static_cast<uint8_t>(d), static_cast<uint8_t>(m), static_cast<uint8_t>(y - 1900)};
}

constexpr int kPeriods = 30 * 52;

struct Loan {
  LoanLine line;
  ExtendedOptions ext;
};

Loan WeeklyLoan() {
  gSettings.basis = 0;  // weekly lines run on a 365 basis
  gSettings.exactMethod = 0;
  gSettings.prepaidFirstInterest = 1;
  gSettings.interestInAdvance = 0;
  gSettings.balloonPlusRegular = 1;
  gSettings.usRule = 0;
  gSettings.ratePeriods = 52;
  RecomputeDaysPerYear();
  activeScreen = kAmortizationScreen;
  Loan l;
  l.line.amount = 250000;
  l.line.amountState = kEnteredStatus;
  l.line.loanDate = D(2000, 1, 3);
  l.line.rate = 0.07;
  l.line.rateState = kEnteredStatus;
  l.line.code = 52;
  l.line.firstDate = AddPeriods(l.line.loanDate, 52, 1);
  l.line.periods = kPeriods;
  l.line.lastDate = AddPeriods(l.line.firstDate, 52, kPeriods - 1);
  l.line.payment = 380;
  l.line.countFixed = true;
  l.ext.on = true;
  ExtraPaymentSeries s;
  s.firstDate = D(2001, 1, 15);
  s.lastDate = D(2005, 12, 15);
  s.code = 12;
  s.amount = 150;
  s.amountState = kEnteredStatus;
  l.ext.series.push_back(s);
  l.ext.balloons = {{D(2003, 6, 30), 5000, kEnteredStatus},
                    {D(2010, 3, 1), 10000, kEnteredStatus},
                    {D(2018, 9, 17), 7500, kEnteredStatus}};
  SortAndMergeBalloons(l.ext.balloons);
  // Changes with both values: the final balance still depends on the
  // regular payment, so solving it takes real iterations.
  l.ext.rateChanges = {{AddPeriods(l.line.firstDate, 52, 259), 0.065, kEnteredStatus, 400, kEnteredStatus},
                       {AddPeriods(l.line.firstDate, 52, 779), 0.08, kEnteredStatus, 450, kEnteredStatus}};
  return l;
}

// The same loan whose last change gives only a rate: each run re-amortizes
// from that change with its own secant solve.
Loan WeeklyLoanWithRecomputedPayment() {
  Loan l = WeeklyLoan();
  l.ext.rateChanges[1].paymentState = kBlankStatus;
  return l;
}

const bench::BareLoop kBareLoop(kPeriods, 250000, 1 + 0.07L / 52, 380, 20000);

void BM_BareLoop(benchmark::State& state) { bench::MeasureBareLoop(state, kBareLoop); }
BENCHMARK(BM_BareLoop);

void BM_ExtendedRun(benchmark::State& state) {
  Loan l = WeeklyLoan();
  bench::Measure(state, kBareLoop, [&](benchmark::State&) {
    BeginComputation();
    Amortization a(l.line, l.ext, CurrentConventions());
    benchmark::DoNotOptimize(a.Run().last.balance);
  });
}
BENCHMARK(BM_ExtendedRun)->Unit(benchmark::kMicrosecond);

void BM_SolvePaymentExtended(benchmark::State& state) {
  Loan base = WeeklyLoan();
  bench::Measure(state, kBareLoop, [&](benchmark::State& st) {
    Loan l = base;
    BeginComputation();
    Amortization a(l.line, l.ext, CurrentConventions());
    if (!a.SolveByIteration(Sought::kPayment)) st.SkipWithError("did not converge");
    benchmark::DoNotOptimize(l.line.payment);
  });
}
BENCHMARK(BM_SolvePaymentExtended)->Unit(benchmark::kMillisecond);

void BM_RunWithRecomputedPayment(benchmark::State& state) {
  Loan base = WeeklyLoanWithRecomputedPayment();
  bench::Measure(state, kBareLoop, [&](benchmark::State&) {
    Loan l = base;
    BeginComputation();
    Amortization a(l.line, l.ext, CurrentConventions());
    benchmark::DoNotOptimize(a.Run().last.balance);
  });
}
BENCHMARK(BM_RunWithRecomputedPayment)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
