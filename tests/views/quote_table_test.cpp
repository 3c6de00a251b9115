// SPDX-License-Identifier: GPL-3.0-or-later
// Quote table: the shown price, cell texts, the selection and scrolling rules, the hit test, the
// scroll bar's countdown and the writes of a paint.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "frontends/headless/headless.h"
#include "views_fixture.h"

using namespace views_test;

namespace {

// A model of four instruments whose blocks span rows A 0-4, B 5, C 6-11, D 12-13.
void four_blocks() {
  reset_model();
  watch(blank_record("A", "A", "01A"), 4);
  watch(blank_record("B", "B", "01A"), 0);
  watch(blank_record("C", "C", "01A"), 5);
  watch(blank_record("D", "D", "01A"), 1);
}

TEST(QuoteTable, ShownPriceFollowsTheDecimalsAndTheOpeningPrice) {
  struct Case {
    int32_t last;
    uint8_t last_x;
    int32_t tko;
    int32_t book_bid;   // level 0 bid price
    uint8_t precision;  // of the watch entry
    const char* text;
    bool bracketed;
    bool drawn;
  };
  const Case cases[] = {
      {12300, 255, 0, 0, 2, "123", false, true},
      {12300, 255, 0, 12350, 2, "123,00", false, true},      // a book price that is not whole
      {12300, 255, 0, 12300, 2, "123", false, true},         // whole book prices keep whole units
      {123456700, 255, 0, 0, 2, "1 234 567", false, true},
      {PRICE_PCRO, 255, 4150, 0, 2, "[41]", true, true},
      {PRICE_PCRO, 255, 4150, 4150, 2, "[41,50]", true, true},
      {PRICE_PCRO, 255, 0, 0, 2, "", true, false},           // no opening price: nothing drawn
      {0, 0, 250, 0, 2, "[2]", true, true},                  // 0 without extra digits is no price
      {0, 12, 0, 0, 4, "0,0012", false, true},               // extra digits make a price of 0
      {432, 15, 0, 0, 4, "4,3215", false, true},
      {432, 15, 0, 0, 2, "4", false, true},                  // extra digits need precision 4
      {432, 15, 0, 431, 2, "4,32", false, true},
      {-5, 255, 300, 0, 2, "[3]", true, true},               // any negative last price
  };
  for (const Case& c : cases) {
    WatchEntry e{};
    e.price_decimals = c.precision;
    InstrumentRecord r = blank_record("X", "X", "01A");
    r.last_price = c.last;
    r.last_price_x = c.last_x;
    r.theoretical_open = c.tko;
    r.bid_price[0] = c.book_bid;
    const ShownPrice sp = shown_price(e, r, instrument_decimals(e, &r));
    EXPECT_STREQ(sp.text, c.text) << c.last << " / " << c.tko;
    EXPECT_EQ(sp.bracketed, c.bracketed) << c.last;
    EXPECT_EQ(sp.drawn, c.drawn) << c.last;
  }
}

TEST(QuoteTable, CellTextsByContentCode) {
  reset_model();
  InstrumentRecord r = blank_record("X", "X", "01A");
  r.last_volume = 1500;
  r.total_volume = 2500000;
  r.open_interest = 35678;
  r.turnover = 4294967295u;
  r.reference_price = 123456;
  r.open_price = PRICE_PCRO;
  r.low_price = 0;
  r.high_price = 12345;
  r.limit_low = 1000;
  r.limit_high = 99900;
  r.quote_time = at(14, 5, 9);
  struct Case {
    int code;
    bool decimals;
    uint32_t seconds;
    const char* text;
  };
  const Case cases[] = {
      {3, false, 0, "1,5k"},          {4, false, 0, "2,5M"},        {5, false, 0, "35k"},
      {12, false, 0, "4,2md"},        {6, false, 0, "1 234"},       {6, true, 0, "1 234,56"},
      {7, false, 0, "PCRO"},          {7, true, 0, "PCRO"},         {8, false, 0, ""},
      {8, true, 0, ""},               {9, true, 0, "123,45"},       {10, false, 0, "10"},
      {11, false, 0, "999"},          {13, false, 0, "14:05"},      {13, false, 1, "14:05:09"},
      {99, false, 0, "2,5M"},  // unknown codes show the cumulative volume
  };
  for (const Case& c : cases) {
    g_settings.bTNsekundy = c.seconds;
    EXPECT_STREQ(column_cell_text(&r, c.code, c.decimals), c.text) << "code " << c.code;
  }
  r.quote_time = at(0, 0, 0);
  EXPECT_STREQ(column_cell_text(&r, COLUMN_TIME, false), "");
  EXPECT_STREQ(column_cell_text(nullptr, COLUMN_VOLUME, false), "");
  EXPECT_STREQ(column_title(99, false), "wol.ł."_pl);
  EXPECT_STREQ(column_title(99, true), "obr.");
}

TEST(QuoteTable, SevenOfferLinesShowFiveAndAreWrittenBack) {
  reset_model();
  watch(blank_record("A", "A", "01A"), 7);
  {
    MarketGuard guard(market_lock());
    EXPECT_EQ(table_row_count(), 6);
    EXPECT_EQ(entry("A")->offer_lines, 7);  // counting rows leaves the entry alone
  }
  paint_surface_at(240, 320);
  paint_view(surface, VIEW_TABLE);
  MarketGuard guard(market_lock());
  EXPECT_EQ(entry("A")->offer_lines, 5);
}

TEST(QuoteTable, InstrumentRowsAndHitTest) {
  four_blocks();
  paint_surface_at(240, 320);
  MarketGuard guard(market_lock());
  int s = -1, e = -1;
  EXPECT_EQ(instrument_rows(WATCH_SLOTS, &s, &e), -1);
  struct Rows {
    int index, first, end;
  };
  for (const Rows& r : {Rows{0, 0, 5}, Rows{1, 5, 6}, Rows{2, 6, 12}, Rows{3, 12, 14}}) {
    ASSERT_EQ(instrument_rows(r.index, &s, &e), 0);
    EXPECT_EQ(s, r.first) << r.index;
    EXPECT_EQ(e, r.end) << r.index;
  }
  EXPECT_EQ(table_row_count(), 14);
  EXPECT_EQ(watched_count(), 4);

  struct Hit {
    int first_row, y, index;
  };
  const Hit hits[] = {
      {0, 0, INT_MAX},   {0, 13, INT_MAX},  {0, 14, 0},       {0, 83, 0},  {0, 84, 1},
      {0, 98, 2},        {0, 181, 2},       {0, 182, 3},      {0, 209, 3}, {0, 210, INT_MAX},  // below the last
      {0, 319, INT_MAX}, {3, 5, INT_MAX},   {3, 14, 0},       {3, 41, 0},  {3, 42, 1},  // the header over row 2
      {13, 14, 3},       {13, 28, INT_MAX},
  };
  for (const Hit& h : hits) {
    g_table.first_row = h.first_row;
    EXPECT_EQ(hit_test_table(h.y), h.index) << "first row " << h.first_row << ", y " << h.y;
  }
}

// What a paint left shown, against the model since: the block of each changed instrument at its
// place, nothing when nothing changed, the whole table when the blocks moved.
TEST(QuoteTable, ChangedRowsAreTheBlocksOfTheChangedInstruments) {
  four_blocks();
  paint_surface_at(240, 140);  // the header and nine rows: A, B and C's first three
  Rect rows[4];
  EXPECT_EQ(table_changed_rows(rows, 4), -1) << "not painted yet";
  auto paint = [] {
    MarketGuard guard(market_lock());
    paint_quote_table(surface);
  };
  paint();
  EXPECT_EQ(table_changed_rows(rows, 4), 0);
  auto change = [](const char* code) {
    MarketGuard guard(market_lock());
    find_instrument(code)->last_price += 10;
  };
  change("B");
  change("C");
  change("D");  // below the rows shown: nothing to repaint
  ASSERT_EQ(table_changed_rows(rows, 4), 2);
  EXPECT_EQ(rows[0].top, 6 * ROW_HEIGHT);
  EXPECT_EQ(rows[0].bottom, 7 * ROW_HEIGHT);
  EXPECT_EQ(rows[1].top, 7 * ROW_HEIGHT);
  EXPECT_EQ(rows[1].bottom, 140) << "C's rows to the table's end";
  EXPECT_EQ(rows[0].right, g_table.layout.width);
  EXPECT_EQ(table_changed_rows(rows, 1), -1) << "more than asked for";
  paint();
  EXPECT_EQ(table_changed_rows(rows, 4), 0);
  // Scrolled, another selection, or another line count: the blocks stand elsewhere.
  g_table.first_row = 1;
  EXPECT_EQ(table_changed_rows(rows, 4), -1);
  paint();
  set_table_selection(2);
  EXPECT_EQ(table_changed_rows(rows, 4), -1);
  paint();
  {
    MarketGuard guard(market_lock());
    watch_entry_at(1)->offer_lines = 2;
  }
  EXPECT_EQ(table_changed_rows(rows, 4), -1);
}

// Above the handheld's width the last columns no longer stretch to the edge: with no values to
// size them (an empty list) each is still as wide as its heading, so "czas" stays clear of "obr.".
TEST(QuoteTable, AWideEmptyTableKeepsItsHeadingsApart) {
  reset_model();
  paint_surface_at(480, 320);
  platform_set_wide_screen(true);
  for (uint16_t add : {uint16_t{0}, uint16_t{5}}) {
    g_settings.typKolDodatkowa = add;
    select_text_style(STYLE_8C);
    layout_quote_table(480);
    const TableLayout& l = g_table.layout;
    EXPECT_GE(l.x[6] - l.x[5], text_width(column_title(g_settings.typKol6, false), 0) + 4) << add;
    if (add) {
      EXPECT_GE(l.x[7] - l.x[6], text_width(column_title(add, false), 0) + 4);
    }
  }
}

TEST(QuoteTable, EnsureVisibleScrollsByTheRule) {
  four_blocks();
  // 90 pixels: six visible rows with the header, the sixth (row 5) cut by the bottom edge.
  paint_surface_at(240, 90);
  struct Case {
    int first_before, index, first_after;
  };
  const Case cases[] = {
      {0, 0, 0},   // rows 0-4 end before the last visible row
      {0, 1, 1},   // B ends in the last visible row: one row down
      {0, 2, 7},   // C (6-11): its end row 11 comes to the bottom
      {0, 3, 9},
      {9, 0, 0},   // above the first row: its first row comes to the top
      {9, 2, 6},
      {6, 2, 7},
      {7, 2, 6},   // a block taller than the screen: its first row wins
  };
  for (const Case& c : cases) {
    g_table.first_row = c.first_before;
    headless::reset_view_records();
    ensure_selection_visible(c.index);
    EXPECT_EQ(g_table.first_row, c.first_after) << c.first_before << " -> " << c.index;
    EXPECT_EQ(headless::repaint_count(), 1);
  }
  g_table.first_row = 4;
  set_table_selection(WATCH_SLOTS);
  headless::reset_view_records();
  ensure_selection_visible(-1);  // nothing selected: nothing happens
  EXPECT_EQ(g_table.first_row, 4);
  EXPECT_EQ(headless::repaint_count(), 0);
}

TEST(QuoteTable, ArrowKeysMoveTheSelection) {
  reset_model();
  paint_surface_at(240, 320);
  move_selection(VK_DOWN_KEY);  // an empty list: nothing
  EXPECT_GE(table_selection(), WATCH_SLOTS);
  EXPECT_EQ(headless::repaint_count(), 0);

  four_blocks();
  paint_surface_at(240, 320);
  struct Case {
    int before, key, after;
  };
  const Case cases[] = {
      {0, VK_DOWN_KEY, 1}, {2, VK_DOWN_KEY, 3}, {3, VK_DOWN_KEY, 3},  // the last stays
      {3, VK_UP_KEY, 2},   {0, VK_UP_KEY, 0},                         // not below 0
      {WATCH_SLOTS, VK_DOWN_KEY, 0}, {INT_MAX, VK_UP_KEY, 3},          // none: first / last
      {9, VK_UP_KEY, 3},                                               // an empty slot counts as none
      {1, 0x41, 1},                                                    // other keys
  };
  for (const Case& c : cases) {
    set_table_selection(c.before);
    move_selection(c.key);
    EXPECT_EQ(table_selection(), c.after) << c.before << " key " << c.key;
  }
  EXPECT_EQ(select_instrument_by_name("C"), 1);
  EXPECT_EQ(table_selection(), 2);
  EXPECT_EQ(select_instrument_by_name("Q"), 0);
  EXPECT_EQ(table_selection(), 2);
}

TEST(QuoteTable, ScrollCommandsAndTheScrollBarCountdown) {
  four_blocks();
  paint_surface_at(240, 90);
  set_table_selection(0);
  struct Case {
    int code, position, selection;
  };
  const Case cases[] = {
      {SB_LINEDOWN, 0, 1}, {SB_PAGEDOWN, 0, 2}, {SB_PAGEUP, 0, 1}, {SB_LINEUP, 0, 0},
      {SB_THUMBTRACK, 3, 3}, {SB_THUMBPOSITION, 4, 3},  // past the last instrument: kept
      {SB_THUMBPOSITION, 2, 2},
  };
  for (const Case& c : cases) {
    table_scroll_command(c.code, c.position);
    EXPECT_EQ(table_selection(), c.selection) << c.code << " " << c.position;
    EXPECT_EQ(headless::scroll_bar(SB_VERT).pos, c.selection);
    EXPECT_EQ(g_table.scrollbar_countdown, 25);
  }
  EXPECT_EQ(g_table.first_row, 6);  // C was made visible

  headless::reset_view_records();
  show_table_scrollbar(3);
  EXPECT_EQ(headless::scroll_bar(SB_VERT).min, 0);
  EXPECT_EQ(headless::scroll_bar(SB_VERT).max, 3);
  EXPECT_EQ(headless::scroll_bar(SB_VERT).pos, 2);
  // Shown at the first tick, hidden by the tick that takes the countdown from 1 to 0.
  const bool visible_after[] = {true, true, false, false};
  const int shows_after[] = {1, 1, 2, 2};
  for (int i = 0; i < 4; ++i) {
    table_scrollbar_tick();
    EXPECT_EQ(headless::scroll_bar(SB_VERT).visible, visible_after[i]) << "tick " << i;
    EXPECT_EQ(headless::scroll_bar(SB_VERT).shows, shows_after[i]) << "tick " << i;
  }

  reset_model();
  headless::reset_view_records();
  show_table_scrollbar(25);  // an empty list: no bar
  EXPECT_EQ(headless::scroll_bar(SB_VERT).range_sets, 0);
  EXPECT_EQ(g_table.scrollbar_countdown, 0);
}

// A pixel of the selection frame's colour in column 1, where only the frame is drawn.
bool frame_drawn() {
  for (int y = 0; y < surface.surface_height; ++y)
    if (surface_pixel(1, y) == 0xFF0000) return true;
  return false;
}

TEST(QuoteTable, TapOnTheHeaderOrBelowTheBlocksSelectsNothing) {
  four_blocks();
  paint_surface_at(240, 320);
  for (int y : {5, 250}) {
    set_table_selection(2);
    paint_surface_at(240, 320);
    paint_view(surface, VIEW_TABLE);
    ASSERT_TRUE(frame_drawn());
    EXPECT_TRUE(select_at(y));
    EXPECT_GE(table_selection(), WATCH_SLOTS) << y;
    paint_surface_at(240, 320);
    paint_view(surface, VIEW_TABLE);
    EXPECT_FALSE(frame_drawn()) << y;
  }
  EXPECT_TRUE(select_at(90));
  EXPECT_EQ(table_selection(), 1);
  EXPECT_FALSE(select_at(91));  // the same instrument again
}

TEST(QuoteTable, PaintStoresThePercentChange) {
  reset_model();
  InstrumentRecord r = blank_record("A", "A", "01A");
  r.last_price = 2;
  r.reference_price = 3;
  watch(r, 0);
  InstrumentRecord q = blank_record("E", "EURPLN", "WAL");
  q.last_price = 432;
  q.last_price_x = 15;
  q.reference_price = 430;
  q.reference_price_x = 50;
  watch(q, 0);
  paint_surface_at(240, 320);
  paint_view(surface, VIEW_TABLE);
  MarketGuard guard(market_lock());
  EXPECT_EQ(record("A")->change_cache, -3333);
  EXPECT_EQ(record("E")->change_cache, 38);  // 4,3215 against 4,3050
}

}  // namespace

