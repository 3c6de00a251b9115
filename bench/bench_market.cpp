// SPDX-License-Identifier: GPL-3.0-or-later
// Market model throughput: a generated intake stream (70 % "OF", 20 % "T2", 10 % "CS"/"MM"/"OD"/
// "HB", one frame in 20 a kind "3" batch) through process_frame and the real handlers into 5 000
// instruments with 256 watched; the same with the lookups done by scanning; and the list files'
// save and load.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "stream_model.h"
#include "market/alerts.h"
#include "market/dispatch.h"
#include "market/instruments.h"
#include "market/lock.h"
#include "market/quotes.h"
#include "market/trades.h"
#include "frontends/headless/headless.h"
#include "net/recording_format.h"
#include "net/replay.h"
#include "platform/platform.h"

namespace {

using namespace stream_model;

// The model with its list and watched instruments whose history has started, and two streams:
// a long one, and a short one for the slow scanning baseline.
const Stream& prepared(bool short_one = false) {
  static Stream streams[2];
  static bool ready = [] {
    market_stream::Generator g(5, INSTRUMENTS, watched_indexes());
    set_up(g);
    start_histories();
    streams[0] = make_stream(g, 200000);
    streams[1] = make_stream(g, 4000);
    return true;
  }();
  (void)ready;
  return streams[short_one ? 1 : 0];
}

void run_stream(benchmark::State& state, bool linear) {
  const Stream& s = prepared(linear);
  set_linear_lookup(linear);
  for (auto _ : state)
    for (const market_stream::Frame& f : s.frames) process_frame(f.body.c_str(), static_cast<int>(f.body.size()), f.kind);
  set_linear_lookup(false);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * s.messages);
}

void BM_MarketStream(benchmark::State& state) { run_stream(state, false); }

// The same stream with an armed alert on every watched instrument, at levels no price reaches, so
// every trade and snapshot is checked and nothing fires.
void BM_MarketStreamAlerts(benchmark::State& state) {
  prepared();
  for (int w : watched_indexes())
    if (!set_price_alert(market_stream::code_of(w).c_str(), ALERT_LEVEL_MAX, 1)) {
      state.SkipWithError("alert refused");
      return;
    }
  state.counters["alerts"] = price_alert_count();
  run_stream(state, false);
  clear_alerts();
}

// A recorded day replayed at --speed 0 through the frame cutter and the real handlers: 1 000 000
// messages written as a recording in the simulator's format, then played from the file.
void BM_ReplayDay(benchmark::State& state) {
  prepared();
  static std::string path;
  static long messages = 0;
  if (path.empty()) {
    market_stream::Generator g(7, INSTRUMENTS, watched_indexes());
    std::vector<std::string> list;
    for (int i = 0; i < 1000000; ++i) list.push_back(g.message(market_stream::BENCH_MIX, nullptr));
    messages = static_cast<long>(list.size());
    std::vector<market_stream::Frame> frames = market_stream::cut_frames(g.frames(list));
    const char* base = std::getenv("TARVIK_BENCH_DIR");
    path = std::string(base ? base : "/tmp") + "/bench_replay_" + std::to_string(getpid()) + ".rec";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
      state.SkipWithError("cannot write the recording");
      return;
    }
    std::fwrite(RECORDING_MAGIC, 1, RECORDING_MAGIC_SIZE, f);
    uint32_t t = 0;
    for (const market_stream::Frame& fr : frames) {
      char head[6];
      std::snprintf(head, sizeof head, "%05u", static_cast<unsigned>(fr.body.size()));
      const uint32_t length = static_cast<uint32_t>(6 + fr.body.size());
      const uint32_t fields[3] = {t++ / 16, 0, length};  // little-endian hosts only, as the build is
      std::fwrite(fields, 4, 3, f);
      std::fputc(fr.kind, f);
      std::fwrite(head, 1, 5, f);
      std::fwrite(fr.body.data(), 1, fr.body.size(), f);
    }
    std::fclose(f);
  }
  uint64_t frames = 0, handled = 0;
  for (auto _ : state) {
    ReplayResult r = replay_file(path.c_str(), 0);
    if (r.end != ReplayEnd::complete) {
      state.SkipWithError("the replay did not complete");
      break;
    }
    frames = r.frames;
    handled = r.handled;
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["handled"] = static_cast<double>(handled);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * messages);
  std::remove(path.c_str());
  path.clear();
}
void BM_MarketStreamLinear(benchmark::State& state) { run_stream(state, true); }

void BM_SaveLoadLists(benchmark::State& state) {
  prepared();
  // TARVIK_BENCH_DIR picks the file system (the syncs of the atomic replace dominate on a disk).
  const char* base = std::getenv("TARVIK_BENCH_DIR");
  std::string templ = std::string(base ? base : "/tmp") + "/bench_market_XXXXXX";
  std::vector<char> pattern(templ.begin(), templ.end());
  pattern.push_back(0);
  if (!mkdtemp(pattern.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::string folder = std::string(pattern.data()) + "/";
  set_data_folder(folder.c_str());
  for (auto _ : state) {
    if (save_lists() != 0 || load_lists() != 0) {
      state.SkipWithError("save or load failed");
      break;
    }
  }
  state.counters["instruments"] = instrument_count();
  set_data_folder("");
  std::filesystem::remove_all(pattern.data());
}

}  // namespace

BENCHMARK(BM_MarketStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarketStreamAlerts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayDay)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MarketStreamLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveLoadLists)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
