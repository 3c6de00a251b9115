// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up of the view tests: fonts loaded, a fresh market model without files or network,
// the selection hooked to the quote table, and a fixture model of instruments, books and trades.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/font.h"
#include "paint_fixture.h"
#include "gfx/png.h"
#include "gfx/surface.h"
#include "market/alerts.h"
#include "market/instruments.h"
#include "market/link.h"
#include "market/lock.h"
#include "market/trades.h"
#include "platform/platform.h"
#include "util/convert.h"
#include "util/settings.h"
#include "util/text.h"
#include "views/info_view.h"
#include "views/quote_table.h"
#include "views/transaction_list.h"
#include "views/view.h"

namespace views_test {

using paint_test::fixed_clock;
using paint_test::paint_surface_at;

// Empties the model, the view state and the settings the views read.
inline void reset_model() {
  paint_test::reset_painting_model();
  transaction_list_reset();
  g_settings.wNameMode = 1;
  g_settings.typKol4 = 3;
  g_settings.typKol5 = 12;
  g_settings.typKol6 = 13;
  g_settings.typKolDodatkowa = 0;
  g_settings.bShowOpen = g_settings.bShowMinMax = g_settings.bShowWidelki = 1;
  g_settings.bTNsekundy = 0;
  g_settings.Paleta = 0;
}

using paint_test::blank_record;

// Adds the instrument to both lists; returns its watch slot (-1 when refused).
inline int watch(const InstrumentRecord& r, int offer_lines) {
  {
    MarketGuard guard(market_lock());
    if (!add_instrument(r)) return -1;
  }
  if (!add_watch_entry(r.short_name, r.full_name)) return -1;
  MarketGuard guard(market_lock());
  WatchEntry* e = find_watch_entry(r.short_name);
  if (!e) return -1;
  e->offer_lines = static_cast<uint8_t>(offer_lines);
  return watch_slot_of(e);
}

// A watched code without an instrument record.
inline int watch_unknown(const char* code) {
  if (!add_watch_entry(code, code)) return -1;
  MarketGuard guard(market_lock());
  return watch_slot_of(find_watch_entry(code));
}

inline WatchEntry* entry(const char* code) { return find_watch_entry(code); }
inline InstrumentRecord* record(const char* code) { return find_instrument(code); }

inline void set_book(InstrumentRecord& r, int level, int32_t bid_orders, int32_t bid_volume, int32_t bid_price,
                     int32_t ask_price, int32_t ask_volume, int32_t ask_orders) {
  r.bid_orders[level] = bid_orders;
  r.bid_volume[level] = bid_volume;
  r.bid_price[level] = bid_price;
  r.ask_price[level] = ask_price;
  r.ask_volume[level] = ask_volume;
  r.ask_orders[level] = ask_orders;
}

inline CalendarTime at(int h, int m, int s) { return CalendarTime{2008, 1, 0, 5, static_cast<uint16_t>(h), static_cast<uint16_t>(m), static_cast<uint16_t>(s), 0}; }

// Opens the history of a watched code and stores n trades from 09:00:00, 37 s apart, with prices
// walking by the steps given (cycled), starting at start.
inline void store_trades(const char* code, int n, int32_t start, std::vector<int32_t> steps, uint8_t extra,
                         uint32_t open_interest) {
  MarketGuard guard(market_lock());
  WatchEntry* e = find_watch_entry(code);
  ASSERT_NE(e, nullptr);
  e->watch_flags |= WATCH_HISTORY_STARTED | WATCH_HISTORY_REQUESTED;
  const uint32_t t0 = to_epoch_seconds(at(9, 0, 0), false);
  int32_t price = start;
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(store_trade(code, t0 + 37 * i, 1000 + i, price, extra, 100 + (i * 7919) % 4000,
                          open_interest ? open_interest + i * 3 : 0),
              1);
    price += steps[i % steps.size()];
  }
}

