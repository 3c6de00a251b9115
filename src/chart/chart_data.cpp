// SPDX-License-Identifier: GPL-3.0-or-later
// Chart data: the chart instrument, its zoom, the charted window and its ranges, the layout and the
// mappings of trades to pixels, and the per-column tables the drawing walks; see chart.h.
#include "chart/chart.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/font.h"
#include "market/instruments.h"
#include "market/lock.h"
#include "market/trades.h"
#include "platform/platform.h"
#include "util/format.h"
#include "util/settings.h"
#include "util/text.h"
#include "views/view.h"

ChartState g_chart;

void chart_reset() { g_chart = ChartState{}; }

namespace {

// Trades of an entry that may be read: the count, never beyond the allocation.
int32_t readable_trades(const WatchEntry* e) {
  uint32_t n = e->trades_count < e->trades_capacity ? e->trades_count : e->trades_capacity;
  return n > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
}

// Zoom S limited to what the array holds: outside 0 .. C - 1 it means all trades.
int64_t valid_scroll(int64_t scroll, int64_t count) { return scroll < 0 || scroll >= count ? 0 : scroll; }

int32_t first_index(int64_t scroll, int64_t count) {
  if (count <= 0) return 0;
  int64_t f = scroll == 0 ? 0 : count - scroll;
  if (f < 0) f = 0;
  if (f > count - 1) f = count - 1;
  return static_cast<int32_t>(f);
}

// Far-off mapped rows (a zero price under a high range) are held this far from the plot.
constexpr int64_t PIXEL_LIMIT = 10000000;

// trunc(height - height × d / range) for range > 0, computed as the exact quotient
// height × (range - d) / range truncated toward zero, held within ±PIXEL_LIMIT. The estimate comes
// from a multiplication by the reciprocal and is corrected by exact 64-bit products, so it is the
// true quotient: the one the double-precision division also truncates to (the distance of the
// quotient from an integer, at least 1 / range, is far above the rounding of either form).
int64_t scaled_offset(int64_t height, int64_t d, int64_t range, double reciprocal) {
  const int64_t num = height * (range - d);
  const double estimate = static_cast<double>(num) * reciprocal;
  if (estimate >= static_cast<double>(PIXEL_LIMIT)) return PIXEL_LIMIT;
  if (estimate <= -static_cast<double>(PIXEL_LIMIT)) return -PIXEL_LIMIT;
  int64_t q = static_cast<int64_t>(estimate);
  if (num >= 0) {
    while (q * range > num) --q;
    while ((q + 1) * range <= num) ++q;
  } else {
    while (q * range < num) ++q;
    while ((q - 1) * range >= num) --q;
  }
  return q;
}

// Floor division by 100, so that a negative price4 splits into its price and extra digits again.
int64_t floor_div100(int64_t v) { return v >= 0 ? v / 100 : -((-v + 99) / 100); }

int32_t clamp32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

constexpr size_t LABEL_CAP = 32;  // a price label's buffer, as chart_price_label's callers give it

}  // namespace

void forget_chart_scrollbar() {
  g_chart.bar_max = INT_MIN;
  g_chart.bar_pos = INT_MIN;
}

// ---- zoom ----

