// SPDX-License-Identifier: GPL-3.0-or-later
// Chart data: zoom steps, ranges of a run of trades, mappings to pixels, the column tables and hour
// marks, the scroll bar, and the price text of the title bar.
#include "chart_fixture.h"
#include "frontends/headless/headless.h"

using namespace chart_test;

namespace {

// An instrument "ZOOM" with count trades a minute apart, selected.
WatchEntry* zoom_instrument(int count) {
  reset_chart_model();
  InstrumentRecord r = chart_record("ZOOM", "ZOOM", "01A");
  r.last_price = 1000;
  EXPECT_GE(watch_and_select(r), 0);
  std::vector<TradeEntry> t;
  for (int i = 0; i < count; ++i) t.push_back(trade(at(10, 0, 0) + 60 * i, 1000 + i));
  if (count > 0) set_trades("ZOOM", t);
  return find_watch_entry("ZOOM");
}

TEST(ChartZoom, StepsOfEveryCode) {
  struct Case {
    int count;       // C
    int scroll;      // S before
    int plot_width;  // of the last paint
    int code;
    int position;
    int expect;      // S after
    bool repaint;
  };
  const Case cases[] = {
      {10, 0, 200, SB_LINEDOWN, 0, 9, true},       // all -> all but the oldest (first index 1)
      {10, 0, 200, SB_PAGEDOWN, 0, 7, true},       // 10 - 10 div 3 (first index 3)
      {10, 1, 200, SB_LINEDOWN, 0, 1, true},       // already a single trade
      {10, 2, 200, SB_LINEDOWN, 0, 1, true},       // the step is at least 1
      {10, 7, 200, SB_PAGEUP, 0, 8, true},         // 7 + max(1, 3 div 3)
      {10, 9, 200, SB_PAGEUP, 0, 0, true},         // 10 reaches C: all trades
      {10, 3, 200, SB_THUMBPOSITION, 4, 6, true},  // C - position
      {10, 3, 200, SB_THUMBTRACK, 0, 0, true},     // thumb at the left end: all
      {10, 3, 200, SB_THUMBTRACK, 11, 1, true},    // beyond the end: a single trade
      {10, 3, 200, SB_THUMBPOSITION, -3, 0, true}, // before the start: all
      {10, 0, 200, SB_LINEUP, 0, 0, false},        // all trades cannot widen
      {10, 0, 200, SB_PAGEUP, 0, 0, false},
      {10, 3, 200, 6, 0, 3, false},                // SB_THUMBTRACK + 1: not a scroll code
      {10, -5, 200, SB_LINEDOWN, 0, 9, true},      // a stored value below 0 means all
      {10, 12, 200, SB_PAGEDOWN, 0, 7, true},      // so does one at or beyond C
      {1000, 900, 100, SB_LINEDOWN, 0, 891, true}, // line step S div plot_width
      {1000, 900, 100, SB_LINEUP, 0, 909, true},
      {1000, 995, 100, SB_LINEUP, 0, 0, true},     // 995 + 9 passes C
      {1000, 5, 0, SB_LINEDOWN, 0, 4, true},       // never painted: step 1
      {1000, 5, -20, SB_LINEDOWN, 0, 4, true},     // a rectangle narrower than its labels
      {1000, 3, 200, SB_PAGEDOWN, 0, 2, true},     // 3 - max(1, 1)
      {1000, 1, 200, SB_PAGEDOWN, 0, 1, true},     // 1 - 1 = 0 is held at 1
      {0, 0, 200, SB_LINEDOWN, 0, 0, true},        // no trades: stays all
      {0, 0, 200, SB_PAGEDOWN, 0, 0, true},
  };
  for (const Case& c : cases) {
    WatchEntry* e = zoom_instrument(c.count);
    ASSERT_NE(e, nullptr);
    e->chart_scroll = c.scroll;
    g_chart.layout.plot_width = c.plot_width;
    headless::reset_view_records();
    chart_zoom(c.code, c.position);
    SCOPED_TRACE(::testing::Message() << "C=" << c.count << " S=" << c.scroll << " code=" << c.code
                                      << " position=" << c.position);
    EXPECT_EQ(e->chart_scroll, c.expect);
    EXPECT_EQ(headless::repaint_count(), c.repaint ? 1 : 0);
    if (c.repaint && c.count > 0) {
      EXPECT_EQ(g_chart.window.first, c.expect == 0 ? 0 : c.count - c.expect);
    }
  }
}

TEST(ChartZoom, KeysAndNoInstrument) {
  WatchEntry* e = zoom_instrument(10);
  e->chart_scroll = 0;
  EXPECT_TRUE(chart_key(VK_UP_KEY));  // Up narrows like page right
  EXPECT_EQ(e->chart_scroll, 7);
  EXPECT_TRUE(chart_key(VK_DOWN_KEY));  // Down widens like page left: 7 + max(1, 3 div 3)
  EXPECT_EQ(e->chart_scroll, 8);
  headless::reset_view_records();
  EXPECT_FALSE(chart_key(0x25));
  EXPECT_EQ(e->chart_scroll, 8);
  EXPECT_EQ(headless::repaint_count(), 0);

  set_table_selection(WATCH_SLOTS);  // nothing selected: the keys change nothing
  chart_zoom(SB_LINEDOWN, 0);
  EXPECT_EQ(e->chart_scroll, 8);
  EXPECT_EQ(headless::repaint_count(), 0);
  char code[65];
  EXPECT_EQ(shown_instrument_code(code, sizeof code), 0);
  set_table_selection(0);
  EXPECT_EQ(shown_instrument_code(code, sizeof code), 1);
  EXPECT_STREQ(code, "ZOOM");
}

TEST(ChartData, TradeRange) {
  struct Case {
    const char* what;
    std::vector<TradeEntry> trades;
    int first, end;
    int64_t min4, max4;
    bool extra, cents;
    uint32_t min_lop, max_lop;
  };
  const uint32_t t = at(10, 0, 0);
  const Case cases[] = {
      {"whole units", {trade(t, 12300), trade(t, 12500), trade(t, 12400)}, 0, 3, 1230000, 1250000, false, false, 0, 0},
      {"cents", {trade(t, 12345), trade(t, 12000)}, 0, 2, 1200000, 1234500, false, true, 0, 0},
      {"extra digits 1..99", {trade(t, 432, 15), trade(t, 433, 0)}, 0, 2, 43215, 43300, true, true, 0, 0},
      {"extra digits 0 and none", {trade(t, 500, 0), trade(t, 600, 255), trade(t, 700, 100)}, 0, 3, 50000, 70000,
       false, false, 0, 0},
      {"a zero first price stays the lowest", {trade(t, 0), trade(t, 1000), trade(t, 2000)}, 0, 3, 0, 200000, false,
       false, 0, 0},
      {"a later zero price moves nothing", {trade(t, 1500), trade(t, 0), trade(t, 1200)}, 0, 3, 120000, 150000, false,
       false, 0, 0},
      {"the 32-bit limits neither wrap nor reorder", {trade(t, INT32_MAX, 99), trade(t, 1), trade(t, INT32_MIN)}, 0, 3,
       int64_t{INT32_MIN} * 100, int64_t{INT32_MAX} * 100 + 99, true, true, 0, 0},
      {"open interest with zeros", {trade(t, 100, 255, 1, 7), trade(t, 100, 255, 1, 0), trade(t, 100, 255, 1, 9)}, 0, 3,
       10000, 10000, false, false, 0, 9},
      {"a window seeds from its first trade", {trade(t, 100), trade(t, 900), trade(t, 300), trade(t, 400)}, 2, 4, 30000,
       40000, false, false, 0, 0},
      {"start beyond the end becomes the last trade", {trade(t, 100), trade(t, 200), trade(t, 300)}, 7, 99, 30000, 30000,
       false, false, 0, 0},
      {"start after end becomes end", {trade(t, 100), trade(t, 200), trade(t, 300)}, 2, 1, 20000, 20000, false, false,
       0, 0},
  };
  for (const Case& c : cases) {
    zoom_instrument(0);
    set_trades("ZOOM", c.trades);
    ChartRange r{};
    ASSERT_TRUE(trade_range(find_watch_entry("ZOOM"), c.first, c.end, &r)) << c.what;
    EXPECT_EQ(r.min4, c.min4) << c.what;
    EXPECT_EQ(r.max4, c.max4) << c.what;
    EXPECT_EQ(r.extra_digits, c.extra) << c.what;
    EXPECT_EQ(r.cents, c.cents) << c.what;
    EXPECT_EQ(r.min_lop, c.min_lop) << c.what;
    EXPECT_EQ(r.max_lop, c.max_lop) << c.what;
  }
  ChartRange r{};
  WatchEntry* e = zoom_instrument(0);
  EXPECT_FALSE(trade_range(e, 0, 10, &r));  // no trade array
  set_trades("ZOOM", {});
  EXPECT_FALSE(trade_range(e, 0, 10, &r));  // an array without trades
  EXPECT_FALSE(trade_range(nullptr, 0, 10, &r));
}

TEST(ChartData, WindowFlagsFollowTheDecimals) {
  // Two decimals: extra digits are never shown, whatever price_x holds; they still make cents.
  zoom_instrument(0);
  set_trades("ZOOM", {trade(at(10, 0, 0), 1200, 37), trade(at(10, 1, 0), 1300, 37)});
  EXPECT_EQ(chart_range(), 2);
  EXPECT_FALSE(g_chart.window.range.extra_digits);
  EXPECT_TRUE(g_chart.window.range.cents);
  char label[32];
  chart_price_label(120037, label);
  EXPECT_STREQ(label, "12,00");

  reset_chart_model();
  InstrumentRecord r = chart_record("EURPLN", "EURPLN", "WAL");
  ASSERT_GE(watch_and_select(r), 0);
  set_trades("EURPLN", {trade(at(10, 0, 0), 432, 15), trade(at(10, 1, 0), 433, 5)});
  EXPECT_EQ(chart_range(), 2);
  EXPECT_TRUE(g_chart.window.range.extra_digits);
  chart_price_label(43215, label);
  EXPECT_STREQ(label, "4,3215");
  chart_price_label(43300, label);
  EXPECT_STREQ(label, "4,3300");

  // Whole units: no decimals at all.
  zoom_instrument(0);
  set_trades("ZOOM", {trade(at(10, 0, 0), 245000), trade(at(10, 1, 0), 246000)});
  chart_range();
  chart_price_label(24510000, label);
  EXPECT_STREQ(label, "2451");
}

// The mappings on a layout set by hand: L = 10, T = 20.
TEST(ChartData, Mappings) {
  reset_chart_model();
  g_chart.layout.left = 10;
  g_chart.layout.top = 20;
  struct XCase {
    int plot_width, charted, k, x;
  };
  for (const XCase& c : {XCase{200, 5, 0, 12}, XCase{200, 5, 1, 62}, XCase{200, 5, 4, 212}, XCase{199, 4, 1, 78},
                         XCase{199, 4, 2, 144}, XCase{200, 1, 0, 112}, XCase{-7, 3, 1, 9}, XCase{1000, 3, 2, 1012}}) {
    g_chart.layout.plot_width = c.plot_width;
    g_chart.window.charted = c.charted;
    EXPECT_EQ(chart_x(c.k), c.x) << c.plot_width << " " << c.charted << " " << c.k;
  }
  struct YCase {
    int plot_height;
    int64_t min4, max4, p;
    int y;
  };
  const int64_t top4 = int64_t{INT32_MAX} * 100 + 99;
  const YCase ys[] = {
      {200, 1000000, 1100000, 1000000, 222},   // the lowest price on the bottom line
      {200, 1000000, 1100000, 1100000, 22},    // the highest at the top margin
      {200, 1000000, 1100000, 1033333, 155},   // 200 - 66.67 truncated
      {200, 500, 500, 500, 222},               // no range: the bottom line
      {200, 100, top4, top4, 22},              // a product beyond 32 bits
      {200, 100, top4, (top4 + 100) / 2, 122},
      {200, 1000000, 1100000, 0, 2222},        // a zero price falls far below the plot
      {200, int64_t{1} << 37, (int64_t{1} << 37) + 1, 0, 20 + 2 + 10000000},  // held, not overflowed
  };
  for (const YCase& c : ys) {
    g_chart.layout.plot_height = c.plot_height;
    g_chart.window.range.min4 = c.min4;
    g_chart.window.range.max4 = c.max4;
    g_chart.window.price_range = c.max4 - c.min4;
    EXPECT_EQ(chart_price_y(c.p), c.y) << c.min4 << " " << c.max4 << " " << c.p;
  }
  g_chart.layout.plot_height = 100;
  g_chart.window.range.min_lop = 10;
  g_chart.window.lop_range = 90;
  EXPECT_EQ(chart_lop_y(55), 72);
  EXPECT_EQ(chart_lop_y(10), 122);
  EXPECT_EQ(chart_lop_y(100), 22);
  g_chart.window.range.min_lop = 0;
  g_chart.window.lop_range = UINT32_MAX;
  EXPECT_EQ(chart_lop_y(UINT32_MAX), 22);
}

// Columns on a hand layout: plot_width 10 and 21 trades put two trades in each column 2..11 and the
// last trade alone in column 12, which is not stored.
TEST(ChartData, ColumnTables) {
  zoom_instrument(0);
  std::vector<TradeEntry> t;
  for (int k = 0; k <= 20; ++k) t.push_back(trade(at(10, 0, 0) + k, 100 + 5 * k, 255, static_cast<uint32_t>(k + 1), 40 - 2 * k));
  set_trades("ZOOM", t);
  for (int lop_hidden = 0; lop_hidden <= 1; ++lop_hidden) {
    g_settings.bWykresLOP = static_cast<uint32_t>(lop_hidden);
    ASSERT_EQ(chart_range(), 21);
    g_chart.layout = ChartLayout{};
    g_chart.layout.left = 0;
    g_chart.layout.top = 15;
    g_chart.layout.plot_width = 10;
    g_chart.layout.plot_height = 100;
    build_chart_columns();
    const ChartColumns& c = g_chart.columns;
    // Price y_k = 117 - 5k; open interest 40 - 2k maps to 17 + 5k.
    for (int x = 2; x <= 11; ++x) {
      const int k = 2 * (x - 2);
      SCOPED_TRACE(x);
      EXPECT_EQ(c.price[x].low_y, 117 - 5 * (k + 1));
      EXPECT_EQ(c.price[x].high_y, 117 - 5 * k);
      EXPECT_EQ(c.price[x].last_y, 117 - 5 * (k + 1));
      EXPECT_EQ(c.price[x].next_x, x + 1);
      EXPECT_EQ(c.price[x].next_y, 117 - 5 * (k + 2));
      if (lop_hidden) {
        EXPECT_EQ(c.lop[x].low_y, 0);
      } else {
        EXPECT_EQ(c.lop[x].low_y, 17 + 5 * k);
        EXPECT_EQ(c.lop[x].high_y, 17 + 5 * (k + 1));
        EXPECT_EQ(c.lop[x].last_y, 17 + 5 * (k + 1));
        EXPECT_EQ(c.lop[x].next_y, 17 + 5 * (k + 2));
      }
      EXPECT_EQ(c.volume[x], static_cast<float>(k + 2));
    }
    EXPECT_EQ(c.price[12].low_y, 0);  // the last column ends the line
    EXPECT_EQ(c.price[1].low_y, 0);
    EXPECT_EQ(c.volume[12], 21.0f);
    EXPECT_EQ(c.volume_max, 21.0f);
  }

  // A single trade: its column is stored before it set its extremes, so it draws nothing.
  set_trades("ZOOM", {trade(at(10, 0, 0), 500)});
  ASSERT_EQ(chart_range(), 1);
  build_chart_columns();
  const int x0 = chart_x(0);
  EXPECT_EQ(x0, 2 + 5);
  EXPECT_EQ(g_chart.columns.price[x0].low_y, 0);
  EXPECT_EQ(g_chart.columns.price[x0].next_x, x0);
  EXPECT_EQ(g_chart.columns.price[x0].next_y, 15 + 2 + 100);

  // All prices equal: every stored column lies on the bottom line.
  std::vector<TradeEntry> flat;
  for (int k = 0; k < 30; ++k) flat.push_back(trade(at(10, 0, 0) + k, 777));
  set_trades("ZOOM", flat);
  ASSERT_EQ(chart_range(), 30);
  build_chart_columns();
  int stored = 0;
  for (const ChartColumn& col : g_chart.columns.price) {
    if (!col.low_y) continue;
    ++stored;
    EXPECT_EQ(col.low_y, 117);
    EXPECT_EQ(col.high_y, 117);
    EXPECT_EQ(col.next_y, 117);
  }
  EXPECT_EQ(stored, 10);
}

// Trades placed at or beyond the tables' capacity (or left of column 0) enter no table.
TEST(ChartData, ColumnsOutsideTheTables) {
  zoom_instrument(0);
  std::vector<TradeEntry> t;
  for (int k = 0; k < 101; ++k) t.push_back(trade(at(10, 0, 0) + 3599 * k, 100 + k, 255, 10 + k));
  set_trades("ZOOM", t);
  for (int left : {0, -300}) {
    ASSERT_EQ(chart_range(), 101);
    g_chart.layout = ChartLayout{};
    g_chart.layout.left = left;
    g_chart.layout.top = 15;
    g_chart.layout.plot_width = 5000;  // trade k at left + 2 + 50k
    g_chart.layout.plot_height = 100;
    build_chart_columns();
    const ChartColumns& c = g_chart.columns;
    EXPECT_EQ(c.width, CHART_COLUMNS);
    const int last_in = std::min(100, (CHART_COLUMNS - 1 - left - 2) / 50);  // the last trade inside the tables
    EXPECT_LT(last_in, 100);
    EXPECT_EQ(c.volume_max, static_cast<float>(10 + last_in)) << left;
    EXPECT_EQ(c.volume[left + 2 + 50 * last_in], static_cast<float>(10 + last_in)) << left;
    if (left < 0) {
      EXPECT_EQ(c.volume[2], 16.0f);  // trade 6; trades 0..5 lie left of column 0
    }
    EXPECT_NE(c.hour_mark[left + 2 + 50 * last_in], 0u) << left;
  }
}

// The tables follow the chart's width: at every width up to the capacity the newest trade has its
// column at the plot's right end, and a narrower paint after a wider one leaves no column of it.
TEST(ChartData, ColumnsSpanEveryWidth) {
  zoom_instrument(0);
  set_trades("ZOOM", trading_day(3000, 12000, 25, 500));
  for (int w : {240, 320, 800, 801, 1280, 1920, 3840, 4000, 240}) {
    SCOPED_TRACE(w);
    surface_at(std::min(w, 3840), 100);
    ASSERT_EQ(chart_range(), 3000);
    select_text_style(STYLE_8C);
    chart_layout(0, 15, w - 1, 99);
    build_chart_columns();
    const ChartColumns& c = g_chart.columns;
    const int last_x = chart_x(2999);
    ASSERT_EQ(last_x, 2 + g_chart.layout.plot_width);
    if (w > 3840) {  // past the widest screen the tables hold what fits
      EXPECT_EQ(c.width, CHART_COLUMNS);
      continue;
    }
    ASSERT_LT(last_x, CHART_COLUMNS);
    EXPECT_GT(c.volume[last_x], 0.0f);
    int before = last_x - 1;  // the column of the trade before the newest
    while (before > 0 && c.price[before].low_y == 0) --before;
    EXPECT_EQ(c.price[before].next_x, last_x);
    EXPECT_EQ(before, chart_x(2998));
    int beyond = 0;
    for (int x = last_x + 1; x < CHART_COLUMNS; ++x) beyond += c.volume[x] != 0 || c.price[x].low_y != 0;
    EXPECT_EQ(beyond, 0);
  }
}

TEST(ChartData, HourMarks) {
  struct Case {
    const char* what;
    std::vector<uint32_t> times;
    std::vector<int> marked;  // trades that open a new clock hour
  };
  const Case cases[] = {
      {"90 minutes apart, 10:59 and 12:29", {at(10, 59, 0), at(12, 29, 0)}, {1}},
      {"70 minutes apart, 10:10 and 11:20", {at(10, 10, 0), at(11, 20, 0)}, {}},
      {"a second across the hour", {at(9, 59, 59), at(10, 0, 0), at(10, 0, 1)}, {1}},
      {"the first trade never", {at(10, 0, 0), at(10, 30, 0), at(11, 0, 0), at(11, 59, 0), at(12, 0, 0)}, {2, 4}},
      {"same second", {at(10, 0, 5), at(10, 0, 5), at(10, 0, 4)}, {2}},
  };
  for (const Case& c : cases) {
    zoom_instrument(0);
    std::vector<TradeEntry> t;
    for (uint32_t time : c.times) t.push_back(trade(time, 100 + static_cast<int>(t.size())));
    set_trades("ZOOM", t);
    surface_at(320, 240);
    ASSERT_EQ(chart_range(), static_cast<int>(c.times.size()));
    select_text_style(STYLE_8C);
    chart_layout(0, 15, 319, 239);
    build_chart_columns();
    std::vector<int> marked;
    for (int k = 0; k < static_cast<int>(c.times.size()); ++k)
      if (g_chart.columns.hour_mark[chart_x(k)] == c.times[k]) marked.push_back(k);
    EXPECT_EQ(marked, c.marked) << c.what;
    int marks = 0;
    for (uint32_t m : g_chart.columns.hour_mark) marks += m != 0;
    EXPECT_EQ(marks, static_cast<int>(c.marked.size())) << c.what;
  }
}

TEST(ChartData, ScrollBarOnlyOnChange) {
  WatchEntry* e = zoom_instrument(50);
  headless::reset_view_records();
  paint_chart(240, 320);
  paint_chart(240, 320);
  headless::ScrollBarRecord bar = headless::scroll_bar(SB_HORZ);
  EXPECT_EQ(bar.min, 0);
  EXPECT_EQ(bar.max, 49);
  EXPECT_EQ(bar.pos, 0);
  EXPECT_EQ(bar.range_sets, 1);
  EXPECT_EQ(bar.pos_sets, 1);
  chart_zoom(SB_THUMBPOSITION, 30);
  paint_chart(240, 320);
  bar = headless::scroll_bar(SB_HORZ);
  EXPECT_EQ(e->chart_scroll, 20);
  EXPECT_EQ(bar.pos, 30);
  EXPECT_EQ(bar.range_sets, 1);
  EXPECT_EQ(bar.pos_sets, 2);
  forget_chart_scrollbar();  // another view used the bar
  paint_chart(240, 320);
  bar = headless::scroll_bar(SB_HORZ);
  EXPECT_EQ(bar.range_sets, 2);
  EXPECT_EQ(bar.pos_sets, 3);

  // No trades: the empty chart puts the bar to 0 .. 0 at 0.
  set_trades("ZOOM", {});
  paint_chart(240, 320);
  bar = headless::scroll_bar(SB_HORZ);
  EXPECT_EQ(bar.max, 0);
  EXPECT_EQ(bar.pos, 0);
}

TEST(ChartData, TitlePriceText) {
  struct Case {
    const char* code;  // EURPLN has four decimals
    int32_t last_price;
    uint8_t last_x;
    int32_t theoretical;
    uint8_t theoretical_x;
    uint32_t volume, open_interest;
    bool landscape;
    const char* text;
    int64_t price4;
  };
  const Case cases[] = {
      {"KGHM", 12350, 255, 0, 255, 1500, 0, false, "123,50 w:1,5k", 1235000},
      {"KGHM", 12350, 255, 0, 255, 1500, 0, true, "123,50 wol:1,5k", 1235000},
      {"KGHM", 12345678, 255, 0, 255, 999, 0, false, "123 456,78 w:999", 1234567800},
      {"KGHM", 0, 255, 4150, 255, 1500, 0, false, "[41,50]", 415000},
      {"KGHM", PRICE_PCRO, 255, 4150, 255, 1500, 0, false, "[41,50]", 415000},
      {"KGHM", 0, 255, 0, 255, 1500, 0, false, "", 0},
      {"KGHM", 432, 15, 0, 255, 0, 0, false, "4,32 w:", 43200},  // two decimals drop the digits
      {"KGHM", 0, 255, 432, 15, 0, 0, false, "[4,32]", 43200},
      {"FW20", 245000, 255, 0, 255, 12, 35678, false, "2 450,00 w:12 LOP:35k", 24500000},
      {"FW20", 0, 255, 244000, 255, 12, 35678, false, "[2 440,00] LOP:35k", 24400000},
      {"EURPLN", 432, 15, 0, 255, 0, 0, false, "4,3215 w:", 43215},
      {"EURPLN", 432, 0, 0, 255, 0, 0, false, "4,32 w:", 43200},
      {"EURPLN", 0, 255, 432, 7, 0, 0, true, "[4,3207]", 43207},
  };
  for (const Case& c : cases) {
    reset_chart_model();
    InstrumentRecord r = chart_record(c.code, c.code, "01A");
    r.last_price = c.last_price;
    r.last_price_x = c.last_x;
    r.theoretical_open = c.theoretical;
    r.theoretical_open_x = c.theoretical_x;
    r.last_volume = c.volume;
    r.open_interest = c.open_interest;
    ASSERT_GE(watch_and_select(r), 0);
    platform_set_screen(c.landscape ? 320 : 240, c.landscape ? 240 : 320);
    MarketGuard guard(market_lock());
    char text[128];
    EXPECT_EQ(chart_title_price(find_watch_entry(c.code), find_instrument(c.code), text, sizeof text), c.price4)
        << c.code << " " << c.last_price;
    EXPECT_STREQ(text, c.text);
  }
  char text[128];
  EXPECT_EQ(chart_title_price(nullptr, nullptr, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
}

}  // namespace
