// SPDX-License-Identifier: GPL-3.0-or-later
// Chart drawing: the title bar with the current price, then time edges, price axis and grid,
// reference line, current-price marker, hour marks and the columns (volume, LOP, price); see chart.h.
#include <algorithm>
#include <climits>
#include <cstring>

#include "chart/chart.h"
#include "gfx/font.h"
#include "market/instruments.h"
#include "platform/platform.h"
#include "util/format.h"
#include "util/settings.h"
#include "util/text.h"
#include "views/view.h"

namespace {

const ChartPalette& palette() { return g_settings.bWykresBLACK == 1 ? CHART_BLACK : CHART_WHITE; }

// A price label right-aligned in label_x .. label_x + mw.
void draw_price_label(int64_t price4, int y, Rgb colour) {
  const ChartLayout& l = g_chart.layout;
  char label[32];
  chart_price_label(price4, label);
  draw_text(label, l.label_x, y, l.label_x + l.label_width, TEXT_RIGHT, colour);
}

// A dashed line across the plot at row y.
void draw_plot_line(int y, Rgb colour) {
  const ChartLayout& l = g_chart.layout;
  draw_dashed_line(l.left + 2, y, l.left + l.plot_right, y, CHART_DASH, colour);
}

const char* clock_text(uint32_t time, bool minutes) {
  return format_clock_seconds(static_cast<int32_t>(time % 86400), true, minutes, false);
}

// The first and last trade's times with their lines; returns the room left for hour labels.
void draw_time_edges(const ChartPalette& p, int* left_limit, int* right_limit) {
  const ChartLayout& l = g_chart.layout;
  const ChartWindow& w = g_chart.window;
  const int label_y = l.top + l.plot_bottom + 1;
  if (w.charted == 1) {
    const int x1 = l.left + l.plot_width / 2 + 2;
    draw_text(clock_text(w.first_time, true), x1 - l.clock_width / 2, label_y, 0, 0, p.edge_label);
    draw_dashed_line(x1, l.top + 2, x1, l.top + l.plot_bottom, CHART_DASH, CHART_EDGE_LINE);
    *left_limit = *right_limit = 0;
    return;
  }
  const int x1 = l.left + 1;
  draw_text(clock_text(w.first_time, true), x1, label_y, 0, 0, p.edge_label);
  draw_dashed_line(x1, l.top + 2, x1, l.top + l.plot_bottom, CHART_DASH, CHART_EDGE_LINE);
  draw_text(clock_text(w.last_time, true), l.left + l.plot_right - l.clock_width + 2, label_y, 0, 0, p.edge_label);
  const int x2 = l.left + l.plot_right + 1;
  draw_dashed_line(x2, l.top + 2, x2, l.top + l.plot_bottom, CHART_DASH, CHART_EDGE_LINE);
  *left_limit = l.left + l.clock_width + 4;
  *right_limit = l.left + l.plot_right - l.clock_width;
}

// The grid levels every step from below the lowest price, labelled where 13 pixels of room remain
// above the last label. The y of a level never grows with the level, so runs of levels that cannot
// be labelled are passed over by bisection: a range near the 32-bit price limits holds hundreds of
// millions of levels, of which only a screenful can be drawn.
// The row of the current-price marker's text, or INT_MIN when no marker is drawn.
int price_marker_y() {
  const ChartLayout& l = g_chart.layout;
  const ChartWindow& w = g_chart.window;
  const int64_t cp = g_chart.current_price;
  if (cp == 0) return INT_MIN;
  const int yc = w.price_range == 0 ? l.top + l.plot_bottom + 3 : chart_price_y(cp);
  int yl = yc - 6;
  if (yl < l.top - 7 || yl > l.top + l.plot_bottom + 10) return INT_MIN;
  if (yl > l.top + l.plot_bottom - 10) yl = l.top + l.plot_bottom - 10;
  if (yl < l.top - 1) yl = l.top - 1;
  return yl;
}

// A grid label whose rows meet the marker's box would show above or below it: only its line is drawn.
bool label_under_marker(int label_y, int marker_y) {
  return marker_y != INT_MIN && label_y + text_height("") > marker_y && label_y < marker_y + text_height("");
}

void draw_grid(const ChartPalette& p) {
  const ChartLayout& l = g_chart.layout;
  const ChartWindow& w = g_chart.window;
  const int64_t min4 = w.range.min4, max4 = w.range.max4;
  const int64_t q = (max4 - min4) / 12;
  const int64_t step = q < 10 ? 10 : q < 100 ? 100 : 1000;
  const int64_t base = (min4 / step) * step;
  if (base >= max4) return;
  const int64_t levels = (max4 - base + step - 1) / step;  // levels base + j × step below max4
  // The lowest label, that of the lowest price, counts as a label at its own row, so that the
  // grid keeps the same blank rows above it as between its own labels.
  int last_label_y = l.top + l.plot_bottom - 5;
  const int marker_y = price_marker_y();
  auto fits = [&](int64_t j) { return chart_price_y(base + j * step) + 13 < last_label_y; };
  int64_t j = 0;
  while (j < levels) {
    const int64_t level = base + j * step;
    if (level <= min4) {
      ++j;
      continue;
    }
    const int y = chart_price_y(level);
    if (y <= l.top + 15) break;  // every higher level lies at or above this row
    if (y + 13 < last_label_y) {
      draw_plot_line(y, CHART_GRID_LINE);
      if (!label_under_marker(y - 6, marker_y)) draw_price_label(level, y - 6, p.grid_label);
      last_label_y = y - 1;
      ++j;
      continue;
    }
    int64_t lo = j + 1, hi = levels;  // the first level above that fits, or levels when none
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (fits(mid))
        hi = mid;
      else
        lo = mid + 1;
    }
    j = lo;
  }
}

