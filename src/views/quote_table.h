// SPDX-License-Identifier: GPL-3.0-or-later
// The quote table (view 0): one block per watched instrument, a quote row and up to five offer
// lines, with change markers, trading-phase icons and the red frame of the selection. It owns the
// selection, the table's scroll position, the tap hit test and the table's scroll bar.
//
// User-interface thread only. Operations marked [locks] take market_lock() themselves and must be
// called without it; the painting operations expect the caller to hold it.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "market/records.h"
#include "views/view.h"

// Quote-row edges X0..X7 and offer-line edges O0..O6 of the last layout.
struct TableLayout {
  int width;        // view width the layout was made for
  bool wide;        // landscape: column 6 and the day values beside the book are shown
  int x[8];         // quote row: name, price, change, columns 4, 5, 6 and the additional column
  int o[7];         // offer line: bid orders, bid volume, bid price | ask price, ask volume, ask orders
  int last;         // the last column shown: 4 (the phone), 5, 6 or 7
};

// The view state. Written on the user-interface thread only; the market model reads and sets the
// selection through its hooks (add and sort run on that thread too).
struct QuoteTableState {
  int selected_index = WATCH_SLOTS;  // watch slot of the selected instrument; 256 or more: none
  int first_row = 0;                 // first table row shown below the header
  int scrollbar_countdown = 0;       // ticks before the revealed scroll bar is hidden again
  bool scrollbar_visible = false;    // the table's scroll bar is shown
  TableLayout layout = {};           // recomputed at the start of every paint
  char filter[64] = {};              // the filter as typed (CP1250); empty: every instrument shown
};
extern QuoteTableState g_table;
// Back to its start value. Test set-ups call it.
void quote_table_reset();

// Content codes of the configurable columns (typKol4, typKol5, typKol6, typKolDodatkowa).
enum : int {
  COLUMN_HIDDEN = 0,
  COLUMN_VOLUME = 3,
  COLUMN_TOTAL_VOLUME = 4,
  COLUMN_OPEN_INTEREST = 5,
  COLUMN_REFERENCE = 6,
  COLUMN_OPEN = 7,
  COLUMN_LOW = 8,
  COLUMN_HIGH = 9,
  COLUMN_LIMIT_LOW = 10,
  COLUMN_LIMIT_HIGH = 11,
  COLUMN_TURNOVER = 12,
  COLUMN_TIME = 13,
  // The additional column only: the portfolio's position of the instrument (views/portfolio_view.h),
  // its profit (coloured by its sign) or its value; blank without a position or a price.
  COLUMN_PROFIT = 14,
  COLUMN_VALUE = 15,
};

// Icons of the quote row.
enum class MarkerIcon { no_entry, heavy_z, right_over_left_h, right_over_left_b, double_headed, day_max, day_min };

// The price a quote row shows: the last price, or while there is none the theoretical opening
// price in brackets; drawn only when above 0.
struct ShownPrice {
  char text[48];  // as drawn, grouped with spaces
  int64_t units;  // the price in ten-thousandths (its extra digits when below 100)
  bool bracketed; // the theoretical opening price stands in
  bool drawn;     // units above 0
};
ShownPrice shown_price(const WatchEntry& entry, const InstrumentRecord& record, bool decimals);
// Prices of the instrument carry decimals: precision 4, or a book price that is not whole.
bool instrument_decimals(const WatchEntry& entry, const InstrumentRecord* record);

// ---- the shown order ----

// What the table is sorted by: the stored value "TabelaSort" is the key, plus SORT_DESCENDING.
enum : int {
  SORT_STORED = 0,          // the watch list's own order: pinned first, then by name
  SORT_NAME = 1,            // the name the rows show (the code or the full name, as the name mode says)
  SORT_PRICE = 2,           // the last price
  SORT_CHANGE = 3,          // the last price less the reference price
  SORT_CHANGE_PERCENT = 4,  // the same in percent of the reference ("zm.")
};
// Plus a content code (COLUMN_VOLUME .. COLUMN_TIME): that column's value.
inline constexpr int SORT_COLUMN = 16;
inline constexpr uint32_t SORT_DESCENDING = 0x100;
struct TableSort {
  int key;          // SORT_STORED, SORT_NAME ... or SORT_COLUMN + a content code
  bool descending;  // largest first; ignored for SORT_STORED
};
// The sort in use (from g_settings.TabelaSort; an unknown key reads as SORT_STORED).
TableSort table_sort();
// The sort set and stored at once; the selection stays on its instrument and is kept in view.
// [locks]
void set_table_sort(TableSort sort);
// The sort key of the column whose heading lies at x, or -1 left of the first or right of the last.
int table_header_key(int x);
// A click on the header at x: its column sorts ascending, a second click reverses, a third gives
// the stored order back. False when x is on no column. [locks]
bool table_header_click(int x);
// The rows' order made again from the watch list, the sort and the values, as every paint does
// first (so rows move at most once a paint): the number of instruments shown. The caller holds the
// market lock.
int update_shown_order();
// The watch slot shown at position (0 = the top block), -1 past the last; its position, -1 when
// the slot is not shown. The caller holds the market lock.
int shown_slot(int position);
int shown_position(int slot);

