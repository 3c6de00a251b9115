// SPDX-License-Identifier: GPL-3.0-or-later
// Set-up shared by the tests that paint views: fonts loaded once, an empty model without files or
// network, the selection hooked to the quote table, and a surface cleared as a paint clears it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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

// A surface record of a test's own, w × h (w a multiple of 4), cleared as a paint clears it: what a
// pane would hand its painter. The program's surface stays as it is.
struct OwnSurface {
  std::vector<uint32_t> bits;
  Surface record{};
  OwnSurface(int w, int h) : bits(static_cast<size_t>(w) * static_cast<size_t>(h)) {
    record.visible_width = record.surface_width = w;
    record.surface_height = h;
    record.client_rect = record.clip_rect = Rect{0, 0, w, h};
    record.bits = bits.data();
    const DrawnSurface drawn(record);
    clear_surface(SURFACE_BACKGROUND);
  }
  Rgb pixel(int x, int y) const { return bits[static_cast<size_t>(y) * record.surface_width + x] & 0xFFFFFFu; }
};

// The visible pixels of the program's surface, row by row.
inline std::vector<Rgb> program_pixels() {
  std::vector<Rgb> out;
  for (int y = 0; y < surface.surface_height; ++y)
    for (int x = 0; x < surface.visible_width; ++x) out.push_back(surface_pixel(x, y));
  return out;
}

}  // namespace paint_test