void draw_price_axis(const ChartPalette& p) {
  const ChartLayout& l = g_chart.layout;
  const ChartWindow& w = g_chart.window;
  const int64_t cp = g_chart.current_price;
  if (w.price_range != 0) draw_price_label(w.range.max4, l.top - 1, p.extreme_label);
  draw_plot_line(l.top + 1, CHART_GRID_LINE);
  draw_price_label(w.range.min4, l.top + l.plot_bottom - 10, p.extreme_label);
  draw_plot_line(l.top + l.plot_bottom + 1, CHART_GRID_LINE);
  if (w.price_range != 0) draw_grid(p);
  if (cp == 0) return;

  const InstrumentRecord* record = record_of(w.entry);
  if (g_settings.bWykresODNIESIENIE == 1 && w.price_range != 0 && record) {
    const int64_t r = price4_of(record->reference_price, record->reference_price_x);
    if (r != w.range.min4) {
      const int yr = chart_price_y(r);
      if (yr >= l.top + 1 && yr <= l.top + l.plot_bottom + 1) {
        draw_plot_line(yr, CHART_REFERENCE);
        draw_plot_line(yr + 1, CHART_REFERENCE);
      }
    }
  }
  const int yl = price_marker_y();
  if (yl == INT_MIN) return;
  draw_rect(l.label_x, yl + 1, l.label_x + l.label_width + 3, yl + 12, CHART_PRICE_BOX, CHART_PRICE_BOX, true);
  draw_price_label(cp, yl, CHART_PRICE_TEXT);
}

void draw_hour_marks(const ChartPalette& p, int left_limit, int right_limit) {
  const ChartLayout& l = g_chart.layout;
  const ChartColumns& c = g_chart.columns;
  const int half = l.hour_width / 2;
  for (int i = 0; i < c.width; ++i) {
    const uint32_t t = c.hour_mark[i];
    if (t == 0) continue;
    if (i > l.left + 3) draw_dashed_line(i, l.top + 2, i, l.top + l.plot_bottom, CHART_DASH, CHART_GRID_LINE);
    if (i - half >= left_limit && i + half <= right_limit) {
      draw_text(clock_text(t, false), i - half, l.top + l.plot_bottom + 1, 0, 0, p.hour_label);
      left_limit = i + half + 4;
    }
  }
}

