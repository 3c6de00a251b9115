// SPDX-License-Identifier: GPL-3.0-or-later
// The quote table sorted by a column: the order per key and direction with ties, missing values and
// pinned rows; the selection and every walk of the rows following the shown order; rows that move
// only at a paint, and a move that repaints the whole table; the filter with its folding.
#include <string>
#include <vector>

#include "frontends/headless/headless.h"
#include "market/watch_lists.h"
#include "util/registry.h"
#include "views_fixture.h"

using namespace views_test;

namespace {

struct Row {
  const char* code;
  bool pinned;
  int32_t last;       // PRICE_PCRO / PRICE_PKC: no trade yet
  int32_t reference;
  uint32_t volume;    // total volume
  int hour;           // quote time hh:00:00, -1 for none
};

// Seven instruments, stored order OMEGA ZETA (pinned) ALFA BETA DELTA EPS GAMMA. BETA and GAMMA
// share a price, ALFA and BETA an absolute change; DELTA and EPS have no trade yet (DELTA's
// volume would sort first otherwise); EPS has a time, DELTA none.
void sort_model() {
  reset_model();
  const Row rows[] = {
      {"ALFA", false, 300, 200, 50, 10},        {"BETA", false, 200, 100, 70, 9},
      {"GAMMA", false, 200, 250, 0, 11},        {"DELTA", false, PRICE_PCRO, 100, 999, -1},
      {"EPS", false, PRICE_PKC, 100, 0, 8},     {"ZETA", true, 100, 50, 5, 12},
      {"OMEGA", true, 500, 1000, 6, 12},
  };
  for (const Row& r : rows) {
    InstrumentRecord rec = blank_record(r.code, r.code, "01A");
    rec.last_price = r.last;
    rec.theoretical_open = r.last < 0 ? 150 : 0;
    rec.reference_price = r.reference;
    rec.total_volume = r.volume;
    if (r.hour >= 0) rec.quote_time = at(r.hour, 0, 0);
    ASSERT_GE(watch(rec, 0), 0) << r.code;
    if (r.pinned) {
      MarketGuard guard(market_lock());
      entry(r.code)->pin_flags |= WATCH_PINNED;
    }
  }
  sort_watch_list();
}

std::string shown_codes() {
  MarketGuard guard(market_lock());
  std::string out;
  for (int p = 0; shown_slot(p) >= 0; ++p) {
    if (!out.empty()) out += ' ';
    out += watch_entry_at(shown_slot(p))->short_name;
  }
  return out;
}

void sort_by(int key, bool descending) {
  g_settings.TabelaSort = key == SORT_STORED ? 0 : static_cast<uint32_t>(key) | (descending ? SORT_DESCENDING : 0);
}

TEST(TableSort, OrderPerColumnAndDirection) {
  sort_model();
  struct Case {
    int key;
    bool descending;
    const char* order;
  };
  const Case cases[] = {
      {SORT_STORED, false, "OMEGA ZETA ALFA BETA DELTA EPS GAMMA"},
      {SORT_NAME, false, "OMEGA ZETA ALFA BETA DELTA EPS GAMMA"},
      {SORT_NAME, true, "ZETA OMEGA GAMMA EPS DELTA BETA ALFA"},
      // Pinned on top among themselves; ties in the stored order; no trade last either way.
      {SORT_PRICE, false, "ZETA OMEGA BETA GAMMA ALFA DELTA EPS"},
      {SORT_PRICE, true, "OMEGA ZETA ALFA BETA GAMMA DELTA EPS"},
      {SORT_CHANGE, false, "OMEGA ZETA GAMMA ALFA BETA DELTA EPS"},
      {SORT_CHANGE, true, "ZETA OMEGA ALFA BETA GAMMA DELTA EPS"},
      {SORT_CHANGE_PERCENT, true, "ZETA OMEGA BETA ALFA GAMMA DELTA EPS"},
      {SORT_COLUMN + COLUMN_TOTAL_VOLUME, true, "OMEGA ZETA BETA ALFA GAMMA DELTA EPS"},
      {SORT_COLUMN + COLUMN_TOTAL_VOLUME, false, "ZETA OMEGA GAMMA ALFA BETA DELTA EPS"},
      // The time stands without a trade; a row without one goes last.
      {SORT_COLUMN + COLUMN_TIME, false, "OMEGA ZETA EPS BETA ALFA GAMMA DELTA"},
      {SORT_COLUMN + COLUMN_TIME, true, "OMEGA ZETA GAMMA ALFA BETA EPS DELTA"},
  };
  for (const Case& c : cases) {
    sort_by(c.key, c.descending);
    EXPECT_EQ(shown_codes(), c.order) << "key " << c.key << (c.descending ? " descending" : "");
  }
  g_settings.TabelaSort = 77;  // an unknown key: the stored order
  EXPECT_EQ(shown_codes(), "OMEGA ZETA ALFA BETA DELTA EPS GAMMA");
}

// Names as the lists order them: case-blind, Polish letters before ASCII, a shorter text first,
// names alike in their first bytes told apart further on.
TEST(TableSort, NamesOrderAsTheListsDo) {
  reset_model();
  for (const char* code : {"ABCDEFGH2", "abcdefgh1", "ABCDEFG", "\xA3" "AD", "ABCDEFGH10"})
    ASSERT_GE(watch(blank_record(code, code, "01A"), 0), 0) << code;
  sort_by(SORT_NAME, false);
  EXPECT_EQ(shown_codes(), "\xA3" "AD ABCDEFG abcdefgh1 ABCDEFGH10 ABCDEFGH2");
  sort_by(SORT_NAME, true);
  EXPECT_EQ(shown_codes(), "ABCDEFGH2 ABCDEFGH10 abcdefgh1 ABCDEFG \xA3" "AD");
}

// The selection stays on its instrument; taps, steps, rows and the scroll bar go in shown order.
TEST(TableSort, EveryWalkFollowsTheShownOrder) {
  sort_model();
  paint_surface_at(240, 320);
  ASSERT_EQ(select_instrument_by_name("BETA"), 1);
  const int beta = slot_of("BETA");
  set_table_sort({SORT_PRICE, true});  // OMEGA ZETA ALFA BETA GAMMA DELTA EPS
  EXPECT_EQ(table_selection(), beta);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "TabelaSort", 0), SORT_PRICE | SORT_DESCENDING);
  int first = 0, end = 0;
  const int gamma = slot_of("GAMMA");
  {
    MarketGuard guard(market_lock());
    ASSERT_EQ(instrument_rows(beta, &first, &end), 0);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(hit_test_table(ROW_HEIGHT * 4 + 1), beta);
    EXPECT_EQ(hit_test_table(ROW_HEIGHT * 5 + 1), gamma);
  }
  move_selection(VK_DOWN_KEY);
  EXPECT_EQ(table_selection(), slot_of("GAMMA"));
  move_selection(VK_UP_KEY);
  move_selection(VK_UP_KEY);
  EXPECT_EQ(table_selection(), slot_of("ALFA"));
  table_scroll_command(SB_THUMBPOSITION, 0);
  EXPECT_EQ(table_selection(), slot_of("OMEGA"));
  show_table_scrollbar(25);
  EXPECT_EQ(headless::scroll_bar(SB_VERT).pos, 0);
  select_at(ROW_HEIGHT * 7 + 1);
  EXPECT_EQ(table_selection(), slot_of("EPS"));
  show_table_scrollbar(25);
  EXPECT_EQ(headless::scroll_bar(SB_VERT).pos, 6);
}

