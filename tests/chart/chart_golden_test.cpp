// SPDX-License-Identifier: GPL-3.0-or-later
// Golden pictures of the chart view: both backgrounds with and without LOP and volume, the reference
// line, the current-price marker in a zoomed window, the few-trade cases, decimals, the store's
// bound, screen sizes.
#include <algorithm>

#include "chart_fixture.h"

using namespace chart_test;

namespace {

struct Instrument {
  const char* code;
  const char* full_name;
  const char* group;
};

// Watches and selects the instrument, gives it the trades, and fills its record as the quote
// handlers would have after the last of them.
void chart_instrument(const Instrument& i, const std::vector<TradeEntry>& trades, int32_t reference_price,
                      uint8_t reference_x = NO_EXTRA_DIGITS) {
  InstrumentRecord r = chart_record(i.code, i.full_name, i.group);
  if (!trades.empty()) {
    r.last_price = trades.back().price;
    r.last_price_x = trades.back().price_x;
    r.last_volume = trades.back().volume;
    r.open_interest = trades.back().open_interest;
  }
  r.reference_price = reference_price;
  r.reference_price_x = reference_x;
  ASSERT_GE(watch_and_select(r), 0);
  set_trades(i.code, trades);
}

// Prices in whole units, as futures trade.
std::vector<TradeEntry> whole_units(std::vector<TradeEntry> t) {
  for (TradeEntry& e : t) e.price = std::max(100, e.price / 100 * 100);
  return t;
}

const Instrument FW20{"FW20M08", "FW20M08", "01F"};
const Instrument KGHM{"KGHM", "KGHM Polska Miedź"_pl, "01A"};
const Instrument EURPLN{"EURPLN", "EURPLN", "WAL"};
const Instrument PKOBP{"PKOBP", "PKO Bank Polski", "01A"};

void select(const char* code) {
  MarketGuard guard(market_lock());
  set_table_selection(watch_slot_of(find_watch_entry(code)));
}

void settings(uint32_t black, uint32_t lop_hidden, uint32_t volume_hidden, uint32_t reference) {
  g_settings.bWykresBLACK = black;
  g_settings.bWykresLOP = lop_hidden;
  g_settings.bWykresWolumen = volume_hidden;
  g_settings.bWykresODNIESIENIE = reference;
}

TEST(ChartGolden, Backgrounds) {
  reset_chart_model();
  chart_instrument(FW20, whole_units(trading_day(420, 245000, 900, 35000)), 244000);
  ChartSheet sheet(4);
  sheet.add(240, 320, [] { settings(1, 0, 0, 1); });  // black, LOP and volume
  sheet.add(240, 320, [] { settings(0, 0, 0, 1); });  // white, LOP and volume
  sheet.add(240, 320, [] { settings(1, 1, 1, 1); });  // black, price line only
  sheet.add(240, 320, [] { settings(0, 1, 1, 1); });  // white, price line only
  EXPECT_TRUE(sheet.matches("chart_backgrounds"));
}

TEST(ChartGolden, ReferenceAndCurrentPrice) {
  reset_chart_model();
  const std::vector<TradeEntry> day = trading_day(400, 12000, 25, 0, NO_EXTRA_DIGITS, 11);
  chart_instrument(KGHM, day, 11900);
  // The newest 60 trades and the highest price among them.
  int32_t window_max = 0;
  for (size_t k = day.size() - 60; k < day.size(); ++k) window_max = std::max(window_max, day[k].price);
  ChartSheet sheet(5);
  sheet.add(240, 320, [] { settings(1, 0, 0, 1); });  // reference inside the range, dashed twice
  sheet.add(240, 320, [] {
    settings(0, 0, 0, 1);
    MarketGuard guard(market_lock());
    find_instrument("KGHM")->reference_price = 9000;  // far below the lowest trade: no line
  });
  sheet.add(240, 320, [window_max] {
    settings(1, 0, 0, 1);
    MarketGuard guard(market_lock());
    find_instrument("KGHM")->reference_price = 11900;
    find_instrument("KGHM")->last_price = window_max + 1;  // just above the window: held at the top
    find_watch_entry("KGHM")->chart_scroll = 60;
  });
  sheet.add(240, 320, [window_max] {
    settings(1, 0, 0, 1);
    MarketGuard guard(market_lock());
    find_instrument("KGHM")->last_price = window_max + 400;  // far above: no marker
  });
  sheet.add(240, 320, [] {
    settings(1, 0, 0, 0);  // reference switched off
    MarketGuard guard(market_lock());
    find_instrument("KGHM")->last_price = 12050;
    find_watch_entry("KGHM")->chart_scroll = 0;
  });
  EXPECT_TRUE(sheet.matches("chart_reference"));
}

TEST(ChartGolden, FewTrades) {
  reset_chart_model();
  chart_instrument(KGHM, {trade(at(10, 15, 0), 12345, NO_EXTRA_DIGITS, 500)}, 12000);
  chart_instrument(PKOBP, {}, 4100);
  {
    std::vector<TradeEntry> flat = trading_day(80, 4150, 0, 0);
    InstrumentRecord r = chart_record("ORLEN", "PKN Orlen", "01A");
    r.last_price = 4150;
    r.last_volume = 230;
    r.reference_price = 4000;
    ASSERT_GE(watch_and_select(r), 0);
    set_trades("ORLEN", flat);
  }
  {
    // No last price yet: the theoretical opening price in brackets, no volume.
    InstrumentRecord r = chart_record("TPSA", "Telekomunikacja Polska", "01A");
    r.theoretical_open = 1850;
    r.reference_price = 1846;
    ASSERT_GE(watch_and_select(r), 0);
    set_trades("TPSA", trading_day(150, 1846, 3, 0, NO_EXTRA_DIGITS, 5));
  }
  settings(1, 0, 0, 1);
  ChartSheet sheet(3);
  sheet.add(240, 320, [] { select("KGHM"); });   // a single trade: its time centred, no line
  sheet.add(240, 320, [] { select("ORLEN"); });  // all prices equal: the bottom line
  sheet.add(240, 320, [] { select("TPSA"); });   // bracketed opening price
  sheet.add(240, 320, [] { select("PKOBP"); });  // no trades: "Brak danych."
  sheet.add(240, 320, [] { set_table_selection(WATCH_SLOTS); });  // nothing selected
  sheet.add(240, 320, [] {
    settings(0, 0, 0, 1);
    select("PKOBP");  // the empty chart on white
  });
  EXPECT_TRUE(sheet.matches("chart_few_trades"));
}

TEST(ChartGolden, Decimals) {
  reset_chart_model();
  // Four decimals: labels with extra digits, the widest label measured with 99.
  chart_instrument(EURPLN, trading_day(300, 432, 1, 0, 15, 3), 430, 50);
  // Two decimals whose trades carry extra digits anyway: labels keep two decimals.
  chart_instrument(PKOBP, trading_day(300, 4150, 4, 0, 37, 9), 4100);
  settings(1, 0, 0, 1);
  ChartSheet sheet(4);
  sheet.add(240, 320, [] { select("EURPLN"); });
  sheet.add(240, 320, [] { select("PKOBP"); });
  sheet.add(320, 240, [] {
    settings(0, 0, 0, 1);
    select("EURPLN");
  });
  sheet.add(320, 240, [] { select("PKOBP"); });
  EXPECT_TRUE(sheet.matches("chart_decimals"));
}

// The store's bound refuses the trades that follow its 500 000th: the chart says so in the plot,
// on both backgrounds, as a line and as candles, at the phone size in the short form; the bound
// of all instruments over the empty chart of an instrument that got no trade.
TEST(ChartGolden, TradeLimit) {
  reset_chart_model();
  const int n = static_cast<int>(TRADES_PER_INSTRUMENT_LIMIT);
  chart_instrument(KGHM, trading_day(n, 12000, 3, 0, NO_EXTRA_DIGITS, 5), 11900);
  for (const char* code : {"PKOBP", "OTHERS"}) ASSERT_GE(watch_and_select(chart_record(code, code, "01A")), 0);
  {
    MarketGuard guard(market_lock());
    for (const char* code : {"KGHM", "PKOBP"})
      find_watch_entry(code)->watch_flags |= WATCH_HISTORY_STARTED | WATCH_HISTORY_REQUESTED;
    ASSERT_EQ(store_trade("KGHM", at(16, 50, 1), 1000 + n, 12000, NO_EXTRA_DIGITS, 1, 0), 0);
    // OTHERS stands for the other instruments' arrays: the store counts capacities only.
    WatchEntry* e = find_watch_entry("OTHERS");
    e->trades_capacity = TRADES_TOTAL_LIMIT - TRADES_PER_INSTRUMENT_LIMIT;
    ASSERT_EQ(store_trade("PKOBP", at(10, 0, 0), 1, 4100, NO_EXTRA_DIGITS, 1, 0), 0);
    e->trades_capacity = 0;
  }
  ChartSheet sheet(3);
  sheet.add(240, 320, [] {
    settings(1, 0, 0, 1);
    select("KGHM");
  });
  sheet.add(240, 320, [] { settings(0, 0, 0, 1); });
  sheet.add(240, 320, [] {
    settings(1, 0, 0, 1);
    g_settings.typWykresu1 = CHART_TYPE_CANDLES;
    g_settings.WW_InterwalINN1 = 15;
    g_settings.WW_BWcandles1 = 0;
  });
  sheet.add(176, 220, [] { g_settings.typWykresu1 = 0; });
  sheet.add(240, 320, [] { select("PKOBP"); });
  sheet.add(240, 320, [] {
    settings(0, 0, 0, 1);
    select("PKOBP");
  });
  EXPECT_TRUE(sheet.matches("chart_trade_limit"));
}

TEST(ChartGolden, ScreenSizes) {
  reset_chart_model();
  chart_instrument(FW20, whole_units(trading_day(2500, 245000, 500, 35000, NO_EXTRA_DIGITS, 21)), 245500);
  settings(1, 0, 0, 1);
  ChartSheet sheet(3);
  sheet.add(240, 320, [] {});
  sheet.add(320, 240, [] {});
  sheet.add(176, 220, [] {});
  sheet.add(240, 320, [] { settings(0, 0, 0, 1); });
  sheet.add(320, 240, [] {});
  sheet.add(176, 220, [] {});
  EXPECT_TRUE(sheet.matches("chart_sizes"));
}

// Desktop widths, past the handheld's largest screen: the price and open-interest lines and the
// volume run to the plot's right end, where the current price stands.
TEST(ChartGolden, WideScreens) {
  reset_chart_model();
  chart_instrument(FW20, whole_units(trading_day(6000, 245000, 500, 35000, NO_EXTRA_DIGITS, 21)), 245500);
  ChartSheet sheet(1);
  sheet.add(1280, 800, [] { settings(1, 0, 0, 1); });
  sheet.add(1920, 1080, [] { settings(0, 0, 0, 1); });
  EXPECT_TRUE(sheet.matches("chart_wide"));
}

// The chart draws into the surface it is given, as it draws into the program's surface at the
// same size, and leaves the program's surface as it was.
TEST(ChartGolden, DrawsIntoTheSurfaceItIsGiven) {
  reset_chart_model();
  chart_instrument(FW20, whole_units(trading_day(900, 245000, 500, 35000)), 245500);
  settings(1, 0, 0, 1);
  surface_at(1280, 400);  // the screen's size; the program's surface is then made smaller
  resize_surface(nullptr, Rect{0, 0, 176, 220});
  clear_surface(SURFACE_BACKGROUND);
  const std::vector<Rgb> before = paint_test::program_pixels();
  paint_test::OwnSurface own(1280, 400);
  {
    MarketGuard guard(market_lock());
    draw_chart_view(own.record, 0, 0, 1280, 400);
  }
  EXPECT_TRUE(paint_test::program_pixels() == before) << "the program's surface was drawn on";
  paint_chart(1280, 400);
  int differing = 0;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 1280; ++x) differing += own.pixel(x, y) != surface_pixel(x, y);
  EXPECT_EQ(differing, 0);
}

}  // namespace
