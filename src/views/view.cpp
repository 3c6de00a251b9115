// SPDX-License-Identifier: GPL-3.0-or-later
// The views' painter: picks one of this layer's views and draws the shared title bars.
#include "view.h"

#include <cstdio>
#include <mutex>

#include "gfx/font.h"
#include "market/instruments.h"
#include "market/lock.h"
#include "market/trades.h"
#include "platform/platform.h"
#include "util/format.h"
#include "util/settings.h"
#include "util/text.h"
#include "view_common.h"
#include "views/info_view.h"
#include "views/quote_table.h"
#include "views/transaction_list.h"

namespace views_detail {

int32_t units_change(int64_t shown, int64_t base) {
  const float p = static_cast<float>(shown);
  const float r = static_cast<float>(base);
  return percent_change(p - r, r);
}

int shown_precision(WatchEntry* entry, const InstrumentRecord* record) {
  if (!entry) return 4;
  if (record && std::strncmp(record->group_code, "01F", 3) == 0 && record->group_code[3] == 0) {
    char code[sizeof entry->short_name + 1];
    copy_field(code, sizeof code, entry->short_name, sizeof entry->short_name);
    if (price_decimals_of(code, nullptr) == 0) entry->price_decimals = 0;
  }
  return entry->price_decimals;
}

namespace {

// One form of a cell's value in one style: drawn where its alignment puts it when its whole advance
// lies inside the cell (its ink is then inside too, unmeasured), else slid inside when its ink fits
// there; 1 when drawn, 0 when its ink is wider than the cell.
int draw_fitted(const char* t, int style, int x, int top, uint16_t align, Rgb colour, int ink_left, int ink_right) {
  select_text_style(style);
  const int width = text_width(t, 0);
  int pen = align & TEXT_RIGHT ? x - width : x;
  if (pen < ink_left || pen + width > ink_right) {
    int first, end;
    text_ink_span(t, 0, &first, &end);
    if (end - first > ink_right - ink_left) return 0;
    if (pen + first < ink_left) pen = ink_left - first;
    if (pen + end > ink_right) pen = ink_right - end;
  }
  draw_text(t, pen, top, 0, 0, colour);
  return 1;
}

}  // namespace

int draw_cell_long(const char* text, int x, int top, uint16_t align, bool bold, Rgb colour, int ink_left,
                   int ink_right) {
  const bool drawn = text && text[0] &&
                     ((bold && draw_fitted(text, STYLE_8C_BOLD, x, top, align, colour, ink_left, ink_right)) ||
                      draw_fitted(text, STYLE_8C, x, top, align, colour, ink_left, ink_right));
  select_text_style(STYLE_8C);
  return drawn ? 1 : 0;
}

void draw_cell(const char* text, const char* shorter, int x, int top, uint16_t align, bool bold, Rgb colour,
               int ink_left, int ink_right) {
  if (!draw_cell_long(text, x, top, align, bold, colour, ink_left, ink_right))
    draw_cell_short(text, shorter, x, top, align, bold, colour, ink_left, ink_right);
}

void draw_cell_short(const char* text, const char* shorter, int x, int top, uint16_t align, bool bold, Rgb colour,
                     int ink_left, int ink_right) {
  const bool has_shorter = shorter && shorter[0];
  if (has_shorter && draw_cell_long(shorter, x, top, align, bold, colour, ink_left, ink_right)) return;
  // Nothing fits: the shortest form, plain, cut at the cell's edges. A right-aligned number keeps
  // its right end under the column's heading, a left-aligned one its start.
  const char* t = has_shorter ? shorter : text;
  if (!t || !t[0]) return;
  select_text_style(STYLE_8C);
  const uint16_t a = align & TEXT_RIGHT;
  draw_text_clipped(t, a ? 0 : x, top, a ? x : 0, a, colour, ink_left, ink_right);
}

}  // namespace views_detail

using namespace views_detail;

namespace {

Surface* g_view_surfaces[4] = {};  // a pane's surface per view; nullptr: the program's
int g_scroll_view = -1;            // the view a scroll-bar call is made for, -1 none

// Runs a platform scroll-bar call on behalf of view.
template <typename Call>
void for_view(int view, Call call) {
  const int before = g_scroll_view;
  g_scroll_view = view;
  call();
  g_scroll_view = before;
}

}  // namespace