void chart_zoom(int code, int position) {
  {
    MarketGuard guard(market_lock());
    WatchEntry* e = shown_watch_entry();
    if (!e) return;
    // 64-bit steps: S + s and C - position cannot wrap whatever the position says. The interval
    // types count intervals: S is then the number of the newest intervals shown.
    const int64_t count = chart_period() != CHART_PERIOD_TODAY ? chart_history_count(e)
                          : chart_by_intervals()                ? chart_intervals(e)
                                                                : readable_trades(e);
    int64_t s_now = valid_scroll(e->chart_scroll, count);
    const int plot_width = g_chart.layout.plot_width;
    int64_t step = plot_width > 0 ? s_now / plot_width : 1;
    if (step == 0) step = 1;
    bool limit = true;  // step 4 applies; the "down to one trade" and "all trades" cases skip it
    switch (code) {
      case SB_LINEUP:
        if (s_now == 0) return;
        s_now += step;
        break;
      case SB_LINEDOWN:
        if (s_now == 0) {
          s_now = count - 1;
        } else if (s_now != 1) {
          s_now -= step;
          if (s_now <= 0) {
            s_now = 1;
            limit = false;
          }
        }
        break;
      case SB_PAGEUP:
        if (s_now == 0) return;
        s_now += std::max<int64_t>(1, (count - s_now) / 3);
        break;
      case SB_PAGEDOWN:
        if (s_now == 0) s_now = count;
        s_now -= std::max<int64_t>(1, s_now / 3);
        break;
      case SB_THUMBPOSITION:
      case SB_THUMBTRACK:
        if (position == 0) {
          s_now = 0;
          limit = false;
        } else {
          s_now = count - position;
        }
        break;
      default:
        return;
    }
    if (limit) {
      if (s_now < 1) s_now = 1;
      if (s_now >= count) s_now = 0;
    }
    e->chart_scroll = static_cast<int32_t>(s_now);
    g_chart.window.first = first_index(s_now, count);
  }
  platform_repaint();
}

bool chart_key(int vk) {
  if (vk == VK_UP_KEY) {
    chart_zoom(SB_PAGEDOWN, 0);
    return true;
  }
  if (vk == VK_DOWN_KEY) {
    chart_zoom(SB_PAGEUP, 0);
    return true;
  }
  return false;
}

// ---- window and ranges ----

bool trade_range(const WatchEntry* entry, int first, int end, ChartRange* out) {
  const TradeEntry* trades = entry ? trades_of(entry) : nullptr;
  return trades_range(trades, trades ? readable_trades(entry) : 0, first, end, out);
}

bool trades_range(const TradeEntry* trades, int32_t count, int first, int end, ChartRange* out) {
  *out = ChartRange{};
  if (!trades) return false;
  if (count <= 0) return false;
  if (first >= count) first = count - 1;
  if (first < 0) first = 0;
  if (end > count) end = count;
  if (first > end) first = end;
  const TradeEntry& seed = trades[first];
  // Locals, not *out: stores through out could alias the trades and would be redone each step.
  // A price below the lowest cannot be above the highest, so the two tests are independent.
  int64_t min4 = trade_price4(seed), max4 = min4;
  bool extra = seed.price_x > 0 && seed.price_x < 100;
  bool cents = false;
  uint32_t min_lop = seed.open_interest, max_lop = min_lop;
  for (int i = first; i < end; ++i) {
    const TradeEntry& t = trades[i];
    const int64_t p = trade_price4(t);
    if (p != 0) {
      // Each flag is tested only until it is set: the division stays out of the common walk.
      if (!cents && p % 10000 != 0) cents = true;
      if (!extra && t.price_x > 0 && t.price_x < 100) extra = true;
      min4 = p < min4 ? p : min4;
      max4 = p > max4 ? p : max4;
    }
    min_lop = t.open_interest < min_lop ? t.open_interest : min_lop;
    max_lop = t.open_interest > max_lop ? t.open_interest : max_lop;
  }
  out->min4 = min4;
  out->max4 = max4;
  out->extra_digits = extra;
  out->cents = cents;
  out->min_lop = min_lop;
  out->max_lop = max_lop;
  return true;
}

bool chart_by_intervals() {
  const uint32_t t = g_settings.typWykresu1;
  return t == CHART_TYPE_CANDLEVOLUME || t == CHART_TYPE_CANDLES || t == CHART_TYPE_BARS;
}

int chart_interval_minutes() {
  const uint32_t m = g_settings.WW_InterwalINN1;
  return m < 1 ? 1 : m > 60 ? 60 : static_cast<int>(m);
}

