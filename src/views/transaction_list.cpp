// SPDX-License-Identifier: GPL-3.0-or-later
// The transaction list: list state kept in the watch entry, scrolling rules, and the painting of
// the rows with their rise and fall colours.
#include "views/transaction_list.h"

#include "gfx/font.h"
#include "gfx/surface.h"
#include "market/instruments.h"
#include "market/lock.h"
#include "market/trades.h"
#include "platform/platform.h"
#include "util/format.h"
#include "view_common.h"
#include "views/quote_table.h"
#include "views/view.h"

using namespace views_detail;

TransactionListState g_transactions;

void transaction_list_reset() { g_transactions = TransactionListState{}; }

namespace {

inline constexpr Rgb MORE_BELOW = 0xFFDFDF;  // last row while trades follow below it
inline constexpr Rgb LIMIT_FILL = 0xFFE8A8;  // the row after the last trade that a bound let in
inline constexpr int PHONE_WIDTH = 176;
inline constexpr int FIRST_ROW_TOP = 28;     // below the title and header bars

// Right edges of the columns time, price, volume, change and open interest. The time
// (HH:MM:SS, up to 48 pixels) ends far enough right to keep three blank columns after the row's
// frame.
struct Columns {
  int c[5];
};

Columns columns_for(int w, bool wide) {
  if (w <= PHONE_WIDTH) return {{51, 98, 124, 124, w - 5}};
  if (wide) return {{51, 108, 168, 234, w - 5}};
  return {{51, 104, 162, 234, w - 5}};
}

int trade_count(const WatchEntry* e) {
  if (!trades_of(e)) return 0;
  return static_cast<int>(e->trades_count < e->trades_capacity ? e->trades_count : e->trades_capacity);
}

// Rows of the list: the trades, and after them the note of a bound that refused more.
int list_rows(const WatchEntry* e) { return trade_count(e) + (trade_limit_of(e) != TradeLimit::none ? 1 : 0); }

int32_t first_of(const WatchEntry* e) { return static_cast<int32_t>(e->list_first); }
int32_t last_position_of(const WatchEntry* e) { return static_cast<int32_t>(e->list_first_max); }
void set_first(WatchEntry* e, int32_t t) { e->list_first = static_cast<uint32_t>(t); }

// Applies one command to the entry; true when the first shown trade or the follow flag moved.
bool apply_scroll(WatchEntry* e, int code, int position, int32_t v) {
  const int32_t last = last_position_of(e);
  int32_t t = first_of(e);
  const int32_t t_before = t;
  const uint8_t follow_before = e->list_follow;
  switch (code) {
    case SB_LINEUP:
      if (t > 0) {
        e->list_follow = 0;
        --t;
      }
      break;
    case SB_LINEDOWN:
      if (t < last) {
        ++t;
        if (t == last) e->list_follow = 1;
      }
      break;
    case SB_PAGEUP:
      if (t > 0) {
        e->list_follow = 0;
        t = t - v < 0 ? 0 : t - v;
      }
      break;
    case SB_PAGEDOWN:
      if (t < last) {
        t = static_cast<int32_t>(static_cast<int64_t>(t) + v >= last ? last : t + v);
        if (t == last) e->list_follow = 1;
      }
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      t = position;
      if (t < last) {
        e->list_follow = 0;
      } else {
        t = last;
        e->list_follow = 1;
      }
      break;
    default:
      break;
  }
  set_first(e, t);
  return t != t_before || e->list_follow != follow_before;
}

}  // namespace

int transaction_visible_rows(int height) {
  const int v = (height - 2 * ROW_HEIGHT + 1) / ROW_HEIGHT;
  return v > 0 ? v : 0;
}

void sync_transaction_list(WatchEntry* e, int rows) {
  if (!e) return;
  e->list_count_seen = static_cast<uint32_t>(trade_count(e));
  const int32_t last = list_rows(e) - rows;
  e->list_first_max = static_cast<uint32_t>(last);
  if (e->list_follow) set_first(e, last);
}