// Values move rows at a paint and only then; a change that moves them repaints the whole table.
TEST(TableSort, RowsMoveAtAPaint) {
  sort_model();
  sort_by(SORT_PRICE, false);
  paint_surface_at(240, 320);
  auto paint = [] {
    MarketGuard guard(market_lock());
    paint_quote_table(surface);
  };
  paint();
  paint();  // the first paint keeps each row's change, which the next one sees as a change
  Rect rows[4];
  auto set_price = [](const char* code, int32_t price) {
    MarketGuard guard(market_lock());
    record(code)->last_price = price;
  };
  set_price("ALFA", 310);  // still the dearest unpinned one: its own row only
  EXPECT_EQ(table_changed_rows(rows, 4), 1);
  set_price("ALFA", 150);  // now the cheapest: rows move
  EXPECT_EQ(table_changed_rows(rows, 4), -1);
  EXPECT_EQ(shown_codes(), "ZETA OMEGA BETA GAMMA ALFA DELTA EPS") << "not before the paint";
  paint();
  EXPECT_EQ(shown_codes(), "ZETA OMEGA ALFA BETA GAMMA DELTA EPS");
  paint();
  EXPECT_EQ(table_changed_rows(rows, 4), 0);
}

// Which column a header click sorts by, in the handheld, phone and landscape layouts.
TEST(TableSort, HeaderColumnsByWidth) {
  sort_model();
  struct Case {
    int width, height, add_code;
    int x;
    int key;
  };
  const Case cases[] = {
      {240, 320, 0, 5, SORT_NAME},
      {240, 320, 0, 100, SORT_PRICE},
      {240, 320, 0, 140, SORT_CHANGE_PERCENT},
      {240, 320, 0, 170, SORT_COLUMN + COLUMN_VOLUME},
      {240, 320, 0, 239, SORT_COLUMN + COLUMN_TURNOVER},
      {176, 220, 0, 170, SORT_COLUMN + COLUMN_TURNOVER},  // the phone's turnover
      {320, 240, COLUMN_OPEN_INTEREST, 319, SORT_COLUMN + COLUMN_OPEN_INTEREST},
      {320, 240, COLUMN_OPEN_INTEREST, 260, SORT_COLUMN + COLUMN_TIME},  // column 6
      {240, 320, 0, 240, -1},
  };
  for (const Case& c : cases) {
    g_settings.typKolDodatkowa = static_cast<uint16_t>(c.add_code);
    paint_surface_at(c.width, c.height);
    paint_view(surface, VIEW_TABLE);
    EXPECT_EQ(table_header_key(c.x), c.key) << c.width << " at " << c.x;
  }
}

