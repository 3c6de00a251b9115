// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up of the chart tests: fonts loaded, a fresh market model without files or network,
// view 3 drawn as the shell draws it, instruments whose trade arrays are written directly (so that any
// price, even one the store would refuse, can be charted), and a sheet of painted panels.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chart/chart.h"
#include "chart/chart_history.h"
#include "gfx/font.h"
#include "gfx/png.h"
#include "gfx/surface.h"
#include "golden.h"
#include "paint_fixture.h"
#include "market/instruments.h"
#include "market/link.h"
#include "market/lock.h"
#include "market/trades.h"
#include "platform/platform.h"
#include "util/convert.h"
#include "util/settings.h"
#include "util/text.h"
#include "views/quote_table.h"
#include "views/view.h"

namespace chart_test {

using paint_test::fixed_clock;

// 2008-01-05 at h:m:s, seconds since 1970 as the trade store keeps them.
inline uint32_t at(int h, int m, int s) {
  return to_epoch_seconds(CalendarTime{2008, 1, 0, 5, static_cast<uint16_t>(h), static_cast<uint16_t>(m),
                                       static_cast<uint16_t>(s), 0},
                          false);
}

// Empties the model and the chart state; the chart settings at their defaults.
inline void reset_chart_model() {
  paint_test::reset_painting_model();
  chart_reset();
  chart_set_history(nullptr);
  g_settings.WW_Okres1 = 0;
  g_settings.bWykresBLACK = 1;
  g_settings.bWykresLOP = 0;
  g_settings.bWykresWolumen = 0;
  g_settings.bWykresODNIESIENIE = 1;
  g_settings.typWykresu1 = 0;
  g_settings.WW_InterwalINN1 = 5;
  g_settings.WW_BWcandles1 = 1;
  g_settings.Paleta = 0;
}

inline InstrumentRecord chart_record(const char* code, const char* full, const char* group) {
  return paint_test::blank_record(code, full, group);
}

// Watches the instrument and selects it; returns its slot (-1 when refused).
inline int watch_and_select(const InstrumentRecord& r) {
  {
    MarketGuard guard(market_lock());
    if (!add_instrument(r)) return -1;
  }
  if (!add_watch_entry(r.short_name, r.full_name)) return -1;
  MarketGuard guard(market_lock());
  const int slot = watch_slot_of(find_watch_entry(r.short_name));
  set_table_selection(slot);
  return slot;
}

// The entry's trade array becomes exactly these trades.
inline void set_trades(const char* code, const std::vector<TradeEntry>& trades) {
  MarketGuard guard(market_lock());
  WatchEntry* e = find_watch_entry(code);
  ASSERT_NE(e, nullptr);
  const int32_t want = trades.empty() ? 1 : static_cast<int32_t>(trades.size());
  const int slot = watch_slot_of(e);
  if (want > MAX_TRADE_RESERVE) {
    // Beyond the store's bound no download makes such an array; the chart must still draw one.
    std::free(g_watch.trades[slot]);
    g_watch.trades[slot] = static_cast<TradeEntry*>(std::calloc(trades.size(), sizeof(TradeEntry)));
    ASSERT_NE(g_watch.trades[slot], nullptr);
    e->trades_capacity = static_cast<uint32_t>(trades.size());
  } else {
    ASSERT_EQ(reserve_trades(code, want), 1);
  }
  ASSERT_GE(e->trades_capacity, trades.size());
  TradeEntry* array = g_watch.trades[slot];
  if (!trades.empty()) std::memcpy(array, trades.data(), trades.size() * sizeof(TradeEntry));
  e->trades_count = static_cast<uint32_t>(trades.size());
}

inline TradeEntry trade(uint32_t time, int32_t price, uint8_t price_x = NO_EXTRA_DIGITS, uint32_t volume = 100,
                        uint32_t open_interest = 0) {
  TradeEntry t{};
  t.time = time;
  t.price = price;
  t.price_x = price_x;
  t.volume = volume;
  t.open_interest = open_interest;
  return t;
}

// A deterministic day of n trades from 09:00 to 16:50: a random walk of the price from start by at
// most step hundredths, volumes between 1 and 5000 with an occasional block, open interest walking
// from open_interest (0 keeps it 0), extra digits from extra (255 none; else a cycling 0..99).
inline std::vector<TradeEntry> trading_day(int n, int32_t start, int32_t step, uint32_t open_interest,
                                           uint8_t extra = NO_EXTRA_DIGITS, uint32_t seed = 7) {
  std::vector<TradeEntry> out;
  out.reserve(static_cast<size_t>(n));
  uint32_t s = seed;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  };
  const uint32_t t0 = at(9, 0, 0);
  const uint32_t span = at(16, 50, 0) - t0;
  int32_t price = start;
  uint32_t oi = open_interest;
  for (int k = 0; k < n; ++k) {
    TradeEntry t{};
    t.time = t0 + static_cast<uint32_t>(static_cast<uint64_t>(span) * k / (n > 1 ? n - 1 : 1));
    t.trade_no = 1000 + static_cast<uint32_t>(k);
    price += static_cast<int32_t>(next() % (2 * step + 1)) - step;
    if (price < 1) price = 1;
    t.price = price;
    t.price_x = extra == NO_EXTRA_DIGITS ? NO_EXTRA_DIGITS : static_cast<uint8_t>((extra + 37 * k) % 100);
    t.volume = 1 + next() % 5000 + (next() % 40 == 0 ? 20000 : 0);
    if (open_interest) oi = oi + next() % 21 - 10;
    t.open_interest = oi;
    out.push_back(t);
  }
  return out;
}