// The edges of a longer period: dates (or the newest time of "5 dni" on the right), each as wide
// as its own text.
void draw_period_edges(const ChartPalette& p, int* left_limit, int* right_limit) {
  const ChartLayout& l = g_chart.layout;
  const ChartWindow& w = g_chart.window;
  const int label_y = l.top + l.plot_bottom + 1;
  char first[32], last[32];
  chart_history_edge_label(w.first_time, false, first, sizeof first);
  chart_history_edge_label(w.last_time, true, last, sizeof last);
  const int first_width = text_width(first, 0), last_width = text_width(last, 0);
  if (w.charted == 1) {
    const int x1 = l.left + l.plot_width / 2 + 2;
    draw_text(first, x1 - first_width / 2, label_y, 0, 0, p.edge_label);
    draw_dashed_line(x1, l.top + 2, x1, l.top + l.plot_bottom, CHART_DASH, CHART_EDGE_LINE);
    *left_limit = *right_limit = 0;
    return;
  }
  const int x1 = l.left + 1;
  draw_text(first, x1, label_y, 0, 0, p.edge_label);
  draw_dashed_line(x1, l.top + 2, x1, l.top + l.plot_bottom, CHART_DASH, CHART_EDGE_LINE);
  draw_text(last, l.left + l.plot_right - last_width + 2, label_y, 0, 0, p.edge_label);
  const int x2 = l.left + l.plot_right + 1;
  draw_dashed_line(x2, l.top + 2, x2, l.top + l.plot_bottom, CHART_DASH, CHART_EDGE_LINE);
  *left_limit = l.left + first_width + 4;
  *right_limit = l.left + l.plot_right - last_width;
}

// The marks of a longer period where its days (weeks, months, years) change: a solid line between
// the days of "5 dni", dashed lines elsewhere, labelled where they have room.
void draw_period_marks(const ChartPalette& p, int left_limit, int right_limit, bool intervals) {
  const ChartLayout& l = g_chart.layout;
  const ChartWindow& w = g_chart.window;
  // The line's elements are the window's trades; the intervals' times are the history's.
  const TradeEntry* trades = w.trades;
  const int first = w.first;
  auto time_of = [trades, first, intervals](int i) {
    return intervals ? chart_history_time(first + i) : trades[first + i].time;
  };
  uint32_t previous = time_of(0);
  int last_x = INT_MIN;
  for (int i = 1; i < w.charted; ++i) {
    const uint32_t time = time_of(i);
    // Every mark starts a new day: the rest pass with one division.
    if (time / 86400 == previous / 86400) continue;
    char label[32];
    const int kind = chart_history_mark(previous, time, label, sizeof label);
    previous = time;
    if (kind == 0) continue;
    int x = 0, x1 = 0;
    if (intervals) {
      if (!interval_cell(i, &x, &x1)) return;
      --x;  // between the two cells
    } else {
      x = (chart_x(i - 1) + chart_x(i) + 1) / 2;
    }
    if (x == last_x || x <= l.left + 3) continue;
    last_x = x;
    if (kind == 2)
      draw_line(x, l.top + 2, x, l.top + l.plot_bottom, CHART_EDGE_LINE);
    else
      draw_dashed_line(x, l.top + 2, x, l.top + l.plot_bottom, CHART_DASH, CHART_GRID_LINE);
    const int half = text_width(label, 0) / 2;
    if (x - half >= left_limit && x + half <= right_limit) {
      draw_text(label, x - half, l.top + l.plot_bottom + 1, 0, 0, p.hour_label);
      left_limit = x + half + 4;
    }
  }
}

void draw_column(const ChartColumn& c, int i, Rgb colour) {
  draw_line(i, c.low_y, i, c.high_y, colour);
  draw_line(i, c.last_y, c.next_x, c.next_y, colour);
}

// The picture is that of drawing column by column: the column's volume bar, then its LOP and price
// lines, whose segments toward the next column the bars of the next columns cover where they reach.
// Here the bars are drawn first, all of them row by row (draw_bar_pairs), and after each line the
// bars right of its column are drawn again over the rows its segment spans, which puts back what
// the line covered of them: the same pixels, without storing columns of pixels a row apart.
void draw_columns(const ChartPalette& p) {
  const ChartLayout& l = g_chart.layout;
  const ChartColumns& c = g_chart.columns;
  const ChartTradeColours marks = chart_trade_colours();
  const bool volume = g_settings.bWykresWolumen == 0 && c.volume_max > 0;
  const bool lop = g_settings.bWykresLOP == 0;
  const int base_y = l.top + l.plot_bottom + 1;
  int tops[CHART_COLUMNS];  // the top row of each column's bar, INT_MAX for none
  if (volume) {
    for (int i = 0; i < c.width; ++i) {
      tops[i] = INT_MAX;
      if (c.volume[i] <= 0) continue;
      const float product = static_cast<float>(l.volume_height) * c.volume[i];
      tops[i] = base_y - static_cast<int>(static_cast<double>(product) / static_cast<double>(c.volume_max));
    }
    draw_bar_pairs(0, tops, c.width, base_y, Rect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, marks.volume_left,
                   marks.volume_right);
  }
  auto draw_line_column = [&](const ChartColumn& column, int i, Rgb colour) {
    draw_column(column, i, colour);
    const int last_bar = std::min(column.next_x, c.width - 1);
    if (!volume || last_bar <= i) return;
    const int top = std::min(column.last_y, column.next_y), bottom = std::max(column.last_y, column.next_y);
    draw_bar_pairs(i + 1, tops + i + 1, last_bar - i, base_y, Rect{i + 1, top, column.next_x + 1, bottom + 1},
                   marks.volume_left, marks.volume_right);
  };
  for (int i = 0; i < c.width; ++i) {
    if (lop && c.lop[i].low_y != 0) draw_line_column(c.lop[i], i, p.lop_line);
    if (c.price[i].low_y != 0) draw_line_column(c.price[i], i, p.price_line);
  }
}