// The filter keeps the rows whose code or name contains it, Polish letters and case folded.
TEST(TableFilter, CodeOrNameContainsTheFoldedText) {
  reset_model();
  const char* const rows[][2] = {{"PKNORLEN", "PKN Orlen"},          {"ZYWIEC", "\xAFywiec"},  // Żywiec
                                 {"SWIECIE", "\x8C" "wiecie"},         // Świecie
                                 {"LODZ", "\xA3\xF3" "d\x9F"},         // Łódź
                                 {"KGHM", "KGHM Polska Mied\x9F"}};    // Miedź
  for (const auto& r : rows) ASSERT_GE(watch(blank_record(r[0], r[1], "01A"), 0), 0) << r[0];
  ASSERT_EQ(select_instrument_by_name("KGHM"), 1);
  struct Case {
    const char* filter;
    const char* shown;
  };
  const Case cases[] = {
      {"", "KGHM LODZ PKNORLEN SWIECIE ZYWIEC"},
      {"\xBF", "KGHM LODZ ZYWIEC"},            // ż: the z of Łódź, Miedź and Żywiec
      {"\xA3\xD3", "LODZ"},                    // ŁÓ
      {"\x9C" "WIE", "SWIECIE"},                // śWIE
      {"orl", "PKNORLEN"},                       // the name, lower case
      {"kghm p", "KGHM"},
      {"xyz", ""},
  };
  for (const Case& c : cases) {
    set_table_filter(c.filter);
    EXPECT_EQ(shown_codes(), c.shown) << c.filter;
  }
  char title[96];
  set_table_filter("\xA3\xD3");
  ASSERT_TRUE(table_filter_title(title, sizeof title));
  EXPECT_STREQ(title, "filtr: \xA3\xD3 (1 z 5)");
  // The selection stays KGHM's slot while hidden; a step goes to what is shown.
  set_table_filter("orl");
  EXPECT_EQ(table_selection(), slot_of("KGHM"));
  EXPECT_EQ(table_row_count(), 1);
  move_selection(VK_DOWN_KEY);
  EXPECT_EQ(table_selection(), slot_of("PKNORLEN"));
  set_table_filter("");
  EXPECT_FALSE(table_filter_title(title, sizeof title));
  EXPECT_STREQ(title, "");
}

}  // namespace

// Each list shows only its members, in its own order with the pinned ones first; the sort is the
// list's own and comes back with it; the filter counts the shown list; a switch keeps the selection
// on an instrument the list holds, else takes the top row.
TEST(TableLists, SwitchingListsChangesTheRowsTheirSortAndSelection) {
  sort_model();
  EXPECT_EQ(shown_codes(), "OMEGA ZETA ALFA BETA DELTA EPS GAMMA");
  set_table_sort({SORT_PRICE, true});
  ASSERT_EQ(select_instrument_by_name("ALFA"), 1);
  ASSERT_EQ(create_watch_list("Druga"), 1);
  table_list_shown();
  EXPECT_EQ(shown_codes(), "");
  EXPECT_EQ(table_selection(), WATCH_SLOTS) << "an empty list: nothing selected";
  EXPECT_EQ(table_sort().key, SORT_STORED) << "a new list starts in its own order";
  for (const char* c : {"GAMMA", "ZETA", "ALFA"}) ASSERT_EQ(add_watch_entry(c, c), 1);
  EXPECT_EQ(shown_codes(), "ZETA ALFA GAMMA");
  set_table_filter("m");
  char title[64];
  ASSERT_TRUE(table_filter_title(title, sizeof title));
  EXPECT_STREQ(title, "filtr: m (1 z 3)");
  set_table_filter("");
  set_table_sort({SORT_PRICE, false});
  EXPECT_EQ(shown_codes(), "ZETA GAMMA ALFA");
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "TabelaSort2", 0), static_cast<uint32_t>(SORT_PRICE));
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "TabelaSort", 0), SORT_PRICE | SORT_DESCENDING);
  ASSERT_EQ(select_instrument_by_name("GAMMA"), 1);
  ASSERT_EQ(show_watch_list(0), LIST_OK);
  table_list_shown();
  EXPECT_EQ(shown_codes(), "OMEGA ZETA ALFA BETA GAMMA DELTA EPS");
  EXPECT_STREQ(watch_entry_at(table_selection())->short_name, "GAMMA");
  ASSERT_EQ(select_instrument_by_name("BETA"), 1);
  ASSERT_EQ(show_watch_list(1), LIST_OK);
  table_list_shown();
  EXPECT_EQ(shown_codes(), "ZETA GAMMA ALFA");
  EXPECT_STREQ(watch_entry_at(table_selection())->short_name, "ZETA") << "BETA is not in it: the top row";
}
