// SPDX-License-Identifier: GPL-3.0-or-later
// Throughput of the formatting operations the quote table calls for every cell of every repaint.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "util/format.h"

namespace {

// Varied inputs so the branches and digit counts are not the same every call.
constexpr int32_t prices[8] = {5, 1250, 12345, 123456, -150, 99999999, PRICE_PCRO, 4712};
constexpr uint32_t volumes[8] = {7, 999, 1500, 123456, 2500000, 12000000, 1500000000u, 4294967295u};

void BM_FormatPrice(benchmark::State& state) {
  unsigned i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(format_price(prices[i++ & 7], true));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatPrice);

void BM_FormatVolumeShort(benchmark::State& state) {
  unsigned i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(format_volume_short(volumes[i++ & 7], 0, false));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatVolumeShort);

void BM_FormatDatetime(benchmark::State& state) {
  CalendarTime t{2008, 1, 0, 11, 9, 30, 15, 0};
  unsigned i = 0;
  for (auto _ : state) {
    t.month = static_cast<uint16_t>(1 + (i & 7));
    t.second = static_cast<uint16_t>(i++ % 60);
    benchmark::DoNotOptimize(format_datetime(t, true, true, (i & 1) != 0));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatDatetime);

}  // namespace

BENCHMARK_MAIN();
