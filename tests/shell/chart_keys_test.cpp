// SPDX-License-Identifier: GPL-3.0-or-later
// The chart through the headless program's view commands: view 3 paints it, its Up and Down keys
// zoom the selected instrument, the other views' arrow keys leave the zoom alone.
#include <gtest/gtest.h>

#include <cstring>

#include "frontends/headless/headless_commands.h"
#include "chart/chart_fixture.h"
#include "frontends/headless/headless.h"
#include "shell/view_switch.h"

using namespace chart_test;

namespace {

TEST(ChartKeys, ViewCommandsReachTheChart) {
  reset_chart_model();
  InstrumentRecord r = chart_record("KGHM", "KGHM", "01A");
  r.last_price = 12000;
  ASSERT_GE(watch_and_select(r), 0);
  std::vector<TradeEntry> t;
  for (int i = 0; i < 10; ++i) t.push_back(trade(at(10, 0, 0) + 60 * i, 12000 + 10 * (i % 4)));
  set_trades("KGHM", t);
  main_view_reset();
  view_surface_init(240, 320);
  const WatchEntry* e = find_watch_entry("KGHM");

  struct Step {
    const char* verb;
    const char* argument;
    int scroll_after;
  };
  const Step steps[] = {
      {"key", "38", 0},  // view 0: Up moves the selection, not the zoom
      {"view", "3", 0},
      {"key", "38", 7},  // Up: narrower (page right)
      {"key", "38", 5},
      {"key", "40", 6},  // Down: wider (page left): 5 + max(1, 5 div 3)
      {"key", "0x28", 7},
      {"key", "65", 7},  // any other key: nothing
  };
  for (const Step& s : steps) {
    EXPECT_EQ(run_view_command(s.verb, s.argument), nullptr) << s.verb << " " << s.argument;
    EXPECT_EQ(e->chart_scroll, s.scroll_after) << s.verb << " " << s.argument;
  }
  EXPECT_EQ(g_main_view.view, 3);

  // A paint of view 3: the title bar, then the black chart with the newest seven trades from
  // index 3 on, where the scroll bar stands.
  ASSERT_TRUE(paint_main_view(surface));
  EXPECT_EQ(surface_pixel(0, 0), BAR_LIGHT);
  EXPECT_EQ(surface_pixel(120, 100), 0x000000u);
  EXPECT_EQ(g_chart.window.charted, 7);
  EXPECT_EQ(headless::scroll_bar(SB_HORZ).pos, 3);
}

}  // namespace
