// SPDX-License-Identifier: GPL-3.0-or-later
// The interval types: trades cut into intervals of the newest day (open, high, low, close, volume,
// gaps, prices that are order codes), the interval held to 1 .. 60 minutes, zoom and scroll bar by
// intervals, the cells of candle volume, the stored type kept across paints; golden pictures of
// candles, candle volume and bars on both backgrounds and sizes, and of their special cases; the
// blue and orange palette's contrast against the volume bars, and its pictures.
#include <cmath>

#include "chart_fixture.h"
#include "frontends/headless/headless.h"

using namespace chart_test;

namespace {

void chart_instrument(const char* code, const std::vector<TradeEntry>& trades, int32_t reference_price) {
  InstrumentRecord r = chart_record(code, code, "01A");
  if (!trades.empty()) {
    r.last_price = trades.back().price;
    r.last_volume = trades.back().volume;
    r.open_interest = trades.back().open_interest;
  }
  r.reference_price = reference_price;
  ASSERT_GE(watch_and_select(r), 0);
  set_trades(code, trades);
}

void chart_type(uint32_t type, uint32_t minutes, uint32_t mono) {
  g_settings.typWykresu1 = type;
  g_settings.WW_InterwalINN1 = minutes;
  g_settings.WW_BWcandles1 = mono;
}

const ChartInterval& slot(int s) { return g_chart.intervals.slot[s]; }

TEST(ChartIntervals, OpenHighLowCloseVolumeAndGaps) {
  reset_chart_model();
  chart_instrument("KGHM",
                   {
                       trade(at(8, 59, 59), 9000, 255, 1),  // 08:55 .. 09:00
                       trade(at(9, 0, 0), 12000, 255, 10, 5),
                       trade(at(9, 1, 0), 12300, 255, 20, 7),
                       trade(at(9, 2, 0), PRICE_PCRO, 255, 999),  // an order code is no price
                       trade(at(9, 3, 0), 11900, 255, 30, 4),
                       trade(at(9, 4, 59), 12100, 255, 40, 6),
                       trade(at(9, 5, 0), 0, 255, 999),  // a missing price neither
                       // 09:05 .. 09:15 without a priced trade: two gaps
                       trade(at(9, 15, 0), 12500, 255, 50, 9),
                   },
                   12000);
  chart_type(CHART_TYPE_CANDLES, 5, 0);
  MarketGuard guard(market_lock());
  EXPECT_EQ(chart_intervals(find_watch_entry("KGHM")), 5);  // 08:55 .. 09:15
  const ChartIntervals& v = g_chart.intervals;
  EXPECT_EQ(v.first_slot, 107);
  EXPECT_EQ(v.last_slot, 111);
  EXPECT_EQ(slot(107).trades, 1u);
  const ChartInterval& nine = slot(108);
  EXPECT_EQ(nine.trades, 4u);
  EXPECT_EQ(nine.open4, 1200000);
  EXPECT_EQ(nine.high4, 1230000);
  EXPECT_EQ(nine.low4, 1190000);
  EXPECT_EQ(nine.close4, 1210000);
  EXPECT_EQ(nine.volume, 100u);
  EXPECT_EQ(nine.lop_low, 4u);
  EXPECT_EQ(nine.lop_high, 7u);
  EXPECT_EQ(nine.lop_last, 6u);
  EXPECT_EQ(slot(109).trades, 0u);
  EXPECT_EQ(slot(110).trades, 0u);
  EXPECT_EQ(slot(111).close4, 1250000);
}

TEST(ChartIntervals, OnlyTheNewestDayAndTheIntervalHeldToAnHour) {
  reset_chart_model();
  const uint32_t day = 86400;
  chart_instrument("KGHM",
                   {trade(at(15, 0, 0) - day, 50000), trade(at(9, 0, 0), 12000), trade(at(9, 59, 0), 12100),
                    trade(at(10, 0, 0), 12200), trade(at(16, 30, 0), 12300)},
                   12000);
  struct Case {
    uint32_t setting;
    int minutes;
    int intervals;  // 09:00 .. 16:30
  };
  const Case cases[] = {{0, 1, 451}, {1, 1, 451}, {5, 5, 91}, {60, 60, 8}, {61, 60, 8}, {UINT32_MAX, 60, 8}};
  for (const Case& c : cases) {
    g_settings.WW_InterwalINN1 = c.setting;
    EXPECT_EQ(chart_interval_minutes(), c.minutes) << c.setting;
    MarketGuard guard(market_lock());
    EXPECT_EQ(chart_intervals(find_watch_entry("KGHM")), c.intervals) << c.setting;
    EXPECT_EQ(slot(g_chart.intervals.first_slot).open4, 1200000) << "the day before is left out";
  }
}

TEST(ChartIntervals, TypesThatDrawIntervalsAndTheStoredChoiceStays) {
  reset_chart_model();
  chart_instrument("KGHM", trading_day(300, 12000, 20, 0), 12000);
  for (uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    chart_type(type, 15, 1);
    paint_chart(240, 320);
    EXPECT_EQ(chart_by_intervals(), type == 2 || type == 3 || type == 5) << type;
    // The paint leaves the choice of the settings dialog as it was.
    EXPECT_EQ(g_settings.typWykresu1, type);
    EXPECT_EQ(g_settings.WW_BWcandles1, 1u);
    // 09:00 .. 16:50 in quarters of an hour, or 300 trades.
    EXPECT_EQ(g_chart.window.count, chart_by_intervals() ? 32 : 300) << type;
  }
}

TEST(ChartIntervals, ZoomAndScrollBarCountIntervals) {
  reset_chart_model();
  chart_instrument("KGHM", trading_day(600, 12000, 20, 0), 12000);
  chart_type(CHART_TYPE_BARS, 10, 0);
  paint_chart(240, 320);
  EXPECT_EQ(g_chart.window.count, 48);  // 09:00 .. 16:50
  EXPECT_EQ(headless::scroll_bar(SB_HORZ).max, 47);
  chart_key(VK_UP_KEY);  // page right: 48 - 16 newest intervals
  paint_chart(240, 320);
  EXPECT_EQ(find_watch_entry("KGHM")->chart_scroll, 32);
  EXPECT_EQ(g_chart.window.first, 16);
  EXPECT_EQ(g_chart.window.charted, 32);
  EXPECT_EQ(headless::scroll_bar(SB_HORZ).pos, 16);
  chart_zoom(SB_THUMBPOSITION, 40);
  paint_chart(240, 320);
  EXPECT_EQ(g_chart.window.charted, 8);
  EXPECT_EQ(g_chart.window.first_time, at(15, 40, 0));
  EXPECT_EQ(g_chart.window.last_time, at(16, 50, 0));
  int steps = 0;  // 8 + 13, + 9, + 6, + 4, + 2, + 2, + 1, + 1, + 1, + 1 reaches 48: all
  for (; steps < 20 && find_watch_entry("KGHM")->chart_scroll != 0; ++steps) chart_key(VK_DOWN_KEY);
  EXPECT_EQ(steps, 10);
  paint_chart(240, 320);
  EXPECT_EQ(g_chart.window.charted, 48);  // back to the whole day
}

// Candle volume: cells follow one another without overlap, each as wide as its share of the
// volume (at least a column); a gap has none. Equal cells otherwise.
TEST(ChartIntervals, CellsOfCandleVolume) {
  reset_chart_model();
  chart_instrument("KGHM",
                   {trade(at(9, 0, 0), 12000, 255, 1), trade(at(9, 5, 0), 12100, 255, 600),
                    trade(at(9, 20, 0), 12200, 255, 300), trade(at(9, 25, 0), 12300, 255, 99)},
                   12000);
  chart_type(CHART_TYPE_CANDLEVOLUME, 5, 0);
  paint_chart(240, 320);
  ASSERT_EQ(g_chart.window.charted, 6);
  const int origin = g_chart.layout.left + 2, width = g_chart.layout.plot_width;
  const int rest = width - 4;  // a column for each of the four intervals with trades
  int x0[6], x1[6];
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(interval_cell(i, &x0[i], &x1[i]));
  EXPECT_EQ(x0[0], origin);
  EXPECT_EQ(x1[0], x0[0]);  // 1 of 1000: its one column
  EXPECT_EQ(x1[1] - x0[1] + 1, 1 + rest * 601 / 1000 - rest * 1 / 1000);
  EXPECT_EQ(x1[2], x0[2] - 1);  // gaps
  EXPECT_EQ(x1[3], x0[3] - 1);
  EXPECT_EQ(x1[5], origin + width - 1);
  for (int i = 1; i < 6; ++i) EXPECT_EQ(x0[i], x1[i - 1] + 1) << i;  // no overlap, no hole
  chart_type(CHART_TYPE_CANDLES, 5, 0);
  paint_chart(240, 320);
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(interval_cell(i, &x0[i], &x1[i]));
    EXPECT_EQ(x0[i], origin + width * i / 6) << i;
    EXPECT_EQ(x1[i], origin + width * (i + 1) / 6 - 1) << i;
  }
}

