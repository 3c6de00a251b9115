// SPDX-License-Identifier: GPL-3.0-or-later
// The quote table (view 0): layout, header, quote rows, offer lines, icons, the selection frame,
// and the selection, scrolling and hit-test rules. Start reading at paint_quote_table.
#include "views/quote_table.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "gfx/font.h"
#include "gfx/surface.h"
#include "market/alerts.h"
#include "market/instruments.h"
#include "market/lock.h"
#include "market/watch_lists.h"
#include "market/portfolio.h"
#include "platform/platform.h"
#include "util/format.h"
#include "util/name_match.h"
#include "util/text.h"
#include "util/settings.h"
#include "view_common.h"
#include "views/portfolio_view.h"

using namespace views_detail;

QuoteTableState g_table;

void quote_table_reset();  // below, where the shown order is

namespace {

inline constexpr Rgb ROW_EVEN = 0xFFFFFF;
inline constexpr Rgb ROW_ODD = 0xFDF6AD;
inline constexpr Rgb ROW_UPDATED = 0xC4ECFE;
inline constexpr Rgb SELECTION_RED = 0xFF0000;
inline constexpr Rgb DAY_MAX_GREEN = 0x00AA00;
inline constexpr int SCROLLBAR_TICKS = 25;  // 2.5 s after the last scroll action
inline constexpr int PHONE_WIDTH = 176;     // the phone screen's layout
inline constexpr int MIN_NAME_WIDTH = 30;   // the name-and-price width never shrinks below this
inline constexpr int DAY_VALUES_WIDTH = 80; // landscape: right of the book, a label and a price
// The widest handheld screen. Up to it the table keeps the handheld layouts as they are; a wider
// view gives the room its columns leave to the names.
inline constexpr int HANDHELD_WIDTH = 320;

int lines_of(WatchEntry* e) {
  if (e->offer_lines > BOOK_LINES) e->offer_lines = BOOK_LINES;  // the one value the table writes back
  return e->offer_lines;
}

// Lines without writing back, for the walks that only count rows.
int lines_seen(const WatchEntry* e) { return e->offer_lines > BOOK_LINES ? BOOK_LINES : e->offer_lines; }

// The used watch slots with their entries, from slot 0 to the first empty slot: removal closes the
// gap, so the used slots are always the front of the list. Every walk of the table goes this way:
//   for (const Watched at : watched_slots()) ...
// Linear in the list: at most 256 slots.
struct Watched {
  int slot;
  WatchEntry* entry;
};

struct WatchedCursor {
  Watched at;
  Watched operator*() const { return at; }
  WatchedCursor& operator++() {
    at.entry = watch_entry_at(++at.slot);  // null past the last slot too
    return *this;
  }
  bool operator!=(std::default_sentinel_t) const { return at.entry != nullptr; }
};

struct WatchedSlots {
  WatchedCursor begin() const { return {{0, watch_entry_at(0)}}; }
  std::default_sentinel_t end() const { return {}; }
};

WatchedSlots watched_slots() { return {}; }

InstrumentRecord* record_for(const WatchEntry* e) {
  char code[sizeof e->short_name + 1];
  copy_field(code, sizeof code, e->short_name, sizeof e->short_name);
  return find_instrument(code);
}

// A price in a cell or beside the book: empty for 0, the order codes by name, otherwise with
// decimals or in whole units, grouped with spaces.
void price_cell(char* out, size_t cap, int32_t price, uint8_t extra, bool decimals, bool four_digits) {
  out[0] = 0;
  if (price == 0 && (!four_digits || extra == 0 || extra >= 100)) return;
  const char* text;
  if (price == PRICE_PCRO || price == PRICE_PKC)
    text = format_price(price, false);
  else if (decimals)
    text = four_digits ? format_price4_or_blank(price, true, extra) : format_price(price, true);
  else
    text = format_int(price / 100, 0, true);
  append_text(out, cap, text);
  dots_to_spaces(out);
}

// Volume of the offer book: abbreviated in the phone's layout and from a million on.
void book_volume(char* out, size_t cap, uint32_t v, int width) {
  out[0] = 0;
  append_text(out, cap, width <= PHONE_WIDTH || v >= 1000000 ? format_volume_short(v, 0, false)
                                                              : format_uint(v, 0, true));
  dots_to_spaces(out);
}

Rgb marker_colour(uint8_t m) { return marker_rise(m) ? rise_colour() : marker_fall(m) ? fall_colour() : TEXT_BLACK; }

// One book cell: bold and coloured while its marker lasts, plain black otherwise; its ink within
// ink_left .. ink_right - 1 (draw_cell).
void book_cell(const char* text, const char* shorter, int x, int top, uint16_t align, uint8_t marker, int ink_left,
               int ink_right) {
  if (!text[0]) return;
  draw_cell(text, shorter, x, top, align, marker != 0, marker ? marker_colour(marker) : TEXT_BLACK, ink_left,
            ink_right);
}

// A book volume's cell, right-aligned to x: text is its grouped form, abbreviated (made only then)
// when too wide for the cell.
void book_volume_cell(const char* text, int32_t volume, int x, int top, uint8_t marker, int ink_left, int ink_right) {
  if (!text[0]) return;
  const Rgb colour = marker ? marker_colour(marker) : TEXT_BLACK;
  if (draw_cell_long(text, x, top, TEXT_RIGHT, marker != 0, colour, ink_left, ink_right)) return;
  draw_cell_short(text, format_volume_short(static_cast<uint32_t>(volume), 0, false), x, top, TEXT_RIGHT,
                  marker != 0, colour, ink_left, ink_right);
}

// The integer part of a signed change ("-12,34" gives "-12"): the change's shorter form.
const char* whole_percent(const char* change) {
  thread_local char out[16];
  size_t n = 0;
  while (change[n] && change[n] != ',' && n + 1 < sizeof out) {
    out[n] = change[n];
    ++n;
  }
  out[n] = 0;
  return out;
}

// Head of a double-line arrow whose shaft runs on rows row and row + 1, tip at tip_x, pointing
// right (dir 1) or left (dir -1): two double strokes reaching two rows above and below the shaft.
void arrow_head(int tip_x, int row, int dir, Rgb c) {
  const int back = tip_x - 2 * dir;
  draw_line(back, row - 2, tip_x, row, c);
  draw_line(back, row - 1, tip_x, row + 1, c);
  draw_line(back, row + 2, tip_x, row, c);
  draw_line(back, row + 3, tip_x, row + 1, c);
}

void double_shaft(int x0, int x1, int row, Rgb c) {
  draw_line(x0, row, x1, row, c);
  draw_line(x0, row + 1, x1, row + 1, c);
}

bool icon_of(const char status[2], MarkerIcon* kind) {
  if (status[0] == '3') {
    *kind = status[1] == 'Z' ? MarkerIcon::heavy_z : MarkerIcon::no_entry;
    return true;
  }
  if (status[0] == '2') {
    *kind = status[1] == 'H'   ? MarkerIcon::right_over_left_h
            : status[1] == 'B' ? MarkerIcon::right_over_left_b
                               : MarkerIcon::double_headed;
    return true;
  }
  return false;
}

// Rows the table shows, outside a paint too.
int visible_rows() { return view_surface(VIEW_TABLE).surface_height / ROW_HEIGHT; }

// The name a quote row shows: the full name when the settings ask for it and there is one, else
// the code. out holds 65 bytes.
void row_name(const WatchEntry* e, const InstrumentRecord* r, char (&out)[65]) {
  if (g_settings.wNameMode == 0 && r)
    copy_field(out, sizeof out, r->full_name, sizeof r->full_name);
  else if (g_settings.wNameMode == 0)
    copy_field(out, sizeof out, e->full_name, sizeof e->full_name);
  else
    out[0] = 0;
  if (!out[0]) copy_field(out, sizeof out, e->short_name, sizeof e->short_name);
}

// What a whole name keeps before its price beyond the gap of a cut one: a space, so that the two
// do not read as one word.
constexpr int NAME_SPACE = 4;

// Where the price column must end (X2) for every quote row's whole name to stand before its price,
// with the gap paint_quote_row keeps there and NAME_SPACE. Expects STYLE_8C_BOLD.
int whole_names_x2(int x0) {
  int need = 0;
  for (const Watched at : watched_slots()) {
    const InstrumentRecord* r = record_for(at.entry);
    char name[65];
    row_name(at.entry, r, name);
    int first = 0, end = 0;
    text_ink_span(name, TEXT_BOLD, &first, &end);
    int gap = 3;  // no price: the name may run to X2 - 3
    if (r) {
      const ShownPrice sp = shown_price(*at.entry, *r, instrument_decimals(*at.entry, r));
      MarkerIcon icon;
      const int price_width = sp.drawn ? text_width(sp.text, TEXT_BOLD) : 0;
      if (icon_of(r->status, &icon))
        gap = 28 + price_width;
      else if (sp.drawn)
        gap = 5 + price_width;
    }
    need = std::max(need, x0 + 1 + end + gap + NAME_SPACE);
  }
  return need;
}

// ---- the shown order ----

// The instruments top to bottom as the table shows them. Every walk of the table's rows goes
// through it: the paint, the hit test, the row counts, the selection's steps, the scroll bar and
// the rows a change repaints. Made again at the start of each paint (values move rows then only)
// and by any walk that finds the watch list or the sort changed since.
struct ShownOrder {
  int slot[WATCH_SLOTS];      // watch slots, top to bottom
  int position[WATCH_SLOTS];  // each slot's place in slot[], -1 for a slot not shown
  int count;                  // instruments shown
  uint32_t made_from;         // order_stamp() of what it was made from
  bool made;                  // false until the first make
};
ShownOrder g_order = {};

// A stamp of what the order depends on besides the values: the watch list's changes of membership
// and order and its length, the shown list and its changes, the sort and the name mode.
uint32_t order_stamp() {
  uint32_t h = 2166136261u;
  auto mix = [&h](uint32_t v) {
    for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 16777619u;
  };
  int n = 0;
  while (n < WATCH_SLOTS && watch_entry_at(n)) ++n;
  mix(watch_list_changes());
  mix(static_cast<uint32_t>(n));
  mix(watch_lists_stamp());
  mix(g_settings.TabelaSort);
  mix(g_settings.wNameMode);
  for (const char* f = g_table.filter; *f; ++f) mix(static_cast<uint8_t>(*f));
  return h;
}

// A row's name for a sort by name.
struct NameRow {
  uint64_t prefix;  // unpinned bit, then the first seven bytes as compare_names orders them
  int slot;
  int place;        // the row's place in the list's own order, which ties keep
  char name[65];    // the name the row shows
};

// The first seven bytes of a name as one number that orders as compare_names does: each byte as a
// signed character, lowered by 0x20 from 0x61 on, then raised to 1..225 so that the end (0) comes
// before every character and a shorter text first.
uint64_t name_prefix(const char* name) {
  uint64_t key = 0;
  bool ended = false;
  for (int i = 0; i < 7; ++i) {
    int v = 0;
    if (!ended && name[i]) {
      v = static_cast<signed char>(name[i]);
      if (v >= 0x61) v -= 0x20;
      v += 129;
    } else {
      ended = true;
    }
    key = key << 8 | static_cast<uint64_t>(v);
  }
  return key;
}

// The last price in ten-thousandths; false before the first trade (the row shows the theoretical
// opening price then, or nothing) and for the order codes.
bool traded_units(const InstrumentRecord& r, int64_t* out) {
  const int32_t p = r.last_price;
  const uint8_t x = r.last_price_x;
  if (p < 0 || (p == 0 && (x == 0 || x > 99))) return false;
  *out = price_units(p, x);
  return *out > 0;
}

// A price field's value, false for none and for the order codes (negative in the record).
bool field_units(int32_t price, uint8_t extra, int64_t* out) {
  if (price <= 0) return false;
  *out = price_units(price, extra);
  return true;
}

// The value a key sorts a row by; false when the row has none. A configurable column's value is
// missing wherever its cell stays blank: before the first trade everything but the time.
bool sort_value(const InstrumentRecord* r, int key, int64_t* out) {
  if (!r) return false;
  int64_t price = 0;
  const bool traded = traded_units(*r, &price);
  if (key == SORT_PRICE || key == SORT_CHANGE || key == SORT_CHANGE_PERCENT) {
    int64_t base = 0;
    if (!traded) return false;
    if (key == SORT_PRICE) {
      *out = price;
      return true;
    }
    if (!field_units(r->reference_price, r->reference_price_x, &base)) return false;
    *out = key == SORT_CHANGE ? price - base : units_change(price, base);
    return true;
  }
  int code = key - SORT_COLUMN;
  if (code == COLUMN_PROFIT || code == COLUMN_VALUE) {
    const PortfolioPosition* p = portfolio_position_of(r->short_name);
    if (!p || p->quantity <= 0) return false;
    const PortfolioValuation v = portfolio_value(*p, r, 2);
    if (v.value == PORTFOLIO_NO_VALUE) return false;
    *out = code == COLUMN_PROFIT ? v.profit : v.value;
    return true;
  }
  if (code < COLUMN_VOLUME || code > COLUMN_TIME) code = COLUMN_TOTAL_VOLUME;  // as the cell shows it
  if (code == COLUMN_TIME) {
    const CalendarTime& t = r->quote_time;
    if (t.hour == 0 && t.minute == 0 && t.second == 0 && t.milliseconds == 0 && t.year == 0) return false;
    *out = ((((((static_cast<int64_t>(t.year) * 13 + t.month) * 32 + t.day) * 24 + t.hour) * 60 + t.minute) * 60 +
             t.second) *
            1000) +
           t.milliseconds;
    return true;
  }
  if (!traded) return false;
  switch (code) {
    case COLUMN_VOLUME: *out = r->last_volume; return true;
    case COLUMN_OPEN_INTEREST: *out = r->open_interest; return true;
    case COLUMN_TURNOVER: *out = r->turnover; return true;
    case COLUMN_REFERENCE: return field_units(r->reference_price, r->reference_price_x, out);
    case COLUMN_OPEN: return field_units(r->open_price, r->open_price_x, out);
    case COLUMN_LOW: return field_units(r->low_price, r->low_price_x, out);
    case COLUMN_HIGH: return field_units(r->high_price, r->high_price_x, out);
    case COLUMN_LIMIT_LOW: return field_units(r->limit_low, r->limit_low_x, out);
    case COLUMN_LIMIT_HIGH: return field_units(r->limit_high, r->limit_high_x, out);
    default: *out = r->total_volume; return true;
  }
}

// The slots sorted: pinned first, each group by the key, rows without a value last; ties keep the
// list's order, so the result is one order whatever std::sort does. A numeric key goes into one
// 64-bit word a row (pinned, missing, the value, the row's place from the top bit down), so the
// sort compares plain integers. Linear-logarithmic in the list, the keys worked out once a row.
void sort_slots(int* slots, int n, TableSort sort) {
  if (sort.key == SORT_NAME) {
    static NameRow rows[WATCH_SLOTS];
    static int index[WATCH_SLOTS];
    for (int i = 0; i < n; ++i) {
      const WatchEntry* e = watch_entry_at(slots[i]);
      rows[i].slot = slots[i];
      rows[i].place = i;
      row_name(e, record_for(e), rows[i].name);
      const uint64_t prefix = name_prefix(rows[i].name);
      rows[i].prefix = uint64_t{(e->pin_flags & WATCH_PINNED) == 0} << 63 |
                       (sort.descending ? ~prefix & ((uint64_t{1} << 56) - 1) : prefix);
      index[i] = i;
    }
    const bool down = sort.descending;
    std::sort(index, index + n, [&](int a, int b) {
      const NameRow& x = rows[a];
      const NameRow& y = rows[b];
      if (x.prefix != y.prefix) return x.prefix < y.prefix;
      const int c = compare_names(x.name, y.name);  // the same first seven bytes
      if (c != 0) return down ? c < 0 : c > 0;
      return x.place < y.place;
    });
    for (int i = 0; i < n; ++i) slots[i] = rows[index[i]].slot;
    return;
  }
  // Values within +-2^52 (prices in ten-thousandths, volumes, times to the millisecond), biased to
  // be unsigned and turned over for a descending sort; the low 9 bits hold the row's place.
  constexpr int64_t BIAS = int64_t{1} << 52;
  constexpr uint64_t VALUE_MASK = (uint64_t{1} << 53) - 1;
  static uint64_t keys[WATCH_SLOTS];
  static int placed[WATCH_SLOTS];
  std::copy(slots, slots + n, placed);
  for (int i = 0; i < n; ++i) {
    const WatchEntry* e = watch_entry_at(slots[i]);
    int64_t v = 0;
    const bool missing = !sort_value(record_for(e), sort.key, &v);
    uint64_t biased = missing ? 0 : static_cast<uint64_t>(std::clamp<int64_t>(v, -BIAS, BIAS - 1) + BIAS) & VALUE_MASK;
    if (sort.descending) biased = VALUE_MASK - biased;
    keys[i] = (uint64_t{(e->pin_flags & WATCH_PINNED) == 0} << 63) | (uint64_t{missing} << 62) | (biased << 9) |
              static_cast<uint64_t>(i);
  }
  std::sort(keys, keys + n);
  for (int i = 0; i < n; ++i) slots[i] = placed[keys[i] & 0x1FF];
}

// Whether the folded pattern occurs in the code or the name of a row (the record's full name, or
// the entry's for an instrument not in the list).
bool row_matches(const WatchEntry* e, const char* pattern) {
  char text[65];
  copy_field(text, sizeof text, e->short_name, sizeof e->short_name);
  fold_polish_lower(text);
  if (std::strstr(text, pattern)) return true;
  const InstrumentRecord* r = record_for(e);
  if (r)
    copy_field(text, sizeof text, r->full_name, sizeof r->full_name);
  else
    copy_field(text, sizeof text, e->full_name, sizeof e->full_name);
  fold_polish_lower(text);
  return std::strstr(text, pattern) != nullptr;
}

void make_order(ShownOrder& o) {
  const TableSort sort = table_sort();
  char pattern[sizeof g_table.filter];
  copy_text(pattern, sizeof pattern, g_table.filter);
  fold_polish_lower(pattern);
  // The shown list's members in its order; the stored order puts the pinned ones first.
  static int members[WATCH_SLOTS];
  const int m = shown_list_slots(members);
  int n = 0;
  for (int i = 0; i < m; ++i) {
    const WatchEntry* e = watch_entry_at(members[i]);
    if (e && (!pattern[0] || row_matches(e, pattern))) o.slot[n++] = members[i];
  }
  if (sort.key != SORT_STORED)
    sort_slots(o.slot, n, sort);
  else
    std::stable_partition(o.slot, o.slot + n,
                          [](int slot) { return (watch_entry_at(slot)->pin_flags & WATCH_PINNED) != 0; });
  o.count = n;
  std::fill(std::begin(o.position), std::end(o.position), -1);
  for (int i = 0; i < n; ++i) o.position[o.slot[i]] = i;
  o.made_from = order_stamp();
  o.made = true;
}

// The order of the last paint, made again when the list or the sort changed since.
const ShownOrder& current_order() {
  if (!g_order.made || g_order.made_from != order_stamp()) make_order(g_order);
  return g_order;
}

// The shown instruments with their entries, top to bottom:
//   for (const Watched at : shown_rows(order)) ...
struct ShownCursor {
  const ShownOrder* order;
  int i;
  Watched operator*() const { return {order->slot[i], watch_entry_at(order->slot[i])}; }
  ShownCursor& operator++() {
    ++i;
    return *this;
  }
  bool operator!=(std::default_sentinel_t) const { return i < order->count; }
};

struct ShownRows {
  const ShownOrder* order;
  ShownCursor begin() const { return {order, 0}; }
  std::default_sentinel_t end() const { return {}; }
};

ShownRows shown_rows(const ShownOrder& o) { return {&o}; }

}  // namespace

