// SPDX-License-Identifier: GPL-3.0-or-later
// Paint cycles of the views as the window runs them (the shell's paint of the current view: cream
// clear, the view, present), on a model of 50 watched instruments with five offer lines each and one of them with 20 000 trades.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/font.h"
#include "gfx/surface.h"
#include "market/instruments.h"
#include "market/link.h"
#include "market/lock.h"
#include "market/portfolio.h"
#include "market/trades.h"
#include "platform/platform.h"
#include "shell/view_switch.h"
#include "util/convert.h"
#include "util/settings.h"
#include "views/quote_table.h"
#include "views/transaction_list.h"
#include "views/view.h"
#include "window_host.h"

namespace {

int send_nothing(const char*) { return 0; }
void status_nothing(const char*) {}
int never_ready() { return 0; }

void build_model() {
  static bool built = false;
  if (built) return;
  built = true;
  install_window_host();
  build_circle_table();
  if (!load_font_tables()) std::fprintf(stderr, "font tables missing\n");
  static const MarketLink link = {send_nothing, status_nothing};
  static const MarketHooks hooks = {never_ready, nullptr, table_selection, set_table_selection};
  set_market_link(&link);
  set_market_hooks(&hooks);
  set_data_folder("");
  (void)load_lists();  // no folder: the built-in list, which needs nothing but memory
  g_settings.wNameMode = 1;
  g_settings.typKolDodatkowa = 5;
  for (int i = 0; i < 50; ++i) {
    InstrumentRecord r{};
    std::snprintf(r.short_name, sizeof r.short_name, "INSTR%02d", i);
    std::snprintf(r.full_name, sizeof r.full_name, "Instrument numer %d", i);
    std::memcpy(r.group_code, "01A", 3);
    std::memset(&r.last_price_x, NO_EXTRA_DIGITS, 10);
    r.quote_time = CalendarTime{2008, 1, 0, 5, 14, 5, static_cast<uint16_t>(i), 0};
    r.last_price = 10000 + 137 * i;
    r.reference_price = 10000;
    r.open_price = 9950;
    r.high_price = r.last_price;
    r.low_price = 9900;
    r.limit_high = 11000;
    r.limit_low = 9000;
    r.last_volume = 100u * i;
    r.total_volume = 123456u * i;
    r.turnover = 98765432u + i;
    r.open_interest = 3000u * i;
    r.status[0] = "S23P"[i % 4];
    r.status[1] = "xZHB"[i % 4];
    for (int l = 0; l < BOOK_LINES; ++l) {
      r.bid_price[l] = r.last_price - 10 * (l + 1);
      r.ask_price[l] = r.last_price + 10 * (l + 1);
      r.bid_volume[l] = 1000 * (l + 1) + i;
      r.ask_volume[l] = 120000 * (l + 1) + i;
      r.bid_orders[l] = l + 1;
      r.ask_orders[l] = 2 * l + 1;
    }
    {
      MarketGuard guard(market_lock());
      if (add_instrument(r) != 1) std::abort();  // the scenes need every instrument
    }
    add_watch_entry(r.short_name, r.full_name);
    MarketGuard guard(market_lock());
    WatchEntry* e = find_watch_entry(r.short_name);
    e->offer_lines = 5;
    e->price_flash = i % 3 ? FLASH_UP : FLASH_DOWN;
    e->book_flash[i % 30] = FLASH_UP;
    e->row_flash = i % 5 == 0 ? 16 : 0;
  }
  // Every instrument held, so that the profit column has a cell in every row.
  for (int i = 0; i < 50; ++i) {
    PortfolioTransaction t{};
    std::snprintf(t.code, sizeof t.code, "INSTR%02d", i);
    t.date = 20080102;
    t.side = PORTFOLIO_BUY;
    t.quantity = 100 + i;
    t.price = 1000000 + 1000 * i;
    t.commission = 1900;
    t.multiplier = 1;
    if (add_portfolio_transaction(t) != PortfolioRefusal::none) std::abort();
  }
  MarketGuard guard(market_lock());
  WatchEntry* e = find_watch_entry("INSTR07");
  e->watch_flags |= WATCH_HISTORY_STARTED | WATCH_HISTORY_REQUESTED;
  if (reserve_trades("INSTR07", 20000) != 1) std::abort();
  for (int t = 0; t < 20000; ++t)
    store_trade("INSTR07", 1199523600u + 2 * t, 1 + t, 10000 + (t * 7) % 300, NO_EXTRA_DIGITS, 1 + t % 5000, 0);
}

void paint_cycles(benchmark::State& state, int view, uint32_t sort = 0, const char* filter = "") {
  build_model();
  g_settings.TabelaSort = sort;
  set_table_filter(filter);
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  resize_surface(nullptr, Rect{0, 0, w, h});
  platform_set_screen(w, h);
  platform_set_wide_screen(w > 240);
  g_main_view.view = static_cast<uint8_t>(view);
  select_instrument_by_name("INSTR07");
  for (auto _ : state) {
    paint_main_view(surface);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  g_settings.TabelaSort = 0;
  set_table_filter("");
}

void BM_PaintQuoteTable(benchmark::State& state) { paint_cycles(state, VIEW_TABLE); }
// The same paint with the table sorted by name (the dearest key) and filtered by a text every row
// holds: the rows matched and ordered again each paint, into the order and the rows of the
// unsorted paint, so that the two differ by the sort and the filter alone.
void BM_PaintQuoteTableSorted(benchmark::State& state) {
  paint_cycles(state, VIEW_TABLE, SORT_NAME, "instr");
}

// The order made again for a full watch list of 256 instruments, as a paint does first, by the name
// (the dearest key: texts compared) and by the price. Runs last: it fills the list the other scenes
// share.
void BM_SortQuoteTable256(benchmark::State& state) {
  build_model();
  for (int i = 50; i < WATCH_SLOTS; ++i) {
    InstrumentRecord r{};
    std::snprintf(r.short_name, sizeof r.short_name, "X%03d", (i * 37) % 1000);
    std::snprintf(r.full_name, sizeof r.full_name, "Walor %d", i);
    std::memcpy(r.group_code, "01A", 3);
    std::memset(&r.last_price_x, NO_EXTRA_DIGITS, 10);
    r.last_price = 5000 + (i * 7919) % 20000;
    r.reference_price = 10000;
    {
      MarketGuard guard(market_lock());
      (void)add_instrument(r);
    }
    add_watch_entry(r.short_name, r.full_name);
  }
  g_settings.TabelaSort = static_cast<uint32_t>(state.range(0)) | SORT_DESCENDING;
  MarketGuard guard(market_lock());
  if (update_shown_order() != WATCH_SLOTS) std::abort();
  for (auto _ : state) {
    benchmark::DoNotOptimize(update_shown_order());
    benchmark::ClobberMemory();
  }
  g_settings.TabelaSort = 0;
}

// The table with the additional column showing the portfolio's profit, against the same table
// with it showing the open interest (BM_PaintQuoteTable): the position found and valued per row.
void BM_PaintQuoteTableProfit(benchmark::State& state) {
  build_model();
  g_settings.typKolDodatkowa = COLUMN_PROFIT;
  paint_cycles(state, VIEW_TABLE);
  g_settings.typKolDodatkowa = 5;
}

void BM_PaintInfo(benchmark::State& state) { paint_cycles(state, VIEW_INFO); }
void BM_PaintTransactions(benchmark::State& state) { paint_cycles(state, VIEW_TRANSACTIONS); }

}  // namespace

BENCHMARK(BM_PaintQuoteTable)->Args({240, 320})->Args({1280, 800})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintQuoteTableProfit)->Args({240, 320})->Args({1280, 800})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintQuoteTableSorted)->Args({240, 320})->Args({1280, 800})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintInfo)->Args({240, 320})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintTransactions)->Args({240, 320})->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_SortQuoteTable256)->Arg(SORT_NAME)->Arg(SORT_PRICE)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