// Pixel rules of the drawn table: neighbouring cells never touch, so no value can be misread as
// part of the next one.
namespace cells {

bool text_ink(Rgb p) { return p != 0xFFFFFF && p != 0xFDF6AD && p != 0xC4ECFE && p != 0x888888; }

// True when no column from xa to xb holds text ink on the text rows of the row at top.
bool blank_columns(int top, int xa, int xb) {
  for (int x = xa; x <= xb; ++x)
    for (int y = top + 1; y < top + ROW_HEIGHT; ++y)
      if (text_ink(surface_pixel(x, y))) return false;
  return true;
}

// Top of the quote row of code, from its block and the first row shown.
int quote_row_top(const char* code) {
  int first = 0, end = 0;
  EXPECT_EQ(instrument_rows(slot_of(code), &first, &end), 0);
  return ROW_HEIGHT * (first - g_table.first_row + 1);
}

}  // namespace cells

TEST(QuoteTableCells, PriceAndChangeKeepAGutterOnThePhone) {
  build_fixture_model();
  paint_surface_at(176, 480);
  g_table.first_row = 0;
  set_table_selection(WATCH_SLOTS);
  paint_view(surface, VIEW_TABLE);
  const int x2 = g_table.layout.x[2];
  // A rise, a whole-unit price beside "0,00" and a negative change beside a bold price.
  for (const char* code : {"KGHM", "ORLEN", "PEKAO", "LOTOS", "TPSA"})
    EXPECT_TRUE(cells::blank_columns(cells::quote_row_top(code), x2 - 5, x2)) << code;
}

