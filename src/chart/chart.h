// SPDX-License-Identifier: GPL-3.0-or-later
// The chart view (view 3): the trades of the selected watched instrument plotted by their order,
// with the zoom kept per instrument, the ranges that scale the plot, the reduction of the trades to
// per-pixel-column tables, and the drawing of title bar, grid, labels, hour marks, volume bars and
// the price and open-interest lines.
//
// User-interface thread only. Operations marked [locks] take market_lock() themselves and must be
// called without it; all others expect the caller to hold it (the shell's paint does).
// The paint reads the trade array in place under that lock: the network thread appends to the array
// and moves it when it grows, so nothing here keeps a pointer into it beyond one paint.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "gfx/surface.h"
#include "market/records.h"

// Surface columns 0 .. CHART_COLUMNS - 1 can carry chart data: the widest screen a desktop window
// spans. A paint uses only the columns up to its plot's right end (ChartColumns::width), so a
// small screen clears and walks no more than it shows. Trades placed further right still count for
// the ranges but enter no table.
inline constexpr int CHART_COLUMNS = 3840;
// The title bar above the chart rectangle: text_line_height + 1.
inline constexpr int CHART_TITLE_HEIGHT = 15;

// What trade_range finds over a run of trades. Prices are in ten-thousandths (price4): price × 100
// plus the extra digits when they are below 100, taken 64 bits wide so that prices near the 32-bit
// limits neither wrap nor change order.
struct ChartRange {
  int64_t min4;           // lowest non-zero price4 (a zero first price stays as the lowest)
  int64_t max4;           // highest price4
  bool extra_digits;      // some trade has extra digits 1..99
  bool cents;             // some non-zero price4 is not a whole number of units
  uint32_t min_lop;       // lowest open interest, zeros included
  uint32_t max_lop;       // highest open interest
};

// The charted window of the current paint, rebuilt by chart_range.
struct ChartWindow {
  const WatchEntry* entry;    // the chart instrument's entry; nullptr when none is selected
  const TradeEntry* trades;   // its trade array (valid for this paint only); nullptr when none
  int32_t count;              // C: trades in the array
  int32_t first;              // f: index of the first charted trade
  int32_t charted;            // n: charted trades, count - first; 0 when there is nothing to chart
  ChartRange range;           // ranges of trades first .. count - 1
  int64_t price_range;        // max4 - min4
  uint32_t lop_range;         // max_lop - min_lop
  uint32_t first_time;        // time of trade first
  uint32_t last_time;         // time of the last trade
};

// The layout of the chart rectangle for the current paint (offsets from L and T where marked).
struct ChartLayout {
  int left;           // L: surface x of the chart rectangle's left column
  int top;            // T: surface y of its top row
  int width;          // W
  int height;         // H
  int label_width;    // mw: width of the widest price label (the highest price, extra digits 99)
  int label_x;        // L + W - mw: price labels are right-aligned in label_x .. label_x + mw
  int plot_right;     // W - mw - 3, from L: the right end of the grid lines
  int plot_width;     // W - mw - 5: horizontal extent of the trade positions
  int plot_bottom;    // H - 13, from T: the bottom line of the plot
  int plot_height;    // H - 15: vertical extent of the price mapping
  int volume_height;  // trunc(H × 0.4): height of the tallest volume bar
  int clock_width;    // tw: width of "00:00"
  int hour_width;     // tw2: width of "00"
};

// One pixel column of a line: the vertical span of its trades and the segment toward the next
// column. All zero for an empty column; a low_y of 0 draws nothing.
struct ChartColumn {
  int32_t low_y;    // smallest y of the column's trades
  int32_t high_y;   // largest y
  int32_t last_y;   // y of the column's last trade
  int32_t next_x;   // x of the first trade of the next column
  int32_t next_y;   // y of that trade
};

// The per-column tables, indexed by surface x. Every paint clears columns 0 .. width - 1 (and any
// a wider paint before it left) and stores none at or beyond width.
struct ChartColumns {
  ChartColumn price[CHART_COLUMNS];   // the price line
  ChartColumn lop[CHART_COLUMNS];     // the open-interest line (only while it is shown)
  float volume[CHART_COLUMNS];        // largest trade volume in the column
  uint32_t hour_mark[CHART_COLUMNS];  // time of a trade that opened a new clock hour, 0 none
  float volume_max;                   // largest value of volume[]
  int width;                          // columns in use: up to the plot's right end, at most CHART_COLUMNS
  int dirty;                          // columns that may hold values: the widest width since a clear
};

