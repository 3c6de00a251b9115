// SPDX-License-Identifier: GPL-3.0-or-later
// Set-up shared by the tests that paint views: fonts loaded once, an empty model without files or
// network, the selection hooked to the quote table, and a surface cleared as a paint clears it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "gfx/font.h"
#include "gfx/surface.h"
#include "market/instruments.h"
#include "market/link.h"
#include "market/records.h"
#include "util/convert.h"
#include "frontends/headless/headless.h"
#include "platform/platform.h"
#include "util/settings.h"
#include "views/quote_table.h"

namespace paint_test {

inline int send_nothing(const char*) { return 0; }
inline void status_nothing(const char*) {}
inline int never_ready() { return 0; }
inline uint32_t fixed_clock() { return 1199545509; }  // 2008-01-05 15:05:09 UTC

// A "gpw" record with its names and group and no prices: every extra-digits byte says "none".
inline InstrumentRecord blank_record(const char* code, const char* full, const char* group) {
  InstrumentRecord r{};
  std::strncpy(r.short_name, code, sizeof r.short_name - 1);
  std::strncpy(r.full_name, full, sizeof r.full_name - 1);
  std::strncpy(r.group_code, group, sizeof r.group_code - 1);
  std::strncpy(r.market, "gpw", sizeof r.market - 1);
  std::memset(&r.last_price_x, NO_EXTRA_DIGITS, 10);
  return r;
}

// Empties the model and the quote table's state; fails the test when the fonts do not load.
inline void reset_painting_model() {
  static const bool fonts = [] {
    headless::set_output(nullptr);
    build_circle_table();
    return load_font_tables();
  }();
  ASSERT_TRUE(fonts);
  headless::set_output(nullptr);
  headless::reset();
  market_reset();
  settings_reset();
  quote_table_reset();
  static const MarketLink link = {send_nothing, status_nothing};
  static const MarketHooks hooks = {never_ready, fixed_clock, table_selection, set_table_selection};
  set_market_link(&link);
  set_market_hooks(&hooks);
  EXPECT_EQ(load_lists(), 0);
}

// A w × h surface cleared as a paint clears it, the screen and the wide flag as the shell sets them.
inline void paint_surface_at(int w, int h) {
  resize_surface(nullptr, Rect{0, 0, w, h});
  clear_surface(SURFACE_BACKGROUND);
  surface.clip_rect = Rect{0, 0, surface.surface_width, surface.surface_height};
  platform_set_screen(w, h);
  platform_set_wide_screen(w > 240);
}

}  // namespace paint_test
