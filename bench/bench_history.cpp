// SPDX-License-Identifier: GPL-3.0-or-later
// The history database: the market stream of bench_market with the database off and on (each
// iteration stores its trades afresh), the writer's own cost per stored trade, the bytes on disk
// per stored trade, a year of daily bars and 500 000 stored trades read as the chart reads them.
// TARVIK_BENCH_DIR picks the file system of the database (default /tmp).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "stream_model.h"
#include "frontends/headless/headless.h"
#include "history/history.h"
#include "market/dispatch.h"
#include "market/instruments.h"
#include "market/lock.h"
#include "market/quotes.h"
#include "market/trades.h"

namespace {

using namespace stream_model;

// A scratch folder under TARVIK_BENCH_DIR, removed at exit.
std::string scratch(const char* tag) {
  const char* base = std::getenv("TARVIK_BENCH_DIR");
  std::string templ = std::string(base ? base : "/tmp") + "/bench_history_" + tag + "_XXXXXX";
  std::vector<char> pattern(templ.begin(), templ.end());
  pattern.push_back(0);
  if (!mkdtemp(pattern.data())) return "";
  return std::string(pattern.data()) + "/";
}

// The watched instruments start their histories afresh, so the same stream stores its trades again.
void restart_histories() {
  forget_stored_trades();
  g_list_marks.complete = true;
  start_histories();
}

const Stream& prepared() {
  static Stream s;
  static bool ready = [] {
    market_stream::Generator g(5, INSTRUMENTS, watched_indexes());
    set_up(g);
    s = make_stream(g, 200000);
    return true;
  }();
  (void)ready;
  return s;
}

uint64_t stored_total() {
  MarketGuard guard(market_lock());
  uint64_t n = 0;
  for (int i = 0; const WatchEntry* e = watch_entry_at(i); ++i) n += e->trades_count;
  return n;
}

// Arg 0: no database; 1: the database on, its writer committing beside the stream.
void BM_MarketStreamHistory(benchmark::State& state) {
  const Stream& s = prepared();
  const std::string folder = scratch("stream");
  if (state.range(0) && history_open(folder.c_str()) != HistoryOpen::opened) {
    state.SkipWithError("the database did not open");
    return;
  }
  uint64_t stored = 0;
  for (auto _ : state) {
    state.PauseTiming();
    restart_histories();
    state.ResumeTiming();
    for (const market_stream::Frame& f : s.frames) process_frame(f.body.c_str(), static_cast<int>(f.body.size()), f.kind);
    state.PauseTiming();
    stored += stored_total();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * s.messages);
  state.counters["stored_trades_per_iteration"] = static_cast<double>(stored) / static_cast<double>(state.iterations());
  if (state.range(0)) {
    (void)history_flush();
    state.counters["written"] = static_cast<double>(history_stats().written);
    state.counters["dropped"] = static_cast<double>(history_stats().dropped);
    state.counters["writer_cpu_ns_per_trade"] =
        static_cast<double>(history_stats().writer_cpu_ns) / static_cast<double>(history_stats().written);
    history_close();
  }
  std::filesystem::remove_all(folder);
}

// The writer alone: batches of 100 000 new trades over 20 instruments noted, then committed.
void BM_WriterPerTrade(benchmark::State& state) {
  const std::string folder = scratch("writer");
  if (history_open(folder.c_str()) != HistoryOpen::opened) {
    state.SkipWithError("the database did not open");
    return;
  }
  constexpr uint32_t BATCH = 100000;
  uint32_t no = 0;
  for (auto _ : state) {
    for (uint32_t i = 0; i < BATCH; ++i) {
      ++no;
      char code[16];
      std::snprintf(code, sizeof code, "W%02u", no % 20);
      history_note_trade(code, TradeEntry{1700000000u + no / 8, no, static_cast<int32_t>(10000 + no % 500), 255, 1 + no % 900, 0});
      if ((i & 4095) == 4095) (void)history_flush();  // the buffer is drained as the stream fills it
    }
    if (history_flush() != 0) {
      state.SkipWithError("the writer stopped");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * BATCH);
  // The writer thread's own processor time per trade, beside the wall time of the whole.
  const HistoryStats stats = history_stats();
  state.counters["writer_cpu_ns_per_trade"] =
      stats.written ? static_cast<double>(stats.writer_cpu_ns) / static_cast<double>(stats.written) : 0;
  history_close();
  std::filesystem::remove_all(folder);
}

// 1 000 000 trades of 50 instruments over 20 days written, the file closed (its journal checkpointed
// into it): the file's bytes per trade.
void BM_BytesPerTrade(benchmark::State& state) {
  double per_trade = 0;
  for (auto _ : state) {
    const std::string folder = scratch("bytes");
    if (history_open(folder.c_str()) != HistoryOpen::opened) {
      state.SkipWithError("the database did not open");
      return;
    }
    constexpr uint32_t TRADES = 1000000;
    for (uint32_t no = 1; no <= TRADES; ++no) {
      char code[16];
      std::snprintf(code, sizeof code, "KOD%02u", no % 50);
      const uint32_t day = no / (TRADES / 20);
      history_note_trade(code, TradeEntry{1700000000u + day * 86400 + (no % 50000) / 2, no % 50000 + 1,
                                          static_cast<int32_t>(10000 + no % 700), 255, 1 + no % 2000, 0});
      if ((no & 4095) == 0) (void)history_flush();
    }
    (void)history_flush();
    history_close();
    struct stat st {};
    (void)stat((folder + HISTORY_FILE).c_str(), &st);
    per_trade = static_cast<double>(st.st_size) / TRADES;
    std::filesystem::remove_all(folder);
  }
  state.counters["bytes_per_trade"] = per_trade;
}

// Ten years of daily bars stored; one year (about 250 days) read through the chart's provider.
void BM_DayBarsYear(benchmark::State& state) {
  const std::string folder = scratch("bars");
  if (history_open(folder.c_str()) != HistoryOpen::opened) {
    state.SkipWithError("the database did not open");
    return;
  }
  std::vector<DayBar> bars;
  for (uint32_t y = 2015; y < 2025; ++y)
    for (uint32_t m = 1; m <= 12; ++m)
      for (uint32_t d = 1; d <= 21; ++d) bars.push_back(DayBar{y * 10000 + m * 100 + d, 100, 120, 90, 110, 1000, 5000, 0});
  int added = 0, replaced = 0;
  for (const char* code : {"KGHM", "PKN", "CDR"})
    if (history_put_day_bars(code, bars.data(), static_cast<int>(bars.size()), &added, &replaced) != 0) {
      state.SkipWithError("bars not stored");
      return;
    }
  const ChartHistory* provider = history_chart_provider();
  DayBar out[400];
  int n = 0;
  for (auto _ : state) {
    n = provider->day_bars("PKN", 20230101, 20231231, out, 400);
    benchmark::DoNotOptimize(out);
  }
  state.counters["bars"] = n;
  history_close();
  std::filesystem::remove_all(folder);
}

// 500 000 stored trades of one instrument over five days (with another instrument's beside them),
// read through the chart's provider as "5 dni" reads them.
void BM_Trades500k(benchmark::State& state) {
  const std::string folder = scratch("trades");
  if (history_open(folder.c_str()) != HistoryOpen::opened) {
    state.SkipWithError("the database did not open");
    return;
  }
  const uint32_t start = 1700000000u / 86400 * 86400 + 9 * 3600;
  for (uint32_t no = 1; no <= 600000; ++no) {
    const char* code = no % 6 == 0 ? "PKN" : "KGHM";
    const uint32_t day = (no - 1) / 120000;
    history_note_trade(code, TradeEntry{start + day * 86400 + ((no - 1) % 120000) / 4, no, 10000, 255, 1, 0});
    if ((no & 4095) == 0) (void)history_flush();
  }
  (void)history_flush();
  std::vector<TradeEntry> out(600000);
  const ChartHistory* provider = history_chart_provider();
  int n = 0;
  for (auto _ : state) {
    n = provider->trades("KGHM", start - 3600, start + 5 * 86400, out.data(), static_cast<int>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["trades"] = n;
  history_close();
  std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_MarketStreamHistory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_WriterPerTrade)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BytesPerTrade)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DayBarsYear)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Trades500k)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