// An interval of the day where every price is an order code or missing charts nothing.
TEST(ChartIntervals, NoPricedTradeIsTheEmptyChart) {
  reset_chart_model();
  chart_instrument("KGHM", {trade(at(9, 0, 0), PRICE_PKC), trade(at(9, 1, 0), PRICE_PCRO), trade(at(9, 2, 0), 0)},
                   12000);
  chart_type(CHART_TYPE_CANDLES, 5, 0);
  paint_chart(240, 320);
  EXPECT_EQ(g_chart.window.charted, 0);
  EXPECT_EQ(headless::scroll_bar(SB_HORZ).max, 0);
}

// ---- pictures ----

void prepare_day() {
  reset_chart_model();
  InstrumentRecord r = chart_record("FW20M08", "FW20M08", "01F");
  std::vector<TradeEntry> day = trading_day(900, 245000, 900, 35000, NO_EXTRA_DIGITS, 21);
  for (TradeEntry& e : day) e.price = std::max(100, e.price / 100 * 100);
  r.last_price = day.back().price;
  r.last_volume = day.back().volume;
  r.open_interest = day.back().open_interest;
  r.reference_price = 244000;
  ASSERT_GE(watch_and_select(r), 0);
  set_trades("FW20M08", day);
}

void background(uint32_t black) { g_settings.bWykresBLACK = black; }