// The chart types of typWykresu1 drawn per interval of exchange time; every other value (0 and 1
// among them) draws the line through the trades.
inline constexpr uint32_t CHART_TYPE_CANDLEVOLUME = 2;  // candles as wide as their share of the volume
inline constexpr uint32_t CHART_TYPE_CANDLES = 3;       // candlesticks
inline constexpr uint32_t CHART_TYPE_BARS = 5;          // open-high-low-close bars
// One-minute intervals of a whole day: the most an interval chart can hold.
inline constexpr int CHART_SLOTS = 1440;

// The priced trades of one interval. A trade whose price4 is not above 0 (an order code, a missing
// value) is no price and does not enter it; an interval without priced trades is a gap.
struct ChartInterval {
  int64_t open4;           // price4 of its first priced trade
  int64_t high4;           // highest price4
  int64_t low4;            // lowest price4
  int64_t close4;          // price4 of its last priced trade
  uint64_t volume;         // sum of the volumes of its priced trades
  uint32_t lop_low;        // lowest open interest of those trades
  uint32_t lop_high;       // highest
  uint32_t lop_last;       // open interest of the last of them
  uint32_t trades;         // priced trades; 0 for a gap
  bool extra_digits;       // some trade has extra digits 1..99
  bool cents;              // some price4 is not a whole number of units
};

// The day of the newest trade cut into intervals, rebuilt by chart_intervals.
struct ChartIntervals {
  ChartInterval slot[CHART_SLOTS];  // by interval of the day: slot s starts at s × minutes
  uint32_t day_start;               // time of 00:00 of that day
  int minutes;                      // interval length, 1 .. 60
  int first_slot;                   // first and last slot with trades; -1 when there is none
  int last_slot;
  uint64_t volume_before[CHART_SLOTS + 1];  // volume of the shown intervals before shown interval i
  int32_t priced_before[CHART_SLOTS + 1];   // shown intervals with trades before shown interval i
};

// Everything the chart keeps. Written on the user-interface thread only.
struct ChartState {
  ChartWindow window;          // rebuilt by chart_range on every paint
  ChartLayout layout;          // rebuilt by chart_layout; plot_width also steers chart_zoom
  ChartColumns columns;        // rebuilt by build_chart_columns
  ChartIntervals intervals;    // rebuilt by chart_range for the interval types
  // The intervals (or daily bars) an interval chart shows, from shown interval 0, and the volume
  // and priced intervals before each: today's day above, or the longer period's series.
  const ChartInterval* shown = nullptr;
  const uint64_t* volume_before = nullptr;
  const int32_t* priced_before = nullptr;
  int64_t current_price;       // price4 shown in the title and by the red marker, 0 none
  int bar_max = INT_MIN;       // range maximum last given to the horizontal scroll bar
  int bar_pos = INT_MIN;       // position last given to it
};
extern ChartState g_chart;
// Back to its start value. Test set-ups call it.
void chart_reset();

// ---- data series and zoom ----

// Scroll code SB_LINEUP .. SB_THUMBTRACK (or a chart key's code) with the thumb position: widens
// ("left", back in time) or narrows ("right", toward the newest trade) the charted window of the
// chart instrument, then repaints. Other codes and no instrument do nothing. [locks]
void chart_zoom(int code, int position);
// The chart keys: Up pages right (narrower), Down pages left (wider). True when the key was one of
// them. [locks]
bool chart_key(int vk);

