// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile trade arrays, records and view sizes: every paint must finish without a crash, a division
// by zero, an overflow or an access outside the tables and the surface (the sanitizer builds run
// this), and still draw its title bar.
#include <functional>

#include "chart_fixture.h"

using namespace chart_test;

namespace {

struct ArrayCase {
  const char* what;
  std::function<std::vector<TradeEntry>()> make;
};

std::vector<TradeEntry> repeat(int n, const std::function<TradeEntry(int)>& f) {
  std::vector<TradeEntry> out;
  for (int k = 0; k < n; ++k) out.push_back(f(k));
  return out;
}

const uint32_t T0 = 1199523600;  // 2008-01-05 09:00

const ArrayCase arrays[] = {
    {"all prices zero", [] { return repeat(50, [](int k) { return trade(T0 + k, 0, 0, 10); }); }},
    {"zeros among prices",
     [] { return repeat(50, [](int k) { return trade(T0 + 60 * k, k % 3 ? 1000 + k : 0, 255, 10); }); }},
    {"a zero first price", [] { return repeat(50, [](int k) { return trade(T0 + 60 * k, k ? 5000 + k : 0); }); }},
    {"all prices equal", [] { return repeat(300, [](int k) { return trade(T0 + 90 * k, 4150, 255, 1 + k); }); }},
    {"prices at the 32-bit limits",
     [] {
       return repeat(64, [](int k) {
         return trade(T0 + 500 * k, k % 2 ? INT32_MAX : (k % 4 ? INT32_MIN : 1), k % 2 ? 99 : 0, UINT32_MAX,
                      k % 2 ? UINT32_MAX : 0);
       });
     }},
    {"negative order codes", [] { return repeat(20, [](int k) { return trade(T0 + k, k % 2 ? PRICE_PCRO : PRICE_PKC); }); }},
    {"a single trade", [] { return std::vector<TradeEntry>{trade(T0, 12345, 255, 0, 0)}; }},
    {"two trades", [] { return std::vector<TradeEntry>{trade(T0, 12345), trade(T0 + 7200, 12346)}; }},
    {"open interest all zero", [] { return trading_day(500, 12000, 30, 0); }},
    {"open interest at both limits",
     [] { return repeat(40, [](int k) { return trade(T0 + 60 * k, 100 + k, 255, 1, k % 2 ? UINT32_MAX : 0); }); }},
    {"times at 0 and at the end of 32 bits",
     [] { return repeat(40, [](int k) { return trade(k % 2 ? UINT32_MAX - k : k, 100 + k); }); }},
    {"extra digits everywhere, four decimals", [] { return trading_day(700, 432, 1, 100, 3); }},
    {"1 000 000 trades", [] { return trading_day(1000000, 245000, 300, 35000, NO_EXTRA_DIGITS, 17); }},
};

struct Size {
  int w, h;
};
// Down to one pixel; chart rectangles just below and at 9 × 9; wider than the 800 table columns.
const Size sizes[] = {{1, 1},   {2, 2},    {8, 8},     {9, 9},     {9, 24},    {10, 25},  {240, 15}, {240, 16},
                      {240, 23}, {240, 24}, {30, 320},  {24, 320},  {176, 220}, {240, 320}, {320, 240}, {1200, 300}};

void hostile_record(InstrumentRecord& r, int variant) {
  r.last_price = variant % 3 == 0 ? INT32_MAX : variant % 3 == 1 ? 0 : 4150;
  r.last_price_x = static_cast<uint8_t>(variant * 53);
  r.theoretical_open = variant % 2 ? INT32_MIN : 4200;
  r.theoretical_open_x = static_cast<uint8_t>(variant * 31);
  r.reference_price = variant % 2 ? INT32_MIN : INT32_MAX;
  r.reference_price_x = 99;
  r.last_volume = UINT32_MAX;
  r.open_interest = variant % 2 ? UINT32_MAX : 0;
}

// A fresh model holding one hostile record, watched and selected, with the array's trades.
void load_hostile(const ArrayCase& a, int variant, InstrumentRecord& r) {
  reset_chart_model();
  r = chart_record(variant % 2 ? "EURPLN" : "HOSTILE", "HOSTILE", "01F");
  hostile_record(r, variant);
  ASSERT_GE(watch_and_select(r), 0);
  set_trades(r.short_name, a.make());
}

TEST(ChartRobustness, HostileArraysRecordsAndSizes) {
  int variant = 0;
  for (const ArrayCase& a : arrays) {
    InstrumentRecord r{};
    ASSERT_NO_FATAL_FAILURE(load_hostile(a, variant, r));
    for (const Size& s : sizes) {
      SCOPED_TRACE(::testing::Message() << a.what << " at " << s.w << "x" << s.h);
      g_settings.bWykresBLACK = variant & 1;
      g_settings.bWykresLOP = (variant >> 1) & 1;
      g_settings.bWykresWolumen = (variant >> 2) & 1;
      g_settings.bWykresODNIESIENIE = variant % 5 ? 1 : 0;
      paint_chart(s.w, s.h);
      EXPECT_EQ(surface_pixel(0, 0), BAR_LIGHT);
      ++variant;
    }
  }
}

// The same arrays in the interval types, at intervals 0, 1, 60 and 61 minutes, in colour and black
// and white, with every zoom code on the way.
TEST(ChartRobustness, HostileArraysInTheIntervalTypes) {
  const uint32_t types[] = {CHART_TYPE_CANDLEVOLUME, CHART_TYPE_CANDLES, CHART_TYPE_BARS};
  const uint32_t minutes[] = {0, 1, 60, 61};
  const Size few_sizes[] = {{1, 1}, {9, 24}, {24, 320}, {176, 220}, {240, 320}, {1200, 300}};
  int variant = 0;
  for (const ArrayCase& a : arrays) {
    InstrumentRecord r{};
    ASSERT_NO_FATAL_FAILURE(load_hostile(a, variant, r));
    WatchEntry* e = find_watch_entry(r.short_name);
    for (uint32_t type : types) {
      for (uint32_t m : minutes) {
        g_settings.typWykresu1 = type;
        g_settings.WW_InterwalINN1 = m;
        g_settings.WW_BWcandles1 = variant & 1;
        g_settings.Paleta = (variant >> 1) & 1;
        g_settings.bWykresLOP = (variant >> 2) & 1;
        for (const Size& s : few_sizes) {
          SCOPED_TRACE(::testing::Message() << a.what << " type " << type << " interval " << m << " at " << s.w
                                            << "x" << s.h);
          g_settings.bWykresBLACK = variant & 1;
          paint_chart(s.w, s.h);
          EXPECT_EQ(surface_pixel(0, 0), BAR_LIGHT);
          chart_zoom(variant % (SB_THUMBTRACK + 1), variant % 3 == 0 ? INT32_MAX : variant % 50);
          ++variant;
        }
        EXPECT_GE(e->chart_scroll, 0);
      }
    }
  }
}

// Zoom on a large array, with stored positions the zoom never writes itself.
TEST(ChartRobustness, ZoomOnLargeAndOddStates) {
  reset_chart_model();
  InstrumentRecord r = chart_record("BIG", "BIG", "01A");
  r.last_price = 12000;
  ASSERT_GE(watch_and_select(r), 0);
  set_trades("BIG", trading_day(1000000, 12000, 20, 0));
  paint_chart(320, 240);
  WatchEntry* e = find_watch_entry("BIG");
  for (int32_t stored : {INT32_MIN, -1, 0, 1, 999999, 1000000, INT32_MAX}) {
    for (int code = -1; code <= 7; ++code) {
      for (int position : {INT32_MIN, -1, 0, 1, 500000, 999999, 1000000, INT32_MAX}) {
        e->chart_scroll = stored;
        chart_zoom(code, position);
        if (code < SB_LINEUP || code > SB_THUMBTRACK) {
          ASSERT_EQ(e->chart_scroll, stored);  // not a scroll code: untouched
        } else if (e->chart_scroll != stored) {  // widening "all trades" stores nothing
          ASSERT_GE(e->chart_scroll, 0);
          ASSERT_LT(e->chart_scroll, 1000000);
        }
      }
    }
    e->chart_scroll = stored;
    paint_chart(320, 240);  // a stored value outside 0 .. C - 1 charts everything
    EXPECT_EQ(g_chart.window.charted, stored > 0 && stored < 1000000 ? stored : 1000000) << stored;
  }
  // Narrowing step by step reaches a single trade; widening step by step returns to all of them.
  e->chart_scroll = 0;
  int steps = 0;
  while (e->chart_scroll != 1 && steps < 200) {
    chart_key(VK_UP_KEY);
    ++steps;
  }
  EXPECT_EQ(e->chart_scroll, 1);
  steps = 0;
  while (e->chart_scroll != 0 && steps < 200) {
    chart_key(VK_DOWN_KEY);
    ++steps;
  }
  EXPECT_EQ(e->chart_scroll, 0);
}

}  // namespace