void quote_table_reset() {
  g_table = QuoteTableState{};
  g_order.made = false;
}

namespace {

// The selection's place in the shown order, or -1 when nothing shown is selected.
int selected_position() {
  const int s = g_table.selected_index;
  if (s < 0 || s >= WATCH_SLOTS || !watch_entry_at(s)) return -1;
  return current_order().position[s];
}

void step_selection(int arrow_key) {
  const ShownOrder& o = current_order();
  const int n = o.count;
  const int p = selected_position();
  if (arrow_key == VK_UP_KEY) {
    if (p < 0) {
      if (n > 0) g_table.selected_index = o.slot[n - 1];
    } else if (p > 0) {
      g_table.selected_index = o.slot[p - 1];
    }
  } else if (arrow_key == VK_DOWN_KEY) {
    if (p < 0) {
      if (n > 0) g_table.selected_index = o.slot[0];
    } else if (p + 1 < n) {
      g_table.selected_index = o.slot[p + 1];
    }
  }
}

}  // namespace

bool instrument_decimals(const WatchEntry& e, const InstrumentRecord* r) {
  if (e.price_decimals == 4) return true;
  if (!r) return false;
  for (int i = 0; i < BOOK_LINES; ++i) {
    if (r->bid_price[i] > 0 && r->bid_price[i] % 100 != 0) return true;
    if (r->ask_price[i] > 0 && r->ask_price[i] % 100 != 0) return true;
  }
  return false;
}