// The shown list changed (market/watch_lists.h): the selection stays on its instrument when the
// list holds it, else goes to the top row (none for an empty list), and is scrolled into view;
// a repaint follows. [locks]
void table_list_shown();

// ---- the filter ----

// The rows shown while a filter is typed: those whose code or name contains it, Polish letters
// and case folded as the add dialog folds them. Set (cut at 63 bytes; "" for none) with a repaint;
// the selection stays its slot, shown or not. [locks]
void set_table_filter(const char* text);
const char* table_filter();
// The instruments shown and those of the shown list. [locks]
void table_filter_counts(int* shown, int* watched);
// What the window's title adds while a filter is on: "filtr: TEXT (N z M)" (CP1250) into out;
// false, with out empty, without a filter. [locks]
bool table_filter_title(char* out, size_t cap);

// The selection (the market model's hooks point here).
int table_selection();
void set_table_selection(int index);

// How the rows of one instrument's block are drawn; paint_quote_table works it out per block.
struct BlockStyle {
  uint32_t row_colour;  // background: even, odd or just-updated entry
  bool decimals;        // the instrument's prices carry decimals (instrument_decimals)
};

// Painting; the caller holds the market lock.
// The table drawn into target, over the whole of it.
void paint_quote_table(Surface& target);
// The columns for a table width pixels wide.
void layout_quote_table(int width);
int paint_table_header(int left, int top, int right, int bottom);
void paint_quote_row(WatchEntry* entry, InstrumentRecord* record, BlockStyle style, int left, int top, int right,
                     int bottom);
void paint_offer_line(WatchEntry* entry, InstrumentRecord* record, BlockStyle style, int left, int top, int right,
                      int bottom, int level);
// Text of a configurable cell; valid until the next call. Price cells show decimals when asked.
const char* column_cell_text(const InstrumentRecord* record, int code, bool decimals);
void draw_marker_icon(int x, int y, MarkerIcon kind);
// Title of a content code in the header (column 5 titles an unknown code "obr.").
const char* column_title(int code, bool column5);

// Rows and selection; the caller holds the market lock.
int table_row_count();
int watched_count();
// First row and end row (exclusive) of the block of watch slot index; -1 for an index of 256 or more.
int instrument_rows(int index, int* first, int* end);
// Scrolls so that the block of index (the selection for -1) is shown; false when nothing was done.
bool scroll_to_instrument(int index);
// Watch slot under a tap at height y, or INT_MAX for the header, above or below the blocks.
int hit_test_table(int y);

// User actions; each repaints the view when it changed something. [locks]
void ensure_selection_visible(int index);
void move_selection(int arrow_key);  // VK_UP_KEY or VK_DOWN_KEY
// 1 when an entry of that code was found and selected, 0 otherwise.
int select_instrument_by_name(const char* name);
// A tap (press) at height y: selects what lies under it (nothing on the header or below the
// blocks) and shows it; true when the selection changed.
bool select_at(int y);
void table_scroll_command(int code, int position);
void show_table_scrollbar(int ticks);
void table_scrollbar_tick();

// ---- what a change of the data repaints ----

// The rows of the table whose instruments changed since its last paint, as rectangles of its
// surface (the instrument's quote row with its offer lines, the full width), at most cap of them:
// their count, 0 when nothing shown changed, -1 when the whole table must be painted again (not
// painted yet, other instruments or lines shown, scrolled, another selection or width, or more
// than cap). [locks]
int table_changed_rows(Rect* out, int cap);
// A stamp of what views 1-3 show of the selected instrument: its quote record and watch entry
// (trades, flashes, list position); another value means they must be painted again. [locks]
uint32_t shown_instrument_stamp();