void forget_transaction_scrollbar() { g_transactions = TransactionListState{}; }

void scroll_transaction_list(int code, int position) {
  bool moved = false;
  {
    MarketGuard guard(market_lock());
    WatchEntry* e = shown_watch_entry();
    if (!e) return;
    const int rows = transaction_visible_rows(view_surface(VIEW_TRANSACTIONS).surface_height);
    sync_transaction_list(e, rows);
    moved = apply_scroll(e, code, position, rows);
  }
  if (moved) platform_repaint();
}

void transaction_list_arrow(int key) {
  if (key == VK_UP_KEY)
    scroll_transaction_list(SB_LINEUP, 0);
  else if (key == VK_DOWN_KEY)
    scroll_transaction_list(SB_LINEDOWN, 0);
}

void paint_transaction_list(Surface& target) {
  const DrawnSurface drawn(target);
  const int w = target.surface_width;
  const bool wide = w > PHONE_WIDTH && platform_wide_screen();
  const Columns col = columns_for(w, platform_wide_screen());
  WatchEntry* e = shown_watch_entry();
  InstrumentRecord* r = record_of(e);

  // The trade count sits at the bar's right end, so the title must end before it.
  const int count = e ? trade_count(e) : 0;
  select_text_style(STYLE_8C);
  const int count_left = e ? w - 3 - text_width(format_int(count, 0, false), 0) : 0;
  select_text_style(STYLE_8C_BOLD);
  draw_title_bar(r, e, 0, 0, w - 1, ROW_HEIGHT, 3, 1, e ? count_left - 2 : 0);
  select_text_style(STYLE_8C);
  draw_title_bar(nullptr, nullptr, 0, ROW_HEIGHT, w - 1, 2 * ROW_HEIGHT - 1, 0, 0, 0);
  const int hy = ROW_HEIGHT + 1;
  draw_text("czas", 0, hy, col.c[0], TEXT_RIGHT, TEXT_WHITE);
  draw_text("kurs", 0, hy, col.c[1], TEXT_RIGHT, TEXT_WHITE);
  draw_text(w <= PHONE_WIDTH ? "wol." : "wolumen", 0, hy, col.c[2], TEXT_RIGHT, TEXT_WHITE);
  if (wide) draw_text("zmiana", 0, hy, col.c[3], TEXT_RIGHT, TEXT_WHITE);
  draw_text("LOP", 0, hy, col.c[4], TEXT_RIGHT, TEXT_WHITE);

  const int v = transaction_visible_rows(target.surface_height);
  sync_transaction_list(e, v);
  const int rows = e ? list_rows(e) : 0;
  if (e) draw_text(format_int(count, 0, false), 0, 1, w - 3, TEXT_RIGHT, TEXT_WHITE);

  // Extra digits count only at precision 4; the open price loses them otherwise, as in view 1.
  const int precision = shown_precision(e, r);
  if (r && precision != 4) r->open_price_x = NO_EXTRA_DIGITS;
  auto extra_of = [&](uint8_t x) { return precision == 4 ? x : NO_EXTRA_DIGITS; };

  const int32_t t = e ? first_of(e) : 0;
  int64_t previous = 0;
  if (e) {
    const int64_t before_index = static_cast<int64_t>(t) - 1;
    const TradeEntry* before =
        before_index >= 0 && before_index < INT32_MAX ? trade_at(e, static_cast<int>(before_index), false, nullptr) : nullptr;
    if (before)
      previous = price_units(before->price, extra_of(before->price_x));
    else if (r)
      previous = price_units(r->open_price, r->open_price_x);
  }
  const int64_t open = r ? price_units(r->open_price, r->open_price_x) : 0;

  char text[48];
  for (int i = 0; i < v; ++i) {
    const int top = FIRST_ROW_TOP + ROW_HEIGHT * i;
    const bool more_below = i == v - 1 && e && static_cast<int64_t>(t) + v < rows;
    const int64_t index = static_cast<int64_t>(t) + i;
    const bool limit_row = e && rows > count && index == count;
    draw_rect(0, top, w - 2, top + ROW_HEIGHT + 1, BOX_FRAME, limit_row ? LIMIT_FILL : more_below ? MORE_BELOW : BOX_FILL,
              true);
    if (limit_row) {
      draw_text_cut(trade_limit_note(e, w - 7), 3, top + 1, w - 3, 0, TEXT_BLACK);
      continue;
    }
    if (!e || index < 0 || index > INT32_MAX) continue;
    const TradeEntry* tr = trade_at(e, static_cast<int>(index), false, nullptr);
    if (!tr) continue;
    const int y = top + 1;
    const uint8_t x = extra_of(tr->price_x);
    const int64_t units = price_units(tr->price, x);

    // Each cell keeps its ink inside its column, three columns clear of the one before.
    draw_cell(format_unix_datetime(tr->time, false, false, true, false), nullptr, col.c[0], y, TEXT_RIGHT, false,
              TEXT_BLACK, 3, col.c[0]);

    text[0] = 0;
    append_text(text, sizeof text, precision != 0 ? format_price4(tr->price, true, x) : format_int(tr->price / 100, 0, false));
    dots_to_spaces(text);
    const Rgb price_rgb = units > previous ? rise_colour() : units < previous ? fall_colour() : TEXT_BLACK;
    draw_cell(text, nullptr, col.c[1], y, TEXT_RIGHT, true, price_rgb, col.c[0] + 3, col.c[1]);

    text[0] = 0;
    append_text(text, sizeof text, w <= PHONE_WIDTH ? format_volume_short(tr->volume, 0, false) : format_uint(tr->volume, 0, true));
    dots_to_spaces(text);
    // The abbreviated forms are made only for the rare value too wide for its column.
    const int volume_left = col.c[1] + 3;
    if (!draw_cell_long(text, col.c[2], y, TEXT_RIGHT, false, TEXT_BLACK, volume_left, col.c[2]))
      draw_cell_short(text, format_volume_short(tr->volume, 0, false), col.c[2], y, TEXT_RIGHT, false, TEXT_BLACK,
                volume_left, col.c[2]);

    if (wide && r && tr->price > 0)
      draw_cell(format_fixed2(units_change(units, open)), nullptr, col.c[3], y, TEXT_RIGHT, false, TEXT_BLACK,
                col.c[2] + 3, col.c[3]);

    // Only futures carry an open interest; 0, blank in both forms, is not drawn at all.
    if (tr->open_interest != 0) {
      text[0] = 0;
      append_text(text, sizeof text, format_uint(tr->open_interest, 0, true));
      dots_to_spaces(text);
      const int interest_left = (wide ? col.c[3] : col.c[2]) + 3;
      if (!draw_cell_long(text, col.c[4], y, TEXT_RIGHT, false, TEXT_BLACK, interest_left, col.c[4]))
        draw_cell_short(text, format_volume_short(tr->open_interest, 0, false), col.c[4], y, TEXT_RIGHT, false,
                  TEXT_BLACK, interest_left, col.c[4]);
    }

    previous = units;
  }

  // The scroll bar follows the list: range and position passed on only when they moved.
  if (!e) return;
  const int32_t last = last_position_of(e);
  if (last != g_transactions.bar_max) {
    g_transactions.bar_max = last;
    view_set_scroll_range(VIEW_TRANSACTIONS, SB_VERT, 0, last > 0 ? last : 0);
  }
  if (t != g_transactions.bar_pos) {
    g_transactions.bar_pos = t;
    view_set_scroll_pos(VIEW_TRANSACTIONS, SB_VERT, t > 0 ? t : 0, true);
  }
}