// Opens the history of a watched code and stores TRADES_PER_INSTRUMENT_LIMIT trades from 09:00:00,
// one every 50 ms, prices walking in a saw of 64 hundredths from start; then, with refuse, one more
// that the store refuses at its bound.
inline void fill_to_the_bound(const char* code, int32_t start, bool refuse) {
  MarketGuard guard(market_lock());
  WatchEntry* e = find_watch_entry(code);
  ASSERT_NE(e, nullptr);
  e->watch_flags |= WATCH_HISTORY_STARTED | WATCH_HISTORY_REQUESTED;
  ASSERT_EQ(reserve_trades(code, MAX_TRADE_RESERVE), 1);
  const uint32_t t0 = to_epoch_seconds(at(9, 0, 0), false);
  for (uint32_t i = 0; i < TRADES_PER_INSTRUMENT_LIMIT; ++i) {
    const int32_t step = static_cast<int32_t>(i % 128);
    ASSERT_EQ(store_trade(code, t0 + i / 20, 1 + i, start + (step < 64 ? step : 128 - step), NO_EXTRA_DIGITS,
                          1 + i % 900, 0),
              1);
  }
  if (refuse) {
    ASSERT_EQ(store_trade(code, t0 + TRADES_PER_INSTRUMENT_LIMIT / 20, 1 + TRADES_PER_INSTRUMENT_LIMIT, start,
                          NO_EXTRA_DIGITS, 1, 0),
              0);
  }
}

// The quote block of a fixture record; a field left out stays zero, an extra-digits byte "none".
struct Quote {
  CalendarTime time{};
  int32_t last = 0;
  uint32_t last_volume = 0, total_volume = 0, turnover = 0, open_interest = 0;
  int32_t open = 0, reference = 0, high = 0, low = 0, theoretical_open = 0, limit_high = 0, limit_low = 0,
          settlement = 0, close = 0;
  const char* status = "";  // up to two characters
  uint8_t last_x = NO_EXTRA_DIGITS, open_x = NO_EXTRA_DIGITS, reference_x = NO_EXTRA_DIGITS,
          high_x = NO_EXTRA_DIGITS, low_x = NO_EXTRA_DIGITS;
};

inline InstrumentRecord quoted(const char* code, const char* full, const char* group, const Quote& q) {
  InstrumentRecord r = blank_record(code, full, group);
  r.quote_time = q.time;
  r.last_price = q.last;
  r.last_volume = q.last_volume;
  r.total_volume = q.total_volume;
  r.turnover = q.turnover;
  r.open_interest = q.open_interest;
  r.open_price = q.open;
  r.reference_price = q.reference;
  r.high_price = q.high;
  r.low_price = q.low;
  r.theoretical_open = q.theoretical_open;
  r.limit_high = q.limit_high;
  r.limit_low = q.limit_low;
  r.settlement_price = q.settlement;
  r.close_price = q.close;
  r.status[0] = q.status[0];
  r.status[1] = q.status[0] ? q.status[1] : 0;
  r.last_price_x = q.last_x;
  r.open_price_x = q.open_x;
  r.reference_price_x = q.reference_x;
  r.high_price_x = q.high_x;
  r.low_price_x = q.low_x;
  return r;
}