ShownPrice shown_price(const WatchEntry& e, const InstrumentRecord& r, bool decimals) {
  ShownPrice sp{};
  int32_t price = r.last_price;
  uint8_t extra = r.last_price_x;
  sp.bracketed = price < 0 || (price == 0 && (extra == 0 || extra > 99));
  if (sp.bracketed) {
    price = r.theoretical_open;
    extra = r.theoretical_open_x;
  }
  sp.units = price_units(price, extra);
  sp.drawn = sp.units > 0;
  if (!sp.drawn) return sp;
  const uint8_t text_extra = (extra == 0 || e.price_decimals != 4) ? NO_EXTRA_DIGITS : extra;
  if (sp.bracketed) append_text(sp.text, sizeof sp.text, "[");
  append_text(sp.text, sizeof sp.text,
              decimals ? format_price4_or_blank(price, true, text_extra) : format_int(price / 100, 0, true));
  if (sp.bracketed) append_text(sp.text, sizeof sp.text, "]");
  dots_to_spaces(sp.text);
  return sp;
}

int table_selection() { return g_table.selected_index; }
void set_table_selection(int index) { g_table.selected_index = index; }

const char* column_title(int code, bool column5) {
  switch (code) {
    case COLUMN_HIDDEN: return "";
    case COLUMN_VOLUME: return "wol.";
    case COLUMN_TOTAL_VOLUME: return "wol.ł."_pl;
    case COLUMN_OPEN_INTEREST: return "LOP";
    case COLUMN_REFERENCE: return "odn.";
    case COLUMN_OPEN: return "otw.";
    case COLUMN_LOW: return "min.";
    case COLUMN_HIGH: return "max.";
    case COLUMN_LIMIT_LOW: return "w.min.";
    case COLUMN_LIMIT_HIGH: return "w.max.";
    case COLUMN_TURNOVER: return "obr.";
    case COLUMN_TIME: return "czas";
    case COLUMN_PROFIT: return "zysk";
    case COLUMN_VALUE: return "wart.";
    default: return column5 ? "obr." : "wol.ł."_pl;
  }
}