Surface& view_surface(int view) {
  Surface* s = view >= 0 && view < 4 ? g_view_surfaces[view] : nullptr;
  return s ? *s : surface;
}

void bind_view_surface(int view, Surface* s) {
  if (view >= 0 && view < 4) g_view_surfaces[view] = s;
}

void view_set_scroll_range(int view, int bar, int min, int max) {
  for_view(view, [&] { platform_set_scroll_range(bar, min, max); });
}

void view_set_scroll_pos(int view, int bar, int pos, bool redraw) {
  for_view(view, [&] { platform_set_scroll_pos(bar, pos, redraw); });
}

void view_show_scroll_bar(int view, int bar, bool show) {
  for_view(view, [&] { platform_show_scroll_bar(bar, show); });
}

int scroll_bar_view() { return g_scroll_view; }

int paint_view(Surface& target, int view) {
  MarketGuard guard(market_lock());
  const int w = view_width(target);
  switch (view) {
    case VIEW_TABLE:
      paint_quote_table(target);
      break;
    case VIEW_INFO:
      paint_info_view(target, 0, 0, w);
      break;
    case VIEW_TRANSACTIONS:
      paint_transaction_list(target);
      break;
    default:
      break;
  }
  return 0;
}

WatchEntry* shown_watch_entry() { return watch_entry_at(table_selection()); }

InstrumentRecord* record_of(const WatchEntry* entry) {
  if (!entry) return nullptr;
  char code[sizeof entry->short_name + 1];
  copy_field(code, sizeof code, entry->short_name, sizeof entry->short_name);
  return find_instrument(code);
}

const char* trade_limit_note(const WatchEntry* entry, int width) {
  const TradeLimit limit = trade_limit_of(entry);
  if (limit == TradeLimit::none) return nullptr;
  char bound[16];
  copy_text(bound, sizeof bound,
            format_uint(limit == TradeLimit::instrument ? TRADES_PER_INSTRUMENT_LIMIT : TRADES_TOTAL_LIMIT, 0, true));
  dots_to_spaces(bound);
  // Longest first; the narrow phone screen gets the short ones. The dash is the spaced en dash
  // of Polish type: the fonts' em dash has no space on its left and runs into the word before.
  const char* const forms[2][4] = {
      {"limit %s transakcji – dalsze pominięte"_pl, "limit %s – dalsze pominięte"_pl, "limit %s transakcji",
       "limit %s"},
      {"limit %s transakcji wszystkich walorów – dalsze pominięte"_pl, "limit %s transakcji – dalsze pominięte"_pl,
       "limit %s – dalsze pominięte"_pl, "limit %s transakcji"}};
  static char note[96];
  for (const char* form : forms[limit == TradeLimit::instrument ? 0 : 1]) {
    std::snprintf(note, sizeof note, form, bound);
    if (text_width(note, 0) <= width) break;
  }
  return note;
}

bool colour_blind_palette() { return g_settings.Paleta == 1; }
Rgb rise_colour() { return colour_blind_palette() ? RISE_BLUE : RISE_GREEN; }
Rgb fall_colour() { return colour_blind_palette() ? FALL_ORANGE : FALL_RED; }
Rgb change_fall_colour() { return colour_blind_palette() ? CHANGE_ORANGE : CHANGE_RED; }

Rgb change_colour(int32_t change) {
  return change > 0 ? rise_colour() : change < 0 ? change_fall_colour() : TEXT_BLACK;
}