int chart_intervals(const WatchEntry* entry) {
  ChartIntervals& v = g_chart.intervals;
  std::memset(v.slot, 0, sizeof v.slot);
  v.minutes = chart_interval_minutes();
  v.first_slot = v.last_slot = -1;
  v.day_start = 0;
  const TradeEntry* trades = entry ? trades_of(entry) : nullptr;
  const int32_t count = trades ? readable_trades(entry) : 0;
  if (count <= 0) return 0;
  const uint32_t length = static_cast<uint32_t>(v.minutes) * 60;
  const uint32_t day = trades[count - 1].time / 86400;
  v.day_start = day * 86400;
  // Trades arrive in time order, so most fall into the interval of the one before: the interval
  // is found by division only when a trade leaves [start, end). Trades of other days are passed.
  uint32_t start = 1, end = 0;
  ChartInterval* iv = nullptr;
  int slot = -1;
  int first = CHART_SLOTS, last = -1;
  for (int32_t k = 0; k < count; ++k) {
    const TradeEntry& t = trades[k];
    const int64_t p = trade_price4(t);
    if (p <= 0) continue;
    if (t.time < start || t.time >= end) {
      if (t.time / 86400 != day) continue;
      const uint32_t second = t.time - v.day_start;
      slot = static_cast<int>(second / length);
      start = v.day_start + static_cast<uint32_t>(slot) * length;
      end = start + length;  // at most 86 400 past 00:00 of a day that fits in 32 bits
      if (end < start) end = UINT32_MAX;
      iv = &v.slot[slot];
      first = slot < first ? slot : first;
      last = slot > last ? slot : last;
    }
    if (iv->trades == 0) {
      iv->open4 = iv->high4 = iv->low4 = p;
      iv->lop_low = iv->lop_high = t.open_interest;
    }
    iv->high4 = p > iv->high4 ? p : iv->high4;
    iv->low4 = p < iv->low4 ? p : iv->low4;
    iv->close4 = p;
    iv->volume += t.volume;
    iv->lop_low = t.open_interest < iv->lop_low ? t.open_interest : iv->lop_low;
    iv->lop_high = t.open_interest > iv->lop_high ? t.open_interest : iv->lop_high;
    iv->lop_last = t.open_interest;
    ++iv->trades;
    if (!iv->extra_digits && t.price_x > 0 && t.price_x < 100) iv->extra_digits = true;
    if (!iv->cents && p % 10000 != 0) iv->cents = true;
  }
  if (last < 0) return 0;
  v.first_slot = first;
  v.last_slot = last;
  return last - first + 1;
}

namespace {

// The window of an interval chart: intervals first .. count - 1 counted from the first slot with
// trades, their ranges and the volumes before each for the candle-volume cells.
int interval_range(const WatchEntry* e, ChartWindow& w) {
  w.count = chart_intervals(e);
  if (w.count <= 0) return 0;
  ChartIntervals& v = g_chart.intervals;
  w.first = first_index(valid_scroll(e->chart_scroll, w.count), w.count);
  w.charted = w.count - w.first;
  g_chart.shown = &v.slot[v.first_slot + w.first];
  g_chart.volume_before = v.volume_before;
  g_chart.priced_before = v.priced_before;
  intervals_range(g_chart.shown, w.charted, v.volume_before, v.priced_before, &w.range);
  const uint32_t length = static_cast<uint32_t>(v.minutes) * 60;
  w.first_time = v.day_start + static_cast<uint32_t>(v.first_slot + w.first) * length;
  w.last_time = v.day_start + static_cast<uint32_t>(v.last_slot) * length;
  return w.charted;
}

}  // namespace

