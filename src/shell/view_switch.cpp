// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's view model: view switches, keys, the view steps of the main tick, the paint
// and snapshots; see view_switch.h.
#include "shell/view_switch.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "chart/chart.h"
#include "gfx/png.h"
#include "gfx/surface.h"
#include "market/lock.h"
#include "market/trades.h"
#include "platform/platform.h"
#include "util/settings.h"
#include "views/quote_table.h"
#include "views/transaction_list.h"
#include "views/view.h"

// Shows the four views either one at a time or together in panes, with g_main_view.view naming the
// shown view or, in panes, the one that has the keys. Keys lead to switch_view, which changes that
// state and asks for a repaint; the paint then reads the state and draws into the surface it is
// given. In panes each view is bound to its own surface in g_panes, and pane_layout alone decides
// the rectangles, so painting, snapshots and the zoom rule agree. Snapshots need
// ensure_view_surface first, since the pane layout takes its size from the program's surface.
MainViewState g_main_view;

// Panes go first, while their bindings are still in place. Clearing surface_ready makes the next
// ensure_view_surface start again at the default size.
void main_view_reset() {
  release_panes();
  g_main_view = MainViewState{};
}

namespace {

inline constexpr int DEFAULT_WIDTH = 240;
inline constexpr int DEFAULT_HEIGHT = 320;
inline constexpr int DELAYED_REPAINT_TICKS = 26;

}  // namespace

// The second case goes through view_surface_resize, not view_surface_init, so the screen size and
// the wide-screen flag are left as they were.
void ensure_view_surface() {
  if (!g_main_view.surface_ready)
    view_surface_init(DEFAULT_WIDTH, DEFAULT_HEIGHT);
  else if (!surface.bits)  // released at a program's end: made again at its size
    view_surface_resize(surface.visible_width, surface.surface_height);
}

void view_surface_init(int width, int height) {
  platform_set_screen(width, height);
  // A width of exactly 240 is not wide; 241 is.
  platform_set_wide_screen(width > 240);
  view_surface_resize(width, height);
}

void view_surface_resize(int width, int height) {
  resize_surface(nullptr, Rect{0, 0, width, height});
  g_main_view.surface_ready = true;
}

// Restarts the delayed repaint even when the view asked for is already shown. A value out of range
// changes nothing.
int switch_view(int view) {
  if (view < VIEW_TABLE || view > VIEW_CHART) return -1;
  g_main_view.delayed_repaint = 0;
  if (g_main_view.panes) {
    // Every view is on show: the one asked for takes the keys, the soft keys and the frame.
    g_main_view.view = static_cast<uint8_t>(view);
    // Returns before the scroll-bar calls below: in panes the bars were given by set_panes and
    // stay whichever view has the keys.
    platform_repaint();
    return 0;
  }
  // The transaction list shows the vertical bar, the chart the horizontal one; the quote table's
  // bar appears only on demand.
  view_show_scroll_bar(view, SB_VERT, view == VIEW_TRANSACTIONS);
  view_show_scroll_bar(view, SB_HORZ, view == VIEW_CHART);
  g_table.scrollbar_countdown = 0;
  g_table.scrollbar_visible = false;
  forget_transaction_scrollbar();
  forget_chart_scrollbar();
  g_main_view.view = static_cast<uint8_t>(view);
  platform_repaint();
  return 0;
}

// Enter, Left and Right are taken before any view sees them, so chart_key never receives them. The
// ring wraps: from the chart (3) Right gives (3 + 1) % 4 = 0, and from the table (0) Left gives (0
// + 3) % 4 = 3. The information view handles no other key.
bool view_key_down(int vk) {
  const int view = g_main_view.view;
  if (vk == VK_RETURN_KEY || vk == VK_RIGHT_KEY) return switch_view((view + 1) % 4) == 0;
  if (vk == VK_LEFT_KEY) return switch_view((view + 3) % 4) == 0;
  if (view == VIEW_TABLE && (vk == VK_UP_KEY || vk == VK_DOWN_KEY)) {
    move_selection(vk);
    return true;
  }
  if (view == VIEW_TRANSACTIONS) {
    // The list is passed every remaining key, but only Up and Down are reported as handled.
    transaction_list_arrow(vk);
    return vk == VK_UP_KEY || vk == VK_DOWN_KEY;
  }
  if (view == VIEW_CHART) return chart_key(vk);
  return false;
}