TEST(ChartIntervalGolden, TypesBackgroundsAndSizes) {
  prepare_day();
  ChartSheet sheet(6);
  for (uint32_t type : {CHART_TYPE_CANDLES, CHART_TYPE_CANDLEVOLUME, CHART_TYPE_BARS}) {
    for (uint32_t black : {1u, 0u}) {
      sheet.add(240, 320, [=] {
        chart_type(type, 15, 0);
        background(black);
      });
      sheet.add(320, 240, [] {});
      sheet.add(176, 220, [] {});
    }
  }
  EXPECT_TRUE(sheet.matches("chart_interval_types"));
}

TEST(ChartIntervalGolden, SpecialCases) {
  prepare_day();
  {
    // A morning with a pause: 09:00 .. 09:40 and 10:30 .. 11:00.
    std::vector<TradeEntry> t;
    for (int k = 0; k < 60; ++k) {
      const int minute = k < 30 ? k * 4 / 3 : 90 + (k - 30);
      t.push_back(trade(at(9, 0, 0) + static_cast<uint32_t>(minute) * 60, 4000 + (k * 37) % 60 - 30 + k, 255,
                        100 + static_cast<uint32_t>(k * 53 % 400)));
    }
    InstrumentRecord r = chart_record("PAUSE", "Przerwa w handlu", "01A");
    r.last_price = t.back().price;
    r.last_volume = t.back().volume;
    r.reference_price = 4010;
    ASSERT_GE(watch_and_select(r), 0);
    set_trades("PAUSE", t);
  }
  {
    InstrumentRecord r = chart_record("ONE", "ONE", "01A");
    r.last_price = 12345;
    r.last_volume = 500;
    r.reference_price = 12000;
    ASSERT_GE(watch_and_select(r), 0);
    set_trades("ONE", {trade(at(10, 15, 0), 12345, 255, 500)});
  }
  {
    InstrumentRecord r = chart_record("FLAT", "FLAT", "01A");
    r.last_price = 4150;
    r.last_volume = 230;
    r.reference_price = 4000;
    ASSERT_GE(watch_and_select(r), 0);
    set_trades("FLAT", trading_day(80, 4150, 0, 0));
  }
  auto select = [](const char* code) {
    MarketGuard guard(market_lock());
    set_table_selection(watch_slot_of(find_watch_entry(code)));
  };
  auto zoom = [](const char* code, int32_t scroll) {
    MarketGuard guard(market_lock());
    find_watch_entry(code)->chart_scroll = scroll;
  };
  ChartSheet sheet(5);
  // Black and white: hollow rising candles, filled falling ones; on both backgrounds.
  sheet.add(240, 320, [&] { select("FW20M08"), chart_type(CHART_TYPE_CANDLES, 15, 1), background(1); });
  sheet.add(240, 320, [&] { background(0); });
  sheet.add(240, 320, [&] { chart_type(CHART_TYPE_BARS, 15, 1), background(1); });
  sheet.add(240, 320, [&] { chart_type(CHART_TYPE_CANDLEVOLUME, 15, 1), background(0); });
  // Gaps in the three types.
  sheet.add(240, 320, [&] { select("PAUSE"), chart_type(CHART_TYPE_CANDLES, 5, 0), background(1); });
  sheet.add(240, 320, [&] { chart_type(CHART_TYPE_CANDLEVOLUME, 5, 0); });
  sheet.add(240, 320, [&] { chart_type(CHART_TYPE_BARS, 5, 0), background(0); });
  // One trade, and all prices equal.
  sheet.add(240, 320, [&] { select("ONE"), chart_type(CHART_TYPE_CANDLES, 5, 0), background(1); });
  sheet.add(240, 320, [&] { select("FLAT"), chart_type(CHART_TYPE_CANDLES, 10, 0); });
  sheet.add(240, 320, [&] { chart_type(CHART_TYPE_BARS, 10, 0), background(0); });
  // Zoomed in to the newest 12 one-minute intervals, out to a whole day of them, scrolled back.
  sheet.add(240, 320, [&] { select("FW20M08"), chart_type(CHART_TYPE_CANDLES, 1, 0), background(1), zoom("FW20M08", 12); });
  sheet.add(240, 320, [&] { zoom("FW20M08", 0); });
  sheet.add(240, 320, [&] { chart_type(CHART_TYPE_CANDLES, 60, 0), zoom("FW20M08", 0); });
  sheet.add(240, 320, [&] {
    chart_type(CHART_TYPE_CANDLES, 5, 0);
    chart_zoom(SB_THUMBPOSITION, 30);  // the intervals from 11:30 on
  });
  sheet.add(240, 320, [&] {
    zoom("FW20M08", 0);
    g_settings.bWykresLOP = 1;
    g_settings.bWykresWolumen = 1;  // candles, grid and labels only
  });
  EXPECT_TRUE(sheet.matches("chart_interval_cases"));
}