void intervals_range(const ChartInterval* shown, int n, uint64_t* volume_before, int32_t* priced_before, ChartRange* out) {
  ChartRange& r = *out;
  bool seeded = false;
  uint64_t volume = 0;
  int32_t priced = 0;
  for (int i = 0; i < n; ++i) {
    const ChartInterval& iv = shown[i];
    volume_before[i] = volume;
    priced_before[i] = priced;
    if (iv.trades == 0) continue;
    volume += iv.volume;
    ++priced;
    if (!seeded) {
      r.min4 = iv.low4;
      r.max4 = iv.high4;
      r.min_lop = iv.lop_low;
      r.max_lop = iv.lop_high;
      seeded = true;
    }
    r.min4 = iv.low4 < r.min4 ? iv.low4 : r.min4;
    r.max4 = iv.high4 > r.max4 ? iv.high4 : r.max4;
    r.min_lop = iv.lop_low < r.min_lop ? iv.lop_low : r.min_lop;
    r.max_lop = iv.lop_high > r.max_lop ? iv.lop_high : r.max_lop;
    r.extra_digits = r.extra_digits || iv.extra_digits;
    r.cents = r.cents || iv.cents;
  }
  volume_before[n] = volume;
  priced_before[n] = priced;
}

bool interval_cell(int i, int* x0, int* x1) {
  const ChartLayout& l = g_chart.layout;
  const ChartWindow& w = g_chart.window;
  const int n = w.charted;
  if (l.plot_width < 1 || n <= 0 || i < 0 || i >= n) return false;
  const int64_t a = l.plot_width;
  const int origin = l.left + 2;
  if (g_settings.typWykresu1 == CHART_TYPE_CANDLEVOLUME && g_chart.volume_before && g_chart.priced_before) {
    const uint64_t* volume_before = g_chart.volume_before;
    const int32_t* priced_before = g_chart.priced_before;
    const uint64_t total = volume_before[n];
    const int32_t priced = priced_before[n];
    if (total > 0 && priced <= a) {
      // The shares in double: the volume of a day can exceed what a 64-bit product with the width holds.
      const double scale = static_cast<double>(a - priced) / static_cast<double>(total);
      *x0 = origin + priced_before[i] + static_cast<int>(static_cast<double>(volume_before[i]) * scale);
      *x1 = origin + priced_before[i + 1] + static_cast<int>(static_cast<double>(volume_before[i + 1]) * scale) - 1;
      return true;
    }
  }
  *x0 = origin + static_cast<int>(a * i / n);
  *x1 = origin + static_cast<int>(a * (i + 1) / n) - 1;
  if (*x1 < *x0) *x1 = *x0;
  return true;
}

int chart_range() {
  ChartWindow& w = g_chart.window;
  w = ChartWindow{};
  const WatchEntry* e = shown_watch_entry();
  w.entry = e;
  if (!e) return 0;
  if (chart_period() != CHART_PERIOD_TODAY) {
    if (chart_history_range(e, w) == 0) {
      w.charted = 0;
      return 0;
    }
  } else if (!(w.trades = trades_of(e))) {
    return 0;
  } else if (chart_by_intervals()) {
    if (interval_range(e, w) == 0) {
      w.charted = 0;
      return 0;
    }
  } else {
    w.count = readable_trades(e);
    if (w.count <= 0) return 0;
    w.first = first_index(valid_scroll(e->chart_scroll, w.count), w.count);
    w.charted = w.count - w.first;
    trade_range(e, w.first, w.count, &w.range);
    w.first_time = w.trades[w.first].time;
    w.last_time = w.trades[w.count - 1].time;
  }
  if (e->price_decimals != 4) w.range.extra_digits = false;
  w.price_range = w.range.max4 - w.range.min4;
  w.lop_range = w.range.max_lop - w.range.min_lop;
  if (g_chart.bar_max != w.count - 1) {
    g_chart.bar_max = w.count - 1;
    view_set_scroll_range(VIEW_CHART, SB_HORZ, 0, w.count - 1);
  }
  if (g_chart.bar_pos != w.first) {
    g_chart.bar_pos = w.first;
    view_set_scroll_pos(VIEW_CHART, SB_HORZ, w.first, true);
  }
  return w.charted;
}

// ---- labels, layout and mappings ----

