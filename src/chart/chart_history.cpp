// SPDX-License-Identifier: GPL-3.0-or-later
// The longer chart periods: what the history keeps of an instrument, read once per instrument,
// period and day, joined to today's trades (or today's quote) and laid out as the chart's window
// takes it: a trade array for the line, a series of intervals or days for the interval types.
#include "chart/chart_history.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "chart/chart.h"
#include "market/instruments.h"
#include "market/lock.h"
#include "market/trades.h"
#include "platform/platform.h"
#include "util/convert.h"
#include "util/format.h"
#include "util/settings.h"
#include "util/text.h"
#include "views/view.h"

const char* const CHART_PERIOD_NAMES[CHART_PERIOD_COUNT] = {
    "Dziś"_pl, "5 dni", "1 mies.", "6 mies.", "1 rok", "Wszystko",
};

namespace {

constexpr uint32_t DAY = 86400;
// The trading days "5 dni" spans, today among them.
constexpr int INTRADAY_DAYS = 5;
// The most the chart reads: five days at the store's bound for one instrument's day (which also
// bounds what a faulty provider can make it allocate).
constexpr size_t TRADES_CAP_LIMIT = size_t{INTRADAY_DAYS} * TRADES_PER_INSTRUMENT_LIMIT;
constexpr size_t BARS_CAP_LIMIT = size_t{1} << 20;

const ChartHistory* g_provider = nullptr;

// What was read from the provider, and for which instrument, period and day.
struct HistoryRead {
  uint32_t generation = 0;  // g_generation when read; 0 never
  char code[64] = {};
  int period = -1;
  uint32_t today = 0;  // day number (seconds / 86400) of today
  // "5 dni": the stored trades of the last days, the first `stored` of them; the layout cuts
  // those the store holds too and appends the store's after them, so that the line needs no copy.
  std::vector<TradeEntry> trades;
  size_t stored = 0;
  std::vector<DayBar> bars;        // daily periods: the stored days up to today
};

// The window's elements as laid out from the read data and today's own, and what they came from.
struct HistoryLayout {
  uint32_t generation = 0;  // of the read data; 0 not laid out
  bool intervals = false;
  int minutes = 0;
  uint32_t store_count = 0, store_first = 0, store_last = 0;
  DayBar today_bar = {};
  bool has_today_bar = false;
  std::vector<TradeEntry> trades;        // the daily line: one trade a day at its close
  const TradeEntry* line = nullptr;      // the line's trades: in g_read.trades or trades
  size_t line_count = 0;
  std::vector<ChartInterval> series;     // the interval types: intervals or days
  std::vector<uint32_t> start;           // start time of each element of series
  std::vector<uint64_t> volume_before;   // series.size() + 1 each
  std::vector<int32_t> priced_before;
};

uint32_t g_generation = 1;  // raised whenever the provider or its data change
HistoryRead g_read;
HistoryLayout g_layout;

// The civil calendar by day number (days since 1970-01-01), for any day a 32-bit time reaches
// and any date a provider may write: no table bounds it.
struct Civil {
  uint32_t year, month, day;
};

Civil civil_of_day(uint32_t day) {
  const int64_t z = static_cast<int64_t>(day) + 719468;
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return Civil{static_cast<uint32_t>(yoe + era * 400 + (m <= 2)), static_cast<uint32_t>(m), static_cast<uint32_t>(d)};
}

uint32_t date_of_day(uint32_t day) {
  const Civil c = civil_of_day(day);
  return c.year * 10000 + c.month * 100 + c.day;
}

// The day number of a YYYYMMDD; false for a date that is none or lies outside 1970 .. 2105.
bool day_of_date(uint32_t date, uint32_t* out) {
  const int64_t y0 = date / 10000, m = date / 100 % 100, d = date % 100;
  if (y0 < 1970 || y0 > 2105 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  const int64_t y = m <= 2 ? y0 - 1 : y0;
  const int64_t era = y / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = era * 146097 + doe - 719468;
  if (days < 0 || days > static_cast<int64_t>(UINT32_MAX / 86400)) return false;
  *out = static_cast<uint32_t>(days);
  return true;
}

uint32_t day_of_date(uint32_t date) {
  uint32_t day = 0;
  return day_of_date(date, &day) ? day : 0;
}

// The same day `months` months earlier as a comparable YYYYMMDD (a 31st may stand for the
// month's last day).
uint32_t months_before(uint32_t date, int months) {
  int64_t month = static_cast<int64_t>(date / 10000) * 12 + (date / 100 % 100) - 1 - months;
  if (month < 0) return 0;
  return static_cast<uint32_t>(month / 12) * 10000 + static_cast<uint32_t>(month % 12 + 1) * 100 + date % 100;
}

int readable(const WatchEntry* e) {
  const uint32_t n = std::min(e->trades_count, e->trades_capacity);
  return n > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(n);
}

bool valid_quote_date(const CalendarTime& t) {
  return t.year > 1979 && t.year <= 2105 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31;
}

// Today: the day of the newest trade of the store, else of the quote, else the clock's.
uint32_t today_of(const WatchEntry* e, const TradeEntry* store, int count) {
  if (store && count > 0) return store[count - 1].time / DAY;
  const InstrumentRecord* r = record_of(e);
  if (r && valid_quote_date(r->quote_time)) {
    const CalendarTime& q = r->quote_time;
    return day_of_date(q.year * 10000u + q.month * 100u + q.day);
  }
  return utc_to_warsaw(platform_utc_seconds()) / DAY;
}

// Today's bar from the quote so far, as the history will store it at the session's end; dated by
// the quote, else by the newest trade of the store.
bool quote_bar(const WatchEntry* e, const TradeEntry* store, int count, DayBar* out) {
  const InstrumentRecord* r = record_of(e);
  if (!r || r->last_price <= 0) return false;
  uint32_t date;
  if (valid_quote_date(r->quote_time))
    date = r->quote_time.year * 10000u + r->quote_time.month * 100u + r->quote_time.day;
  else if (store && count > 0)
    date = date_of_day(store[count - 1].time / DAY);
  else
    return false;
  return day_bar_from_record(*r, date, out);
}

// Reads [from, to) whole into out, whose room (kept from earlier reads) is used first. A reply
// that fills the room ends with the last key (time or date) it reached; the entries of that key
// are asked again from it with the rest, so that each entry is copied about once.
template <typename T, typename Key, typename Ask>
void read_all(std::vector<T>& out, size_t room, size_t limit, uint32_t from, Key key, Ask ask) {
  // The entries out holds now are written over, not cleared first: only new room is filled.
  room = std::max(room, out.capacity());
  size_t size = 0;
  for (;;) {
    if (out.size() < room) out.resize(room);
    const size_t free = room - size;
    const int n = ask(from, out.data() + size, static_cast<int>(std::min<size_t>(free, INT32_MAX)));
    if (n < 0) {
      out.clear();
      return;
    }
    const size_t got = std::min(static_cast<size_t>(n), free);
    if (got < free) {
      out.resize(size + got);
      return;
    }
    const uint32_t last = key(out[size + got - 1]);
    size_t keep = size + got;
    while (keep > size && key(out[keep - 1]) == last) --keep;
    // A reply that is mostly its last key (a provider out of order, say) gets more room instead,
    // so that every question either doubles the room or keeps half of its answer.
    if (keep - size < got / 2 || keep == size) {
      if (room >= limit) {  // what fits is all there is
        out.resize(size + got);
        return;
      }
      room = std::min(limit, room * 2);
      continue;
    }
    size = keep;
    from = last;
    if (room - size < room / 4 && room < limit) room = std::min(limit, room * 2);
  }
}

void read_history(const char* code, int period, uint32_t today, bool store_has_today) {
  const uint32_t today_date = date_of_day(today);
  if (period == CHART_PERIOD_5_DAYS) {
    g_read.bars.clear();
    if (!g_provider || !g_provider->trades) {
      g_read.trades.clear();
      return;
    }
    // The days come from the daily bars; without them a week back covers five trading days.
    uint32_t from_day = today >= 7 ? today - 7 : 0;
    if (g_provider->day_bars) {
      DayBar bars[64];
      const int n = g_provider->day_bars(code, date_of_day(today >= 60 ? today - 60 : 0), today_date, bars, 64);
      if (n > 0 && n <= 64) {
        const bool today_stored = bars[n - 1].date == today_date;
        const int wanted = store_has_today && !today_stored ? INTRADAY_DAYS - 1 : INTRADAY_DAYS;
        uint32_t first = 0;
        if (day_of_date(bars[std::max(0, n - wanted)].date, &first) && first <= today && first + 60 >= today)
          from_day = first;
      }
    }
    read_all(
        g_read.trades, size_t{1} << 16, TRADES_CAP_LIMIT, from_day * DAY, [](const TradeEntry& t) { return t.time; },
        [&](uint32_t from, TradeEntry* out, int cap) { return g_provider->trades(code, from, (today + 1) * DAY, out, cap); });
    return;
  }
  g_read.trades.clear();
  if (!g_provider || !g_provider->day_bars) {
    g_read.bars.clear();
    return;
  }
  const int months = period == CHART_PERIOD_MONTH ? 1 : period == CHART_PERIOD_6_MONTHS ? 6 : 12;
  const uint32_t from_date = period == CHART_PERIOD_ALL ? 0 : months_before(today_date, months);
  read_all(
      g_read.bars, size_t{1} << 10, BARS_CAP_LIMIT, from_date, [](const DayBar& b) { return b.date; },
      [&](uint32_t from, DayBar* out, int cap) { return g_provider->day_bars(code, from, today_date, out, cap); });
}

void add_trade(ChartInterval& iv, const TradeEntry& t, int64_t p) {
  if (iv.trades == 0) {
    iv.open4 = iv.high4 = iv.low4 = p;
    iv.lop_low = iv.lop_high = t.open_interest;
  }
  iv.high4 = p > iv.high4 ? p : iv.high4;
  iv.low4 = p < iv.low4 ? p : iv.low4;
  iv.close4 = p;
  iv.volume += t.volume;
  iv.lop_low = t.open_interest < iv.lop_low ? t.open_interest : iv.lop_low;
  iv.lop_high = t.open_interest > iv.lop_high ? t.open_interest : iv.lop_high;
  iv.lop_last = t.open_interest;
  ++iv.trades;
  if (!iv.extra_digits && t.price_x > 0 && t.price_x < 100) iv.extra_digits = true;
  if (!iv.cents && p % 10000 != 0) iv.cents = true;
}

// Each day's intervals from its first to its last with a priced trade, gaps within the day kept,
// the nights between days left out.
void lay_out_intervals(const TradeEntry* trades, size_t n, int minutes) {
  static ChartInterval day_slots[CHART_SLOTS];
  const uint32_t length = static_cast<uint32_t>(minutes) * 60;
  size_t k = 0;
  while (k < n) {
    const uint32_t day = trades[k].time / DAY;
    std::memset(day_slots, 0, sizeof day_slots);
    int first = CHART_SLOTS, last = -1;
    for (; k < n && trades[k].time / DAY == day; ++k) {
      const TradeEntry& t = trades[k];
      const int64_t p = trade_price4(t);
      if (p <= 0) continue;
      const int slot = static_cast<int>((t.time - day * DAY) / length);
      add_trade(day_slots[slot], t, p);
      first = std::min(first, slot);
      last = std::max(last, slot);
    }
    for (int s = first; s <= last; ++s) {
      g_layout.series.push_back(day_slots[s]);
      g_layout.start.push_back(day * DAY + static_cast<uint32_t>(s) * length);
    }
  }
}

// Prices as a trade can hold them (a 32-bit price and its extra digits) and volumes far beyond any
// day's, so that the chart's ranges and mappings stay within what they compute exactly.
constexpr int64_t PRICE4_MAX = static_cast<int64_t>(INT32_MAX) * 100 + 99;
constexpr uint64_t DAY_VOLUME_MAX = uint64_t{1} << 40;

int64_t held(int64_t price4) { return std::clamp<int64_t>(price4, 0, PRICE4_MAX); }

ChartInterval day_interval(const DayBar& b) {
  ChartInterval iv{};
  const int64_t close4 = held(b.close4);
  if (close4 <= 0) return iv;
  iv.open4 = b.open4 > 0 ? held(b.open4) : close4;
  iv.close4 = close4;
  iv.high4 = std::max({held(b.high4), iv.open4, iv.close4});
  iv.low4 = b.low4 > 0 ? std::min({held(b.low4), iv.open4, iv.close4}) : std::min(iv.open4, iv.close4);
  iv.volume = std::min(b.volume, DAY_VOLUME_MAX);
  iv.lop_low = iv.lop_high = iv.lop_last = b.open_interest;
  iv.trades = 1;
  for (int64_t p : {iv.open4, iv.high4, iv.low4, iv.close4}) {
    iv.extra_digits = iv.extra_digits || p % 100 != 0;
    iv.cents = iv.cents || p % 10000 != 0;
  }
  return iv;
}

void lay_out(const TradeEntry* store, int count, bool intervals, int minutes, const DayBar* today_bar) {
  HistoryLayout& l = g_layout;
  l.trades.clear();
  l.series.clear();
  l.start.clear();
  if (g_read.period == CHART_PERIOD_5_DAYS) {
    // The stored trades that the store holds too (from its first one on) are left to the store's.
    std::vector<TradeEntry>& stored = g_read.trades;
    stored.resize(g_read.stored);
    size_t keep = stored.size();
    if (store && count > 0) {
      const uint32_t first = store[0].time;
      keep = static_cast<size_t>(std::lower_bound(stored.begin(), stored.end(), first,
                                                  [](const TradeEntry& t, uint32_t v) { return t.time < v; }) -
                                 stored.begin());
    }
    stored.resize(keep);
    g_read.stored = keep;
    // Five trading days, today's store counted as one.
    int days = store && count > 0 ? 1 : 0;
    uint32_t day = store && count > 0 ? store[0].time / DAY : UINT32_MAX;
    size_t from = keep;
    while (from > 0) {
      const uint32_t d = stored[from - 1].time / DAY;
      if (d != day) {
        if (days == INTRADAY_DAYS) break;
        ++days;
        day = d;
      }
      --from;
    }
    if (store && count > 0) stored.insert(stored.end(), store, store + count);
    l.line = stored.data() + from;
    l.line_count = stored.size() - from;
    if (intervals) lay_out_intervals(l.line, l.line_count, minutes);
  } else {
    std::vector<DayBar> bars = g_read.bars;
    if (today_bar) {
      while (!bars.empty() && bars.back().date >= today_bar->date) bars.pop_back();
      bars.push_back(*today_bar);
    }
    uint32_t previous_day = 0;
    bool have = false;
    for (const DayBar& b : bars) {
      // A date that is none, or not after the one before, is no day of the chart.
      uint32_t day = 0;
      if (!day_of_date(b.date, &day) || (have && day <= previous_day)) continue;
      previous_day = day;
      have = true;
      const uint32_t time = day * DAY;
      if (intervals) {
        l.series.push_back(day_interval(b));
        l.start.push_back(time);
      } else if (b.close4 > 0) {
        TradeEntry t{};
        t.time = time;
        const int64_t close4 = held(b.close4);
        t.price = static_cast<int32_t>(close4 / 100);
        t.price_x = static_cast<uint8_t>(close4 % 100);
        t.volume = static_cast<uint32_t>(std::min<uint64_t>(b.volume, UINT32_MAX));
        t.open_interest = b.open_interest;
        l.trades.push_back(t);
      }
    }
  }
  if (g_read.period != CHART_PERIOD_5_DAYS) {
    l.line = l.trades.data();
    l.line_count = l.trades.size();
  }
  l.volume_before.assign(l.series.size() + 1, 0);
  l.priced_before.assign(l.series.size() + 1, 0);
}

// The read data and the layout brought up to date for the entry: the provider is asked only when
// the instrument, the period or the day changed, the layout redone only when today's part did.
bool read_is_current(int period, uint32_t today, const char* code) {
  return g_read.generation == g_generation && g_read.period == period && g_read.today == today &&
         std::strncmp(g_read.code, code, sizeof g_read.code) == 0;
}

void read_for(const char* code, int period, uint32_t today, bool store_has_today) {
  g_read.generation = g_generation;
  g_read.period = period;
  g_read.today = today;
  copy_text(g_read.code, sizeof g_read.code, code);
  read_history(g_read.code, period, today, store_has_today);
  g_read.stored = g_read.trades.size();
  g_layout.generation = 0;
}

bool store_has(const TradeEntry* store, int count, uint32_t today) {
  return store && count > 0 && store[count - 1].time / DAY == today;
}

// intervals: the layout as the interval types take it (a series of intervals or days), else as
// the line takes it.
void prepare(const WatchEntry* e, bool intervals) {
  const int period = chart_period();
  const TradeEntry* store = trades_of(e);
  const int count = store ? readable(e) : 0;
  const uint32_t today = today_of(e, store, count);
  if (!read_is_current(period, today, e->short_name)) read_for(e->short_name, period, today, store_has(store, count, today));
  DayBar bar{};
  const bool has_bar = period != CHART_PERIOD_5_DAYS && quote_bar(e, store, count, &bar);
  const int minutes = chart_interval_minutes();
  const uint32_t store_first = count > 0 ? store[0].time : 0, store_last = count > 0 ? store[count - 1].time : 0;
  HistoryLayout& l = g_layout;
  if (l.generation == g_generation && l.intervals == intervals && l.minutes == minutes &&
      l.store_count == static_cast<uint32_t>(count) && l.store_first == store_first && l.store_last == store_last &&
      l.has_today_bar == has_bar && (!has_bar || std::memcmp(&l.today_bar, &bar, sizeof bar) == 0))
    return;
  lay_out(store, count, intervals, minutes, has_bar ? &bar : nullptr);
  l.generation = g_generation;
  l.intervals = intervals;
  l.minutes = minutes;
  l.store_count = static_cast<uint32_t>(count);
  l.store_first = store_first;
  l.store_last = store_last;
  l.has_today_bar = has_bar;
  l.today_bar = bar;
}

int element_count() {
  const size_t n = g_layout.intervals ? g_layout.series.size() : g_layout.line_count;
  return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(n);
}

const char* two_digits(unsigned v, char* out) {
  out[0] = static_cast<char>('0' + v / 10 % 10);
  out[1] = static_cast<char>('0' + v % 10);
  out[2] = 0;
  return out;
}

void day_month(const Civil& t, char* out, size_t cap) {
  char d[3], m[3];
  copy_text(out, cap, two_digits(t.day, d));
  append_text(out, cap, ".");
  append_text(out, cap, two_digits(t.month, m));
}

void year_text(const Civil& t, char* out, size_t cap) {
  char y[8];
  y[0] = static_cast<char>('0' + t.year / 1000 % 10);
  y[1] = static_cast<char>('0' + t.year / 100 % 10);
  y[2] = static_cast<char>('0' + t.year / 10 % 10);
  y[3] = static_cast<char>('0' + t.year % 10);
  y[4] = 0;
  copy_text(out, cap, y);
}

const char* const MONTHS[12] = {"sty", "lut", "mar", "kwi", "maj", "cze", "lip", "sie", "wrz", "paź"_pl, "lis", "gru"};

}  // namespace

bool day_bar_from_record(const InstrumentRecord& r, uint32_t date, DayBar* out) {
  const int64_t last = price4_of(r.last_price, r.last_price_x);
  const int64_t close = r.close_price > 0 ? price4_of(r.close_price, r.close_price_x) : last;
  if (close <= 0 && r.total_volume == 0) return false;  // no trade that day
  DayBar b{};
  b.date = date;
  b.close4 = close;
  b.open4 = r.open_price > 0 ? price4_of(r.open_price, r.open_price_x) : close;
  b.high4 = r.high_price > 0 ? price4_of(r.high_price, r.high_price_x) : std::max(b.open4, close);
  b.low4 = r.low_price > 0 ? price4_of(r.low_price, r.low_price_x) : std::min(b.open4, close);
  b.volume = r.total_volume;
  b.turnover = int64_t{r.turnover} * 100;  // the quotes give whole złoty
  b.open_interest = r.open_interest;
  *out = b;
  return true;
}

void chart_set_history(const ChartHistory* history) {
  g_provider = history;
  chart_history_forget();
}

void chart_history_forget() {
  ++g_generation;
  if (g_generation == 0) g_generation = 1;
  // The arrays keep their room: the next instrument's days take about as much.
  g_read.generation = 0;
  g_read.period = -1;
  g_layout.generation = 0;
}

int chart_period() {
  const uint32_t p = g_settings.WW_Okres1;
  return p < CHART_PERIOD_COUNT ? static_cast<int>(p) : CHART_PERIOD_TODAY;
}

void chart_forget_zoom() {
  MarketGuard guard(market_lock());
  for (WatchEntry& e : g_watch.slots) e.chart_scroll = 0;
}

void chart_set_period(int period) {
  g_settings.WW_Okres1 = period >= 0 && period < CHART_PERIOD_COUNT ? static_cast<uint32_t>(period) : 0;
  chart_forget_zoom();
}

void chart_history_prefetch() {
  const int period = chart_period();
  if (period == CHART_PERIOD_TODAY) return;
  char code[sizeof g_read.code];
  uint32_t today = 0;
  bool has_today = false;
  {
    MarketGuard guard(market_lock());
    const WatchEntry* e = shown_watch_entry();
    if (!e) return;
    const TradeEntry* store = trades_of(e);
    const int count = store ? readable(e) : 0;
    today = today_of(e, store, count);
    if (read_is_current(period, today, e->short_name)) return;
    copy_text(code, sizeof code, e->short_name);
    has_today = store_has(store, count, today);
  }
  // The provider reads a file: the network thread goes on storing meanwhile.
  read_for(code, period, today, has_today);
}

int chart_history_count(const WatchEntry* entry) {
  if (!entry) return 0;
  prepare(entry, chart_by_intervals());
  return element_count();
}

int chart_history_range(const WatchEntry* e, ChartWindow& w) {
  prepare(e, chart_by_intervals());
  HistoryLayout& l = g_layout;
  w.count = element_count();
  if (w.count <= 0) return 0;
  const int64_t scroll = e->chart_scroll < 0 || e->chart_scroll >= w.count ? 0 : e->chart_scroll;
  w.first = scroll == 0 ? 0 : static_cast<int32_t>(std::clamp<int64_t>(w.count - scroll, 0, w.count - 1));
  w.charted = w.count - w.first;
  if (l.intervals) {
    w.trades = nullptr;
    g_chart.shown = l.series.data() + w.first;
    g_chart.volume_before = l.volume_before.data();
    g_chart.priced_before = l.priced_before.data();
    intervals_range(g_chart.shown, w.charted, l.volume_before.data(), l.priced_before.data(), &w.range);
    w.first_time = l.start[static_cast<size_t>(w.first)];
    w.last_time = l.start[static_cast<size_t>(w.count - 1)];
  } else {
    w.trades = l.line;
    trades_range(w.trades, w.count, w.first, w.count, &w.range);
    w.first_time = w.trades[w.first].time;
    w.last_time = w.trades[w.count - 1].time;
  }
  return w.charted;
}

int chart_history_intervals(const WatchEntry* e, const ChartInterval** series, const uint32_t** start) {
  if (!e || chart_period() == CHART_PERIOD_TODAY) return -1;
  // Laid out as intervals whatever the chart's type; a chart of the line lays itself out again
  // at its next paint.
  prepare(e, true);
  *series = g_layout.series.data();
  *start = g_layout.start.data();
  return g_layout.series.size() > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(g_layout.series.size());
}

uint32_t chart_history_time(int k) {
  const HistoryLayout& l = g_layout;
  if (k < 0) return 0;
  const size_t i = static_cast<size_t>(k);
  if (l.intervals) return i < l.start.size() ? l.start[i] : 0;
  return i < l.line_count ? l.line[i].time : 0;
}

void chart_history_edge_label(uint32_t time, bool last, char* out, size_t cap) {
  const Civil t = civil_of_day(time / DAY);
  if (chart_period() == CHART_PERIOD_5_DAYS) {
    if (last) {
      copy_text(out, cap, format_clock_seconds(static_cast<int32_t>(time % DAY), true, true, false));
    } else {
      day_month(t, out, cap);
    }
    return;
  }
  char y[8];
  day_month(t, out, cap);
  append_text(out, cap, ".");
  append_text(out, cap, two_digits(t.year % 100, y));
}

int chart_history_mark(uint32_t previous, uint32_t time, char* label, size_t cap) {
  label[0] = 0;
  const uint32_t d0 = previous / DAY, d1 = time / DAY;
  if (d0 == d1) return 0;
  const int period = chart_period();
  const Civil t = civil_of_day(d1);
  if (period == CHART_PERIOD_5_DAYS) {
    day_month(t, label, cap);
    return 2;
  }
  if (period == CHART_PERIOD_MONTH) {
    // Weeks from Monday: day 0 of the count was a Thursday.
    if ((d0 + 3) / 7 == (d1 + 3) / 7) return 0;
    day_month(t, label, cap);
    return 1;
  }
  const Civil p = civil_of_day(d0);
  const ChartWindow& w = g_chart.window;
  // Years where the months would crowd: "Wszystko" over more than a year with under 25 pixels a month.
  const uint32_t span_days = (w.last_time - w.first_time) / DAY;
  const bool by_years = period == CHART_PERIOD_ALL && span_days > 400 &&
                        static_cast<int64_t>(g_chart.layout.plot_width) * 30 < static_cast<int64_t>(span_days) * 25;
  if (t.year != p.year) {
    year_text(t, label, cap);
    return 1;
  }
  if (by_years || t.month == p.month) return 0;
  copy_text(label, cap, MONTHS[(t.month + 11) % 12]);
  return 1;
}