const char* column_cell_text(const InstrumentRecord* r, int code, bool d) {
  thread_local char text[48];
  text[0] = 0;
  if (!r) return text;
  switch (code) {
    case COLUMN_VOLUME: append_text(text, sizeof text, format_volume_short(r->last_volume, 0, false)); break;
    case COLUMN_OPEN_INTEREST: append_text(text, sizeof text, format_volume_short(r->open_interest, 0, false)); break;
    case COLUMN_TURNOVER: append_text(text, sizeof text, format_volume_short(r->turnover, 0, false)); break;
    case COLUMN_REFERENCE: price_cell(text, sizeof text, r->reference_price, r->reference_price_x, d, true); break;
    case COLUMN_OPEN: price_cell(text, sizeof text, r->open_price, r->open_price_x, d, true); break;
    case COLUMN_LOW: price_cell(text, sizeof text, r->low_price, r->low_price_x, d, true); break;
    case COLUMN_HIGH: price_cell(text, sizeof text, r->high_price, r->high_price_x, d, true); break;
    case COLUMN_LIMIT_LOW: price_cell(text, sizeof text, r->limit_low, r->limit_low_x, d, true); break;
    case COLUMN_LIMIT_HIGH: price_cell(text, sizeof text, r->limit_high, r->limit_high_x, d, true); break;
    case COLUMN_TIME:
      append_text(text, sizeof text, format_clock(r->quote_time, true, true, g_settings.bTNsekundy != 0, true));
      break;
    case COLUMN_PROFIT:
    case COLUMN_VALUE: position_cell_text(*r, code == COLUMN_PROFIT, text, sizeof text); break;
    default: append_text(text, sizeof text, format_volume_short(r->total_volume, 0, false)); break;
  }
  return text;
}

namespace {

// The bold width of a row's profit or value cell, kept by watch slot with the amount it was measured
// for: every paint measures every row, and an amount changes with its price only.
int position_cell_width(int slot, const InstrumentRecord& record, int code) {
  struct Measured {
    int64_t amount;
    int width;
    int code;  // 0: not measured
  };
  static Measured measured[WATCH_SLOTS];
  int64_t amount = 0;
  if (!position_cell_amount(record, code == COLUMN_PROFIT, &amount)) return 0;
  Measured& m = measured[slot];
  if (m.code != code || m.amount != amount) {
    char text[40];
    position_cell_text(record, code == COLUMN_PROFIT, text, sizeof text);
    m = Measured{amount, text_width(text, TEXT_BOLD), code};
  }
  return m.width;
}

}  // namespace

void layout_quote_table(int width) {
  TableLayout& l = g_table.layout;
  const int w = width;
  const bool phone = w <= PHONE_WIDTH;
  const int name_width = phone ? 59 : 76;
  const int change_width = phone ? 32 : 40;
  const int column4_width = phone ? 40 : 36;
  l.width = w;
  l.wide = platform_wide_screen();

  // The widest text of column 6 (wide layout only) and of the additional column, as drawn bold.
  const int add_code = g_settings.typKolDodatkowa;
  int widest6 = 0, widest_add = 0;
  if (l.wide || add_code != COLUMN_HIDDEN) {
    select_text_style(STYLE_8C_BOLD);
    for (const Watched at : watched_slots()) {
      const InstrumentRecord* r = record_for(at.entry);
      if (!r) continue;
      const bool decimals = instrument_decimals(*at.entry, r);
      if (l.wide) {
        int t = text_width(column_cell_text(r, g_settings.typKol6, decimals), TEXT_BOLD);
        if (t > widest6) widest6 = t;
      }
      if (add_code != COLUMN_HIDDEN) {
        const int t = add_code == COLUMN_PROFIT || add_code == COLUMN_VALUE
                          ? position_cell_width(at.slot, *r, add_code)
                          : text_width(column_cell_text(r, add_code, decimals), TEXT_BOLD);
        if (t > widest_add) widest_add = t;
      }
    }
  }
  if (widest6 > 0) widest6 += 3;
  if (widest_add > 0) widest_add += 3;
  widest6 += 1;
  widest_add += 1;
  if (w > HANDHELD_WIDTH) {
    // A wide view keeps its columns side by side rather than reaching the edge: each at least as
    // wide as its heading, which an empty list or short values would otherwise let overlap the
    // heading before it.
    select_text_style(STYLE_8C);
    if (l.wide) widest6 = std::max(widest6, text_width(column_title(g_settings.typKol6, false), 0) + 4);
    if (add_code != COLUMN_HIDDEN) widest_add = std::max(widest_add, text_width(column_title(add_code, false), 0) + 4);
  }

  l.x[0] = 2;
  l.x[1] = name_width + 2;
  l.x[2] = l.x[1] + 43;
  l.x[3] = l.x[2] + change_width;
  l.x[4] = l.x[3] + column4_width;
  l.x[5] = l.x[4] + 44;
  l.x[6] = l.x[5] + widest6;
  l.x[7] = l.x[6] + widest_add;

  // Column 6 and the additional column are headed at the right edge: the last of them shown ends
  // there, so its values stand under the heading. Otherwise column 5, or the phone's column 4, is
  // the last, ending where the 240 (176) pixel screen puts it: one pixel past the edge (at it).
  // Whatever overflows that reach moves every column left, taken from the name, so no heading or
  // cell covers another and none is cut: in portrait the additional column comes after column 5,
  // and the revealed scroll bar takes its width from the view.
  int last = 5, reach = w + 1;
  if (add_code != COLUMN_HIDDEN || l.wide) {
    last = add_code != COLUMN_HIDDEN ? 7 : 6;
    reach = w - 1;
  } else if (phone) {
    last = 4;
    reach = w;
  }
  int shift = l.x[last] - reach;
  if (shift > 0) {
    const int room = l.x[1] - l.x[0] - MIN_NAME_WIDTH;
    if (shift > room) shift = room > 0 ? room : 0;
    for (int i = 1; i <= 7; ++i) l.x[i] -= shift;
  }
  if (w > HANDHELD_WIDTH) {
    // The columns keep their widths side by side; the room they leave widens the name and price
    // cell until every name is whole. What is left over stays right of the last column, where
    // its heading then stands too.
    int room = reach - l.x[last];
    if (room > 0) {
      select_text_style(STYLE_8C_BOLD);
      const int grow = std::min(room, whole_names_x2(l.x[0]) - l.x[2]);
      if (grow > 0)
        for (int i = 1; i <= 7; ++i) l.x[i] += grow;
    }
  } else if (last >= 6 && l.x[last] < w - 1) {
    l.x[last] = w - 1;
  }
  l.last = last;

  // The book ends at the last column (the phone's, one past it); in landscape it leaves the day
  // values beside it the room the 320 pixel screen gives them. On a narrower view what
  // overflows comes out of the columns with room to spare, a pixel from each side in turn: the
  // prices first, then the order counts, then the volumes, which then show their short forms,
  // each down to the width its usual values need. Only a view too narrow even for that squeezes
  // every column alike, and the cells fall back to their clipped forms.
  static constexpr int book_wide[6] = {25, 40, 54, 54, 40, 24};
  static constexpr int book_phone[6] = {20, 26, 41, 41, 26, 20};
  static constexpr int floor_wide[6] = {18, 30, 40, 40, 30, 19};
  static constexpr int floor_phone[6] = {17, 26, 38, 38, 26, 18};
  int book[6];
  const int* floor = phone ? floor_phone : floor_wide;
  for (int i = 0; i < 6; ++i) book[i] = phone ? book_phone[i] : book_wide[i];
  int excess = 2 - (phone ? w : l.wide ? w - 1 - DAY_VALUES_WIDTH : w - 1);
  for (int i = 0; i < 6; ++i) excess += book[i];
  static constexpr int pairs[3][2] = {{2, 3}, {0, 5}, {1, 4}};
  for (const auto& pair : pairs) {
    while (excess > 0 && (book[pair[0]] > floor[pair[0]] || book[pair[1]] > floor[pair[1]])) {
      for (int side : pair)
        if (excess > 0 && book[side] > floor[side]) {
          --book[side];
          --excess;
        }
    }
  }
  for (int i = 0; excess > 0 && book[i % 6] > 1; ++i) {
    --book[i % 6];
    --excess;
  }
  l.o[0] = 2;
  for (int i = 0; i < 6; ++i) l.o[i + 1] = l.o[i] + book[i];

  select_text_style(STYLE_8C);
}

