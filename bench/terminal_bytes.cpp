// What the terminal renderer writes: bytes and time for one changed cell
// against a whole repaint, in each colour depth.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "shell/console/renderer.h"

namespace {

qu::Frame BusyFrame() {
  // A worksheet-like screen: runs of text in a few attributes, box lines.
  qu::Frame f;
  std::mt19937 rng(7);
  const uint8_t attrs[] = {0x1F, 0x1E, 0x70, 0x30, 0x4F};
  for (int r = 0; r < qu::kRows; ++r) {
    uint8_t attr = attrs[rng() % 5];
    for (int c = 0; c < qu::kCols; ++c) {
      if (rng() % 12 == 0) attr = attrs[rng() % 5];
      uint8_t ch = (r == 0 || r == qu::kRows - 1) ? 0xCD : static_cast<uint8_t>(' ' + rng() % 95);
      f.cells[r][c] = {ch, attr};
    }
  }
  return f;
}

qu::Renderer Make(int depth) {
  qu::RenderCaps caps;
  caps.depth = static_cast<qu::ColorDepth>(depth);
  return qu::Renderer(caps);
}

void OneChangedCell(benchmark::State& state) {
  qu::Renderer r = Make(static_cast<int>(state.range(0)));
  qu::Frame f = BusyFrame();
  r.Render(f);
  size_t bytes = 0;
  int i = 0;
  for (auto _ : state) {
    qu::Cell& cell = f.cells[(i * 7) % qu::kRows][(i * 13) % qu::kCols];
    cell.ch = static_cast<uint8_t>(cell.ch ^ 1);
    cell.attr = static_cast<uint8_t>(cell.attr ^ 0x11);
    ++i;
    std::string out = r.Render(f);
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void FullFrame(benchmark::State& state) {
  qu::Renderer r = Make(static_cast<int>(state.range(0)));
  qu::Frame f = BusyFrame();
  size_t bytes = 0;
  for (auto _ : state) {
    r.Invalidate();
    std::string out = r.Render(f);
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void UnchangedFrame(benchmark::State& state) {
  qu::Renderer r = Make(static_cast<int>(state.range(0)));
  qu::Frame f = BusyFrame();
  r.Render(f);
  for (auto _ : state) {
    std::string out = r.Render(f);
    benchmark::DoNotOptimize(out);
  }
}

// 0 = 16 ANSI colours, 1 = 256 palette, 2 = 24-bit.
BENCHMARK(OneChangedCell)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(FullFrame)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(UnchangedFrame)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