TEST(QuoteTableCells, BookValuesStayBetweenTheSeparators) {
  build_fixture_model();
  for (int w : {176, 240}) {
    paint_surface_at(w, 480);
    g_table.first_row = 0;
    set_table_selection(WATCH_SLOTS);
    paint_view(surface, VIEW_TABLE);
    const int top = cells::quote_row_top("KGHM");
    for (int level = 0; level < 5; ++level)
      for (int i = 1; i <= 5; ++i) {
        const int o = g_table.layout.o[i];
        EXPECT_TRUE(cells::blank_columns(top + ROW_HEIGHT * (level + 1), o, o))
            << "width " << w << ", level " << level << ", separator O" << i;
      }
  }
}

TEST(QuoteTableCells, TheNameEndsBeforeThePrice) {
  build_fixture_model();
  g_settings.wNameMode = 0;  // full names, cut with "..."
  for (int w : {176, 240}) {
    paint_surface_at(w, 480);
    g_table.first_row = 0;
    set_table_selection(WATCH_SLOTS);
    paint_view(surface, VIEW_TABLE);
    for (const char* code : {"ASSECO", "BZWBK", "KGHM", "LOTOS"}) {
      WatchEntry* e = entry(code);
      ASSERT_NE(e, nullptr) << code;
      const ShownPrice sp = shown_price(*e, *record(code), instrument_decimals(*e, record(code)));
      select_text_style(STYLE_8C_BOLD);
      const int pen = g_table.layout.x[2] - 3 - text_width(sp.text, TEXT_BOLD);
      EXPECT_TRUE(cells::blank_columns(cells::quote_row_top(code), pen - 2, pen)) << code << " at width " << w;
    }
  }
}