namespace {

// One heading of the header: its text, where it stands and the key its column sorts by.
struct Heading {
  const char* text;
  int x;           // the text's left end (align 0) or right end (TEXT_RIGHT)
  uint16_t align;  // 0 or TEXT_RIGHT
  int key;         // the sort key of the column
  int left;        // the column's span for a click, left .. right - 1
  int right;
};

// A content code as its cell shows it: an unknown code shows the total volume.
int cell_code(int code) {
  if (code == COLUMN_PROFIT || code == COLUMN_VALUE) return code;
  return code < COLUMN_VOLUME || code > COLUMN_TIME ? COLUMN_TOTAL_VOLUME : code;
}

// The header's headings in the last layout, left to right: their count (at most 7).
int table_headings(Heading* out) {
  const TableLayout& l = g_table.layout;
  const int w = l.width;
  const int* x = l.x;
  int n = 0;
  out[n++] = {"Walor", x[0], 0, SORT_NAME, 0, x[1]};
  out[n++] = {"kurs", x[2] - 2, TEXT_RIGHT, SORT_PRICE, x[1], x[2]};
  out[n++] = {"zm.", x[3] - 2, TEXT_RIGHT, SORT_CHANGE_PERCENT, x[2], x[3]};
  if (w <= PHONE_WIDTH) {  // the rows show the turnover alone
    out[n++] = {"obrót"_pl, w - 4, TEXT_RIGHT, SORT_COLUMN + COLUMN_TURNOVER, x[3], w};
    return n;
  }
  const int add_code = g_settings.typKolDodatkowa;
  // The last of columns 6 and 7 is headed where its values end: the right edge, or short of it
  // on a view wider than its columns.
  const int last_right = l.last >= 6 && l.x[l.last] < w - 1 ? l.x[l.last] - 3 : w - 4;
  out[n++] = {column_title(g_settings.typKol4, false), x[4] - 2, TEXT_RIGHT, SORT_COLUMN + cell_code(g_settings.typKol4),
              x[3], x[4]};
  out[n++] = {column_title(g_settings.typKol5, true), x[5] - 4, TEXT_RIGHT, SORT_COLUMN + cell_code(g_settings.typKol5),
              x[4], l.last == 5 ? w : x[5]};
  if (l.wide)  // headed where the column's values end
    out[n++] = {column_title(g_settings.typKol6, false), add_code != COLUMN_HIDDEN ? x[6] - 3 : last_right, TEXT_RIGHT,
                SORT_COLUMN + cell_code(g_settings.typKol6), x[5], add_code != COLUMN_HIDDEN ? x[6] : w};
  if (add_code != COLUMN_HIDDEN)
    out[n++] = {column_title(add_code, false), last_right, TEXT_RIGHT, SORT_COLUMN + cell_code(add_code),
                l.wide ? x[6] : x[5], w};
  return n;
}

// The sort's mark beside a heading whose ink runs text_left .. text_right: a small white
// triangle, its point up for ascending and down for descending, in the gap before a right-aligned
// heading or after a left-aligned one.
void draw_sort_mark(int text_left, int text_right, bool after, int top, bool descending) {
  const int centre = after ? text_right + 5 : text_left - 5;
  for (int k = 0; k < 3; ++k) {
    const int half = descending ? 2 - k : k;
    draw_line(centre - half, top + 5 + k, centre + half, top + 5 + k, TEXT_WHITE);
  }
}

}  // namespace

int paint_table_header(int left, int top, int right, int bottom) {
  const int y = top + 1;
  draw_title_bar(nullptr, nullptr, left, top, right, bottom, 0, 0, 0);
  select_text_style(STYLE_8C);
  Heading headings[7];
  const int n = table_headings(headings);
  const TableSort sort = table_sort();
  bool marked = false;
  for (int i = 0; i < n; ++i) {
    const Heading& h = headings[i];
    draw_text(h.text, h.align == TEXT_RIGHT ? 0 : h.x, y, h.align == TEXT_RIGHT ? h.x : 0, h.align, TEXT_WHITE);
    if (marked || sort.key == SORT_STORED || h.key != sort.key) continue;
    marked = true;  // two columns of one content: the first carries the mark
    const int width = text_width(h.text, 0);
    if (h.align == TEXT_RIGHT)
      draw_sort_mark(h.x - width, h.x, false, top, sort.descending);
    else
      draw_sort_mark(h.x, h.x + width, true, top, sort.descending);
  }
  return bottom - top;
}

TableSort table_sort() {
  const uint32_t v = g_settings.TabelaSort;
  const int key = static_cast<int>(v & 0xFF);
  const bool known = key == SORT_NAME || key == SORT_PRICE || key == SORT_CHANGE || key == SORT_CHANGE_PERCENT ||
                     (key >= SORT_COLUMN + COLUMN_VOLUME && key <= SORT_COLUMN + COLUMN_VALUE);
  if (!known) return TableSort{SORT_STORED, false};
  return TableSort{key, (v & SORT_DESCENDING) != 0};
}

void set_table_sort(TableSort sort) {
  char value[24];  // the registry value of the shown list's sort
  const uint32_t v = sort.key == SORT_STORED ? 0 : static_cast<uint32_t>(sort.key) | (sort.descending ? SORT_DESCENDING : 0);
  {
    MarketGuard guard(market_lock());
    g_settings.TabelaSort = v;
    make_order(g_order);
    // The selected instrument stays selected wherever it went, and in view.
    if (selected_position() < 0 || !scroll_to_instrument(-1)) g_table.first_row = 0;
    list_sort_value(g_lists.shown, value, sizeof value);
  }
  settings_write(value, v);
  platform_repaint();
}

void set_table_filter(const char* text) {
  {
    MarketGuard guard(market_lock());
    copy_text(g_table.filter, sizeof g_table.filter, text ? text : "");
    make_order(g_order);
    g_table.first_row = 0;
    if (selected_position() >= 0) scroll_to_instrument(-1);
  }
  platform_repaint();
}

const char* table_filter() { return g_table.filter; }

void table_list_shown() {
  {
    MarketGuard guard(market_lock());
    make_order(g_order);
    g_table.first_row = 0;
    if (selected_position() < 0) g_table.selected_index = g_order.count > 0 ? g_order.slot[0] : WATCH_SLOTS;
    if (selected_position() >= 0) scroll_to_instrument(-1);
  }
  platform_repaint();
}

void table_filter_counts(int* shown, int* watched) {
  MarketGuard guard(market_lock());
  *shown = current_order().count;
  static int members[WATCH_SLOTS];
  *watched = shown_list_slots(members);
}

bool table_filter_title(char* out, size_t cap) {
  if (cap) out[0] = 0;
  if (!g_table.filter[0]) return false;
  int shown = 0, all = 0;
  table_filter_counts(&shown, &all);
  std::snprintf(out, cap, "filtr: %s (%d z %d)", g_table.filter, shown, all);
  return true;
}