// The charted window of the chart instrument, its ranges and the scroll bar; returns n. For the
// interval types the window counts intervals (gaps included) instead of trades.
int chart_range();
// True when typWykresu1 asks for candles, candle volume or bars.
bool chart_by_intervals();
// WW_InterwalINN1 held to 1 .. 60 minutes.
int chart_interval_minutes();
// Cuts the trades of the entry's newest day into g_chart.intervals; returns the number of
// intervals from the first to the last one with a priced trade, 0 when there is none.
int chart_intervals(const WatchEntry* entry);
// Pixel columns x0 .. x1 of shown interval i (0 .. n - 1) under the current layout: equal cells,
// or for candle volume one column for every interval with trades and the rest of the plot shared
// by volume (x1 < x0 for a gap). False when the plot has no width.
bool interval_cell(int i, int* x0, int* x1);
// Ranges over trades first .. end - 1 of an array of count trades; false when it holds none.
bool trades_range(const TradeEntry* trades, int32_t count, int first, int end, ChartRange* out);
// Ranges over n intervals (gaps passed over), filling the volume and priced intervals before each
// (n + 1 entries each).
void intervals_range(const ChartInterval* shown, int n, uint64_t* volume_before, int32_t* priced_before, ChartRange* r);
// Ranges over trades first .. end - 1 of the entry (limited to its array first); false when the
// entry has no trade array or no trades.
bool trade_range(const WatchEntry* entry, int first, int end, ChartRange* out);
// The layout of the chart rectangle (inclusive edges) for the window of chart_range; the caller
// has selected STYLE_8C.
void chart_layout(int left, int top, int right, int bottom);
// Clears the tables up to the current layout's right edge (and whatever a wider paint left).
void clear_chart_columns();
// Clears the tables and fills them from the charted trades with the current layout.
void build_chart_columns();

// The mappings of the current window and layout.
int chart_x(int k);                 // trade k of the window (0 .. n - 1)
int chart_price_y(int64_t price4);  // a price in ten-thousandths
int chart_lop_y(uint32_t value);    // an open interest
// A price and its extra digits (0..99; any other value none) in ten-thousandths.
inline int64_t price4_of(int32_t price, uint8_t extra) {
  return static_cast<int64_t>(price) * 100 + (extra < 100 ? extra : 0);
}
// price4 of a trade.
inline int64_t trade_price4(const TradeEntry& t) { return price4_of(t.price, t.price_x); }
// The text of a price label under the window's flags: four decimals with extra digits, two with
// cents, else whole units. out must hold 32 bytes.
void chart_price_label(int64_t price4, char* out);

// The scroll bar was used by another view: give it range and position again at the next paint.
void forget_chart_scrollbar();

// ---- periods ----

// The period the chart spans (WW_Okres1): today's trades as they come, or today joined to the days
// the history keeps.
enum ChartPeriod : int {
  CHART_PERIOD_TODAY = 0,    // "Dziś"
  CHART_PERIOD_5_DAYS = 1,   // "5 dni": intraday, the last five trading days
  CHART_PERIOD_MONTH = 2,    // "1 mies.": one bar a day from here on
  CHART_PERIOD_6_MONTHS = 3, // "6 mies."
  CHART_PERIOD_YEAR = 4,     // "1 rok"
  CHART_PERIOD_ALL = 5,      // "Wszystko"
};
inline constexpr int CHART_PERIOD_COUNT = 6;
extern const char* const CHART_PERIOD_NAMES[CHART_PERIOD_COUNT];  // CP1250
// WW_Okres1, anything unknown read as today.
int chart_period();
// Stores the period and starts every instrument's zoom again: a number of trades kept from one
// period means something else in another. [locks]
void chart_set_period(int period);
// Every instrument shown whole again. [locks]
void chart_forget_zoom();

// The window of a longer period, as chart_range builds it for today: from the history (read only
// when the instrument, the period or the day changed) and today's trades. Returns n.
int chart_history_range(const WatchEntry* entry, ChartWindow& w);
// What the longer period needs of the history for the shown instrument read before the paint
// takes the market lock, so that the network thread never waits for the provider. Nothing when
// it was read already. [locks]
void chart_history_prefetch();
// The elements (trades, intervals or days) the longer period holds for the entry.
int chart_history_count(const WatchEntry* entry);
// The intervals of the longer period shown, whatever the chart's type (for the export): those of
// the chart's length over "5 dni", one a day over the daily periods, with their start times; the
// count, or -1 when the period is today's. Points into what the chart keeps: valid until the next
// call of the chart.
int chart_history_intervals(const WatchEntry* entry, const ChartInterval** series, const uint32_t** start);
// The time of element k (0 .. count - 1) of the window built last.
uint32_t chart_history_time(int k);
// The labels of a longer period: an edge's date ("5 dni" ends with the newest time), and the mark
// between elements at previous and time: 0 none, 1 a new week, month or year, 2 a new day of
// "5 dni"; label gets its text.
void chart_history_edge_label(uint32_t time, bool last, char* out, size_t cap);
int chart_history_mark(uint32_t previous, uint32_t time, char* label, size_t cap);
// Whatever was kept of the history is read again at the next paint (after an import, say).
void chart_history_forget();