TEST(QuoteTableCells, LastColumnsStandUnderTheirHeadings) {
  build_fixture_model();
  g_settings.typKol6 = 13;         // "czas"
  g_settings.typKolDodatkowa = 5;  // "LOP"
  auto rightmost_ink = [](int top, int xa, int xb, bool header) {
    for (int x = xb; x >= xa; --x)
      for (int y = top + 1; y < top + ROW_HEIGHT; ++y)
        if (header ? surface_pixel(x, y) == 0xFFFFFF : cells::text_ink(surface_pixel(x, y))) return x;
    return -1;
  };
  // Landscape: the open interest under "LOP" at the right edge, the time under "czas".
  paint_surface_at(320, 240);
  g_table.first_row = 0;
  set_table_selection(WATCH_SLOTS);
  paint_view(surface, VIEW_TABLE);
  const TableLayout& l = g_table.layout;
  const int row = cells::quote_row_top("FW20M08");
  EXPECT_LE(std::abs(rightmost_ink(0, l.x[6], 319, true) - rightmost_ink(row, l.x[6], 319, false)), 1);
  EXPECT_LE(std::abs(rightmost_ink(0, l.x[5], l.x[6] - 1, true) - rightmost_ink(row, l.x[5], l.x[6] - 1, false)), 1);

  // Portrait with the additional column: "obr." ends before "LOP" begins.
  paint_surface_at(240, 320);
  paint_view(surface, VIEW_TABLE);
  select_text_style(STYLE_8C);
  EXPECT_LT(g_table.layout.x[5] - 4, 240 - 4 - text_width("LOP", 0) - 1);
  EXPECT_LE(g_table.layout.x[7], 240);
}