// ---- interval types ----

// Hour marks of an interval chart: at the cell of every shown interval that starts in a later clock
// hour than the one before it.
void build_interval_marks() {
  ChartColumns& c = g_chart.columns;
  clear_chart_columns();
  const ChartWindow& w = g_chart.window;
  const uint32_t length = static_cast<uint32_t>(g_chart.intervals.minutes) * 60;
  for (int i = 1; i < w.charted; ++i) {
    const uint32_t start = w.first_time + static_cast<uint32_t>(i) * length;
    if (start / 3600 == (start - length) / 3600) continue;
    int x0 = 0, x1 = 0;
    if (!interval_cell(i, &x0, &x1)) return;
    if (x0 >= 0 && x0 < c.width) c.hour_mark[x0] = start;
  }
}

// Where a candle or bar sits in its cell: a margin of a quarter of the cell between neighbours,
// an odd width so that the wick has a middle, and no wider than CANDLE_MAX_WIDTH, so that a few
// intervals on a wide plot still read as candles.
constexpr int CANDLE_MAX_WIDTH = 15;
struct CandleSpan {
  int left;    // first column of the body
  int right;   // last column
  int middle;  // the wick's column
};

CandleSpan candle_span(int x0, int x1) {
  const int cell = x1 - x0 + 1;
  const int margin = cell >= 3 ? std::max(1, cell / 4) : 0;
  int body = std::min(cell - margin, CANDLE_MAX_WIDTH);
  if (body > 2 && body % 2 == 0) --body;
  const int left = x0 + (cell - body) / 2;
  return CandleSpan{left, left + body - 1, left + body / 2};
}

void draw_interval_volume(int n) {
  const ChartLayout& l = g_chart.layout;
  const ChartInterval* shown = g_chart.shown;
  uint64_t most = 0;
  for (int i = 0; i < n; ++i) most = shown[i].volume > most ? shown[i].volume : most;
  if (most == 0) return;
  const int base_y = l.top + l.plot_bottom + 1;
  const ChartTradeColours marks = chart_trade_colours();
  for (int i = 0; i < n; ++i) {
    int x0 = 0, x1 = 0;
    if (shown[i].volume == 0 || !interval_cell(i, &x0, &x1) || x1 < x0) continue;
    const CandleSpan s = candle_span(x0, x1);
    const int e = static_cast<int>(static_cast<double>(l.volume_height) * static_cast<double>(shown[i].volume) /
                                   static_cast<double>(most));
    if (s.right > s.left) fill_rect(s.left, base_y - e, s.right, base_y + 1, marks.volume_left);
    draw_line(s.right, base_y, s.right, base_y - e, s.right > s.left ? marks.volume_right : marks.volume_left);
  }
}

// LOP through the last open interest of every interval with trades, across the gaps.
void draw_interval_lop(int n, Rgb colour) {
  const ChartInterval* shown = g_chart.shown;
  bool have = false;
  int px = 0, py = 0;
  for (int i = 0; i < n; ++i) {
    int x0 = 0, x1 = 0;
    if (shown[i].trades == 0 || !interval_cell(i, &x0, &x1) || x1 < x0) continue;
    const int x = candle_span(x0, x1).middle, y = chart_lop_y(shown[i].lop_last);
    draw_line(have ? px : x, have ? py : y, x, y, colour);
    have = true;
    px = x;
    py = y;
  }
}

