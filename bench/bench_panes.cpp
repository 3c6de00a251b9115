// SPDX-License-Identifier: GPL-3.0-or-later
// The four views at once, as a 1920 × 1080 window shows them in panes at zoom 1: the panes laid
// out as the window lays them out in its drawing client (below the status line, above the soft
// keys, the default splits), each view painted into its pane's surface by the shell's pane paint
// (cream clear, the view, the table's focus frame, the window's present), on a watch list of 30
// instruments with their offer books and 1 000 trades of the selected one. BM_PaintFourPanes is the
// whole frame; BM_PaintPane each pane alone, to show which view costs what.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chart/chart.h"
#include "gfx/font.h"
#include "gfx/surface.h"
#include "market/instruments.h"
#include "market/link.h"
#include "market/lock.h"
#include "market/trades.h"
#include "platform/platform.h"
#include "shell/main_window.h"
#include "shell/view_switch.h"
#include "util/settings.h"
#include "util/text.h"
#include "views/quote_table.h"
#include "views/view.h"
#include "window_host.h"

namespace {

int send_nothing(const char*) { return 0; }
void status_nothing(const char*) {}
int never_ready() { return 0; }
uint32_t fixed_clock() { return 1199545509; }

constexpr int INSTRUMENTS = 30;
constexpr int TRADES = 1000;
constexpr const char* SELECTED = "PKN";

// Codes and names of the watch list: short and long names side by side, as a user's list has them.
const char* const codes[INSTRUMENTS] = {"KGHM", "PKN", "PKOBP", "PZU",     "PEO",     "LPP",   "CDR",    "ALE",
                                        "DNP",  "PGE", "OPL",   "CPS",     "JSW",     "MBK",   "SPL",    "ACP",
                                        "TPE",  "ENA", "KRU",   "BDX",     "FW20M08", "FW20U08", "WIG20", "MWIG40",
                                        "ATT",  "CCC", "EUR",   "GTC",     "BHW",     "MIL"};
const char* const names[INSTRUMENTS] = {
    "KGHM Polska Miedź"_pl, "Orlen",           "PKO Bank Polski",  "PZU",           "Bank Pekao",
    "LPP",                  "CD Projekt",      "Allegro",          "Dino Polska",   "PGE Polska Grupa Energetyczna",
    "Orange Polska",        "Cyfrowy Polsat",  "JSW",              "mBank",         "Santander Bank Polska",
    "Asseco Poland",        "Tauron",          "Enea",             "Kruk",          "Budimex",
    "Kontrakt FW20M08",     "Kontrakt FW20U08", "WIG20",           "mWIG40",        "Grupa Azoty",
    "CCC",                  "Eurocash",        "Globe Trade Centre", "Bank Handlowy", "Bank Millennium"};

// The books of a real list differ: a few instruments show five lines, most one to three, some none.
constexpr int offer_lines_of[6] = {5, 3, 0, 1, 5, 2};

bool build_model() {
  static int built = -1;
  if (built >= 0) return built == 1;
  built = 0;
  install_window_host();
  build_circle_table();
  if (!load_font_tables()) return false;
  static const MarketLink link = {send_nothing, status_nothing};
  static const MarketHooks hooks = {never_ready, fixed_clock, table_selection, set_table_selection};
  set_market_link(&link);
  set_market_hooks(&hooks);
  set_data_folder("");
  if (load_lists() != 0) return false;
  g_settings.typKolDodatkowa = 5;
  for (int i = 0; i < INSTRUMENTS; ++i) {
    InstrumentRecord r{};
    std::snprintf(r.short_name, sizeof r.short_name, "%s", codes[i]);
    std::snprintf(r.full_name, sizeof r.full_name, "%s", names[i]);
    std::memcpy(r.group_code, i == 20 || i == 21 ? "01F" : "01A", 3);
    std::memcpy(r.market, "gpw", 3);
    std::memset(&r.last_price_x, NO_EXTRA_DIGITS, 10);
    r.quote_time = CalendarTime{2008, 1, 0, 5, 14, 5, static_cast<uint16_t>(i), 0};
    r.last_price = 2450 + 1379 * i;
    r.reference_price = r.last_price - 40 + 7 * (i % 12);
    r.open_price = r.reference_price + 5;
    r.high_price = r.last_price + (i % 3 == 0 ? 0 : 25);
    r.low_price = r.reference_price - 60;
    r.limit_high = r.reference_price * 11 / 10;
    r.limit_low = r.reference_price * 9 / 10;
    r.last_volume = 100u * i + 7;
    r.total_volume = 123456u * i + 99;
    r.turnover = 98765432u + 1000u * i;
    r.open_interest = i == 20 || i == 21 ? 35000u : 0;
    r.status[0] = "S23P"[i % 4];
    r.status[1] = "xZHB"[i % 4];
    for (int l = 0; l < BOOK_LINES; ++l) {
      r.bid_price[l] = r.last_price - 5 * (l + 1);
      r.ask_price[l] = r.last_price + 5 * (l + 1);
      r.bid_volume[l] = 1000 * (l + 1) + 37 * i;
      r.ask_volume[l] = 12000 * (l + 1) + 11 * i;
      r.bid_orders[l] = l + 1;
      r.ask_orders[l] = 2 * l + 1;
    }
    {
      MarketGuard guard(market_lock());
      if (add_instrument(r) != 1) return false;
    }
    if (!add_watch_entry(r.short_name, r.full_name)) return false;
    MarketGuard guard(market_lock());
    WatchEntry* e = find_watch_entry(r.short_name);
    if (!e) return false;
    e->offer_lines = static_cast<uint8_t>(offer_lines_of[i % 6]);
    e->price_flash = i % 3 ? FLASH_UP : FLASH_DOWN;
    e->book_flash[i % 30] = FLASH_UP;
    e->row_flash = i % 5 == 0 ? 16 : 0;
  }
  {
    // One day of the selected instrument's trades, 09:00 .. 16:50, a random walk about its price.
    MarketGuard guard(market_lock());
    find_watch_entry(SELECTED)->watch_flags |= WATCH_HISTORY_STARTED | WATCH_HISTORY_REQUESTED;
    if (reserve_trades(SELECTED, TRADES) != 1) return false;
    uint32_t s = 7;
    int32_t price = find_instrument(SELECTED)->last_price;
    const uint32_t t0 = 1199523600, span = 28200;
    for (int k = 0; k < TRADES; ++k) {
      s = s * 1664525u + 1013904223u;
      price += static_cast<int32_t>((s >> 8) % 21) - 10;
      if (price < 100) price = 100;
      const uint32_t time = t0 + static_cast<uint32_t>(static_cast<uint64_t>(span) * k / TRADES);
      (void)store_trade(SELECTED, time, 1000u + k, price, NO_EXTRA_DIGITS, 1 + (s >> 12) % 5000, 0);
    }
  }
  platform_set_screen(1920, 1080);
  platform_set_wide_screen(true);
  built = 1;
  return true;
}

// The window's drawing client at 1920 × 1080 and zoom 1: the status line above it, the soft-key
// bar (26 pixels) below; in it the panes as the window's splitters place them.
void lay_out_panes() {
  const MainLayout window = main_window_layout(1920, 1080, 26, 0, false, false);
  const Rect& c = window.client;
  const PaneLayout l = pane_layout(c.right - c.left, c.bottom - c.top, stored_pane_splits(), PANE_GAP);
  for (int v = 0; v < 4; ++v) resize_pane(v, l.pane[v].right - l.pane[v].left, l.pane[v].bottom - l.pane[v].top);
}

bool prepare() {
  if (!build_model()) return false;
  static const bool panes = [] {
    g_main_view.view = VIEW_TABLE;  // the table has the keys
    set_panes(true);
    lay_out_panes();
    // The selection scrolls the table as its pane shows it.
    return select_instrument_by_name(SELECTED) == 1;
  }();
  return panes;
}

constexpr int paint_order[4] = {VIEW_TABLE, VIEW_CHART, VIEW_TRANSACTIONS, VIEW_INFO};

void BM_PaintFourPanes(benchmark::State& state) {
  if (!prepare()) {
    state.SkipWithError("no fonts or no model");
    return;
  }
  for (auto _ : state) {
    for (int view : paint_order) paint_pane(view);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PaintFourPanes)->Unit(benchmark::kMicrosecond);

// One pane alone; its size in the counters.
void BM_PaintPane(benchmark::State& state, int view) {
  if (!prepare()) {
    state.SkipWithError("no fonts or no model");
    return;
  }
  for (auto _ : state) {
    paint_pane(view);
    benchmark::ClobberMemory();
  }
  state.counters["width"] = pane_surface(view).visible_width;
  state.counters["height"] = pane_surface(view).surface_height;
}
BENCHMARK_CAPTURE(BM_PaintPane, table, VIEW_TABLE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaintPane, chart, VIEW_CHART)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaintPane, transactions, VIEW_TRANSACTIONS)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaintPane, info, VIEW_INFO)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
