// SPDX-License-Identifier: GPL-3.0-or-later
// Every view painted over records of extreme and random values: order codes, INT_MIN and INT_MAX
// prices, the largest volumes, 63-character names, names without their terminating zero, every
// status byte. Run under the sanitizers, a paint must not crash or read out of bounds.
#include <climits>
#include <random>
#include <string>

#include "views_fixture.h"

using namespace views_test;

namespace {

// Fills the shared market model and watch list with seeded random data, then paints and operates
// the views on it. The small pickers mix chosen edge values with raw generator output, and
// random_model uses them to overwrite records and watch entries after adding them by name. The
// test builds one model per round and keeps it across all surface sizes, so scrolling and
// selection at one size carry into the next. Nothing checks pixels: a paint has only to return 0
// and finish.
int32_t pick_price(std::mt19937& rng) {
  static const int32_t special[] = {INT32_MIN, INT32_MAX, PRICE_PCRO, PRICE_PKC, PRICE_NONE, 0, 1, -1, 99, 100,
                                    12350,     -12345};
  if (rng() % 3) return special[rng() % (sizeof special / sizeof special[0])];
  return static_cast<int32_t>(rng());
}

uint32_t pick_count(std::mt19937& rng) {
  // The last three turn negative where the caller casts to int32_t, as the book fields do:
  // 4294967295 becomes -1, 4294966296 becomes -1000 and 4294967286 becomes -10.
  static const uint32_t special[] = {0, 1, 999, 1000, 999999, 1000000, 4294967295u, 4294966296u, 4294967286u};
  if (rng() % 2) return special[rng() % (sizeof special / sizeof special[0])];
  return static_cast<uint32_t>(rng());
}

std::string random_code(std::mt19937& rng, size_t max_len) {
  std::string s(1 + rng() % max_len, 'A');
  // Bytes run from 1 to 255, never 0, so c_str() readers see the full length drawn above.
  for (char& c : s) c = static_cast<char>(1 + rng() % 255);
  return s;
}

void random_model(std::mt19937& rng) {
  reset_model();
  g_settings.wNameMode = rng() % 2;
  g_settings.typKol4 = static_cast<uint16_t>(rng() % 16);
  g_settings.typKol5 = static_cast<uint16_t>(rng() % 16);
  g_settings.typKol6 = static_cast<uint16_t>(rng() % 16);
  g_settings.typKolDodatkowa = static_cast<uint16_t>(rng() % 16);
  g_settings.bTNsekundy = rng() % 2;
  const int n = 1 + static_cast<int>(rng() % 40);
  for (int i = 0; i < n; ++i) {
    const bool long_code = rng() % 4 == 0;  // up to 63 characters: no record can carry it
    std::string code = random_code(rng, long_code ? 63 : 31) + std::to_string(i);
    std::string full = random_code(rng, 63);
    // 63 random bytes plus a two-digit index make 65, so the cut can drop the index; a short code
    // has at most 33 and keeps it.
    if (code.size() > 63) code.resize(63);
    InstrumentRecord r{};
    // Copies stop one byte short, and the terminator is the zero left by r{}.
    std::memcpy(r.short_name, code.c_str(), std::min(code.size(), sizeof r.short_name - 1));
    std::memcpy(r.full_name, full.c_str(), full.size());
    std::memcpy(r.group_code, rng() % 2 ? "01F" : "01A", 3);
    {
      MarketGuard guard(market_lock());
      EXPECT_EQ(add_instrument(r), 1);
    }
    add_watch_entry(code.c_str(), full.c_str());
  }
  // Held to the end of the function, since everything below writes records and entries in place.
  MarketGuard guard(market_lock());
  for (int i = 0; i < instrument_count(); ++i) {
    InstrumentRecord* r = instrument_at(i);
    r->quote_time = CalendarTime{static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng()), 0,
                                 static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng()),
                                 static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng()), 0};
    int32_t* prices[] = {&r->last_price, &r->open_price, &r->reference_price, &r->high_price, &r->low_price,
                         &r->theoretical_open, &r->limit_high, &r->limit_low, &r->settlement_price,
                         &r->close_price};
    for (int32_t* p : prices) *p = pick_price(rng);
    uint32_t* counts[] = {&r->last_volume, &r->total_volume, &r->turnover, &r->open_interest};
    for (uint32_t* c : counts) *c = pick_count(rng);
    // Ten one-byte fields are filled through this pointer, so they must stay adjacent in the
    // record, starting with last_price_x.
    uint8_t* extras = &r->last_price_x;
    for (int k = 0; k < 10; ++k) extras[k] = static_cast<uint8_t>(rng());
    r->status[0] = static_cast<char>(rng());
    r->status[1] = static_cast<char>(rng());
    for (int l = 0; l < BOOK_LINES; ++l) {
      r->bid_price[l] = pick_price(rng);
      r->ask_price[l] = pick_price(rng);
      r->bid_volume[l] = static_cast<int32_t>(pick_count(rng));
      r->ask_volume[l] = static_cast<int32_t>(pick_count(rng));
      r->bid_orders[l] = static_cast<int32_t>(pick_count(rng));
      r->ask_orders[l] = static_cast<int32_t>(pick_count(rng));
    }
    if (rng() % 5 == 0) std::memset(r->full_name, 'W', sizeof r->full_name);  // no terminator
  }
  for (int k = 0; k < WATCH_SLOTS; ++k) {
    WatchEntry* e = watch_entry_at(k);
    if (!e) break;
    e->offer_lines = static_cast<uint8_t>(rng());
    e->row_flash = static_cast<uint8_t>(rng());
    e->price_flash = static_cast<uint8_t>(rng());
    for (uint8_t& m : e->book_flash) m = static_cast<uint8_t>(rng());
    e->price_decimals = static_cast<uint8_t>(rng() % 3 == 0 ? 4 : rng() % 6);
    e->list_follow = static_cast<uint8_t>(rng() % 2);
    // One time in three the first row is 0x80000000, which is INT32_MIN when read as signed.
    e->list_first = rng() % 3 ? static_cast<uint32_t>(rng()) : 0x80000000u;
    // One byte more than the 64 copied, so the code ends in a zero even if the name fills its
    // field.
    char code[65] = {};
    std::memcpy(code, e->short_name, 64);
    e->watch_flags |= WATCH_HISTORY_STARTED | WATCH_HISTORY_REQUESTED;
    const int trades = static_cast<int>(rng() % 30);
    // Trade numbers rise from 1 while times are random. The | 1 makes each price odd and so never
    // zero: 0 becomes 1, 100 becomes 101.
    for (int t = 0; t < trades; ++t)
      store_trade(code, static_cast<uint32_t>(rng()), static_cast<uint32_t>(t + 1), pick_price(rng) | 1,
                  static_cast<uint8_t>(rng()), pick_count(rng), pick_count(rng));
    if (rng() % 6 == 0) std::memset(e->full_name, 'V', sizeof e->full_name);
    // Names are overwritten only after the trades are stored, because store_trade is given the
    // entry's code.
    if (rng() % 8 == 0) std::memset(e->short_name, 'N', sizeof e->short_name);
  }
}