// The fixture model: twelve watched instruments (one without a record) in short-name order,
// full books, order codes, every trading-phase icon, fresh flashes, a currency pair with four
// decimals, a future in whole units, and trades for three of them.
inline void build_fixture_model() {
  reset_model();
  {
    InstrumentRecord r = quoted("KGHM", "KGHM Polska Miedź"_pl, "01A",
                                {.time = at(14, 5, 9), .last = 12350, .last_volume = 1500, .total_volume = 1234567,
                                 .turnover = 152000000, .open = 12100, .reference = 12000, .high = 12350,
                                 .low = 11900, .limit_high = 13200, .limit_low = 10800, .close = 12200, .status = "S"});
    set_book(r, 0, 4, 500, PRICE_PCRO, 12360, 1200, 3);
    set_book(r, 1, 12, 123456, 12340, 12370, 999999, 7);
    set_book(r, 2, 1, 2500000, 12330, 12380, 45000, 1);
    set_book(r, 3, 3, 800, 12320, 12390, 3100, 2);
    set_book(r, 4, 2, 150, 12310, 12400, 20, 1);
    watch(r, 5);
  }
  {
    InstrumentRecord r = quoted("PKOBP", "PKO Bank Polski", "01A",
                                {.time = at(8, 59, 30), .last = PRICE_PCRO, .reference = 4100, .theoretical_open = 4150,
                                 .limit_high = 4510, .limit_low = 3690, .status = "2H"});
    set_book(r, 0, 9, 30000, 4150, PRICE_PKC, 12000, 4);
    set_book(r, 1, 2, 1500, 4140, 4160, 800, 1);
    watch(r, 2);
  }
  {
    InstrumentRecord r = quoted("EURPLN", "EURPLN", "WAL",
                                {.time = at(14, 5, 0), .last = 432, .open = 431, .reference = 430, .high = 433,
                                 .low = 429, .status = "S", .last_x = 15, .open_x = 0, .reference_x = 50,
                                 .high_x = 10, .low_x = 95});
    set_book(r, 0, 0, 0, 432, 433, 0, 0);
    watch(r, 1);
  }
  {
    InstrumentRecord r = quoted("FW20M08", "FW20M08", "01F",
                                {.time = at(14, 4, 50), .last = 245000, .last_volume = 12, .total_volume = 25430,
                                 .turnover = 6200000, .open_interest = 35678, .open = 243900, .reference = 244000,
                                 .high = 246100, .low = 243500, .limit_high = 263500, .limit_low = 224500,
                                 .settlement = 244000, .status = "2"});
    set_book(r, 0, 5, 40, 244900, 245100, 25, 3);
    set_book(r, 1, 8, 112, 244800, 245200, 60, 6);
    set_book(r, 2, 11, 230, 244700, 245300, 140, 9);
    watch(r, 3);
  }
  {
    InstrumentRecord r = quoted("PEKAO", "Bank Pekao", "01A",
                                {.time = at(14, 3, 0), .last = 15020, .last_volume = 75, .total_volume = 88000,
                                 .turnover = 13300000, .reference = 15500, .high = 15600, .low = 15020,
                                 .status = "3Z"});
    set_book(r, 0, 2, 300, 15010, 15030, 450, 4);
    watch(r, 1);
  }
  watch(quoted("ORLEN", "PKN Orlen", "01A",
               {.last = 5230, .total_volume = 990, .turnover = 51777, .reference = 5230, .status = "3"}),
        0);
  {
    InstrumentRecord r = quoted("TPSA", "Telekomunikacja Polska", "01A",
                                {.last = 1846, .total_volume = 4400000, .turnover = 81000000, .reference = 1850,
                                 .status = "2B"});
    set_book(r, 0, 1, 5000, 1845, 1847, 1000, 1);
    watch(r, 1);
  }
  watch(quoted("WIG20", "WIG20", "00I", {.last = 345678, .turnover = 1500000000, .reference = 340000, .status = "S"}),
        0);
  watch_unknown("BRAK");
  {
    InstrumentRecord r = quoted("BZWBK", "Bank Zachodni WBK", "01A",
                                {.last = 23400, .total_volume = 12000, .turnover = 2800000, .reference = 23400});
    set_book(r, 0, 3, 200, 23390, 23410, 180, 2);
    set_book(r, 1, 1, 50, 23380, 23420, 75, 1);
    watch(r, 2);
  }
  {
    InstrumentRecord r =
        quoted("ASSECO", "Asseco Poland", "01A", {.last = 4560, .turnover = 912000, .reference = 4600});
    set_book(r, 0, 2, 100, 4550, 4570, 90, 1);
    set_book(r, 1, 1, 40, 4540, 4580, 15, 1);
    watch(r, 2);
  }
  {
    InstrumentRecord r = quoted("LOTOS", "Grupa Lotos", "01A", {.last = 3125, .turnover = 450000, .reference = 3100});
    set_book(r, 0, 1, 10, 3120, 3130, 20, 1);
    watch(r, 1);
  }

  // Fresh changes: KGHM rose, PEKAO fell, a few book cells of each, TPSA's row just updated.
  {
    MarketGuard guard(market_lock());
    WatchEntry* k = entry("KGHM");
    k->price_flash = FLASH_UP;
    k->row_flash = 16;
    k->book_flash[0 * 6 + 3] = FLASH_UP;    // level 0 ask price
    k->book_flash[1 * 6 + 1] = FLASH_DOWN;  // level 1 bid volume
    k->book_flash[2 * 6 + 5] = FLASH_UP;    // level 2 ask orders
    WatchEntry* p = entry("PEKAO");
    p->price_flash = FLASH_DOWN;
    p->book_flash[0] = FLASH_DOWN;
    entry("TPSA")->row_flash = 9;
  }
  store_trades("KGHM", 60, 12000, {10, 10, 0, -10, 20, -30, 0, 10}, NO_EXTRA_DIGITS, 0);
  store_trades("FW20M08", 25, 244000, {100, -100, 0, 200, -300, 100}, NO_EXTRA_DIGITS, 35000);
  store_trades("EURPLN", 3, 431, {1, 0, -1}, 20, 0);
}