inline void surface_at(int w, int h) { paint_test::paint_surface_at(w, h); }

// View 3 over the whole surface, as the shell draws it.
inline void draw_view3() {
  MarketGuard guard(market_lock());
  draw_chart_view(surface, 0, 0, surface.surface_width, surface.surface_height);
}

// One paint of view 3 at w × h.
inline void paint_chart(int w, int h) {
  surface_at(w, h);
  draw_view3();
}

// Panels laid out in rows of `columns` on a dark canvas, compared as one golden picture.
class ChartSheet {
 public:
  explicit ChartSheet(int columns) : columns_(columns) {}

  // Paints view 3 at w × h after prepare (which may change the model, selection or settings).
  template <typename Prepare>
  void add(int w, int h, Prepare prepare) {
    surface_at(w, h);
    prepare();
    draw_view3();
    Panel p;
    surface_to_rgb(&p.rgb, &p.w, &p.h);
    panels_.push_back(std::move(p));
  }

  ::testing::AssertionResult matches(const char* name) const {
    constexpr int GAP = 6;
    std::vector<int> col_w(static_cast<size_t>(columns_), 0), row_h;
    for (size_t i = 0; i < panels_.size(); ++i) {
      const size_t c = i % static_cast<size_t>(columns_), r = i / static_cast<size_t>(columns_);
      if (r >= row_h.size()) row_h.push_back(0);
      col_w[c] = std::max(col_w[c], panels_[i].w);
      row_h[r] = std::max(row_h[r], panels_[i].h);
    }
    int width = GAP, height = GAP;
    for (int w : col_w) width += w + GAP;
    for (int h : row_h) height += h + GAP;
    std::vector<uint8_t> sheet(static_cast<size_t>(width) * height * 3, 0x40);
    int y0 = GAP;
    for (size_t r = 0; r < row_h.size(); ++r) {
      int x0 = GAP;
      for (size_t c = 0; c < col_w.size(); ++c) {
        const size_t i = r * static_cast<size_t>(columns_) + c;
        if (i < panels_.size()) {
          const Panel& p = panels_[i];
          for (int y = 0; y < p.h; ++y)
            std::memcpy(&sheet[(static_cast<size_t>(y0 + y) * width + x0) * 3], &p.rgb[static_cast<size_t>(y) * p.w * 3],
                        static_cast<size_t>(p.w) * 3);
        }
        x0 += col_w[c] + GAP;
      }
      y0 += row_h[r] + GAP;
    }
    return matches_golden(TARVIK_SOURCE_DIR "/tests/chart/golden", name, sheet.data(), width, height);
  }

 private:
  struct Panel {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
  };
  int columns_;
  std::vector<Panel> panels_;
};

}  // namespace chart_test