namespace {

// The two names a title is made of, from the record, else the entry; false with neither.
bool title_names(const InstrumentRecord* record, const WatchEntry* entry, char (&name)[65], char (&code)[65]) {
  if (record) {
    copy_field(name, sizeof name, record->full_name, sizeof record->full_name);
    copy_field(code, sizeof code, record->short_name, sizeof record->short_name);
  } else if (entry) {
    copy_field(name, sizeof name, entry->full_name, sizeof entry->full_name);
    copy_field(code, sizeof code, entry->short_name, sizeof entry->short_name);
  } else {
    return false;
  }
  return true;
}

bool word_byte(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c >= 0x80; }

// True when the code stands in the name as a word of its own ("Kontrakt terminowy FW20H08").
bool name_holds_code(const char* name, const char* code) {
  const size_t n = std::strlen(code);
  if (n == 0) return false;
  for (const char* p = std::strstr(name, code); p; p = std::strstr(p + 1, code)) {
    const bool starts = p == name || !word_byte(static_cast<unsigned char>(p[-1]));
    if (starts && !word_byte(static_cast<unsigned char>(p[n]))) return true;
  }
  return false;
}

// True when text drawn from x keeps its ink left of limit (TEXT_BOLD under the current style).
bool title_fits(const char* text, int x, int limit) {
  int first, end;
  text_ink_span(text, TEXT_BOLD, &first, &end);
  return x + end <= limit;
}

}  // namespace

void instrument_title(const InstrumentRecord* record, const WatchEntry* entry, char* out, int cap) {
  if (cap <= 0) return;
  out[0] = 0;
  char first[65], second[65];
  if (!title_names(record, entry, first, second)) return;
  const size_t n = static_cast<size_t>(cap);
  append_text(out, n, first);
  if (std::strcmp(first, second) != 0) {
    append_text(out, n, " (");
    append_text(out, n, second);
    append_text(out, n, ")");
  }
}

int fit_instrument_title(const InstrumentRecord* record, const WatchEntry* entry, int x, int limit, char* out,
                         int cap) {
  if (cap <= 0) return 0;
  out[0] = 0;
  char name[65], code[65];
  if (!title_names(record, entry, name, code)) return 0;
  const size_t n = static_cast<size_t>(cap);
  instrument_title(record, entry, out, cap);
  if (!out[0] || title_fits(out, x, limit)) return 1;
  if (std::strcmp(name, code) == 0) return 0;
  // Too long: the code must stay readable whole, so the name gives way. A name that already holds
  // the code goes without the parentheses; otherwise it is cut with "..." before " (code)".
  if (name_holds_code(name, code) && title_fits(name, x, limit)) {
    out[0] = 0;
    append_text(out, n, name);
    return 1;
  }
  for (size_t keep = std::strlen(name); keep > 0; --keep) {
    while (keep > 0 && name[keep - 1] == ' ') --keep;  // no blank before the dots
    if (keep == 0) break;
    out[0] = 0;
    char part[65];
    std::memcpy(part, name, keep);
    part[keep] = 0;
    append_text(out, n, part);
    append_text(out, n, "... (");
    append_text(out, n, code);
    append_text(out, n, ")");
    if (title_fits(out, x, limit)) return 1;
  }
  out[0] = 0;
  append_text(out, n, code);
  return title_fits(out, x, limit) ? 1 : 0;
}

int shown_instrument_code(char* out, int cap) {
  if (cap <= 0) return 0;
  out[0] = 0;
  MarketGuard guard(market_lock());
  const WatchEntry* e = shown_watch_entry();
  if (!e) return 0;
  char code[sizeof e->short_name + 1];
  copy_field(code, sizeof code, e->short_name, sizeof e->short_name);
  append_text(out, static_cast<size_t>(cap), code);
  return 1;
}

void draw_title_bar(const InstrumentRecord* record, const WatchEntry* entry, int left, int top, int right,
                    int bottom, int text_x, int text_y, int text_right) {
  draw_rect(left, top, right, bottom, BAR_FRAME, BAR_FILL, true);
  draw_line(left, top, right, top, BAR_LIGHT);
  // Full name, " (", code, ")": 63 + 2 + 63 + 1 characters at most. Its ink ends two blank columns
  // before the right limit (the chart puts its price text there) or the bar's right edge.
  char title[160];
  const int limit = (text_right > 0 ? text_right : right) - 2;
  const int whole = fit_instrument_title(record, entry, text_x, limit, title, sizeof title);
  if (!title[0]) return;
  if (whole)
    draw_text(title, text_x, text_y, 0, TEXT_BOLD, TEXT_WHITE);
  else
    draw_text_cut(title, text_x, text_y, limit, TEXT_BOLD, TEXT_WHITE);
}