namespace {

// The surface's visible pixels, row by row.
std::vector<Rgb> surface_pixels() {
  std::vector<Rgb> out;
  for (int y = 0; y < surface.surface_height; ++y)
    for (int x = 0; x < surface.visible_width; ++x) out.push_back(surface_pixel(x, y));
  return out;
}

}  // namespace

// The selection frame lies on the block's outline (its grid lines, its left edge and the last
// column): the selected and the unselected paint differ there and nowhere else, so the accents of
// capitals in a row's first text row, the descenders in its last and the alert mark in its corner
// all stay in sight.
TEST(QuoteTableSelection, FrameChangesOnlyTheBlocksOutline) {
  build_accent_model();
  for (int w : {240, 176}) {
    for (const char* code : {"SNIEZKA", "ZYWIEC", "LODZ", "CMIELOW"}) {
      paint_surface_at(w, 120);
      g_table.first_row = 0;
      set_table_selection(WATCH_SLOTS);
      paint_view(surface, VIEW_TABLE);
      const std::vector<Rgb> plain = surface_pixels();
      paint_surface_at(w, 120);
      set_table_selection(slot_of(code));
      paint_view(surface, VIEW_TABLE);
      const std::vector<Rgb> selected = surface_pixels();
      int first = 0, end = 0;
      ASSERT_EQ(instrument_rows(slot_of(code), &first, &end), 0);
      const int top = ROW_HEIGHT * (first + 1), bottom = ROW_HEIGHT * (end + 1);
      int differing = 0;
      for (int y = 0; y < 120; ++y)
        for (int x = 0; x < w; ++x) {
          const bool outline = (y == top || y == bottom) || ((x == 0 || x == w - 1) && y > top && y < bottom);
          const Rgb s = selected[static_cast<size_t>(y) * w + x];
          if (outline) {
            EXPECT_EQ(s, 0xFF0000u) << code << " at width " << w << ": (" << x << ", " << y << ")";
          } else if (s != plain[static_cast<size_t>(y) * w + x]) {
            ++differing;
          }
        }
      EXPECT_EQ(differing, 0) << code << " at width " << w << ": pixels off the outline changed";
    }
  }
}

