// The APR of a 360-payment loan with points, by the closed-form present
// value and by full runs (the exact method), against a bare
// payment-by-payment loop over the same 360 periods. Each benchmark reports
// its time and, as the counter x_bare_loop, how many bare loops it costs.
#include <benchmark/benchmark.h>

#include <chrono>

#include "loans/amortization.h"
#include "loans/apr.h"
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

long double BareLoop(long double balance, long double g, long double p) {
  for (int k = 0; k < kPeriods; ++k) balance = balance * g - p;
  return balance;
}

double BareLoopSeconds() {
  static double seconds = [] {
    constexpr int reps = 200000;
    auto t0 = std::chrono::steady_clock::now();
    long double sink = 0;
    for (int r = 0; r < reps; ++r) {
      long double b = 200000 + r * 1e-9L;
      benchmark::DoNotOptimize(b);
      sink += BareLoop(b, 1 + 0.0675L / 12, 1297.20L);
    }
    benchmark::DoNotOptimize(sink);
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    return d.count() / reps;
  }();
  return seconds;
}

template <typename F>
void Measure(benchmark::State& state, F&& body) {
  RecordingMessages quiet;
  ScopedMessages scope(&quiet);
  const Settings saved = gSettings;
  double total = 0;
  long n = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    body(state);
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    total += d.count();
    ++n;
  }
  gSettings = saved;
  RecomputeDaysPerYear();
  if (n > 0) state.counters["x_bare_loop"] = total / n / BareLoopSeconds();
}

void BM_BareLoop(benchmark::State& state) {
  Measure(state, [](benchmark::State&) {
    long double b = 200000;
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(BareLoop(b, 1 + 0.0675L / 12, 1297.20L));
  });
}
BENCHMARK(BM_BareLoop);

void BM_AprClosedForm(benchmark::State& state) {
  const LoanLine base = Mortgage();
  Measure(state, [&](benchmark::State& st) {
    LoanLine l = base;
    ExtendedOptions ext;
    BeginComputation();
    if (!ComputeApr(l, ext)) st.SkipWithError("did not converge");
    benchmark::DoNotOptimize(l.apr);
  });
}
BENCHMARK(BM_AprClosedForm)->Unit(benchmark::kMicrosecond);

void BM_AprByRuns(benchmark::State& state) {
  const LoanLine base = Mortgage();
  gSettings.exactMethod = 1;  // the runs replace the closed form
  Measure(state, [&](benchmark::State& st) {
    LoanLine l = base;
    ExtendedOptions ext;
    BeginComputation();
    if (!ComputeApr(l, ext)) st.SkipWithError("did not converge");
    benchmark::DoNotOptimize(l.apr);
  });
}
BENCHMARK(BM_AprByRuns)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
