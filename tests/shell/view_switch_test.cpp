// SPDX-License-Identifier: GPL-3.0-or-later
// The headless program's view model: view switches and keys, the view commands, the history the
// shown view asks for on the main tick, and snapshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontends/headless/headless_commands.h"
#include "gfx/font.h"
#include "gfx/png.h"
#include "gfx/surface.h"
#include "market/instruments.h"
#include "market/link.h"
#include "market/lock.h"
#include "frontends/headless/headless.h"
#include "platform/platform.h"
#include "shell/shell_fixture.h"
#include "shell/view_switch.h"
#include "temp_folder.h"
#include "views/quote_table.h"
#include "views/transaction_list.h"

namespace {

std::vector<std::string> g_sent;
int record_send(const char* text) {
  g_sent.emplace_back(text);
  return 1;
}
void no_status(const char*) {}

class ViewSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    static const MarketLink link = {record_send, no_status};
    ASSERT_NO_FATAL_FAILURE(shell_start_market(&link));
    {
      MarketGuard guard(market_lock());
      for (int i = 0; i < 3; ++i) watch_entry_at(i)->watch_flags |= WATCH_SNAPSHOT_SEEN;
    }
    g_list_marks.complete = true;
    g_list_marks.loading = false;
    g_sent.clear();
    shell_show_table();
  }
  void TearDown() override {
    g_list_marks.complete = false;
    shell_stop();
  }
};

TEST_F(ViewSwitch, KeysMoveBetweenViewsAndWithinThem) {
  struct Step {
    int key;
    int view_after;
    int selection_after;
    bool handled;
  };
  const Step steps[] = {
      {VK_RIGHT_KEY, 1, 0, true}, {VK_RIGHT_KEY, 2, 0, true}, {VK_RIGHT_KEY, 3, 0, true},
      {VK_RIGHT_KEY, 0, 0, true},  // four times right is back at the table
      {VK_LEFT_KEY, 3, 0, true},   {VK_RETURN_KEY, 0, 0, true},
      {VK_DOWN_KEY, 0, 1, true},   {VK_DOWN_KEY, 0, 2, true}, {VK_UP_KEY, 0, 1, true},
      {VK_RIGHT_KEY, 1, 1, true},  {VK_DOWN_KEY, 1, 1, false},  // the information view has no keys
      {0x41, 1, 1, false},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(view_key_down(s.key), s.handled) << "key " << s.key;
    EXPECT_EQ(g_main_view.view, s.view_after) << "key " << s.key;
    EXPECT_EQ(table_selection(), s.selection_after) << "key " << s.key;
  }
}

TEST_F(ViewSwitch, EachViewShowsItsScrollBars) {
  struct Case {
    int view;
    bool vertical, horizontal;
  };
  for (const Case& c : {Case{2, true, false}, Case{3, false, true}, Case{0, false, false}, Case{1, false, false}}) {
    ASSERT_EQ(switch_view(c.view), 0);
    EXPECT_EQ(headless::scroll_bar(SB_VERT).visible, c.vertical) << c.view;
    EXPECT_EQ(headless::scroll_bar(SB_HORZ).visible, c.horizontal) << c.view;
  }
  EXPECT_EQ(switch_view(4), -1);
  EXPECT_EQ(g_main_view.view, 1);
}

TEST_F(ViewSwitch, CommandsAndTheirErrors) {
  struct Case {
    const char* verb;
    const char* argument;
    const char* error;  // nullptr: done
  };
  const Case cases[] = {
      {"select", "2", nullptr},       {"select", "x", "error: select INDEX"}, {"select", "-1", "error: select INDEX"},
      {"view", "2", nullptr},         {"view", "7", "error: view 0..3"},     {"view", "", "error: view 0..3"},
      {"key", "0x27", nullptr},       {"key", "39", nullptr},                {"key", "300", "error: key VK"},
      {"wheel", "", "error: wheel NOTCHES"},  {"wheel", "up", "error: wheel NOTCHES"}, {"wheel", "101", "error: wheel NOTCHES"},
      {"snapshot", "", "error: snapshot FILE.png"},
      {"snapshot", "/nonexistent-folder/x.png", "error: snapshot not written"},
      {"frobnicate", "1", "error: unknown command"},
  };
  for (const Case& c : cases) {
    const char* got = run_view_command(c.verb, c.argument);
    if (c.error)
      EXPECT_STREQ(got, c.error) << c.verb << " " << c.argument;
    else
      EXPECT_EQ(got, nullptr) << c.verb << " " << c.argument;
  }
  EXPECT_EQ(table_selection(), 2);
  EXPECT_EQ(g_main_view.view, 0);  // view 2, then right twice
}

TEST_F(ViewSwitch, MainTickAsksForTheHistoryOfTheShownList) {
  set_table_selection(1);
  view_main_tick();  // the quote table wants no history
  EXPECT_TRUE(g_sent.empty());
  switch_view(2);
  view_main_tick();
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0], "HY,BBB,0,gpw");
  view_main_tick();  // asked once only
  EXPECT_EQ(g_sent.size(), 1u);
  set_table_selection(2);
  switch_view(3);  // the chart shows the selection too
  view_main_tick();
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[1], "HY,CCC,0,gpw");
}