void chart_price_label(int64_t price4, char* out) {
  const ChartRange& r = g_chart.window.range;
  if (r.extra_digits) {
    const int64_t units = floor_div100(price4);
    copy_text(out, LABEL_CAP, format_price4(clamp32(units), false, static_cast<uint8_t>(price4 - units * 100)));
  } else if (r.cents) {
    copy_text(out, LABEL_CAP, format_price(clamp32(price4 / 100), false));
  } else {
    copy_text(out, LABEL_CAP, format_int(clamp32(price4 / 10000), 0, false));
  }
}

void chart_layout(int left, int top, int right, int bottom) {
  ChartLayout& l = g_chart.layout;
  const ChartWindow& w = g_chart.window;
  l.left = left;
  l.top = top;
  l.width = right - left + 1;
  l.height = bottom - top + 1;
  char label[32];
  if (w.range.extra_digits)
    copy_text(label, sizeof label, format_price4(clamp32(floor_div100(w.range.max4)), false, 99));
  else
    chart_price_label(w.range.max4, label);
  l.label_width = text_width(label, 0);
  l.label_x = l.left + l.width - l.label_width;
  l.plot_right = l.width - l.label_width - 3;
  l.plot_width = l.width - l.label_width - 5;
  l.plot_bottom = l.height - text_height("");
  l.plot_height = l.height - 15;
  l.volume_height = static_cast<int>(l.height * 0.4);
  l.clock_width = text_width("00:00", 0);
  l.hour_width = text_width("00", 0);
}

int chart_x(int k) {
  const ChartLayout& l = g_chart.layout;
  const int span = g_chart.window.charted - 1;
  if (span <= 0) return l.left + 2 + l.plot_width / 2;
  return l.left + 2 + static_cast<int>(static_cast<double>(l.plot_width) * k / span);
}

int chart_price_y(int64_t price4) {
  const ChartLayout& l = g_chart.layout;
  const int64_t range = g_chart.window.price_range;
  if (range <= 0) return l.top + 2 + l.plot_height;
  return l.top + 2 +
         static_cast<int>(scaled_offset(l.plot_height, price4 - g_chart.window.range.min4, range, 1.0 / static_cast<double>(range)));
}

int chart_lop_y(uint32_t value) {
  const ChartLayout& l = g_chart.layout;
  const int64_t range = g_chart.window.lop_range;
  if (range == 0) return l.top + 2 + l.plot_height;
  return l.top + 2 +
         static_cast<int>(scaled_offset(l.plot_height, static_cast<int64_t>(value) - g_chart.window.range.min_lop, range,
                                        1.0 / static_cast<double>(range)));
}

// ---- column tables ----

void clear_chart_columns() {
  ChartColumns& c = g_chart.columns;
  const ChartLayout& l = g_chart.layout;
  // The tables are indexed by surface x and no trade is placed right of the plot (origin + plot
  // width), so a paint clears and walks only the columns its chart spans, however large the capacity.
  c.width = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(l.left) + 3 + std::max(0, l.plot_width), 0, CHART_COLUMNS));
  const size_t n = static_cast<size_t>(std::clamp(std::max(c.width, c.dirty), 0, CHART_COLUMNS));
  std::memset(c.price, 0, n * sizeof c.price[0]);
  std::memset(c.lop, 0, n * sizeof c.lop[0]);
  std::memset(c.volume, 0, n * sizeof c.volume[0]);
  std::memset(c.hour_mark, 0, n * sizeof c.hour_mark[0]);
  c.volume_max = 0;
  c.dirty = c.width;
}

