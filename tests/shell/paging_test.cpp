// SPDX-License-Identifier: GPL-3.0-or-later
// Page Up, Page Down and the mouse wheel in each of the four views, through the headless program's
// key and wheel commands: the window hands the shell the same keys and notches.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "chart/chart_fixture.h"
#include "frontends/headless/headless.h"
#include "frontends/headless/headless_commands.h"
#include "shell/main_window.h"
#include "shell/view_switch.h"

using namespace chart_test;

namespace {

inline constexpr int SELECTED = 4;        // of nine watched instruments
inline constexpr int TRADES = 100;        // of the selected one; 20 rows a page at 240 x 320
inline constexpr uint32_t LIST_FIRST = 50;
inline constexpr int32_t CHART_SCROLL = 30;  // trades across the plot

class Paging : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_chart_model();
    for (int i = 0; i < 9; ++i) {
      char code[8];
      std::snprintf(code, sizeof code, "I%d", i);
      InstrumentRecord r = chart_record(code, code, "01A");
      r.last_price = 12000;
      ASSERT_GE(watch_and_select(r), 0);
    }
    std::vector<TradeEntry> t;
    for (int i = 0; i < TRADES; ++i) t.push_back(trade(at(10, 0, 0) + 60 * i, 12000 + 10 * (i % 4)));
    set_trades("I4", t);
    main_view_reset();
    view_surface_init(240, 320);
  }

  // The view shown with the selection, the list and the chart where each case starts from, and a
  // paint done, as one precedes any action in the window.
  void start_in(int view) {
    char n[4];
    std::snprintf(n, sizeof n, "%d", view);
    ASSERT_EQ(run_view_command("view", n), nullptr);
    set_table_selection(SELECTED);
    {
      MarketGuard guard(market_lock());
      WatchEntry* e = find_watch_entry("I4");
      e->list_first = LIST_FIRST;
      e->list_follow = 0;
      e->chart_scroll = CHART_SCROLL;
    }
    ASSERT_TRUE(paint_main_view(surface));
  }
};

TEST_F(Paging, PageKeysAndTheWheelInEachView) {
  struct Case {
    int view;
    const char* verb;
    const char* argument;
    int selection;  // after it
    uint32_t list_first;
    int32_t chart_scroll;
  };
  const Case cases[] = {
      // The quote table pages one instrument; a wheel notch moves three.
      {VIEW_TABLE, "key", "0x21", 3, LIST_FIRST, CHART_SCROLL},
      {VIEW_TABLE, "key", "0x22", 5, LIST_FIRST, CHART_SCROLL},
      {VIEW_TABLE, "wheel", "1", 1, LIST_FIRST, CHART_SCROLL},
      {VIEW_TABLE, "wheel", "-1", 7, LIST_FIRST, CHART_SCROLL},
      {VIEW_TABLE, "wheel", "-2", 8, LIST_FIRST, CHART_SCROLL},  // stops at the last instrument
      // The information view has nothing to page.
      {VIEW_INFO, "key", "0x21", SELECTED, LIST_FIRST, CHART_SCROLL},
      {VIEW_INFO, "key", "0x22", SELECTED, LIST_FIRST, CHART_SCROLL},
      {VIEW_INFO, "wheel", "1", SELECTED, LIST_FIRST, CHART_SCROLL},
      {VIEW_INFO, "wheel", "-1", SELECTED, LIST_FIRST, CHART_SCROLL},
      // The transaction list pages its 20 rows; a notch scrolls three lines.
      {VIEW_TRANSACTIONS, "key", "0x21", SELECTED, LIST_FIRST - 20, CHART_SCROLL},
      {VIEW_TRANSACTIONS, "key", "0x22", SELECTED, LIST_FIRST + 20, CHART_SCROLL},
      {VIEW_TRANSACTIONS, "wheel", "1", SELECTED, LIST_FIRST - 3, CHART_SCROLL},
      {VIEW_TRANSACTIONS, "wheel", "-1", SELECTED, LIST_FIRST + 3, CHART_SCROLL},
      {VIEW_TRANSACTIONS, "wheel", "2", SELECTED, LIST_FIRST - 6, CHART_SCROLL},
      // The chart leaves the page keys alone; the wheel zooms a step a notch, in when turned up.
      {VIEW_CHART, "key", "0x21", SELECTED, LIST_FIRST, CHART_SCROLL},
      {VIEW_CHART, "key", "0x22", SELECTED, LIST_FIRST, CHART_SCROLL},
      {VIEW_CHART, "wheel", "1", SELECTED, LIST_FIRST, CHART_SCROLL - 1},
      {VIEW_CHART, "wheel", "-1", SELECTED, LIST_FIRST, CHART_SCROLL + 1},
      {VIEW_CHART, "wheel", "3", SELECTED, LIST_FIRST, CHART_SCROLL - 3},
  };
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(start_in(c.view));
    EXPECT_EQ(run_view_command(c.verb, c.argument), nullptr);
    const WatchEntry* e = find_watch_entry("I4");
    EXPECT_EQ(g_main_view.view, c.view) << c.view << " " << c.verb << " " << c.argument;
    EXPECT_EQ(table_selection(), c.selection) << c.view << " " << c.verb << " " << c.argument;
    EXPECT_EQ(e->list_first, c.list_first) << c.view << " " << c.verb << " " << c.argument;
    EXPECT_EQ(e->chart_scroll, c.chart_scroll) << c.view << " " << c.verb << " " << c.argument;
  }
}

// Paging is handled only where it moves something; the window passes the other keys on.
TEST_F(Paging, PageKeysAreHandledInTheTableAndTheList) {
  for (int view = VIEW_TABLE; view <= VIEW_CHART; ++view) {
    ASSERT_NO_FATAL_FAILURE(start_in(view));
    const bool pages = view == VIEW_TABLE || view == VIEW_TRANSACTIONS;
    EXPECT_EQ(client_key_down(VK_PRIOR_KEY), pages) << view;
    EXPECT_EQ(client_key_down(VK_NEXT_KEY), pages) << view;
  }
}

}  // namespace