int table_header_key(int x) {
  Heading headings[7];
  const int n = table_headings(headings);
  for (int i = 0; i < n; ++i)
    if (x >= headings[i].left && x < headings[i].right) return headings[i].key;
  return -1;
}

bool table_header_click(int x) {
  const int key = table_header_key(x);
  if (key < 0) return false;
  const TableSort now = table_sort();
  if (now.key != key)
    set_table_sort({key, false});
  else if (!now.descending)
    set_table_sort({key, true});
  else
    set_table_sort({SORT_STORED, false});
  return true;
}

void draw_marker_icon(int x, int y, MarkerIcon kind) {
  switch (kind) {
    case MarkerIcon::no_entry:
      fill_circle(x, y + 7, 6, FALL_RED);
      for (int row = y + 6; row <= y + 8; ++row) draw_line(x - 3, row, x + 3, row, TEXT_WHITE);
      break;
    case MarkerIcon::heavy_z:
      draw_text("Z", x - 4, y, 0, TEXT_BOLD, FALL_RED);
      draw_text("Z", x - 3, y, 0, TEXT_BOLD, FALL_RED);
      break;
    case MarkerIcon::right_over_left_h:
    case MarkerIcon::right_over_left_b: {
      const Rgb upper = kind == MarkerIcon::right_over_left_h ? FALL_RED : TEXT_BLACK;
      const Rgb lower = kind == MarkerIcon::right_over_left_h ? TEXT_BLACK : FALL_RED;
      double_shaft(x - 5, x + 5, y + 4, upper);
      arrow_head(x + 5, y + 4, 1, upper);
      double_shaft(x - 5, x + 5, y + 9, lower);
      arrow_head(x - 5, y + 9, -1, lower);
      break;
    }
    case MarkerIcon::double_headed:
      double_shaft(x - 5, x + 5, y + 6, FALL_RED);
      arrow_head(x + 5, y + 6, 1, FALL_RED);
      arrow_head(x - 5, y + 6, -1, FALL_RED);
      break;
    case MarkerIcon::day_max:
    case MarkerIcon::day_min: {
      const bool up = kind == MarkerIcon::day_max;
      const Rgb c = up ? (colour_blind_palette() ? RISE_BLUE : DAY_MAX_GREEN) : fall_colour();
      draw_line(x, y + 2, x, y + 10, c);
      draw_line(x + 1, y + 2, x + 1, y + 10, c);
      const int tip = up ? y + 2 : y + 10;
      const int base = up ? y + 4 : y + 8;
      draw_line(x, tip, x - 2, base, c);
      draw_line(x, tip, x + 2, base, c);
      draw_line(x + 1, tip, x - 1, base, c);
      draw_line(x + 1, tip, x + 3, base, c);
      break;
    }
  }
}

void paint_quote_row(WatchEntry* e, InstrumentRecord* r, BlockStyle style, int left, int top, int right,
                     int bottom) {
  const TableLayout& l = g_table.layout;
  const int* x = l.x;
  draw_rect(left, top, right, bottom, GRID_GREY, style.row_colour, true);

  char name[65];
  row_name(e, r, name);

  select_text_style(STYLE_8C_BOLD);
  if (!r) {
    draw_text_cut(name, x[0] + 1, top + 1, x[2] - 3, TEXT_BOLD, TEXT_BLACK);
    return;
  }

  const ShownPrice sp = shown_price(*e, *r, style.decimals);
  const bool bracketed = sp.bracketed;
  const bool drawn = sp.drawn;
  const int64_t shown = sp.units;
  const char* price_text = sp.text;
  const int price_width = drawn ? text_width(price_text, TEXT_BOLD) : 0;

  // The name ends, "..." included, three blank columns before the price's pen or 28 before it
  // when an icon sits between them.
  MarkerIcon icon;
  const bool has_icon = icon_of(r->status, &icon);
  const int price_pen = x[2] - 3 - price_width;
  draw_text_cut(name, x[0] + 1, top + 1, has_icon ? price_pen + 3 - 28 : drawn ? price_pen - 2 : x[2] - 3, TEXT_BOLD,
                TEXT_BLACK);
  if (drawn)
    draw_cell(price_text, nullptr, x[2] - 3, top + 1, TEXT_RIGHT, true, marker_colour(e->price_flash), x[0] + 1,
              x[2] - 3);
  select_text_style(STYLE_8C_BOLD);
  if (has_icon) draw_marker_icon(x[2] - 9 - price_width, top + 1, icon);

  // Percent change against the reference, kept in the record for the other views. Its cell
  // starts where the price's pad ends and stops short of the day-extreme arrow.
  const int32_t change = units_change(shown, price_units(r->reference_price, r->reference_price_x));
  r->change_cache = change;
  if (drawn) {
    const char* change_text = format_fixed2(change);
    draw_cell(change_text, whole_percent(change_text), x[3] - 6, top + 1, TEXT_RIGHT, true, change_colour(change),
              x[2] + 1, x[3] - 6);
  }

  // The configurable cells, right-aligned, each kept clear of its left neighbour (the arrow for
  // the first one) and of its own right edge.
  select_text_style(STYLE_8C);
  if (l.width <= PHONE_WIDTH && !bracketed) {
    draw_cell(format_volume_short(r->turnover, 0, false), nullptr, x[4] - 2, top + 1, TEXT_RIGHT, false, TEXT_BLACK,
              x[3] + 2, x[4] - 1);
  } else {
    struct Cell {
      int code;
      int right;
      int ink_left;
      bool shown;
    };
    const int add_code = g_settings.typKolDodatkowa;
    const Cell cells[4] = {{g_settings.typKol4, x[4] - 2, x[3] + 2, true},
                           {g_settings.typKol5, x[5] - 3, x[4] + 1, true},
                           {g_settings.typKol6, x[6] - 3, x[5] + 1, l.wide},
                           {add_code, x[7] - 3, x[6] + 1, add_code != COLUMN_HIDDEN}};
    for (const Cell& c : cells) {
      if (!c.shown || (bracketed && c.code != COLUMN_TIME)) continue;
      const char* t = column_cell_text(r, c.code, style.decimals);
      // A profit rises and falls as a change does: "+" or "-" leads its text.
      const Rgb ink = c.code != COLUMN_PROFIT ? TEXT_BLACK : t[0] == '+' ? rise_colour() : t[0] == '-' ? change_fall_colour() : TEXT_BLACK;
      if (t[0]) draw_cell(t, nullptr, c.right, top + 1, TEXT_RIGHT, false, ink, c.ink_left, c.right + 1);
    }
  }

  // Day extremes: the price at the day maximum or minimum (when the day has one).
  if (!bracketed && drawn) {
    const int64_t high = price_units(r->high_price, r->high_price_x);
    const int64_t low = price_units(r->low_price, r->low_price_x);
    if (high > 0 && shown >= high)
      draw_marker_icon(x[3] - 3, top + 1, MarkerIcon::day_max);
    else if (low > 0 && shown <= low)
      draw_marker_icon(x[3] - 3, top + 1, MarkerIcon::day_min);
  }
}