// WCAG 2 contrast ratio of two colours: (L1 + 0.05) / (L2 + 0.05) of their relative luminances.
double contrast_ratio(Rgb a, Rgb b) {
  auto luminance = [](Rgb c) {
    auto channel = [](uint32_t v) {
      const double s = v / 255.0;
      return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((c >> 16) & 0xFF) + 0.7152 * channel((c >> 8) & 0xFF) + 0.0722 * channel(c & 0xFF);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Candles and bars stand on their own volume bars: in the blue and orange palette every colour
// they can take stands out against both volume pixels and the background, on both backgrounds.
TEST(ChartPalette, EveryCandleAndBarColourStandsOutAgainstTheVolumeAndTheBackground) {
  EXPECT_NEAR(contrast_ratio(0xFFFFFF, 0x000000), 21.0, 1e-9);
  EXPECT_NEAR(contrast_ratio(0x767676, 0xFFFFFF), 4.54, 0.01);
  reset_chart_model();
  g_settings.Paleta = 1;
  for (uint32_t black : {1u, 0u}) {
    g_settings.bWykresBLACK = black;
    const ChartPalette& p = black ? CHART_BLACK : CHART_WHITE;
    const ChartTradeColours c = chart_trade_colours();
    const struct {
      const char* name;
      Rgb colour;
    } marks[] = {{"rise", c.rise}, {"fall", c.fall}, {"unchanged or black and white", p.extreme_label}},
      grounds[] = {{"volume left", c.volume_left}, {"volume right", c.volume_right}, {"background", p.background}};
    for (const auto& m : marks)
      for (const auto& g : grounds)
        EXPECT_GE(contrast_ratio(m.colour, g.colour), 3.0)
            << (black ? "black: " : "white: ") << m.name << " against " << g.name;
  }
  // The usual palette keeps its colours.
  g_settings.Paleta = 0;
  const ChartTradeColours usual = chart_trade_colours();
  EXPECT_EQ(usual.rise, rise_colour());
  EXPECT_EQ(usual.fall, fall_colour());
  EXPECT_EQ(usual.volume_left, CHART_VOLUME_LEFT);
  EXPECT_EQ(usual.volume_right, CHART_VOLUME_RIGHT);
}

// The blue and orange palette on the three types and the line, each on both backgrounds (black
// above, white below), then thin one-minute bars and black-and-white candles over its volume.
TEST(ChartIntervalGolden, ColourBlindPalette) {
  prepare_day();
  g_settings.Paleta = 1;
  ChartSheet sheet(4);
  for (uint32_t black : {1u, 0u})
    for (uint32_t type : {CHART_TYPE_CANDLES, CHART_TYPE_CANDLEVOLUME, CHART_TYPE_BARS, 0u})
      sheet.add(240, 320, [=] { chart_type(type, 15, 0), background(black); });
  sheet.add(240, 320, [] { chart_type(CHART_TYPE_BARS, 1, 0), background(1); });
  sheet.add(240, 320, [] { chart_type(CHART_TYPE_BARS, 1, 0), background(0); });
  sheet.add(240, 320, [] { chart_type(CHART_TYPE_CANDLES, 15, 1), background(1); });
  sheet.add(240, 320, [] { chart_type(CHART_TYPE_CANDLES, 15, 1), background(0); });
  EXPECT_TRUE(sheet.matches("chart_palette"));
}

}  // namespace
