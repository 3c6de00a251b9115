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

}  // namespace
