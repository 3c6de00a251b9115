// SPDX-License-Identifier: GPL-3.0-or-later
// The start the shell tests share: the headless back-end with the fonts, fresh preferences, empty
// lists in the current folder with AAA, BBB and CCC ("AAA S.A." ...) watched at market "gpw", and
// the quote table shown at 240 x 320 with AAA selected.
//
//   shell_start_market(&link);  // the test's own link, to see what is sent
//   ...                         // state of the test's own that the table must not see yet
//   shell_show_table();
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "gfx/font.h"
#include "gfx/surface.h"
#include "market/instruments.h"
#include "market/link.h"
#include "market/lock.h"
#include "frontends/headless/headless.h"
#include "platform/platform.h"
#include "shell/view_switch.h"
#include "util/registry.h"
#include "util/settings.h"
#include "views/quote_table.h"
#include "views/view.h"

inline int shell_fixture_ready() { return 1; }
inline void shell_fixture_no_status(const char*) {}

// The preferences as a fresh start has them (they hold atomics, so no assignment).
inline void reset_settings() {
  std::destroy_at(&g_settings);
  std::construct_at(&g_settings);
}

// Fonts, preferences and the lists with the three instruments; fatal failures end the set-up.
inline void shell_start_market(const MarketLink* link) {
  headless::set_output(nullptr);
  build_circle_table();
  ASSERT_TRUE(load_font_tables());
  registry_close();
  reset_settings();
  static const MarketHooks hooks = {shell_fixture_ready, nullptr, table_selection, set_table_selection};
  set_market_link(link);
  set_market_hooks(&hooks);
  set_data_folder("");
  ASSERT_EQ(load_lists(), 0);
  for (const char* code : {"AAA", "BBB", "CCC"}) {
    InstrumentRecord r{};
    std::strcpy(r.short_name, code);
    std::strcpy(r.full_name, (std::string(code) + " S.A.").c_str());
    std::strcpy(r.market, "gpw");
    {
      MarketGuard guard(market_lock());
      ASSERT_EQ(add_instrument(r), 1);
    }
    add_watch_entry(code, r.full_name);
  }
}

// The quote table in view 0 at 240 x 320, AAA selected, the scroll bars and repaints not recorded yet.
inline void shell_show_table() {
  main_view_reset();
  view_surface_init(240, 320);
  set_table_selection(0);
  headless::reset_view_records();
}

// Leaves no lists or preferences behind for the next test.
inline void shell_stop() {
  close_lists();
  registry_close();
  reset_settings();
}
