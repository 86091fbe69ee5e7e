// The yardstick of the loan benchmarks: a bare payment-by-payment loop over
// as many periods as the loan has. Each benchmark reports its time and, as
// the counter x_bare_loop, how many bare loops that time buys.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

#include "loans/rateconv.h"
#include "settings/settings.h"
#include "worksheet/messages.h"

namespace qu::bench {

class BareLoop {
 public:
  // reps: how many loops one measurement of the yardstick times.
  BareLoop(int periods, long double balance, long double growth, long double payment, int reps)
      : periods_(periods), balance_(balance), growth_(growth), payment_(payment), reps_(reps) {}

  long double Run(long double balance) const {
    for (int k = 0; k < periods_; ++k) balance = balance * growth_ - payment_;
    return balance;
  }
  long double balance() const { return balance_; }

  // Seconds of one loop, measured once.
  double Seconds() const {
    if (seconds_ < 0) {
      auto t0 = std::chrono::steady_clock::now();
      long double sink = 0;
      for (int r = 0; r < reps_; ++r) {
        long double b = balance_ + r * 1e-9L;
        benchmark::DoNotOptimize(b);
        sink += Run(b);
      }
      benchmark::DoNotOptimize(sink);
      std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
      seconds_ = d.count() / reps_;
    }
    return seconds_;
  }

 private:
  int periods_;
  long double balance_, growth_, payment_;
  int reps_;
  mutable double seconds_ = -1;
};

// Times body once a benchmark iteration, messages kept quiet and the
// settings put back afterwards.
template <typename F>
void Measure(benchmark::State& state, const BareLoop& yardstick, F&& body) {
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
  if (n > 0) state.counters["x_bare_loop"] = total / n / yardstick.Seconds();
}

// The yardstick itself, as a benchmark of its own.
inline void MeasureBareLoop(benchmark::State& state, const BareLoop& yardstick) {
  Measure(state, yardstick, [&](benchmark::State&) {
    long double b = yardstick.balance();
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(yardstick.Run(b));
  });
}

}  // namespace qu::bench
