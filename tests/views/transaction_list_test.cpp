// SPDX-License-Identifier: GPL-3.0-or-later
// Transaction list: the list state in the watch entry, the scrolling rules, the follow flag, the
// rows a short list fills and what the scroll bar is told.
#include "frontends/headless/headless.h"
#include "views_fixture.h"

using namespace views_test;

namespace {

// One watched instrument with n trades, selected, on a surface of 17 trade rows.
void list_of(int n) {
  reset_model();
  InstrumentRecord r = blank_record("A", "A", "01A");
  r.open_price = 1000;
  set_table_selection(watch(r, 0));
  if (n > 0) store_trades("A", n, 1000, {10, -10, 0}, NO_EXTRA_DIGITS, 0);
  paint_surface_at(240, 266);
  ASSERT_EQ(transaction_visible_rows(surface.surface_height), 17);
}

struct ListState {
  int32_t first;
  bool follow;
};

ListState state_of() {
  MarketGuard guard(market_lock());
  const WatchEntry* e = entry("A");
  return {static_cast<int32_t>(e->list_first), e->list_follow != 0};
}

void set_state(int32_t first, bool follow) {
  MarketGuard guard(market_lock());
  WatchEntry* e = entry("A");
  e->list_first = static_cast<uint32_t>(first);
  e->list_follow = follow;
}

// Rows of the list (0 .. 16) that show a trade: ink in their time column.
std::vector<int> rows_with_text() {
  std::vector<int> rows;
  for (int i = 0; i < 17; ++i) {
    bool ink = false;
    for (int y = 29 + 14 * i; y < 42 + 14 * i && !ink; ++y)
      for (int x = 2; x < 48 && !ink; ++x) ink = surface_pixel(x, y) == 0x000000;
    if (ink) rows.push_back(i);
  }
  return rows;
}

TEST(TransactionList, ShortListFollowsAtTheBottom) {
  list_of(3);
  paint_view(surface, VIEW_TRANSACTIONS);
  EXPECT_EQ(state_of().first, 3 - 17);
  EXPECT_EQ(rows_with_text(), (std::vector<int>{14, 15, 16}));
  EXPECT_EQ(headless::scroll_bar(SB_VERT).max, 0);
  EXPECT_EQ(headless::scroll_bar(SB_VERT).pos, 0);
}

TEST(TransactionList, ScrollingRules) {
  // 40 trades on 17 rows: the last first-row position is 23.
  struct Case {
    int32_t first;
    bool follow;
    int code;
    int position;
    int32_t first_after;
    bool follow_after;
    bool repaint;
  };
  const Case cases[] = {
      {5, false, SB_PAGEUP, 0, 0, false, true},      // stops at 0
      {5, true, SB_PAGEUP, 0, 6, false, true},       // following: the list stood at the end first
      {0, false, SB_LINEDOWN, 0, 1, false, true},
      {0, false, SB_LINEUP, 0, 0, false, false},     // at the top: nothing
      {22, false, SB_LINEDOWN, 0, 23, true, true},   // reaching the end follows again
      {20, false, SB_PAGEDOWN, 0, 23, true, true},   // past the end: the end
      {3, false, SB_PAGEDOWN, 0, 20, false, true},
      {23, true, SB_PAGEDOWN, 0, 23, true, false},
      {23, true, SB_LINEUP, 0, 22, false, true},
      {0, false, SB_THUMBPOSITION, 10, 10, false, true},
      {0, false, SB_THUMBTRACK, 30, 23, true, true},
      {10, false, SB_THUMBPOSITION, 23, 23, true, true},
      {10, false, 9, 0, 10, false, false},           // not a scroll command
  };
  for (const Case& c : cases) {
    list_of(40);
    set_state(c.first, c.follow);
    headless::reset_view_records();
    scroll_transaction_list(c.code, c.position);
    const ListState s = state_of();
    EXPECT_EQ(s.first, c.first_after) << c.first << " code " << c.code;
    EXPECT_EQ(s.follow, c.follow_after) << c.first << " code " << c.code;
    EXPECT_EQ(headless::repaint_count(), c.repaint ? 1 : 0) << c.first << " code " << c.code;
  }
}

TEST(TransactionList, FollowFlagBringsNewTradesIntoView) {
  list_of(40);
  set_state(3, false);
  scroll_transaction_list(SB_PAGEDOWN, 0);
  scroll_transaction_list(SB_PAGEDOWN, 0);
  EXPECT_EQ(state_of().first, 23);
  EXPECT_TRUE(state_of().follow);
  {
    MarketGuard guard(market_lock());
    ASSERT_EQ(store_trade("A", 1199600000, 5000, 1100, NO_EXTRA_DIGITS, 5, 0), 1);
  }
  paint_view(surface, VIEW_TRANSACTIONS);
  EXPECT_EQ(state_of().first, 24);

  transaction_list_arrow(0x26);  // up: away from the end, no more following
  transaction_list_arrow(0x41);  // other keys do nothing
  EXPECT_EQ(state_of().first, 23);
  EXPECT_FALSE(state_of().follow);
  {
    MarketGuard guard(market_lock());
    ASSERT_EQ(store_trade("A", 1199600010, 5001, 1100, NO_EXTRA_DIGITS, 5, 0), 1);
  }
  paint_view(surface, VIEW_TRANSACTIONS);
  EXPECT_EQ(state_of().first, 23);
  transaction_list_arrow(0x28);
  transaction_list_arrow(0x28);
  EXPECT_EQ(state_of().first, 25);
  EXPECT_TRUE(state_of().follow);
}

TEST(TransactionList, ScrollBarIsToldOnlyOfChanges) {
  list_of(40);
  headless::reset_view_records();
  paint_view(surface, VIEW_TRANSACTIONS);
  EXPECT_EQ(headless::scroll_bar(SB_VERT).range_sets, 1);
  EXPECT_EQ(headless::scroll_bar(SB_VERT).max, 23);
  EXPECT_EQ(headless::scroll_bar(SB_VERT).pos, 23);
  paint_view(surface, VIEW_TRANSACTIONS);
  EXPECT_EQ(headless::scroll_bar(SB_VERT).range_sets, 1);
  EXPECT_EQ(headless::scroll_bar(SB_VERT).pos_sets, 1);
  scroll_transaction_list(SB_LINEUP, 0);
  paint_view(surface, VIEW_TRANSACTIONS);
  EXPECT_EQ(headless::scroll_bar(SB_VERT).range_sets, 1);
  EXPECT_EQ(headless::scroll_bar(SB_VERT).pos_sets, 2);
  EXPECT_EQ(headless::scroll_bar(SB_VERT).pos, 22);
  forget_transaction_scrollbar();  // the quote table used the bar meanwhile
  paint_view(surface, VIEW_TRANSACTIONS);
  EXPECT_EQ(headless::scroll_bar(SB_VERT).range_sets, 2);
}

TEST(TransactionList, NothingSelectedDrawsEmptyRows) {
  list_of(5);
  set_table_selection(WATCH_SLOTS);
  headless::reset_view_records();
  paint_view(surface, VIEW_TRANSACTIONS);
  EXPECT_TRUE(rows_with_text().empty());
  EXPECT_EQ(headless::scroll_bar(SB_VERT).range_sets, 0);
  scroll_transaction_list(SB_LINEUP, 0);
  EXPECT_EQ(headless::repaint_count(), 0);
}

// Past the store's bound the list ends in a row that says so, and the scroll range takes it in.
TEST(TransactionList, ALastRowSaysTheBoundStoppedTheTrades) {
  list_of(0);
  fill_to_the_bound("A", 1000, false);
  const int n = static_cast<int>(TRADES_PER_INSTRUMENT_LIMIT);
  auto last_row_fill = [] { return surface_pixel(200, 28 + 14 * 16 + 7); };
  paint_view(surface, VIEW_TRANSACTIONS);
  EXPECT_EQ(headless::scroll_bar(SB_VERT).max, n - 17) << "full, nothing refused: no note";
  EXPECT_EQ(rows_with_text().size(), 17u);
  const Rgb trade_fill = last_row_fill();
  {
    MarketGuard guard(market_lock());
    ASSERT_EQ(store_trade("A", 1199600000, 1 + n, 1000, NO_EXTRA_DIGITS, 5, 0), 0);
  }
  paint_view(surface, VIEW_TRANSACTIONS);
  EXPECT_EQ(headless::scroll_bar(SB_VERT).max, n + 1 - 17);
  EXPECT_EQ(state_of().first, n + 1 - 17) << "following: the note is the last row shown";
  EXPECT_EQ(rows_with_text().size(), 17u) << "the note's ink too";
  EXPECT_NE(last_row_fill(), trade_fill);
  // Scrolled back, the last row is a trade again.
  scroll_transaction_list(SB_THUMBPOSITION, 0);
  paint_view(surface, VIEW_TRANSACTIONS);
  EXPECT_NE(last_row_fill(), 0xFFE8A8u);
}

// The note's forms, longest first, each where it fits; the dash is the code page's en dash.
TEST(TransactionList, TheBoundsNoteFitsItsWidth) {
  list_of(0);
  fill_to_the_bound("A", 1000, true);
  select_text_style(STYLE_8C);
  MarketGuard guard(market_lock());
  const WatchEntry* e = entry("A");
  const std::string forms[] = {"limit 500 000 transakcji – dalsze pominięte"_pl, "limit 500 000 – dalsze pominięte"_pl,
                               "limit 500 000 transakcji", "limit 500 000"};
  ASSERT_EQ(forms[0][25], '\x96');
  struct Row {
    int width;
    int form;
  } rows[] = {{1000, 0}, {text_width(forms[0].c_str(), 0), 0}, {text_width(forms[0].c_str(), 0) - 1, 1},
              {text_width(forms[1].c_str(), 0), 1},  {text_width(forms[1].c_str(), 0) - 1, 2},
              {text_width(forms[3].c_str(), 0), 3},  {0, 3}};
  for (const Row& r : rows) EXPECT_EQ(trade_limit_note(e, r.width), forms[r.form]) << r.width;
  EXPECT_EQ(trade_limit_note(nullptr, 1000), nullptr);
}

TEST(TransactionList, TheTotalBoundsNoteNamesAllInstruments) {
  list_of(0);
  fill_to_the_bound("A", 1000, false);
  ASSERT_GE(watch(blank_record("B", "B", "01A"), 0), 0);
  ASSERT_GE(watch(blank_record("C", "C", "01A"), 0), 0);
  MarketGuard guard(market_lock());
  // C stands for the other instruments' arrays: the store counts capacities, and C has no array.
  entry("C")->trades_capacity = TRADES_TOTAL_LIMIT - TRADES_PER_INSTRUMENT_LIMIT;
  entry("B")->watch_flags |= WATCH_HISTORY_STARTED | WATCH_HISTORY_REQUESTED;
  EXPECT_EQ(store_trade("B", 1199600000, 1, 1000, NO_EXTRA_DIGITS, 5, 0), 0);
  entry("C")->trades_capacity = 0;
  select_text_style(STYLE_8C);
  EXPECT_EQ(trade_limit_note(entry("B"), 1000), std::string("limit 4 000 000 transakcji wszystkich walorów – dalsze pominięte"_pl));
  EXPECT_EQ(trade_limit_note(entry("B"), 0), std::string("limit 4 000 000 transakcji"));
  EXPECT_EQ(trade_limit_note(entry("A"), 1000), nullptr) << "A's trades were all stored";
}

}  // namespace

// The time is whole and clear of the row's frame at every width: three blank columns after the
// frame, and the first digit's ink right after them.
TEST(TransactionListCells, TheTimeKeepsClearOfTheFrame) {
  for (int w : {176, 240, 320}) {
    build_fixture_model();
    ASSERT_EQ(select_instrument_by_name("KGHM"), 1);
    paint_surface_at(w, 240);
    paint_view(surface, VIEW_TRANSACTIONS);
    const int top = 28 + 14;  // the second trade row
    auto ink = [](Rgb p) { return p != 0xFFFFFF && p != 0xBBBBBB && p != 0xFFDFDF; };
    bool blank = true, drawn = false;
    for (int y = top + 1; y < top + 14; ++y) {
      for (int x = 1; x <= 3; ++x) blank = blank && !ink(surface_pixel(x, y));
      for (int x = 4; x <= 8; ++x) drawn = drawn || ink(surface_pixel(x, y));
    }
    EXPECT_TRUE(blank) << "width " << w;
    EXPECT_TRUE(drawn) << "width " << w;
  }
}