void build_chart_columns() {
  ChartColumns& c = g_chart.columns;
  clear_chart_columns();
  const int columns = c.width;
  const ChartWindow& w = g_chart.window;
  if (!w.trades || w.charted <= 0) return;
  const ChartLayout& l = g_chart.layout;
  const bool lop = g_settings.bWykresLOP == 0 && w.lop_range != 0;
  const TradeEntry* trades = w.trades + w.first;
  const int64_t n = w.charted;

  const int first_x = chart_x(0);
  if (n == 1) {
    // The column is stored before the trade sets its extremes: it draws nothing.
    const TradeEntry& t = trades[0];
    if (first_x >= 0 && first_x < columns) {
      c.volume[first_x] = c.volume_max = static_cast<float>(t.volume);
      if (first_x > 0) c.price[first_x] = ChartColumn{0, 0, 0, first_x, chart_price_y(trade_price4(t))};
    }
    return;
  }

  // The trades of one column follow one another: trade k lies in column x_origin ± q with
  // q = floor(|plot_width| × k / span), so each column is a run of trades whose end is found by one
  // division. Within a run only extremes, the largest volume and the last hour mark are kept. Both
  // mappings never rise with their value, so a column's lowest y is the y of its highest value and
  // its highest y that of its lowest: values are mapped only where a column is stored.
  const int x_origin = l.left + 2;
  const int64_t span = n - 1;
  const int64_t a = l.plot_width < 0 ? -static_cast<int64_t>(l.plot_width) : l.plot_width;
  const bool x_negative = l.plot_width < 0;

  int column_x = 0;              // the column before the current run
  int64_t low4 = 0, high4 = 0;   // its lowest and highest price4
  uint32_t lop_low = 0, lop_high = 0;
  int64_t previous4 = 0;         // the last trade's price4 and open interest
  uint32_t previous_lop = 0;
  uint32_t previous_minute_second = 0;  // time mod 3600 of the previous trade (0 before the first)
  float volume_max = 0;
  for (int64_t k = 0; k < n;) {
    const int64_t q = a == 0 ? 0 : a * k / span;
    const int64_t end = a == 0 ? n : std::min<int64_t>(n, ((q + 1) * span + a - 1) / a);
    const int x = x_origin + static_cast<int>(x_negative ? -q : q);
    const TradeEntry& head = trades[k];
    const int64_t head4 = trade_price4(head);
    if (k > 0 && column_x > 0 && column_x < columns) {
      c.price[column_x] =
          ChartColumn{chart_price_y(high4), chart_price_y(low4), chart_price_y(previous4), x, chart_price_y(head4)};
      if (lop)
        c.lop[column_x] = ChartColumn{chart_lop_y(lop_high), chart_lop_y(lop_low), chart_lop_y(previous_lop), x,
                                      chart_lop_y(head.open_interest)};
    }
    int64_t lo = head4, hi = head4;
    uint32_t lop_lo = head.open_interest, lop_hi = head.open_interest;
    uint32_t volume = head.volume;
    uint32_t mark = 0;
    uint32_t minute_second = previous_minute_second;
    for (int64_t j = k; j < end; ++j) {
      const TradeEntry& t = trades[j];
      const int64_t p = trade_price4(t);
      lo = p < lo ? p : lo;
      hi = p > hi ? p : hi;
      lop_lo = t.open_interest < lop_lo ? t.open_interest : lop_lo;
      lop_hi = t.open_interest > lop_hi ? t.open_interest : lop_hi;
      volume = t.volume > volume ? t.volume : volume;
      const uint32_t m = t.time % 3600;
      if (m < minute_second) mark = t.time;
      minute_second = m;
    }
    if (x >= 0 && x < columns) {
      // The largest volume as a float is the float of the largest volume.
      c.volume[x] = static_cast<float>(volume);
      if (c.volume[x] > volume_max) volume_max = c.volume[x];
      if (mark) c.hour_mark[x] = mark;
    }
    const TradeEntry& last = trades[end - 1];
    column_x = x;
    low4 = lo;
    high4 = hi;
    lop_low = lop_lo;
    lop_high = lop_hi;
    previous4 = trade_price4(last);
    previous_lop = last.open_interest;
    previous_minute_second = minute_second;
    k = end;
  }
  c.volume_max = volume_max;
}
