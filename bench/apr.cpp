// The APR of a 360-payment loan with points, by the closed-form present
// value and by full runs (the exact method), against a bare
// payment-by-payment loop over the same 360 periods.
#include <benchmark/benchmark.h>

#include "bench/bare_loop.h"
#include "loans/amortization.h"
#include "loans/aprcalc.h"
#include "loans/rateconv.h"
#include "settings/settings.h"
#include "worksheet/dates.h"
#include "worksheet/messages.h"
#include "worksheet/model.h"

namespace {

using namespace qu;

constexpr int kPeriods = 360;

LoanLine Mortgage() {
  gSettings.basis = 1;
  gSettings.exactMethod = 0;
  gSettings.prepaidFirstInterest = 1;
  gSettings.interestInAdvance = 0;
  gSettings.usRule = 0;
  gSettings.ratePeriods = 12;
  RecomputeDaysPerYear();
  activeScreen = kAmortizationScreen;
  LoanLine l;
  l.amount = 200000;
  l.amountState = kEnteredStatus;
  l.loanDate = Date{15, 1, 124};
  l.loanDateState = kEnteredStatus;
  l.rate = 0.0675;
  l.rateState = kEnteredStatus;
  l.code = 12;
  l.codeState = kDefaultStatus;
  l.firstDate = Date{1, 3, 124};
  l.periods = kPeriods;
  l.lastDate = AddPeriods(l.firstDate, 12, kPeriods - 1);
  l.payment = 1297.20;
  l.paymentState = kEnteredStatus;
  l.points = 0.015;
  l.pointsState = kEnteredStatus;
  l.countFixed = true;
  return l;
}

const bench::BareLoop kBareLoop(kPeriods, 200000, 1 + 0.0675L / 12, 1297.20L, 200000);

void BM_BareLoop(benchmark::State& state) { bench::MeasureBareLoop(state, kBareLoop); }
BENCHMARK(BM_BareLoop);

void MeasureApr(benchmark::State& state, const LoanLine& base) {
  bench::Measure(state, kBareLoop, [&](benchmark::State& st) {
    LoanLine l = base;
    ExtendedOptions ext;
    BeginComputation();
    if (!ComputeApr(l, ext, CurrentConventions())) st.SkipWithError("did not converge");
    benchmark::DoNotOptimize(l.apr);
  });
}

void BM_AprClosedForm(benchmark::State& state) { MeasureApr(state, Mortgage()); }
BENCHMARK(BM_AprClosedForm)->Unit(benchmark::kMicrosecond);

void BM_AprByRuns(benchmark::State& state) {
  const LoanLine base = Mortgage();
  gSettings.exactMethod = 1;  // the runs replace the closed form
  MeasureApr(state, base);
}
BENCHMARK(BM_AprByRuns)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
