// SPDX-License-Identifier: GPL-3.0-or-later
// Chart speed: the whole paint cycle of view 3 at 320 × 240 by number of trades, and by the
// surface's size; the two ways of keeping the trade array still during a paint: holding the market
// lock while the chart reads the array in place, against copying the charted window under the lock
// and charting the copy; the longer periods read through a history provider and laid out, and
// "5 dni" read from a real history database.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "chart/chart.h"
#include "chart/chart_history.h"
#include "gfx/font.h"
#include "gfx/surface.h"
#include "history/history.h"
#include "market/instruments.h"
#include "market/link.h"
#include "market/lock.h"
#include "market/trades.h"
#include "platform/platform.h"
#include "shell/view_switch.h"
#include "util/convert.h"
#include "util/settings.h"
#include "views/quote_table.h"
#include "views/view.h"
#include "window_host.h"

namespace {

int send_nothing(const char*) { return 0; }
void status_nothing(const char*) {}
int never_ready() { return 0; }
uint32_t fixed_clock() { return 1199545509; }

// A watched, selected future with n trades of one day (09:00 .. 16:50), a random walk with open
// interest, and a 320 × 240 surface showing view 3. false when something is missing.
bool prepare(int n) {
  static const bool fonts = [] {
    install_window_host();
    build_circle_table();
    return load_font_tables();
  }();
  if (!fonts) return false;
  static const MarketLink link = {send_nothing, status_nothing};
  static const MarketHooks hooks = {never_ready, fixed_clock, table_selection, set_table_selection};
  set_market_link(&link);
  set_market_hooks(&hooks);
  set_data_folder("");
  if (load_lists() != 0) return false;
  g_chart = ChartState{};
  g_settings.bWykresBLACK = 1;
  g_settings.bWykresLOP = 0;
  g_settings.bWykresWolumen = 0;
  g_settings.bWykresODNIESIENIE = 1;
  InstrumentRecord r{};
  std::strcpy(r.short_name, "FW20M08");
  std::strcpy(r.full_name, "FW20M08");
  std::strcpy(r.group_code, "01F");
  std::strcpy(r.market, "gpw");
  std::memset(&r.last_price_x, NO_EXTRA_DIGITS, 10);
  r.last_price = 245000;
  r.reference_price = 244000;
  r.last_volume = 12;
  r.open_interest = 35000;
  {
    MarketGuard guard(market_lock());
    if (!add_instrument(r)) return false;
  }
  if (!add_watch_entry(r.short_name, r.full_name)) return false;
  MarketGuard guard(market_lock());
  WatchEntry* e = find_watch_entry(r.short_name);
  if (!e) return false;
  if (n > MAX_TRADE_RESERVE) {
    // Beyond the store's bound no download makes such an array; the chart must still draw one.
    const int slot = watch_slot_of(e);
    std::free(g_watch.trades[slot]);
    g_watch.trades[slot] = static_cast<TradeEntry*>(std::calloc(static_cast<size_t>(n), sizeof(TradeEntry)));
    if (!g_watch.trades[slot]) return false;
    e->trades_capacity = static_cast<uint32_t>(n);
  } else if (reserve_trades(r.short_name, n) != 1) {
    return false;
  }
  if (e->trades_capacity < static_cast<uint32_t>(n)) return false;
  set_table_selection(watch_slot_of(e));
  TradeEntry* t = g_watch.trades[watch_slot_of(e)];
  uint32_t s = 7;
  int32_t price = 245000;
  uint32_t oi = 35000;
  const uint32_t t0 = 1199523600, span = 28200;
  for (int k = 0; k < n; ++k) {
    s = s * 1664525u + 1013904223u;
    price += static_cast<int32_t>((s >> 8) % 201) - 100;
    if (price < 1000) price = 1000;
    oi += (s >> 20) % 21 - 10;
    t[k] = TradeEntry{t0 + static_cast<uint32_t>(static_cast<uint64_t>(span) * k / n), 1000u + static_cast<uint32_t>(k),
                      price, NO_EXTRA_DIGITS, 1 + (s >> 12) % 5000, oi};
  }
  e->trades_count = static_cast<uint32_t>(n);
  resize_surface(nullptr, Rect{0, 0, 320, 240});
  platform_set_screen(320, 240);
  g_main_view.view = VIEW_CHART;
  return true;
}

// The whole paint cycle of chart type `type` (typWykresu1): cream clear, clip, view 3 under the
// market lock, present.
void paint_chart_type(benchmark::State& state, uint32_t type) {
  const int n = static_cast<int>(state.range(0));
  if (!prepare(n)) {
    state.SkipWithError("no fonts or no memory for the trades");
    return;
  }
  g_settings.typWykresu1 = type;
  g_settings.WW_InterwalINN1 = 5;
  g_settings.WW_BWcandles1 = 0;
  for (auto _ : state) {
    paint_main_view(surface);
    benchmark::ClobberMemory();
  }
  g_settings.typWykresu1 = 0;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}

void BM_PaintChart(benchmark::State& state) { paint_chart_type(state, 0); }
BENCHMARK(BM_PaintChart)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// The line chart of 1000 trades by the surface's size: the handheld's portrait screen and two
// desktop windows, where the column tables span the whole width.
void BM_PaintChartBySize(benchmark::State& state) {
  if (!prepare(1000)) {
    state.SkipWithError("no fonts or no memory for the trades");
    return;
  }
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  resize_surface(nullptr, Rect{0, 0, w, h});
  platform_set_screen(w, h);
  g_settings.typWykresu1 = 0;
  for (auto _ : state) {
    paint_main_view(surface);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PaintChartBySize)->Args({240, 320})->Args({1280, 800})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

// Candlesticks of five minutes over the same trades: one walk cuts the day into intervals. Compared
// with BM_PaintChart at the same count in the same run.
void BM_PaintCandles(benchmark::State& state) { paint_chart_type(state, CHART_TYPE_CANDLES); }
BENCHMARK(BM_PaintCandles)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// What the lock is held for when the chart reads the array in place, less the drawing: the window
// and ranges, the layout and the column tables (both walks over the trades).
void BM_ChartDataInPlace(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  if (!prepare(n)) {
    state.SkipWithError("no fonts or no memory for the trades");
    return;
  }
  select_text_style(STYLE_8C);
  for (auto _ : state) {
    MarketGuard guard(market_lock());
    chart_range();
    chart_layout(0, 15, 319, 239);
    build_chart_columns();
    benchmark::DoNotOptimize(g_chart.columns.volume_max);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_ChartDataInPlace)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The other way: the lock is held only for copying the charted window into a buffer kept between
// paints, and the same walks then run on the copy outside the lock; the paint costs the copy more.
void BM_ChartCopyWindow(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  if (!prepare(n)) {
    state.SkipWithError("no fonts or no memory for the trades");
    return;
  }
  std::vector<TradeEntry> copy(static_cast<size_t>(n));
  for (auto _ : state) {
    MarketGuard guard(market_lock());
    const WatchEntry* e = shown_watch_entry();
    std::memcpy(copy.data(), trades_of(e), static_cast<size_t>(e->trades_count) * sizeof(TradeEntry));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n * static_cast<int64_t>(sizeof(TradeEntry)));
}
BENCHMARK(BM_ChartCopyWindow)->Arg(100000)->Unit(benchmark::kMicrosecond);

// ---- longer periods ----

// A history in memory: the daily bars and stored trades of the benchmark's one instrument.
std::vector<DayBar> g_bars;
std::vector<TradeEntry> g_stored;

int bench_day_bars(const char*, uint32_t from_date, uint32_t to_date, DayBar* out, int cap) {
  int n = 0;
  for (const DayBar& b : g_bars)
    if (b.date >= from_date && b.date <= to_date && n < cap) out[n++] = b;
  return n;
}

int bench_trades(const char*, uint32_t from_time, uint32_t to_time, TradeEntry* out, int cap) {
  auto it = std::lower_bound(g_stored.begin(), g_stored.end(), from_time,
                             [](const TradeEntry& t, uint32_t v) { return t.time < v; });
  int n = 0;
  for (; it != g_stored.end() && it->time < to_time && n < cap; ++it) out[n++] = *it;
  return n;
}

const ChartHistory BENCH_HISTORY = {bench_day_bars, bench_trades};

uint32_t date_of(uint32_t day) {
  const CalendarTime t = from_epoch_seconds(static_cast<int64_t>(day) * 86400, false);
  return t.year * 10000u + t.month * 100u + t.day;
}

// Today's 1000 trades of prepare(), the weekdays of the year before as daily bars, and the four
// trading days before today with stored_per_day trades each.
bool prepare_history(int stored_per_day) {
  if (!prepare(1000)) return false;
  const uint32_t today = 1199523600 / 86400;
  g_bars.clear();
  g_stored.clear();
  uint32_t s = 3;
  int64_t price4 = 24500000;
  std::vector<uint32_t> days;
  for (uint32_t d = today - 366; d < today; ++d)
    if ((d + 3) % 7 < 5) days.push_back(d);
  for (uint32_t d : days) {
    s = s * 1664525u + 1013904223u;
    DayBar b{};
    b.date = date_of(d);
    b.open4 = price4;
    price4 += static_cast<int64_t>((s >> 8) % 40001) - 20000;
    b.close4 = price4;
    b.high4 = std::max(b.open4, b.close4) + 5000;
    b.low4 = std::min(b.open4, b.close4) - 5000;
    b.volume = 100000 + (s >> 12) % 100000;
    g_bars.push_back(b);
  }
  for (size_t i = days.size() - 4; i < days.size(); ++i) {
    int32_t price = 245000;
    for (int k = 0; k < stored_per_day; ++k) {
      s = s * 1664525u + 1013904223u;
      price += static_cast<int32_t>((s >> 8) % 201) - 100;
      g_stored.push_back(TradeEntry{days[i] * 86400 + 32400 + static_cast<uint32_t>(28200ull * k / stored_per_day),
                                    1u + static_cast<uint32_t>(k), price, NO_EXTRA_DIGITS, 1 + (s >> 12) % 5000, 35000});
    }
  }
  chart_set_history(&BENCH_HISTORY);
  return true;
}

// Reading a period whole and laying it out, as when the instrument, the period or the day changes:
// what is kept is dropped first, so every pass asks the provider again.
// from_file: the stored trades are written to a history database in a scratch folder first and
// read back through it, as the program reads them.
void read_and_lay_out(benchmark::State& state, int period, uint32_t type, int stored_per_day, bool from_file = false) {
  if (!prepare_history(stored_per_day)) {
    state.SkipWithError("no fonts or no memory for the trades");
    return;
  }
  char folder[] = "/tmp/bench_chart_history_XXXXXX";
  if (from_file) {
    if (!mkdtemp(folder) || history_open(folder) != HistoryOpen::opened) {
      state.SkipWithError("the database did not open");
      return;
    }
    for (size_t i = 0; i < g_stored.size(); ++i) {
      history_note_trade("FW20M08", g_stored[i]);
      if ((i & 4095) == 4095) (void)history_flush();
    }
    if (history_flush() != 0) {
      state.SkipWithError("the trades were not stored");
      history_close();
      return;
    }
    chart_set_history(history_chart_provider());
  }
  g_settings.WW_Okres1 = static_cast<uint32_t>(period);
  g_settings.typWykresu1 = type;
  g_settings.WW_InterwalINN1 = 5;
  select_text_style(STYLE_8C);
  int64_t elements = 0;
  for (auto _ : state) {
    chart_history_forget();
    MarketGuard guard(market_lock());
    elements = chart_range();
    chart_layout(0, 15, 319, 239);
    if (type == 0) build_chart_columns();
    benchmark::DoNotOptimize(g_chart.window.range);
  }
  state.counters["elements"] = static_cast<double>(elements);
  g_settings.WW_Okres1 = 0;
  g_settings.typWykresu1 = 0;
  chart_set_history(nullptr);
  if (from_file) {
    history_close();
    std::filesystem::remove_all(folder);
  }
}

// A year of daily bars (with today's from the quote) as candles and as the line.
void BM_HistoryYearOfBars(benchmark::State& state) {
  read_and_lay_out(state, CHART_PERIOD_YEAR, static_cast<uint32_t>(state.range(0)), 0);
}
BENCHMARK(BM_HistoryYearOfBars)->Arg(0)->Arg(CHART_TYPE_CANDLES)->Unit(benchmark::kMicrosecond);

// "5 dni" over 500 000 stored trades (four days of 125 000) and today's 1000: the line and
// five-minute candles.
void BM_HistoryFiveDays(benchmark::State& state) {
  read_and_lay_out(state, CHART_PERIOD_5_DAYS, static_cast<uint32_t>(state.range(0)), 125000);
}
BENCHMARK(BM_HistoryFiveDays)->Arg(0)->Arg(CHART_TYPE_CANDLES)->Unit(benchmark::kMillisecond);

// The same five days read from the history database on disk: the whole of what "5 dni" costs when
// the instrument, the period or the day changes.
void BM_HistoryFiveDaysFromTheFile(benchmark::State& state) {
  read_and_lay_out(state, CHART_PERIOD_5_DAYS, static_cast<uint32_t>(state.range(0)), 125000, true);
}
BENCHMARK(BM_HistoryFiveDaysFromTheFile)->Arg(0)->Arg(CHART_TYPE_CANDLES)->Unit(benchmark::kMillisecond);

// The paint that follows, with the period kept: the whole cycle of view 3 over the same five days.
void BM_PaintFiveDays(benchmark::State& state) {
  if (!prepare_history(125000)) {
    state.SkipWithError("no fonts or no memory for the trades");
    return;
  }
  g_settings.WW_Okres1 = CHART_PERIOD_5_DAYS;
  g_settings.typWykresu1 = static_cast<uint32_t>(state.range(0));
  g_settings.WW_InterwalINN1 = 5;
  for (auto _ : state) {
    paint_main_view(surface);
    benchmark::ClobberMemory();
  }
  g_settings.WW_Okres1 = 0;
  g_settings.typWykresu1 = 0;
  chart_set_history(nullptr);
}
BENCHMARK(BM_PaintFiveDays)->Arg(0)->Arg(CHART_TYPE_CANDLES)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
