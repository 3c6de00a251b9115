// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's view model: view switches, keys, the view steps of the main tick, the paint
// and snapshots; see view_switch.h.
#include "shell/view_switch.h"

#include "chart/chart.h"
#include "gfx/png.h"
#include "gfx/surface.h"
#include "market/lock.h"
#include "market/trades.h"
#include "platform/platform.h"
#include "views/quote_table.h"
#include "views/transaction_list.h"
#include "views/view.h"

MainViewState g_main_view;

void main_view_reset() { g_main_view = MainViewState{}; }

namespace {

inline constexpr int DEFAULT_WIDTH = 240;
inline constexpr int DEFAULT_HEIGHT = 320;
inline constexpr int DELAYED_REPAINT_TICKS = 26;

}  // namespace

void ensure_view_surface() {
  if (!g_main_view.surface_ready)
    view_surface_init(DEFAULT_WIDTH, DEFAULT_HEIGHT);
  else if (!surface.bits)  // released at a program's end: made again at its size
    view_surface_resize(surface.visible_width, surface.surface_height);
}

void view_surface_init(int width, int height) {
  platform_set_screen(width, height);
  platform_set_wide_screen(width > 240);
  view_surface_resize(width, height);
}

void view_surface_resize(int width, int height) {
  resize_surface(nullptr, Rect{0, 0, width, height});
  g_main_view.surface_ready = true;
}

int switch_view(int view) {
  if (view < VIEW_TABLE || view > VIEW_CHART) return -1;
  g_main_view.delayed_repaint = 0;
  // The transaction list shows the vertical bar, the chart the horizontal one; the quote table's
  // bar appears only on demand.
  platform_show_scroll_bar(SB_VERT, view == VIEW_TRANSACTIONS);
  platform_show_scroll_bar(SB_HORZ, view == VIEW_CHART);
  g_table.scrollbar_countdown = 0;
  g_table.scrollbar_visible = false;
  forget_transaction_scrollbar();
  forget_chart_scrollbar();
  g_main_view.view = static_cast<uint8_t>(view);
  platform_repaint();
  return 0;
}

bool view_key_down(int vk) {
  const int view = g_main_view.view;
  if (vk == VK_RETURN_KEY || vk == VK_RIGHT_KEY) return switch_view((view + 1) % 4) == 0;
  if (vk == VK_LEFT_KEY) return switch_view((view + 3) % 4) == 0;
  if (view == VIEW_TABLE && (vk == VK_UP_KEY || vk == VK_DOWN_KEY)) {
    move_selection(vk);
    return true;
  }
  if (view == VIEW_TRANSACTIONS) {
    transaction_list_arrow(vk);
    return vk == VK_UP_KEY || vk == VK_DOWN_KEY;
  }
  if (view == VIEW_CHART) return chart_key(vk);
  return false;
}

void view_main_tick() {
  if (++g_main_view.delayed_repaint == DELAYED_REPAINT_TICKS) platform_repaint();
  char code[65];
  const bool shown = (g_main_view.view == VIEW_TRANSACTIONS || g_main_view.view == VIEW_CHART) &&
                     shown_instrument_code(code, sizeof code);
  request_pending_history(shown && g_main_view.view == VIEW_TRANSACTIONS ? code : nullptr,
                          shown && g_main_view.view == VIEW_CHART ? code : nullptr);
  if (g_main_view.view == VIEW_TABLE) table_scrollbar_tick();
}

bool paint_main_view(Surface& target) {
  const DrawnSurface drawn(target);
  if (!begin_paint(Rect{0, 0, target.visible_width, target.surface_height})) return false;
  if (g_main_view.view == VIEW_CHART) {
    MarketGuard guard(market_lock());
    draw_chart_view(target, 0, 0, target.surface_width, target.surface_height);
  } else {
    paint_view(target, g_main_view.view);
  }
  present_surface();
  return true;
}

int snapshot_view(const char* path) {
  ensure_view_surface();
  paint_main_view(surface);
  return write_surface_png(path);
}