void view_main_tick() {
  // The equality makes this fire once: the counter runs on past 26 until switch_view sets it back
  // to 0.
  if (++g_main_view.delayed_repaint == DELAYED_REPAINT_TICKS) platform_repaint();
  char code[65];
  const bool panes = g_main_view.panes;
  const bool list = panes || g_main_view.view == VIEW_TRANSACTIONS;
  const bool chart = panes || g_main_view.view == VIEW_CHART;
  // The code is looked up only when a list or chart is on show; when shown is false, code is never
  // filled and both arguments below are null.
  const bool shown = (list || chart) && shown_instrument_code(code, sizeof code);
  request_pending_history(shown && list ? code : nullptr, shown && chart ? code : nullptr);
  if (panes || g_main_view.view == VIEW_TABLE) table_scrollbar_tick();
}

bool paint_main_view(Surface& target) {
  const DrawnSurface drawn(target);
  if (!begin_paint(Rect{0, 0, target.visible_width, target.surface_height})) return false;
  if (g_main_view.view == VIEW_CHART) {
    chart_history_prefetch();
    // Held for the drawing only: the prefetch runs before the lock is taken, and the block ends
    // before the surface is presented.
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
  if (g_main_view.panes) return snapshot_panes(path, -1);
  paint_main_view(surface);
  return write_surface_png(path);
}

// ---- panes ----

namespace {

Surface g_panes[4];  // the pane surfaces, by view; their bits are the window thread's

inline constexpr Rgb FOCUS_FRAME = 0xFF8C00;  // round the pane that has the keys
inline constexpr Rgb PANE_GAP_COLOUR = 0xC8C0B0;

constexpr const char* SPLIT_NAMES[3] = {"PaneTable", "PaneChart", "PaneTrades"};

// A value out of range gives the default, not the nearest limit: 20 becomes the fallback, whereas
// store_pane_splits would write it as 50.
int held_split(uint32_t v, int fallback) {
  return v >= 50 && v <= 950 ? static_cast<int>(v) : fallback;
}

// first + second + gap = whole, each at least its minimum where the whole allows, first near
// whole × share / 1000.
int split_length(int whole, int share, int gap, int first_min, int second_min) {
  // With whole 800, share 320, gap 4 and both minimums 240, room is 796 and first is 254, leaving
  // 542. The order of the limits matters: first_min comes after second_min, so it wins when both
  // do not fit. With whole 300, first goes 94, 56, then 240, and the second part keeps 56.
  const int room = whole - gap;
  int first = static_cast<int>(static_cast<int64_t>(room) * share / 1000);
  if (first > room - second_min) first = room - second_min;
  if (first < first_min) first = first_min;
  if (first > room) first = room;
  return first < 0 ? 0 : first;
}

// The pane's frame: one pixel inside its edges, over what the view drew there.
void draw_focus_frame(const Surface& s) {
  // draw_line takes no surface, so s gives only the size; the caller must already have made it the
  // surface being drawn.
  const int r = s.visible_width - 1, b = s.surface_height - 1;
  if (r < 1 || b < 1) return;
  draw_line(0, 0, r, 0, FOCUS_FRAME);
  draw_line(0, b, r, b, FOCUS_FRAME);
  draw_line(0, 0, 0, b, FOCUS_FRAME);
  draw_line(r, 0, r, b, FOCUS_FRAME);
}

}  // namespace

PaneSplits stored_pane_splits() {
  const PaneSplits defaults;
  PaneSplits s;
  s.table = held_split(settings_read(SPLIT_NAMES[0], static_cast<uint32_t>(defaults.table)), defaults.table);
  s.chart = held_split(settings_read(SPLIT_NAMES[1], static_cast<uint32_t>(defaults.chart)), defaults.chart);
  s.trades = held_split(settings_read(SPLIT_NAMES[2], static_cast<uint32_t>(defaults.trades)), defaults.trades);
  return s;
}

void store_pane_splits(PaneSplits splits) {
  const int values[3] = {splits.table, splits.chart, splits.trades};
  for (int i = 0; i < 3; ++i) settings_write(SPLIT_NAMES[i], static_cast<uint32_t>(std::clamp(values[i], 50, 950)));
}

// For 800 × 480 with the default splits and gap 4, the table is 254 wide and the right column
// starts at 258. The chart is 276 high, so the lower row starts at 280. The column's 542 pixels
// reach the 484 needed for side by side: the transactions span 258 to 527, the information view
// 531 to 800. An empty client gives four empty rectangles.
PaneLayout pane_layout(int width, int height, PaneSplits splits, int gap) {
  PaneLayout l{};
  if (width <= 0 || height <= 0) return l;
  const int table = split_length(width, splits.table, gap, PANE_TABLE_MIN, PANE_MIN_WIDTH);
  // The minimum keeps the edge inside the client when the gap no longer fits, so no rectangle
  // turns inside out.
  const int right_left = std::min(width, table + gap);
  l.pane[VIEW_TABLE] = Rect{0, 0, table, height};
  const int right_width = width - right_left;
  const int chart = split_length(height, splits.chart, gap, PANE_MIN_HEIGHT, PANE_MIN_HEIGHT);
  l.pane[VIEW_CHART] = Rect{right_left, 0, width, chart};
  const int bottom_top = std::min(height, chart + gap);
  l.bottom_side_by_side = right_width >= 2 * PANE_MIN_WIDTH + gap;
  if (l.bottom_side_by_side) {
    const int trades = split_length(right_width, splits.trades, gap, PANE_MIN_WIDTH, PANE_MIN_WIDTH);
    l.pane[VIEW_TRANSACTIONS] = Rect{right_left, bottom_top, right_left + trades, height};
    l.pane[VIEW_INFO] = Rect{std::min(width, right_left + trades + gap), bottom_top, width, height};
  } else {
    // At width 700 the right column has only 456 pixels, so the two are stacked. Each then asks
    // for half of PANE_MIN_HEIGHT, 40 pixels.
    const int trades = split_length(height - bottom_top, splits.trades, gap, PANE_MIN_HEIGHT / 2, PANE_MIN_HEIGHT / 2);
    l.pane[VIEW_TRANSACTIONS] = Rect{right_left, bottom_top, width, bottom_top + trades};
    l.pane[VIEW_INFO] = Rect{right_left, std::min(height, bottom_top + trades + gap), width, height};
  }
  return l;
}

// The limit is 240 + 240 + 4 = 484 surface pixels.
bool panes_fit(int width) { return g_settings.bPanes != 0 && width >= PANES_MIN_WIDTH + PANE_GAP; }

// Depends on the stored splits, so moving a splitter can change the answer. At 800 × 480 with the
// defaults it is the table's 254.
int narrowest_pane(int width, int height) {
  if (!panes_fit(width)) return width;
  const PaneLayout l = pane_layout(width, height, stored_pane_splits(), PANE_GAP);
  int narrowest = width;
  for (const Rect& r : l.pane) narrowest = std::min(narrowest, r.right - r.left);
  return narrowest;
}

void set_panes(bool on) {
  if (on == g_main_view.panes) return;
  // Must be set before switch_view below, which would otherwise take its panes branch and leave
  // the bars of all views in place.
  g_main_view.panes = on;
  for (int v = 0; v < 4; ++v) bind_view_surface(v, on ? &g_panes[v] : nullptr);
  g_table.scrollbar_countdown = 0;
  g_table.scrollbar_visible = false;
  forget_transaction_scrollbar();
  forget_chart_scrollbar();
  if (on) {
    // Each pane has the bars of its view: the list and the chart always, the table on demand.
    view_show_scroll_bar(VIEW_TABLE, SB_VERT, false);
    view_show_scroll_bar(VIEW_TRANSACTIONS, SB_VERT, true);
    view_show_scroll_bar(VIEW_CHART, SB_HORZ, true);
    platform_repaint();
  } else {
    switch_view(g_main_view.view);  // the bars of the one view shown
  }
}

// The mask keeps the index within the array: 4 gives pane 0.
Surface& pane_surface(int view) { return g_panes[view & 3]; }

void resize_pane(int view, int width, int height) {
  // The surface's own resize works on the program's surface: the pane's takes its place meanwhile.
  Surface& pane = g_panes[view & 3];
  exchange_surface(&pane);
  resize_surface(nullptr, Rect{0, 0, width, height});
  exchange_surface(&pane);
}

void lay_out_panes_in_surface() {
  const PaneLayout l = pane_layout(surface.visible_width, surface.surface_height, stored_pane_splits(), PANE_GAP);
  for (int v = 0; v < 4; ++v) {
    const Rect& r = l.pane[v];
    resize_pane(v, r.right - r.left, r.bottom - r.top);
  }
}

bool paint_pane(int view) {
  Surface& target = g_panes[view & 3];
  const DrawnSurface drawn(target);
  if (!begin_paint(Rect{0, 0, target.visible_width, target.surface_height})) return false;
  if (view == VIEW_CHART) {
    chart_history_prefetch();
    MarketGuard guard(market_lock());
    draw_chart_view(target, 0, 0, target.surface_width, target.surface_height);
  } else {
    paint_view(target, view);
  }
  // Drawn after the view, which would cover it, and before presenting. A single pane has no frame
  // while panes are off.
  if (g_main_view.panes && g_main_view.view == view) draw_focus_frame(target);
  present_surface();
  return true;
}

bool compose_panes(int view, std::vector<uint8_t>* rgb, int* width, int* height) {
  ensure_view_surface();
  lay_out_panes_in_surface();
  if (view > 3) return false;
  PaneLayout l = pane_layout(surface.visible_width, surface.surface_height, stored_pane_splits(), PANE_GAP);
  int w = surface.visible_width, h = surface.surface_height;
  if (view >= 0) {
    // One pane alone: its own picture.
    w = g_panes[view].visible_width;
    h = g_panes[view].surface_height;
    // Moved to the origin so that the copy loop below serves one pane and all four alike.
    l.pane[view] = Rect{0, 0, w, h};
  }
  // Filled with the gap colour first, which stays visible between the panes and where a pane could
  // not be painted.
  rgb->assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
  for (size_t i = 0; i < rgb->size(); i += 3) {
    (*rgb)[i] = static_cast<uint8_t>(PANE_GAP_COLOUR >> 16);
    (*rgb)[i + 1] = static_cast<uint8_t>(PANE_GAP_COLOUR >> 8);
    (*rgb)[i + 2] = static_cast<uint8_t>(PANE_GAP_COLOUR);
  }
  for (int v = 0; v < 4; ++v) {
    if ((view >= 0 && v != view) || !paint_pane(v)) continue;
    const Surface& s = g_panes[v];
    const Rect& r = l.pane[v];
    for (int y = 0; y < s.surface_height && r.top + y < h; ++y) {
      // Rows are surface_width apart, which may be more than the visible_width copied.
      const uint32_t* row = s.bits + static_cast<size_t>(y) * static_cast<size_t>(s.surface_width);
      uint8_t* out = rgb->data() + (static_cast<size_t>(r.top + y) * static_cast<size_t>(w) + static_cast<size_t>(r.left)) * 3;
      for (int x = 0; x < s.visible_width && r.left + x < w; ++x, out += 3) {
        // Pixels hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the output wants
        // them as bytes in that order.
        out[0] = static_cast<uint8_t>(row[x] >> 16);
        out[1] = static_cast<uint8_t>(row[x] >> 8);
        out[2] = static_cast<uint8_t>(row[x]);
      }
    }
  }
  *width = w;
  *height = h;
  return true;
}

int snapshot_panes(const char* path, int view) {
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  if (!compose_panes(view, &rgb, &w, &h)) return -1;
  return write_png_rgb(path, rgb.data(), w, h);
}

// Each view is unbound before its bits are freed, so none is left bound to released memory. The
// bits must come from the malloc family. Unlike set_panes(false), this neither resets scroll bars
// nor repaints.
void release_panes() {
  for (int v = 0; v < 4; ++v) {
    bind_view_surface(v, nullptr);
    std::free(g_panes[v].bits);
    g_panes[v] = Surface{};
  }
  g_main_view.panes = false;
}