inline int slot_of(const char* code) {
  MarketGuard guard(market_lock());
  return watch_slot_of(find_watch_entry(code));
}

// Full names whose capitals carry accents (above the cell's first text row) and descenders (in its
// last), and alerts on three of them: ZYWIEC armed, SNIEZKA and LODZ fired and not yet seen.
inline void build_accent_model() {
  reset_model();
  g_settings.wNameMode = 0;
  struct Row {
    const char* code;
    const char* full;
    int32_t last, reference;
    int lines;
  };
  const Row rows[] = {
      {"CMIELOW", "ĆMIELÓW"_pl, 1250, 1200, 1},   {"SNIEZKA", "ŚNIEŻKA"_pl, 4410, 4500, 0},
      {"ZYWIEC", "Żywiec Grupa"_pl, 47000, 47000, 2}, {"LODZ", "ŁÓDŹ Źródła"_pl, 310, 300, 0},
      {"ZAPPY", "Zappy gry"_pl, 915, 900, 1},
  };
  for (const Row& r : rows) {
    InstrumentRecord q = quoted(r.code, r.full, "01A",
                                {.last = r.last, .turnover = 125000, .reference = r.reference, .status = "S"});
    for (int level = 0; level < r.lines; ++level)
      set_book(q, level, 2 + level, 150 * (level + 1), r.last - 10 * (level + 1), r.last + 10 * (level + 1), 90, 1);
    watch(q, r.lines);
  }
  ASSERT_EQ(set_price_alert("ZYWIEC", alert_level_of(50000, NO_EXTRA_DIGITS), 0), 1);
  for (const char* code : {"SNIEZKA", "LODZ"}) {
    int32_t price;
    {
      MarketGuard guard(market_lock());
      price = record(code)->last_price;
    }
    ASSERT_EQ(set_price_alert(code, alert_level_of(price, NO_EXTRA_DIGITS), 0), 1);
    MarketGuard guard(market_lock());
    check_price_alert(watch_slot_of(find_watch_entry(code)), price, NO_EXTRA_DIGITS, *record(code));
  }
}

// A grid of panels, each one paint at its own size, laid left to right on a dark canvas.
class PanelSheet {
 public:
  explicit PanelSheet(int height) : height_(height) {}

  // Paints view at w × h after prepare (which may change the model or the selection).
  template <typename Prepare>
  void add(int w, int h, int view, Prepare prepare) {
    paint_surface_at(w, h);
    prepare();
    paint_view(surface, view);
    std::vector<uint8_t> rgb;
    int pw = 0, ph = 0;
    surface_to_rgb(&rgb, &pw, &ph);
    panels_.push_back({pw, ph, std::move(rgb)});
  }

  ::testing::AssertionResult matches(const char* name) const;

 private:
  struct Panel {
    int w, h;
    std::vector<uint8_t> rgb;
  };
  int height_;
  std::vector<Panel> panels_;
};

}  // namespace views_test