// The alert mark is whole on the selected row: 20 pixels in the row's top left corner, blue while
// armed, orange once fired.
TEST(QuoteTableSelection, AlertMarkShowsWholeOnTheSelectedRow) {
  build_accent_model();
  const struct {
    const char* code;
    Rgb colour;
  } cases[] = {{"ZYWIEC", 0x0000C0}, {"SNIEZKA", 0xFF8000}, {"LODZ", 0xFF8000}};
  for (const auto& c : cases) {
    for (bool select : {false, true}) {
      paint_surface_at(240, 120);
      g_table.first_row = 0;
      set_table_selection(select ? slot_of(c.code) : WATCH_SLOTS);
      paint_view(surface, VIEW_TABLE);
      int first = 0, end = 0;
      ASSERT_EQ(instrument_rows(slot_of(c.code), &first, &end), 0);
      const int top = ROW_HEIGHT * (first + 1);
      int mark = 0;
      for (int y = top; y < top + ROW_HEIGHT; ++y)
        for (int x = 0; x < 10; ++x) mark += surface_pixel(x, y) == c.colour;
      EXPECT_EQ(mark, 20) << c.code << (select ? " selected" : "");
    }
  }
}

// A view narrower than its screen's layout (the revealed scroll bar takes its width from the
// view, and a window may be any width) still shows every column whole: the last heading, the last
// cell of a quote row and of a book line each end just short of the visible edge, as at full
// width. 227 leaves a surface row of 228 pixels, one of them never shown.
TEST(QuoteTableCells, EveryColumnFitsANarrowerView) {
  build_fixture_model();
  auto rightmost = [](int top, int w, bool header) {
    for (int x = w - 1; x >= 0; --x)
      for (int y = top + 1; y < top + ROW_HEIGHT; ++y)
        if (header ? surface_pixel(x, y) == 0xFFFFFF : cells::text_ink(surface_pixel(x, y))) return x;
    return -1;
  };
  const struct {
    int w;
    int add;  // the additional column's code
  } cases[] = {{240, 0}, {232, 0}, {227, 0}, {224, 0}, {200, 0}, {224, 5},
               {320, 5}, {304, 5}, {176, 0}, {168, 0}, {160, 0}};
  for (const auto& c : cases) {
    g_settings.typKolDodatkowa = static_cast<uint16_t>(c.add);
    paint_surface_at(c.w, 480);
    g_table.first_row = 0;
    set_table_selection(WATCH_SLOTS);
    paint_view(surface, VIEW_TABLE);
    const int top = cells::quote_row_top("FW20M08");  // every column filled, the book too
    for (const int row : {0, top, top + ROW_HEIGHT, top + 3 * ROW_HEIGHT}) {
      const int x = rightmost(row, c.w, row == 0);
      EXPECT_GE(x, c.w - 8) << "width " << c.w << ", row at " << row << ": the last column is missing";
      EXPECT_LE(x, c.w - 3) << "width " << c.w << ", row at " << row << ": the last column reaches the edge";
    }
    const TableLayout& l = g_table.layout;
    EXPECT_GE(l.x[1] - l.x[0], 30) << c.w;
    EXPECT_EQ(l.o[6], c.w <= 176 ? c.w : c.w > 240 ? std::min(c.w - 81, 239) : c.w - 1) << c.w;
    if (c.w <= 240) continue;
    // Landscape: the day values beside the book keep a blank column between label and price.
    const int line = cells::quote_row_top("KGHM") + 4 * ROW_HEIGHT;  // "w.max:" 132,00
    select_text_style(STYLE_8C);
    int first = 0, end = 0;
    text_ink_span("w.max:", 0, &first, &end);
    const int label_end = l.o[6] + 2 + end;
    text_ink_span("132,00", 0, &first, &end);
    const int price_first = c.w - 2 - text_width("132,00", 0) + first;
    EXPECT_LT(label_end, price_first) << c.w;
    EXPECT_TRUE(cells::blank_columns(line, label_end, price_first - 1)) << c.w;
  }
}