TEST_F(ViewSwitch, SnapshotWritesThePaintedView) {
  TempFolder dir("snapshot");
  ASSERT_FALSE(dir.path().empty());
  const std::string path = dir.path() + "/view0.png";
  ASSERT_EQ(snapshot_view(path.c_str()), 0);
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  ASSERT_EQ(read_png_rgb(path.c_str(), &rgb, &w, &h), 0);
  EXPECT_EQ(w, 240);
  EXPECT_EQ(h, 320);
  // The header bar's blue at the top left, the cream below the three rows.
  EXPECT_EQ(rgb[(5 * 240 + 100) * 3 + 2], 0xC6);
  EXPECT_EQ(rgb[(300 * 240 + 100) * 3 + 0], 0xF7);
}

// Where the panes stand: the table on the left at its share (never below its 240 px layout), the
// chart above, the row below side by side where it holds two panes of 240 px, else one above the
// other; every pixel of the width and height is a pane's or the gap's.
TEST(PaneLayout, PanesByWidthAndSplits) {
  struct Case {
    int w, h;
    PaneSplits splits;
    Rect table, chart, trades, info;
    bool side_by_side;
  };
  const Case cases[] = {
      // The desktop's sizes at the default splits (320, 580, 500 thousandths).
      {1280, 754, {}, {0, 0, 408, 754}, {412, 0, 1280, 435}, {412, 439, 844, 754}, {848, 439, 1280, 754}, true},
      {1920, 1034, {}, {0, 0, 613, 1034}, {617, 0, 1920, 597}, {617, 601, 1266, 1034}, {1270, 601, 1920, 1034}, true},
      // The narrowest: the table's layout and one pane; the row below stacked.
      {484, 400, {}, {0, 0, 240, 400}, {244, 0, 484, 229}, {244, 233, 484, 314}, {244, 318, 484, 400}, false},
      // Splits at their ends keep every pane at its least.
      {1000, 600, {950, 950, 950}, {0, 0, 756, 600}, {760, 0, 1000, 516}, {760, 520, 1000, 560}, {760, 564, 1000, 600}, false},
      {1000, 600, {50, 50, 50}, {0, 0, 240, 600}, {244, 0, 1000, 80}, {244, 84, 484, 600}, {488, 84, 1000, 600}, true},
  };
  auto same = [](Rect a, Rect b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  auto text = [](Rect r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
  };
  for (const Case& c : cases) {
    const PaneLayout l = pane_layout(c.w, c.h, c.splits, PANE_GAP);
    const std::string at = std::to_string(c.w) + "x" + std::to_string(c.h);
    EXPECT_TRUE(same(l.pane[VIEW_TABLE], c.table)) << at << " table " << text(l.pane[VIEW_TABLE]);
    EXPECT_TRUE(same(l.pane[VIEW_CHART], c.chart)) << at << " chart " << text(l.pane[VIEW_CHART]);
    EXPECT_TRUE(same(l.pane[VIEW_TRANSACTIONS], c.trades)) << at << " trades " << text(l.pane[VIEW_TRANSACTIONS]);
    EXPECT_TRUE(same(l.pane[VIEW_INFO], c.info)) << at << " info " << text(l.pane[VIEW_INFO]);
    EXPECT_EQ(l.bottom_side_by_side, c.side_by_side) << at;
  }
}

// With the panes every view is on show: a view switch only moves the keys, both the list and the
// chart ask for the selection's history, and each view's bars are given on its behalf.
TEST_F(ViewSwitch, PanesShowEveryViewAtOnce) {
  ASSERT_EQ(run_view_command("select", "1"), nullptr);
  view_surface_init(1280, 800);
  lay_out_panes_in_surface();
  set_panes(true);
  EXPECT_EQ(view_surface(VIEW_TABLE).visible_width, pane_surface(VIEW_TABLE).visible_width);
  EXPECT_EQ(&view_surface(VIEW_CHART), &pane_surface(VIEW_CHART));
  ASSERT_EQ(switch_view(VIEW_CHART), 0);
  EXPECT_EQ(g_main_view.view, VIEW_CHART);
  EXPECT_TRUE(headless::scroll_bar(SB_VERT).visible) << "the list's bar stays";
  EXPECT_TRUE(headless::scroll_bar(SB_HORZ).visible);
  EXPECT_TRUE(view_key_down(VK_RIGHT_KEY));  // the next pane
  EXPECT_EQ(g_main_view.view, VIEW_TABLE);
  EXPECT_TRUE(g_main_view.panes);
  view_main_tick();
  view_main_tick();
  ASSERT_EQ(g_sent.size(), 1u) << "one history request: the list's and the chart's are one";
  EXPECT_EQ(g_sent[0], "HY,BBB,0,gpw");
  // Each pane alone, and all of them as one picture.
  TempFolder dir("panes");
  ASSERT_FALSE(dir.path().empty());
  const std::string whole = dir.path() + "/panes.png", chart = dir.path() + "/chart.png";
  ASSERT_EQ(snapshot_view(whole.c_str()), 0);
  ASSERT_EQ(snapshot_panes(chart.c_str(), VIEW_CHART), 0);
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  ASSERT_EQ(read_png_rgb(whole.c_str(), &rgb, &w, &h), 0);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 800);
  ASSERT_EQ(read_png_rgb(chart.c_str(), &rgb, &w, &h), 0);
  EXPECT_EQ(w, pane_surface(VIEW_CHART).visible_width);
  EXPECT_EQ(h, pane_surface(VIEW_CHART).surface_height);
  // Back to one view: the program's surface again, and the bars of the view that has the keys.
  set_panes(false);
  EXPECT_EQ(&view_surface(VIEW_TABLE), &surface);
  EXPECT_FALSE(headless::scroll_bar(SB_VERT).visible);
  EXPECT_FALSE(headless::scroll_bar(SB_HORZ).visible);
}

}  // namespace