// One candle (hollow when rising in black and white) or one bar with the open left and the close
// right, in the rise or fall colour, or in the text colour when unchanged or in black and white.
void draw_candle(const ChartInterval& iv, const CandleSpan& s, const ChartPalette& p, const ChartTradeColours& marks,
                 bool bars, bool mono) {
  const int yo = chart_price_y(iv.open4), yc = chart_price_y(iv.close4);
  const int yh = chart_price_y(iv.high4), yl = chart_price_y(iv.low4);
  const bool rising = iv.close4 > iv.open4, falling = iv.close4 < iv.open4;
  const Rgb colour = mono || !(rising || falling) ? p.extreme_label : rising ? marks.rise : marks.fall;
  if (bars) {
    draw_line(s.middle, yh, s.middle, yl, colour);
    if (s.middle > s.left) draw_line(s.left, yo, s.middle - 1, yo, colour);
    if (s.right > s.middle) draw_line(s.middle + 1, yc, s.right, yc, colour);
    return;
  }
  const int top = std::min(yo, yc), bottom = std::max(yo, yc);
  if (mono && rising && s.right - s.left >= 2) {
    draw_line(s.middle, yh, s.middle, top, colour);
    draw_line(s.middle, bottom, s.middle, yl, colour);
    draw_rect(s.left, top, s.right, bottom, colour, p.background, true);
    return;
  }
  draw_line(s.middle, yh, s.middle, yl, colour);
  fill_rect(s.left, top, s.right + 1, bottom + 1, colour);
}

void draw_intervals(const ChartPalette& p) {
  const ChartWindow& w = g_chart.window;
  const int n = w.charted;
  const ChartInterval* shown = g_chart.shown;
  if (g_settings.bWykresWolumen == 0) draw_interval_volume(n);
  if (g_settings.bWykresLOP == 0 && w.lop_range != 0) draw_interval_lop(n, p.lop_line);
  const bool bars = g_settings.typWykresu1 == CHART_TYPE_BARS;
  const bool mono = g_settings.WW_BWcandles1 != 0;
  const ChartTradeColours marks = chart_trade_colours();
  for (int i = 0; i < n; ++i) {
    int x0 = 0, x1 = 0;
    if (shown[i].trades == 0 || !interval_cell(i, &x0, &x1) || x1 < x0) continue;
    draw_candle(shown[i], candle_span(x0, x1), p, marks, bars, mono);
  }
}

// The note of a bound of the store that refused the instrument's trades, in a box at (left, top)
// that ends by right: the chart stops growing there, and the status line says so only once.
void draw_limit_mark(const ChartPalette& p, const WatchEntry* entry, int left, int top, int right) {
  select_text_style(STYLE_8C);
  const char* note = trade_limit_note(entry, right - left - 5);
  if (!note) return;
  const int end = std::min(left + text_width(note, 0) + 5, right);
  draw_rect(left, top, end, top + 13, CHART_PRICE_BOX, p.background, true);
  draw_text_cut(note, left + 3, top, end - 1, 0, p.empty_text);
}

}  // namespace

ChartTradeColours chart_trade_colours() {
  if (colour_blind_palette()) return g_settings.bWykresBLACK == 1 ? CHART_BLIND_ON_BLACK : CHART_BLIND_ON_WHITE;
  return {rise_colour(), fall_colour(), CHART_VOLUME_LEFT, CHART_VOLUME_RIGHT};
}

int64_t chart_title_price(WatchEntry* entry, InstrumentRecord* record, char* out, size_t cap) {
  if (cap == 0) return 0;
  out[0] = 0;
  if (!entry || !record) return 0;
  int64_t cp = 0;
  bool bracketed = false;
  if (entry->price_decimals != 4) record->last_price_x = NO_EXTRA_DIGITS;
  if (record->last_price > 0) {
    cp = price4_of(record->last_price, record->last_price_x);
  } else {
    if (entry->price_decimals != 4) record->theoretical_open_x = NO_EXTRA_DIGITS;
    cp = price4_of(record->theoretical_open, record->theoretical_open_x);
    bracketed = true;
  }
  if (cp < 1) return cp;
  if (bracketed) append_text(out, cap, "[");
  const int64_t extra = cp % 100;
  append_text(out, cap, format_price4(static_cast<int32_t>(cp / 100), true,
                                      extra ? static_cast<uint8_t>(extra) : NO_EXTRA_DIGITS));
  if (bracketed) {
    append_text(out, cap, "]");
  } else {
    append_text(out, cap, platform_screen_width() > platform_screen_height() ? " wol:" : " w:");
    append_text(out, cap, format_volume_short(record->last_volume, 0, false));
  }
  if (record->open_interest > 0) {
    append_text(out, cap, " LOP:");
    append_text(out, cap, format_volume_short(record->open_interest, 0, true));
  }
  dots_to_spaces(out);
  return cp;
}

