// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's longer periods over a history kept in memory: five days of stored trades joined to
// today's, one bar a day with today's from the quote, what is asked of the provider and when, the
// periods without a history, the zoom over a whole period, and golden pictures of every period.
#include <functional>
#include <set>

#include "chart_history_fixture.h"

using namespace chart_test;

namespace {

const char* const CODE = "FW20M08";
const uint32_t TODAY = day_number(2008, 1, 7);  // a Monday

// What a day of trades made of the history: a year of daily bars, the newest `trade_days`
// weekdays before today with their trades (per_day each, the newest one newest_day), and the
// first `today_stored` trades of today stored too. Returns today's trades.
std::vector<TradeEntry> make_history(int years, int trade_days, int per_day, int newest_day, int today_stored,
                                     int today_count) {
  MemoryDays& m = memory_history().codes[CODE];
  Walk w{11, 245000};
  std::vector<uint32_t> days;
  for (uint32_t d = TODAY - static_cast<uint32_t>(years) * 365; d < TODAY; ++d)
    if (weekday(d)) days.push_back(d);
  for (size_t i = 0; i < days.size(); ++i) {
    const size_t from_end = days.size() - i;
    if (from_end <= static_cast<size_t>(trade_days)) {
      const std::vector<TradeEntry> t = walk_day(days[i], from_end == 1 ? newest_day : per_day, 60, w);
      m.trades.insert(m.trades.end(), t.begin(), t.end());
      m.bars.push_back(bar_of(days[i], t));
    } else {
      const std::vector<DayBar> b = walk_bars(days[i], days[i] + 1, w);
      m.bars.insert(m.bars.end(), b.begin(), b.end());
      w.price = static_cast<int32_t>(b.back().close4 / 100);
    }
  }
  std::vector<TradeEntry> today = walk_day(TODAY, today_count, 60, w);
  m.trades.insert(m.trades.end(), today.begin(), today.begin() + today_stored);
  return today;
}

// Watches and selects the instrument; the store holds `store` and the quote follows its last trade.
void chart_today(const std::vector<TradeEntry>& store, bool quote = true) {
  InstrumentRecord r = chart_record(CODE, CODE, "01F");
  if (quote && !store.empty()) {
    r.last_price = store.back().price;
    r.last_volume = store.back().volume;
    r.open_price = store.front().price;
    int32_t high = 0, low = INT32_MAX;
    uint32_t volume = 0;
    for (const TradeEntry& t : store) {
      high = std::max(high, t.price);
      low = std::min(low, t.price);
      volume += t.volume;
    }
    r.high_price = high;
    r.low_price = low;
    r.total_volume = volume;
    const CalendarTime q = from_epoch_seconds(store.back().time, false);
    r.quote_time = q;
    r.reference_price = store.front().price - 300;
    r.open_interest = store.back().open_interest;
  }
  ASSERT_GE(watch_and_select(r), 0);
  set_trades(CODE, store);
}

int range_with(int period, uint32_t type, uint32_t minutes = 15) {
  g_settings.WW_Okres1 = static_cast<uint32_t>(period);
  g_settings.typWykresu1 = type;
  g_settings.WW_InterwalINN1 = minutes;
  MarketGuard guard(market_lock());
  return chart_range();
}

// The days of the charted elements, in order of first appearance.
std::vector<uint32_t> charted_days() {
  std::vector<uint32_t> days;
  for (int k = 0; k < g_chart.window.count; ++k) {
    const uint32_t d = chart_history_time(k) / 86400;
    if (days.empty() || days.back() != d) days.push_back(d);
  }
  return days;
}

TEST(ChartHistory, FiveDaysJoinTheStoredDaysToTodaysTradesOnceEach) {
  reset_chart_model();
  use_memory_history();
  // The newest stored day outgrows the first reply; today's first 200 trades are stored too, and
  // the store holds today from its 101st on.
  const std::vector<TradeEntry> today = make_history(1, 6, 3000, 70000, 200, 5000);
  chart_today(std::vector<TradeEntry>(today.begin() + 100, today.end()));

  ASSERT_EQ(range_with(CHART_PERIOD_5_DAYS, 0), 3 * 3000 + 70000 + 100 + 4900);
  const ChartWindow& w = g_chart.window;
  const std::vector<uint32_t> expected_days = {TODAY - 6, TODAY - 5, TODAY - 4, TODAY - 3, TODAY};
  EXPECT_EQ(charted_days(), expected_days);
  std::set<uint32_t> today_numbers;
  for (int k = 1; k < w.count; ++k) ASSERT_LE(w.trades[k - 1].time, w.trades[k].time) << k;
  for (int k = 0; k < w.count; ++k) {
    if (w.trades[k].time / 86400 != TODAY) continue;
    EXPECT_TRUE(today_numbers.insert(w.trades[k].trade_no).second) << k;
  }
  EXPECT_EQ(today_numbers.size(), 5000u);
  EXPECT_EQ(g_chart.bar_max, w.count - 1);  // the scroll bar spans the whole period
  const int trade_calls = memory_history().trade_calls;
  EXPECT_EQ(trade_calls, 2) << "asked again with room for the whole newest day";

  // Intervals: 09:00 .. 16:50 in 15 minutes is 32 a day, the nights between left out.
  ASSERT_EQ(range_with(CHART_PERIOD_5_DAYS, CHART_TYPE_CANDLES), 5 * 32);
  EXPECT_EQ(charted_days(), expected_days);
  EXPECT_EQ(chart_history_time(0), (TODAY - 6) * 86400 + 9 * 3600);
  EXPECT_EQ(chart_history_time(5 * 32 - 1), TODAY * 86400 + 16 * 3600 + 45 * 60);
  ASSERT_EQ(range_with(CHART_PERIOD_5_DAYS, CHART_TYPE_CANDLES, 60), 5 * 8);
  EXPECT_EQ(memory_history().trade_calls, trade_calls) << "a new layout needs no new reading";

  // A download of the day from its start into the store: the stored part of today goes, nothing twice.
  set_trades(CODE, std::vector<TradeEntry>(today.begin(), today.begin() + 4900));
  ASSERT_EQ(range_with(CHART_PERIOD_5_DAYS, 0), 3 * 3000 + 70000 + 4900);
  EXPECT_EQ(w.trades[3 * 3000 + 70000].trade_no, today[0].trade_no);
}

TEST(ChartHistory, DailyPeriodsHoldOneBarADayWithTodaysFromTheQuote) {
  reset_chart_model();
  use_memory_history();
  const std::vector<TradeEntry> today = make_history(3, 5, 500, 500, 0, 800);
  chart_today(today);
  std::vector<DayBar>& bars = memory_history().codes[CODE].bars;
  DayBar stale{};
  stale.date = date_of(TODAY);  // an earlier run stored today's bar: the quote's replaces it
  stale.open4 = stale.high4 = stale.low4 = stale.close4 = 10000;
  bars.push_back(stale);
  struct Case {
    int period;
    uint32_t from_date;
  };
  for (const Case c : {Case{CHART_PERIOD_MONTH, 20071207}, Case{CHART_PERIOD_6_MONTHS, 20070707},
                       Case{CHART_PERIOD_YEAR, 20070107}, Case{CHART_PERIOD_ALL, 0}}) {
    int stored = 0;
    for (const DayBar& b : bars) stored += b.date >= c.from_date && b.date < date_of(TODAY);
    for (uint32_t type : {0u, CHART_TYPE_CANDLES, CHART_TYPE_CANDLEVOLUME, CHART_TYPE_BARS})
      EXPECT_EQ(range_with(c.period, type), stored + 1) << c.period << " " << type;
    const ChartInterval& last = g_chart.shown[g_chart.window.charted - 1];
    MarketGuard guard(market_lock());
    const InstrumentRecord* r = find_instrument(CODE);
    EXPECT_EQ(last.open4, r->open_price * 100LL) << c.period;
    EXPECT_EQ(last.high4, r->high_price * 100LL);
    EXPECT_EQ(last.low4, r->low_price * 100LL);
    EXPECT_EQ(last.close4, r->last_price * 100LL);
    EXPECT_EQ(last.volume, r->total_volume);
    EXPECT_EQ(chart_history_time(g_chart.window.count - 1), TODAY * 86400);
  }
  // Extremes with extra digits keep them, as the bar the history stores at the close does.
  {
    MarketGuard guard(market_lock());
    InstrumentRecord* r = find_instrument(CODE);
    r->high_price_x = 5;
    r->low_price_x = 7;
  }
  ASSERT_GT(range_with(CHART_PERIOD_MONTH, CHART_TYPE_CANDLES), 0);
  const ChartInterval& last = g_chart.shown[g_chart.window.charted - 1];
  MarketGuard guard(market_lock());
  const InstrumentRecord* r = find_instrument(CODE);
  EXPECT_EQ(last.high4, r->high_price * 100LL + 5);
  EXPECT_EQ(last.low4, r->low_price * 100LL + 7);
}

TEST(ChartHistory, TheProviderIsAskedOnlyWhenTheInstrumentThePeriodOrTheDayChanges) {
  reset_chart_model();
  use_memory_history();
  std::vector<TradeEntry> today = make_history(1, 5, 300, 300, 0, 400);
  chart_today(today);
  ASSERT_GE(watch_and_select(chart_record("KGHM", "KGHM", "01A")), 0);
  Walk kghm{3, 12000};
  set_trades("KGHM", walk_day(TODAY, 50, 10, kghm));
  auto select = [](const char* code) {
    MarketGuard guard(market_lock());
    set_table_selection(watch_slot_of(find_watch_entry(code)));
  };
  select(CODE);
  const MemoryHistory& h = memory_history();
  auto calls = [&h] { return h.bar_calls + h.trade_calls; };
  struct Step {
    const char* what;
    std::function<void()> act;
    bool asks;
  };
  const Step steps[] = {
      {"first paint", [] { paint_chart(240, 320); }, true},
      {"again", [] { paint_chart(320, 240); }, false},
      {"a new trade of today", [&] {
         today.push_back(today.back());
         today.back().time += 5;
         set_trades(CODE, today);
         paint_chart(240, 320);
       }, false},
      {"another type", [] { g_settings.typWykresu1 = CHART_TYPE_BARS; paint_chart(240, 320); }, false},
      {"zoom", [] { chart_zoom(SB_PAGEDOWN, 0); paint_chart(240, 320); }, false},
      {"another period", [] { g_settings.WW_Okres1 = CHART_PERIOD_YEAR; paint_chart(240, 320); }, true},
      {"another instrument", [&] { select("KGHM"); paint_chart(240, 320); }, true},
      {"back", [&] { select(CODE); paint_chart(240, 320); }, true},
      {"the next day's first trade", [&] {
         today.push_back(today.back());
         today.back().time += 86400;
         set_trades(CODE, today);
         paint_chart(240, 320);
       }, true},
      {"the history changed", [] { chart_history_forget(); paint_chart(240, 320); }, true},
  };
  g_settings.WW_Okres1 = CHART_PERIOD_5_DAYS;
  for (const Step& s : steps) {
    const int before = calls();
    s.act();
    EXPECT_EQ(calls() > before, s.asks) << s.what;
  }
  // Read before the paint, without the market lock the network thread needs: the paint then asks
  // nothing; a second read before it neither.
  memory_history().check_lock = true;
  for (int period : {CHART_PERIOD_5_DAYS, CHART_PERIOD_MONTH}) {
    g_settings.WW_Okres1 = static_cast<uint32_t>(period);
    const int before = calls();
    chart_history_prefetch();
    EXPECT_GT(calls(), before) << period;
    const int read = calls();
    chart_history_prefetch();
    paint_chart(240, 320);
    EXPECT_EQ(calls(), read) << period;
  }
  EXPECT_EQ(memory_history().locked_calls, 0);
}

// No provider, a failing one, one without this instrument's days: the period shows today.
TEST(ChartHistory, WithoutStoredDaysThePeriodsShowToday) {
  struct Case {
    const char* what;
    bool provider, fail;
  };
  for (const Case c : {Case{"no provider", false, false}, Case{"failing", true, true}, Case{"empty", true, false}}) {
    reset_chart_model();
    if (c.provider) {
      use_memory_history();
      memory_history().fail = c.fail;
    }
    Walk w{5, 245000};
    const std::vector<TradeEntry> today = walk_day(TODAY, 300, 60, w);
    chart_today(today);
    EXPECT_EQ(range_with(CHART_PERIOD_5_DAYS, 0), 300) << c.what;
    EXPECT_EQ(range_with(CHART_PERIOD_5_DAYS, CHART_TYPE_CANDLES), 32) << c.what;
    for (int period : {CHART_PERIOD_MONTH, CHART_PERIOD_ALL})
      for (uint32_t type : {0u, CHART_TYPE_CANDLES}) EXPECT_EQ(range_with(period, type), 1) << c.what;
    paint_chart(240, 320);
  }
  // Nothing today either: the empty chart, as today's own.
  reset_chart_model();
  use_memory_history();
  chart_today({}, false);
  for (int period = CHART_PERIOD_5_DAYS; period < CHART_PERIOD_COUNT; ++period)
    EXPECT_EQ(range_with(period, 0), 0) << period;
}

TEST(ChartHistory, TheZoomAndTheScrollBarSpanTheWholePeriod) {
  reset_chart_model();
  use_memory_history();
  chart_today(make_history(2, 5, 200, 200, 0, 300));
  const int n = range_with(CHART_PERIOD_YEAR, CHART_TYPE_CANDLES);
  ASSERT_GT(n, 200);
  chart_zoom(SB_PAGEDOWN, 0);  // narrower: the newest two thirds
  ASSERT_EQ(range_with(CHART_PERIOD_YEAR, CHART_TYPE_CANDLES), n - n / 3);
  EXPECT_EQ(g_chart.bar_pos, n / 3);
  EXPECT_EQ(g_chart.bar_max, n - 1);
  chart_zoom(SB_THUMBPOSITION, n - 10);  // the thumb near the end: the newest ten days
  EXPECT_EQ(range_with(CHART_PERIOD_YEAR, CHART_TYPE_CANDLES), 10);
  EXPECT_EQ(chart_history_time(n - 1), TODAY * 86400);
  chart_set_period(CHART_PERIOD_ALL);  // a new period starts whole
  EXPECT_GT(range_with(CHART_PERIOD_ALL, CHART_TYPE_CANDLES), n);
}

// What a damaged database or a faulty provider could give: dates that are none, out of order or
// repeated, prices and volumes at their type's limits, trades out of order and at the ends of
// time, replies that claim more than they had room for; every period, type and size paints.
TEST(ChartHistory, HostileHistoriesPaintSafely) {
  struct Case {
    const char* what;
    std::function<void(MemoryDays&)> damage;
    bool overclaim;
  };
  const Case cases[] = {
      {"dates", [](MemoryDays& m) {
         for (size_t i = 0; i < m.bars.size(); ++i) {
           const uint32_t dates[] = {0, 99999999, 20080230, 21060101, 19691231, 20071301, m.bars[i].date};
           m.bars[i].date = dates[i % 7];
         }
         std::reverse(m.bars.begin(), m.bars.begin() + 40);
       }, false},
      {"limits", [](MemoryDays& m) {
         for (size_t i = 0; i < m.bars.size(); ++i) {
           const int64_t prices[] = {INT64_MAX, INT64_MIN, 0, -1, 1, INT64_MAX / 3};
           DayBar& b = m.bars[i];
           b.open4 = prices[i % 6];
           b.high4 = prices[(i + 1) % 6];
           b.low4 = prices[(i + 2) % 6];
           b.close4 = prices[(i + 3) % 6];
           b.volume = i % 2 ? UINT64_MAX : 0;
           b.open_interest = i % 3 ? UINT32_MAX : 0;
         }
         for (size_t i = 0; i < m.trades.size(); ++i) {
           TradeEntry& t = m.trades[i];
           t.price = i % 3 == 0 ? INT32_MAX : i % 3 == 1 ? INT32_MIN : PRICE_PKC;
           t.price_x = static_cast<uint8_t>(i % 2 ? 99 : 255);
           t.volume = UINT32_MAX;
           t.open_interest = i % 2 ? UINT32_MAX : 0;
         }
       }, false},
      {"order", [](MemoryDays& m) {
         std::reverse(m.trades.begin(), m.trades.end());
         for (size_t i = 0; i < m.trades.size(); i += 97) m.trades[i].time = i % 2 ? 0 : UINT32_MAX;
       }, false},
      {"overclaim", [](MemoryDays&) {}, true},
  };
  for (const Case& c : cases) {
    reset_chart_model();
    use_memory_history();
    chart_today(make_history(2, 5, 20000, 70000, 100, 300));
    c.damage(memory_history().codes[CODE]);
    memory_history().overclaim = c.overclaim;
    int variant = 0;
    for (int period = CHART_PERIOD_5_DAYS; period < CHART_PERIOD_COUNT; ++period) {
      for (uint32_t type : {0u, CHART_TYPE_CANDLEVOLUME, CHART_TYPE_CANDLES, CHART_TYPE_BARS}) {
        for (const int size : {0, 1, 2}) {
          SCOPED_TRACE(::testing::Message() << c.what << " period " << period << " type " << type << " size " << size);
          g_settings.WW_Okres1 = static_cast<uint32_t>(period);
          g_settings.typWykresu1 = type;
          g_settings.WW_InterwalINN1 = variant % 2 ? 1 : 60;
          g_settings.bWykresLOP = variant & 1;
          chart_history_forget();
          const int w[] = {9, 240, 1280}, h[] = {24, 320, 800};
          paint_chart(w[size], h[size]);
          EXPECT_LE(g_chart.window.charted, g_chart.window.count);
          chart_zoom(variant % (SB_THUMBTRACK + 1), variant % 3 == 0 ? INT32_MAX : variant % 50);
          paint_chart(w[size], h[size]);
          ++variant;
        }
      }
    }
  }
}

// ---- pictures ----

// Five days of trades, three years of bars and today's trades of a future with open interest.
void golden_model() {
  reset_chart_model();
  use_memory_history();
  std::vector<TradeEntry> today = make_history(3, 6, 1500, 1500, 300, 1200);
  uint32_t oi = 35000;
  Walk w{9, 0};
  for (DayBar& b : memory_history().codes[CODE].bars) b.open_interest = oi = oi + w.next() % 201 - 100;
  for (TradeEntry& t : memory_history().codes[CODE].trades) t.open_interest = oi = oi + w.next() % 21 - 10;
  for (TradeEntry& t : today) t.open_interest = oi = oi + w.next() % 21 - 10;
  chart_today(std::vector<TradeEntry>(today.begin() + 300, today.end()));
}

void period(int p, uint32_t type, uint32_t black = 1) {
  g_settings.WW_Okres1 = static_cast<uint32_t>(p);
  g_settings.typWykresu1 = type;
  g_settings.WW_InterwalINN1 = 15;
  g_settings.WW_BWcandles1 = 0;
  g_settings.bWykresBLACK = black;
}

TEST(ChartHistoryGolden, EveryPeriodOnThePhone) {
  golden_model();
  ChartSheet sheet(6);
  for (int p = CHART_PERIOD_TODAY; p < CHART_PERIOD_COUNT; ++p) sheet.add(240, 320, [p] { period(p, 0); });
  sheet.add(240, 320, [] { period(CHART_PERIOD_TODAY, CHART_TYPE_CANDLES, 0); });
  sheet.add(240, 320, [] { period(CHART_PERIOD_5_DAYS, CHART_TYPE_CANDLES, 0); });
  sheet.add(240, 320, [] { period(CHART_PERIOD_MONTH, CHART_TYPE_CANDLES, 0); });
  sheet.add(240, 320, [] { period(CHART_PERIOD_6_MONTHS, CHART_TYPE_CANDLEVOLUME); });
  sheet.add(240, 320, [] { period(CHART_PERIOD_YEAR, CHART_TYPE_BARS); });
  sheet.add(240, 320, [] { period(CHART_PERIOD_ALL, CHART_TYPE_CANDLES, 0); });
  // Without a history: "5 dni" is today, a daily period today's bar alone.
  sheet.add(240, 320, [] {
    chart_set_history(nullptr);
    period(CHART_PERIOD_5_DAYS, CHART_TYPE_CANDLES);
  });
  sheet.add(240, 320, [] { period(CHART_PERIOD_YEAR, CHART_TYPE_CANDLES); });
  sheet.add(240, 320, [] { period(CHART_PERIOD_YEAR, 0, 0); });
  EXPECT_TRUE(sheet.matches("chart_periods_phone"));
}

TEST(ChartHistoryGolden, EveryPeriodOnTheDesktop) {
  golden_model();
  ChartSheet sheet(2);
  sheet.add(1280, 800, [] { period(CHART_PERIOD_TODAY, 0); });
  sheet.add(1280, 800, [] { period(CHART_PERIOD_5_DAYS, CHART_TYPE_CANDLES); });
  sheet.add(1280, 800, [] { period(CHART_PERIOD_MONTH, CHART_TYPE_CANDLES, 0); });
  sheet.add(1280, 800, [] { period(CHART_PERIOD_6_MONTHS, 0, 0); });
  sheet.add(1280, 800, [] { period(CHART_PERIOD_YEAR, CHART_TYPE_BARS); });
  sheet.add(1280, 800, [] { period(CHART_PERIOD_ALL, CHART_TYPE_CANDLEVOLUME); });
  sheet.add(1280, 800, [] { period(CHART_PERIOD_5_DAYS, 0, 0); });
  sheet.add(1280, 800, [] { period(CHART_PERIOD_ALL, 0); });
  EXPECT_TRUE(sheet.matches("chart_periods_desktop"));
}

}  // namespace