// ---- drawing ----

// Colours of the two backgrounds (bWykresBLACK 1 black, 0 white).
struct ChartPalette {
  Rgb background;     // chart background and its frame
  Rgb empty_text;     // "Brak danych."
  Rgb edge_label;     // first and last time labels
  Rgb hour_label;     // hour labels
  Rgb grid_label;     // grid price labels
  Rgb extreme_label;  // highest and lowest price labels
  Rgb price_line;     // the price line
  Rgb lop_line;       // the open-interest line
};
inline constexpr ChartPalette CHART_BLACK = {0x000000, 0xFFFFFF, 0xFFFFFF, 0xE6E600,
                                             0xCCCCCC, 0xFFFFFF, 0xFF8000, 0x008000};
inline constexpr ChartPalette CHART_WHITE = {0xFFFFFF, 0x000000, 0x000000, 0x464600,
                                             0x000000, 0x000000, 0xFF0000, 0x00AA00};
// The same on both backgrounds.
inline constexpr Rgb CHART_GRID_LINE = 0x666666;     // grid, top and bottom, hour lines, empty frame
inline constexpr Rgb CHART_EDGE_LINE = 0x999999;     // first and last time lines
inline constexpr Rgb CHART_REFERENCE = 0xDD6666;     // reference-price line
inline constexpr Rgb CHART_PRICE_BOX = 0xDD0000;     // current-price box
inline constexpr Rgb CHART_PRICE_TEXT = 0xFFFFFF;    // its text, and the price in the title
inline constexpr Rgb CHART_VOLUME_LEFT = 0x0E9CF1;   // volume bar, left pixel
inline constexpr Rgb CHART_VOLUME_RIGHT = 0x004CB1;  // volume bar, right pixel

// The colours of the candles and bars and of the volume bars they stand on.
struct ChartTradeColours {
  Rgb rise;          // a candle or bar that closed above its open
  Rgb fall;          // one that closed below it
  Rgb volume_left;   // volume bar, left pixel (a candle's volume: its whole body)
  Rgb volume_right;  // volume bar, right pixel
};
// The blue and orange palette (Paleta 1) on each background. A rising blue on the usual blue volume
// merged with its own bar, so here every candle and bar colour (the unchanged one, extreme_label,
// too) keeps a contrast ratio of at least 3:1 to both volume pixels and to the background: light
// volume under dark marks on white, dark volume under light marks on black. That leaves the
// table's blue (0x0060C0) and orange only where they have the contrast: the blue on white, the
// orange on black; the orange on white is the darker change orange (0xC05000), the blue on black a
// lighter one.
inline constexpr ChartTradeColours CHART_BLIND_ON_BLACK = {0x3C96FF, 0xF07000, 0x384256, 0x2A3244};
inline constexpr ChartTradeColours CHART_BLIND_ON_WHITE = {0x0060C0, 0xC05000, 0xD4DEE8, 0xC8D4E0};
// The colours of the palette and background chosen now; the usual palette keeps the view colours'
// green and red over CHART_VOLUME_LEFT and CHART_VOLUME_RIGHT on both backgrounds.
ChartTradeColours chart_trade_colours();
inline constexpr int CHART_DASH = 3;

// The price the title bar shows and its text: the last price with " w:" (portrait) or " wol:"
// (landscape) and the last volume, or the theoretical opening price in brackets; " LOP:" with the
// open interest when there is one. out needs 128 bytes. Returns the price4, below 1 for none (no
// text). Unless the instrument has four decimals, first writes "none" into the record's extra
// digits of both prices, as every view of the record then shows it.
int64_t chart_title_price(WatchEntry* entry, InstrumentRecord* record, char* out, size_t cap);
// The whole view drawn into target over the rectangle (left, top) .. (right, bottom), right and
// bottom exclusive: the title bar with the current price, then the chart. View 3 of the shell's
// paint.
void draw_chart_view(Surface& target, int left, int top, int right, int bottom);
// The chart in the chart rectangle, edges inclusive.
void draw_chart(int left, int top, int right, int bottom);
// "Brak danych." in a dashed frame; the scroll bar goes to 0 .. 0.
void draw_empty_chart(int left, int top, int right, int bottom);