TEST(ViewRobustness, RandomAndExtremeRecordsPaintSafely) {
  // The fixed seed repeats the same sequence each run; an added or removed rng() call shifts all
  // later values.
  std::mt19937 rng(20080105);
  const int sizes[][2] = {{240, 320}, {320, 240}, {176, 220}, {227, 100}, {1280, 800}, {8, 8}};
  for (int round = 0; round < 40; ++round) {
    random_model(rng);
    for (const auto& size : sizes) {
      paint_surface_at(size[0], size[1]);
      // Up to 39, though the model may hold a single instrument, so the first row can lie past the
      // end.
      g_table.first_row = static_cast<int>(rng() % 40);
      // WATCH_SLOTS means nothing selected; otherwise 0 to 47 can also hit slots beyond the 40
      // instruments at most.
      set_table_selection(rng() % 4 == 0 ? WATCH_SLOTS : static_cast<int>(rng() % 48));
      for (int view = 0; view < 4; ++view) EXPECT_EQ(paint_view(surface, view), 0);
      for (int code = SB_LINEUP; code <= SB_THUMBTRACK; ++code) scroll_transaction_list(code, static_cast<int>(rng()));
      table_scroll_command(static_cast<int>(rng() % 6), static_cast<int>(rng()));
      move_selection(rng() % 2 ? VK_UP_KEY : VK_DOWN_KEY);
      // From -20 to 379, so taps also land above the surface and below its shorter sizes.
      select_at(static_cast<int>(rng() % 400) - 20);
      // Painted again because the scrolling and selection above changed the state these two views
      // draw from.
      paint_view(surface, VIEW_TRANSACTIONS);
      paint_view(surface, VIEW_TABLE);
    }
  }
}

}  // namespace