void paint_offer_line(WatchEntry* e, InstrumentRecord* r, BlockStyle style, int left, int top, int right,
                      int bottom, int level) {
  const TableLayout& l = g_table.layout;
  const int* o = l.o;
  const int y = top + 1;
  // The row, then the book's own box ending at O6 (the wide layout's day values lie right of it)
  // and its top rule, three pixels short of that edge. Within the row the box's fill would only
  // store the row's colour again, over the row's frame where the box's frame then draws it again.
  draw_rect(left, top, right, bottom, GRID_GREY, style.row_colour, true);
  draw_rect(left, top, o[6], bottom, GRID_GREY, style.row_colour, o[6] < left || o[6] > right);
  draw_line(o[0], top, o[6] - 3, top, GRID_GREY);
  if (!r || level < 0 || level >= BOOK_LINES) return;
  const bool d = style.decimals;
  char text[48];

  // Beside the book in the wide layout: the enabled day values, one a line.
  if (l.wide) {
    struct DayValue {
      const char* label;
      int32_t price;
    };
    DayValue items[5];
    int n = 0;
    if (g_settings.bShowOpen) items[n++] = {"Otw:", r->open_price};
    if (g_settings.bShowMinMax) {
      items[n++] = {"max:", r->high_price};
      items[n++] = {"min:", r->low_price};
    }
    if (g_settings.bShowWidelki) {
      items[n++] = {"w.max:", r->limit_high};
      items[n++] = {"w.min:", r->limit_low};
    }
    if (level < n) {
      select_text_style(STYLE_8C);
      draw_text(items[level].label, o[6] + 2, y, 0, 0, TEXT_BLACK);
      if (items[level].price > 0) {
        price_cell(text, sizeof text, items[level].price, NO_EXTRA_DIGITS, d, false);
        // Beside its label: the price ends where the 320 pixel screen puts it, never at the far
        // edge of a wider view.
        draw_text(text, 0, y, std::min(l.width - 2, o[6] + DAY_VALUES_WIDTH - 1), TEXT_RIGHT, TEXT_BLACK);
      }
    }
  }

  const int32_t bid_orders = r->bid_orders[level];
  const int32_t bid_volume = r->bid_volume[level];
  const int32_t bid_price = r->bid_price[level];
  const int32_t ask_price = r->ask_price[level];
  const int32_t ask_volume = r->ask_volume[level];
  const int32_t ask_orders = r->ask_orders[level];
  const uint8_t* m = &e->book_flash[level * BOOK_FLASH_COLUMNS];

  if (bid_orders > 0) draw_line(o[1], top, o[1], bottom, GRID_GREY);
  if (bid_volume > 0) draw_line(o[2], top, o[2], bottom, GRID_GREY);
  draw_line(o[3], top, o[3], bottom, GRID_GREY);
  if (ask_volume > 0) draw_line(o[4], top, o[4], bottom, GRID_GREY);
  if (ask_orders > 0) draw_line(o[5], top, o[5], bottom, GRID_GREY);

  // Each cell's ink stays between the separators of its column (drawn or not), so a separator or a
  // blank column parts it from its neighbours; a grouped volume too wide for its column is
  // abbreviated.
  auto six_digits = [](int32_t v) { return v >= 100000 && v <= 999999; };
  if (bid_price != 0 && bid_price != PRICE_NONE) {
    price_cell(text, sizeof text, bid_price, NO_EXTRA_DIGITS, d, false);
    book_cell(text, nullptr, o[3] - 3, y, TEXT_RIGHT, m[0], o[2] + 1, o[3]);
    if (bid_orders > 0)
      book_cell(format_uint(static_cast<uint32_t>(bid_orders), 0, false), nullptr, o[1] - 2, y, TEXT_RIGHT, m[2],
                o[0], o[1]);
    if (bid_volume > 0) {
      book_volume(text, sizeof text, static_cast<uint32_t>(bid_volume), l.width);
      book_volume_cell(text, bid_volume, o[2] - (six_digits(bid_volume) ? 1 : 2), y, m[1], o[1] + 1, o[2]);
    }
  }
  if (ask_price != 0 && ask_price != PRICE_NONE) {
    price_cell(text, sizeof text, ask_price, NO_EXTRA_DIGITS, d, false);
    book_cell(text, nullptr, o[3] + 3, y, 0, m[3], o[3] + 1, o[4]);
    if (ask_volume > 0) {
      book_volume(text, sizeof text, static_cast<uint32_t>(ask_volume), l.width);
      book_volume_cell(text, ask_volume, o[5] - (six_digits(ask_volume) ? 1 : 2), y, m[4], o[4] + 1, o[5]);
    }
    if (ask_orders > 0)
      book_cell(format_uint(static_cast<uint32_t>(ask_orders), 0, false), nullptr, o[6] - 2, y, TEXT_RIGHT, m[5],
                o[5] + 1, o[6] - 1);
  }
}

// A price alert's corner on the quote row: blue while armed, orange once fired until seen.
void paint_alert_mark(AlertMark mark, int left, int top) {
  if (mark == AlertMark::none) return;
  const Rgb colour = mark == AlertMark::fired ? 0xFF8000 : 0x0000C0;
  for (int k = 0; k < 5; ++k) draw_line(left + 1, top + 1 + k, left + 6 - k, top + 1 + k, colour);
}

namespace {

// An instrument's rows as a paint left them: where they stand and a stamp of what they showed.
struct PaintedBlock {
  int slot;
  int top, bottom;
  uint32_t stamp;
};
// The last paint of the table: its blocks top to bottom, and what placed them.
struct PaintedTable {
  PaintedBlock block[WATCH_SLOTS];
  int count;
  int width, height, first_row, selected;
  bool valid;
};
PaintedTable g_painted = {};

uint64_t stamp_bytes(const void* p, size_t n, uint64_t h) {
  // FNV-1a taken eight bytes at a step: a change anywhere in the records gives another stamp,
  // almost always, at an eighth of the steps of byte by byte (every paint stamps each block shown).
  constexpr uint64_t PRIME = 1099511628211u;
  const auto* b = static_cast<const unsigned char*>(p);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, b + i, sizeof word);
    h = (h ^ word) * PRIME;
  }
  for (; i < n; ++i) h = (h ^ b[i]) * PRIME;
  return h;
}

uint32_t block_stamp(const WatchEntry* e, const InstrumentRecord* r) {
  uint64_t h = stamp_bytes(e, sizeof *e, 14695981039346656037u);
  if (r) h = stamp_bytes(r, sizeof *r, h);
  return static_cast<uint32_t>(h ^ h >> 32);
}

// The blocks a table of height h shows from row first on in the order o, as the paint walks them:
// count, or -1 past cap.
int table_blocks(const ShownOrder& o, int first, int h, PaintedBlock* out, int cap) {
  int n = 0;
  int y = ROW_HEIGHT;
  int r = 0;
  for (const Watched at : shown_rows(o)) {
    if (y >= h) break;
    const int lines = lines_of(at.entry);
    const int top = y;
    for (int row = 0; row <= lines && (row == 0 || y < h); ++row, ++r)
      if (r >= first) y += ROW_HEIGHT;
    if (y == top) continue;
    if (n == cap) return -1;
    out[n++] = PaintedBlock{at.slot, top, y, block_stamp(at.entry, record_for(at.entry))};
  }
  return n;
}

}  // namespace

void paint_quote_table(Surface& target) {
  const DrawnSurface drawn(target);
  select_text_style(STYLE_8C_BOLD);
  layout_quote_table(view_width(target));
  const int w = g_table.layout.width;
  const int h = target.surface_height;
  update_shown_order();
  g_painted.count = table_blocks(g_order, g_table.first_row, h, g_painted.block, WATCH_SLOTS);
  g_painted.width = w;
  g_painted.height = h;
  g_painted.first_row = g_table.first_row;
  g_painted.selected = g_table.selected_index;
  g_painted.valid = g_painted.count >= 0;
  paint_table_header(0, 0, w, ROW_HEIGHT);

  const int first = g_table.first_row;
  const int selected = g_table.selected_index;
  bool met = false;
  Rect block = {};
  int y = ROW_HEIGHT;
  int r = 0;         // table row of the walk, 0 = the first instrument's quote row
  int position = 0;  // the block's place in the shown order, for its colour
  for (const Watched at : shown_rows(g_order)) {
    if (y >= h) break;
    WatchEntry* e = at.entry;
    const int k = at.slot;
    const int lines = lines_of(e);
    InstrumentRecord* rec = record_for(e);
    const bool even = position++ % 2 == 0;
    const BlockStyle style = {e->row_flash ? ROW_UPDATED : (even ? ROW_EVEN : ROW_ODD), instrument_decimals(*e, rec)};
    if (k == selected) {
      met = true;
      block = {0, ROW_HEIGHT * (r - first + 1), w, ROW_HEIGHT * (r + lines - first + 2)};
    }
    if (r >= first) {
      paint_quote_row(e, rec, style, 0, y, w, y + ROW_HEIGHT);
      paint_alert_mark(alert_mark_of_slot(k), 0, y);
      y += ROW_HEIGHT;
    }
    ++r;
    for (int level = 0; level < lines && y < h; ++level, ++r) {
      if (r < first) continue;
      paint_offer_line(e, rec, style, 0, y, w, y + ROW_HEIGHT, level);
      y += ROW_HEIGHT;
    }
  }
  // The selected block's frame lies on its outline: the grid lines above and below it, its left
  // edge and the last column. A row's text fills every row between its grid lines (the accents of
  // capitals the first, the descenders the last), and the alert mark sits in its corner, so a
  // frame any further in would cover them.
  if (met) draw_rect(block.left, block.top, block.right - 1, block.bottom, SELECTION_RED, 0, false);
}