void draw_chart_view(Surface& target, int left, int top, int right, int bottom) {
  const DrawnSurface drawn(target);
  const int x = left, y = top, w = right - left, h = bottom - top;
  WatchEntry* entry = shown_watch_entry();
  InstrumentRecord* record = record_of(entry);
  char text[128];
  const int64_t cp = chart_title_price(entry, record, text, sizeof text);
  g_chart.current_price = cp;
  select_text_style(STYLE_8C);
  const int hw = text[0] ? text_width(text, 0) : 0;
  select_text_style(STYLE_8C_BOLD);
  draw_title_bar(record, entry, x, y, x + w, y + 14, x + 3, y + 1, x + w - hw - 2);
  select_text_style(STYLE_8C);
  if (entry && cp > 0) draw_text(text, x + 4, y + 1, x + w - 2, TEXT_RIGHT, CHART_PRICE_TEXT);
  draw_chart(x, y + CHART_TITLE_HEIGHT, x + w - 1, y + h - 1);
}

void draw_chart(int left, int top, int right, int bottom) {
  const ChartPalette& p = palette();
  const int width = right - left + 1, height = bottom - top + 1;
  // A view lower than its title bar leaves no chart rectangle; an inverted one would paint the
  // background over the title.
  if (width <= 0 || height <= 0) return;
  draw_rect(left, top, right, bottom, p.background, p.background, true);
  if (width < 9 || height < 9) return;
  if (chart_range() == 0) {
    draw_empty_chart(left, top, right, bottom);
    return;
  }
  select_text_style(STYLE_8C);
  chart_layout(left, top, right, bottom);
  const bool intervals = chart_by_intervals();
  const bool period = chart_period() != CHART_PERIOD_TODAY;
  if (intervals && period)
    clear_chart_columns();
  else if (intervals)
    build_interval_marks();
  else
    build_chart_columns();
  int left_limit = 0, right_limit = 0;
  if (period)
    draw_period_edges(p, &left_limit, &right_limit);
  else
    draw_time_edges(p, &left_limit, &right_limit);
  draw_price_axis(p);
  if (g_chart.window.charted >= 2 && period)
    draw_period_marks(p, left_limit, right_limit, intervals);
  else if (g_chart.window.charted >= 2)
    draw_hour_marks(p, left_limit, right_limit);
  if (intervals)
    draw_intervals(p);
  else
    draw_columns(p);
  const ChartLayout& l = g_chart.layout;
  draw_limit_mark(p, g_chart.window.entry, l.left + 3, l.top + 3, l.left + l.plot_right - 1);
}

void draw_empty_chart(int left, int top, int right, int bottom) {
  view_set_scroll_range(VIEW_CHART, SB_HORZ, 0, 0);
  view_set_scroll_pos(VIEW_CHART, SB_HORZ, 0, true);
  g_chart.bar_max = g_chart.bar_pos = 0;
  select_text_style(STYLE_8C);
  const char* text = "Brak danych.";
  const int w1 = text_width(text, 0);
  const int width = right - left + 1, height = bottom - top + 1;
  const int x = left, y = top - CHART_TITLE_HEIGHT;  // the view's origin
  draw_dashed_line(left + 8, top + 8, right - 8, top + 8, CHART_DASH, CHART_GRID_LINE);
  draw_dashed_line(left + 8, bottom - 8, right - 8, bottom - 8, CHART_DASH, CHART_GRID_LINE);
  draw_dashed_line(left + 8, top + 8, left + 8, bottom - 8, CHART_DASH, CHART_GRID_LINE);
  draw_dashed_line(right - 8, top + 8, right - 8, bottom - 8, CHART_DASH, CHART_GRID_LINE);
  draw_text(text, x + width / 2 - w1 / 2, y + height / 2 - 6, 0, 0, palette().empty_text);
  // The total bound can refuse an instrument's very first trade.
  draw_limit_mark(palette(), shown_watch_entry(), left + 11, top + 11, right - 11);
}