// Wider than a handheld screen the names take the room the columns leave and stand whole, the
// last column keeps beside the others with its heading over it, and a day value beside the book
// stands beside its label.
TEST(QuoteTableCells, WideViewsGiveTheNamesTheRoom) {
  build_fixture_model();
  g_settings.wNameMode = 0;
  g_settings.typKolDodatkowa = 5;  // "LOP" after "czas"
  auto rightmost_ink = [](int top, int xa, int xb, bool header) {
    for (int x = xb; x >= xa; --x)
      for (int y = top + 1; y < top + ROW_HEIGHT; ++y)
        if (header ? surface_pixel(x, y) == 0xFFFFFF : cells::text_ink(surface_pixel(x, y))) return x;
    return -1;
  };
  for (int w : {480, 960, 1280}) {
    SCOPED_TRACE(w);
    paint_surface_at(w, 800);
    g_table.first_row = 0;
    set_table_selection(WATCH_SLOTS);
    paint_view(surface, VIEW_TABLE);
    const TableLayout& l = g_table.layout;
    for (const char* code : {"KGHM", "TPSA", "BZWBK", "ASSECO"}) {
      WatchEntry* e = entry(code);
      ASSERT_NE(e, nullptr) << code;
      select_text_style(STYLE_8C_BOLD);
      const ShownPrice sp = shown_price(*e, *record(code), instrument_decimals(*e, record(code)));
      const int pen = l.x[2] - 3 - text_width(sp.text, TEXT_BOLD);  // the price's
      int first = 0, end = 0;
      text_ink_span(record(code)->full_name, TEXT_BOLD, &first, &end);
      const int row = cells::quote_row_top(code);
      // The whole name's last ink, then blank columns to the icon or the price.
      EXPECT_EQ(rightmost_ink(row, l.x[0], l.x[0] + end + 2, false), l.x[0] + end) << code << ": the name is not whole";
      EXPECT_LT(l.x[0] + end + 2, pen) << code;
    }
    const int row = cells::quote_row_top("FW20M08");
    const int lop_header = rightmost_ink(0, l.x[6], w - 1, true);
    EXPECT_LE(std::abs(lop_header - rightmost_ink(row, l.x[6], w - 1, false)), 1);
    EXPECT_LT(lop_header, 700) << "the last column went to the edge";
    // "w.max:" and its price on KGHM's fifth book line, as on the 320 pixel screen.
    const int line = cells::quote_row_top("KGHM") + 4 * ROW_HEIGHT;
    EXPECT_EQ(rightmost_ink(line, l.o[6], w - 1, false), rightmost_ink(line, l.o[6], 319, false));
  }
}