int table_changed_rows(Rect* out, int cap) {
  MarketGuard guard(market_lock());
  const PaintedTable& p = g_painted;
  if (!p.valid || p.first_row != g_table.first_row || p.selected != g_table.selected_index) return -1;
  // The order the next paint would show: a change that moves rows paints the whole table.
  static PaintedBlock now[WATCH_SLOTS];
  static ShownOrder next;
  make_order(next);
  if (table_blocks(next, p.first_row, p.height, now, WATCH_SLOTS) != p.count) return -1;
  int n = 0;
  for (int i = 0; i < p.count; ++i) {
    const PaintedBlock& was = p.block[i];
    if (now[i].slot != was.slot || now[i].top != was.top || now[i].bottom != was.bottom) return -1;
    if (now[i].stamp == was.stamp) continue;
    if (n == cap) return -1;
    out[n++] = Rect{0, was.top, p.width, was.bottom};
  }
  return n;
}

uint32_t shown_instrument_stamp() {
  MarketGuard guard(market_lock());
  const WatchEntry* e = shown_watch_entry();
  return e ? block_stamp(e, record_for(e)) : 0;
}

int update_shown_order() {
  make_order(g_order);
  return g_order.count;
}

int shown_slot(int position) {
  const ShownOrder& o = current_order();
  return position >= 0 && position < o.count ? o.slot[position] : -1;
}

int shown_position(int slot) { return slot >= 0 && slot < WATCH_SLOTS ? current_order().position[slot] : -1; }

int watched_count() { return current_order().count; }

int table_row_count() {
  int rows = 0;
  for (const Watched at : shown_rows(current_order())) rows += lines_seen(at.entry) + 1;
  return rows;
}

int instrument_rows(int index, int* first, int* end) {
  if (index < 0 || index >= WATCH_SLOTS) return -1;
  // The rows above the block: those of the instruments shown before it (all of them for a slot
  // not shown, whose one row would follow the last block).
  const ShownOrder& o = current_order();
  const int before = o.position[index] < 0 ? o.count : o.position[index];
  int s = 0;
  for (int i = 0; i < before; ++i) s += lines_seen(watch_entry_at(o.slot[i])) + 1;
  const WatchEntry* e = watch_entry_at(index);
  *first = s;
  *end = s + (e ? lines_seen(e) : 0) + 1;
  return 0;
}

bool scroll_to_instrument(int index) {
  int s, e;
  if (instrument_rows(index < 0 ? g_table.selected_index : index, &s, &e) != 0) return false;
  const int v = visible_rows();
  if (s < g_table.first_row)
    g_table.first_row = s;
  else if (e >= g_table.first_row + v)
    g_table.first_row = e - v + 1;
  if (g_table.first_row < 0) g_table.first_row = 0;
  return true;
}

int hit_test_table(int y) {
  if (y < ROW_HEIGHT) return INT_MAX;  // the header
  int top = ROW_HEIGHT * (1 - g_table.first_row);
  for (const Watched at : shown_rows(current_order())) {
    const int height = (lines_seen(at.entry) + 1) * ROW_HEIGHT;
    if (y >= top && y < top + height) return at.slot;
    top += height;
  }
  return INT_MAX;
}

void ensure_selection_visible(int index) {
  bool done;
  {
    MarketGuard guard(market_lock());
    done = scroll_to_instrument(index);
  }
  if (done) platform_repaint();
}

void move_selection(int arrow_key) {
  if (arrow_key != VK_UP_KEY && arrow_key != VK_DOWN_KEY) return;
  bool done;
  {
    MarketGuard guard(market_lock());
    step_selection(arrow_key);
    done = scroll_to_instrument(-1);
  }
  if (done) platform_repaint();
}

int select_instrument_by_name(const char* name) {
  if (!name || !name[0]) return 0;
  int found = -1;
  {
    MarketGuard guard(market_lock());
    // The whole list: an instrument the filter hides is selected all the same.
    for (const Watched at : watched_slots()) {
      char code[sizeof at.entry->short_name + 1];
      copy_field(code, sizeof code, at.entry->short_name, sizeof at.entry->short_name);
      if (std::strcmp(code, name) == 0) {
        found = at.slot;
        break;
      }
    }
    if (found >= 0) {
      g_table.selected_index = found;
      if (selected_position() >= 0) scroll_to_instrument(found);
    }
  }
  if (found < 0) return 0;
  platform_repaint();
  return 1;
}

bool select_at(int y) {
  bool changed, shown;
  {
    MarketGuard guard(market_lock());
    const int index = hit_test_table(y);
    changed = index != g_table.selected_index;
    g_table.selected_index = index;
    shown = scroll_to_instrument(-1);
  }
  if (changed || shown) platform_repaint();
  return changed;
}

void table_scroll_command(int code, int position) {
  bool changed;
  int pos;
  {
    MarketGuard guard(market_lock());
    const int before = g_table.selected_index;
    switch (code) {
      case SB_LINEUP:
      case SB_PAGEUP: step_selection(VK_UP_KEY); break;
      case SB_LINEDOWN:
      case SB_PAGEDOWN: step_selection(VK_DOWN_KEY); break;
      case SB_THUMBPOSITION:
      case SB_THUMBTRACK:
        if (shown_slot(position) >= 0) g_table.selected_index = shown_slot(position);
        break;
      default: break;
    }
    changed = g_table.selected_index != before;
    if (changed) scroll_to_instrument(-1);
    pos = std::max(selected_position(), 0);
  }
  view_set_scroll_pos(VIEW_TABLE, SB_VERT, pos, true);
  g_table.scrollbar_countdown = SCROLLBAR_TICKS;
  if (changed) platform_repaint();
}

void show_table_scrollbar(int ticks) {
  int n, pos;
  {
    MarketGuard guard(market_lock());
    n = watched_count();
    pos = std::max(selected_position(), 0);
  }
  if (n == 0) return;
  view_set_scroll_range(VIEW_TABLE, SB_VERT, 0, n - 1);
  view_set_scroll_pos(VIEW_TABLE, SB_VERT, pos, true);
  g_table.scrollbar_countdown = ticks;
}

void table_scrollbar_tick() {
  if (g_table.scrollbar_countdown <= 0) return;
  if (g_table.scrollbar_countdown > 1 && !g_table.scrollbar_visible) {
    g_table.scrollbar_visible = true;
    view_show_scroll_bar(VIEW_TABLE, SB_VERT, true);
  } else if (g_table.scrollbar_countdown == 1) {
    g_table.scrollbar_visible = false;
    view_show_scroll_bar(VIEW_TABLE, SB_VERT, false);
  }
  --g_table.scrollbar_countdown;
}
