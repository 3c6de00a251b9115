// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument information view: the writes it makes into the records, the change texts, and
// the sixteen-row and compact layouts.
#include "views/info_view.h"

#include <algorithm>
#include <cstring>

#include "gfx/font.h"
#include "market/portfolio.h"
#include "util/format.h"
#include "util/text.h"
#include "view_common.h"
#include "views/portfolio_view.h"
#include "views/view.h"

using namespace views_detail;

namespace {

// Shows one instrument's record as a title bar and a grid of labelled rows. paint_info_view
// fetches the shown entry and its record, overwrites extra price digits where the entry does not
// use four decimals, then has info_changes compute the percent changes, so both work from the same
// prices. The width then picks one of two layouts, and each ends by handing the next free row to
// paint_position_rows. Without a record only the title bar, boxes and labels are drawn. The record
// is shared, so what is written into it here outlasts the paint.
inline constexpr int PHONE_WIDTH = 176;
inline constexpr int FIRST_ROW_TOP = 15;  // below the title bar
// The rows are never wider than on the widest handheld screen: on a wider view a value stands
// beside its label, not at the far edge.
inline constexpr int ROWS_MAX_WIDTH = 320;

// Labels of the sixteen-row layout, one a row.
const char* const full_labels[16] = {
    "Czas",        "TKO",          "Kurs",          "Wolumen",     "LOP",        "Odniesienie",
    "Otwarcie",    "Max",          "Min",           "Widełki max"_pl, "Widełki min"_pl, "Obrót razem"_pl,
    "Wol.łączny"_pl, "Zamknięcie"_pl, "Rozliczeniowy", "Status",
};
// Labels of the compact layout; row 0 has none.
const char* const compact_labels[10] = {
    "", "TKO", "Otw., kurs", "Wolumen", "LOP", "Odnies.", "Min, Max", "Wid. min,max", "Obrót razem"_pl, "Rozl., zamk.",
};

// Shown prices: whole units at precision 0, else with decimals; grouped with spaces.
struct PriceText {
  char text[48];
};

// The text is returned by value, so in a call such as value(1, price(...).text) the temporary
// lives until the drawing call returns. A pointer to .text kept beyond that statement would
// dangle.
PriceText price_text(int32_t price, uint8_t extra, int precision, bool spaces) {
  PriceText p{};
  append_text(p.text, sizeof p.text, format_quote_price(price, precision != 0, true, extra));
  if (spaces) dots_to_spaces(p.text);
  return p;
}

struct Spaced {
  char text[48];
};

Spaced spaced(const char* t) {
  Spaced s{};
  append_text(s.text, sizeof s.text, t);
  dots_to_spaces(s.text);
  return s;
}

// The terminator goes in first because append_text continues whatever string the buffer already
// holds. A change of -1234 hundredths comes out as "-12,34%".
void change_text(char* out, size_t cap, int32_t change) {
  out[0] = 0;
  append_text(out, cap, format_fixed2(change));
  append_text(out, cap, "%");
}

// The boxes of one row: a label box 0..label_right and a value box label_right..right, or one box.
void row_boxes(int left, int top, int label_right, int right) {
  // Passing label_right equal to left leaves the label box out, so the second rectangle covers the
  // whole row. Each box ends on the line where the next row begins, so neighbouring rows share a
  // border.
  if (label_right > left) draw_rect(left, top, label_right, top + ROW_HEIGHT, BOX_FRAME, BOX_FILL, true);
  draw_rect(label_right, top, right, top + ROW_HEIGHT, BOX_FRAME, BOX_FILL, true);
}

// The last price: bold and coloured while its marker lasts.
void draw_last_price(const char* text, int left, int top, int right, uint16_t align, uint8_t marker) {
  // The fall marker is tested only when the marker is not a rise; a value that is neither gives
  // plain black text.
  if (marker_rise(marker))
    draw_text(text, left, top, right, align | TEXT_BOLD, rise_colour());
  else if (marker_fall(marker))
    draw_text(text, left, top, right, align | TEXT_BOLD, fall_colour());
  else
    draw_text(text, left, top, right, align, TEXT_BLACK);
}

// Below the quote's rows, when the portfolio holds the instrument: the quantity at its average
// cost, the value, and the profit in złoty and percent in the rise and fall colours.
void paint_position_rows(const char* code, int left, int top, int label_right, int right) {
  PositionTexts x;
  // No position held means no extra rows at all, not empty ones. The texts in x may be read only
  // after position_texts has returned true.
  if (!code || !position_texts(code, &x)) return;
  const char* labels[3] = {"Portfel", "Wartość"_pl, "Zysk"};
  // Room for the longest parts: 23 characters of quantity, 4 of " po " and 31 of average, plus the
  // terminator, make 59 bytes.
  char held[80];
  copy_text(held, sizeof held, x.quantity);
  append_text(held, sizeof held, " po ");
  append_text(held, sizeof held, x.average);
  const Rgb ink = x.profit_grosze > 0 ? rise_colour() : x.profit_grosze < 0 ? change_fall_colour() : TEXT_BLACK;
  for (int p = 0; p < 3; ++p) {
    const int y = top + ROW_HEIGHT * p;
    row_boxes(left, y, label_right, right);
    draw_text(labels[p], left + 4, y + 1, 0, TEXT_BOLD, TEXT_BLACK);
  }
  draw_text(held, label_right + 4, top + 1, right - 4, TEXT_RIGHT, TEXT_BLACK);
  draw_text(x.value, label_right + 4, top + ROW_HEIGHT + 1, right - 4, TEXT_RIGHT, TEXT_BLACK);
  // A held position without a usable price has empty value and profit texts: its quantity row is
  // still filled, while the other two keep their label and an empty value box.
  if (x.profit[0]) {
    // The percent only where both stand apart: a phone's row holds the złoty alone.
    const int room = right - 4 - (label_right + 4);
    // The percent starts at the left limit and the amount ends at the right one, so they share the
    // row only with at least 6 pixels between them. Widths of 40 and 60 need a room of 106; at 105
    // the percent is dropped.
    if (text_width(x.profit_pct, TEXT_BOLD) + text_width(x.profit, TEXT_BOLD) + 6 <= room)
      draw_text(x.profit_pct, label_right + 4, top + 2 * ROW_HEIGHT + 1, 0, TEXT_BOLD, ink);
    draw_text(x.profit, label_right + 4, top + 2 * ROW_HEIGHT + 1, right - 4, TEXT_RIGHT | TEXT_BOLD, ink);
  }
}

}  // namespace

InfoChanges info_changes(InstrumentRecord* r, const WatchEntry* e) {
  InfoChanges c{};
  int32_t price = r->last_price;
  uint8_t extra = r->last_price_x;
  // Negative prices are order codes, and a zero counts as a price only when its extra digits are 1
  // to 99. So -2000, or 0 with extra 0, switches to the theoretical opening price, while 0 with
  // extra 50 stays the last price.
  if (price < 0 || (price == 0 && (extra == 0 || extra > 99))) {
    price = r->theoretical_open;
    extra = r->theoretical_open_x;
    c.opening_mode = true;
  }
  // Leaves both texts empty and change_cache as it was, but opening_mode keeps the value set
  // above, so a caller cannot infer it from empty texts.
  if (price < 1) return c;
  const int64_t shown = price_units(price, extra);
  c.reference_change = units_change(shown, price_units(r->reference_price, r->reference_price_x));
  r->change_cache = c.reference_change;
  change_text(c.against_reference, sizeof c.against_reference, c.reference_change);
  change_text(c.against_open, sizeof c.against_open, units_change(shown, price_units(r->open_price, r->open_price_x)));
  return c;
}

void paint_info_view(Surface& target, int left, int top, int width) {
  const DrawnSurface drawn(target);
  const int w = width;
  WatchEntry* e = shown_watch_entry();
  InstrumentRecord* r = record_of(e);

  // The writes of this view into the model, before anything is drawn.
  const int precision = shown_precision(e, r);
  // Must run before info_changes, which reads several of these fields; otherwise the percentages
  // could rest on digits the rows no longer show. The loop replaces all ten in the record itself,
  // not in a copy.
  if (r && e && e->price_decimals != 4) {
    uint8_t* extras[] = {&r->last_price_x, &r->theoretical_open_x, &r->open_price_x, &r->close_price_x,
                         &r->limit_high_x, &r->limit_low_x,        &r->high_price_x, &r->low_price_x,
                         &r->reference_price_x, &r->settlement_price_x};
    for (uint8_t* x : extras) *x = NO_EXTRA_DIGITS;
  }
  InfoChanges ch{};
  if (r) ch = info_changes(r, e);
  const Rgb change_rgb = change_colour(ch.reference_change);

  select_text_style(STYLE_8C_BOLD);
  draw_title_bar(r, r ? e : nullptr, left, top, left + w - 1, top + ROW_HEIGHT, left + 3, top + 1, 0);
  // Selected after the title bar and before the layouts, because the label column is sized with
  // text_width, which measures in the current style.
  select_text_style(STYLE_8);

  auto row_top = [&](int p) { return top + FIRST_ROW_TOP + ROW_HEIGHT * p; };
  auto price = [&](int32_t v, uint8_t x) { return price_text(v, x, precision, true); };

  // Only a width of exactly 176 gets the compact layout; a narrower view falls into the sixteen
  // rows too.
  if (w != PHONE_WIDTH) {
    // The label column fits this one label in bold, with 4 pixels before the text and 4 after it.
    // A longer entry in full_labels would need this measured text changed as well.
    const int label_right = left + text_width("Rozliczeniowy", TEXT_BOLD) + 8;
    // The right edge is inclusive: a width of 240 ends at left + 239, and a width of 800 stops at
    // left + 319.
    const int box_right = left + std::min(w, ROWS_MAX_WIDTH) - 1;
    const int vl = label_right + 4;  // value box text limits
    const int vr = box_right - 4;
    for (int p = 0; p < 16; ++p) {
      row_boxes(left, row_top(p), label_right, box_right);
      draw_text(full_labels[p], left + 4, row_top(p) + 1, 0, TEXT_BOLD, TEXT_BLACK);
    }
    if (!r) return;
    auto value = [&](int p, const char* t) { draw_text(t, vl, row_top(p) + 1, vr, TEXT_RIGHT, TEXT_BLACK); };
    if (r->quote_time.year != 0)
      draw_text(format_datetime(r->quote_time, true, true, false), vl, row_top(0) + 1, vr, TEXT_CENTER, TEXT_BLACK);
    value(1, price(r->theoretical_open, r->theoretical_open_x).text);
    // The percent stands at the left of the same box whose right side holds the price it was
    // computed from: row 1 in opening mode, row 2 otherwise. Both tests on opening_mode have to
    // stay opposite, or the change would appear twice or beside the wrong price.
    if (ch.opening_mode) draw_text(ch.against_reference, vl, row_top(1) + 1, vr, TEXT_BOLD, change_rgb);
    draw_last_price(price_text(r->last_price, r->last_price_x, precision, false).text, vl, row_top(2) + 1, vr,
                    TEXT_RIGHT, e->price_flash);
    if (!ch.opening_mode) draw_text(ch.against_reference, vl, row_top(2) + 1, vr, TEXT_BOLD, change_rgb);
    value(3, spaced(format_volume_short(r->last_volume, 0, false)).text);
    value(4, spaced(format_uint(r->open_interest, 0, true)).text);
    value(5, price(r->reference_price, r->reference_price_x).text);
    value(6, price(r->open_price, r->open_price_x).text);
    if (!ch.opening_mode) draw_text(ch.against_open, vl, row_top(6) + 1, vr, TEXT_CENTER | TEXT_BOLD, change_rgb);
    value(7, price(r->high_price, r->high_price_x).text);
    value(8, price(r->low_price, r->low_price_x).text);
    value(9, price(r->limit_high, r->limit_high_x).text);
    value(10, price(r->limit_low, r->limit_low_x).text);
    value(11, spaced(format_volume_short(r->turnover, 0, false)).text);
    value(12, spaced(format_volume_short(r->total_volume, 0, false)).text);
    value(13, price(r->close_price, r->close_price_x).text);
    value(14, price(r->settlement_price, r->settlement_price_x).text);
    value(15, spaced(trading_status_text(status_code(r->status), false)).text);
    paint_position_rows(r->short_name, left, row_top(16), label_right, box_right);
    return;
  }

  // The phone screen: ten rows, two values in most of them.
  const int label_right = left + text_width("Wid. min,max ", TEXT_BOLD) + 8;
  const int vl = label_right + 4;
  const int vr = left + w - 5;
  // Row 0 has no label column: the quote time starts at its left and the status is aligned to its
  // right within one box.
  row_boxes(left, row_top(0), left, left + w - 1);
  for (int p = 1; p < 10; ++p) {
    row_boxes(left, row_top(p), label_right, left + w - 1);
    draw_text(compact_labels[p], left + 4, row_top(p) + 1, 0, TEXT_BOLD, TEXT_BLACK);
  }
  if (!r) return;
  auto left_value = [&](int p, const char* t) { draw_text(t, vl, row_top(p) + 1, 0, 0, TEXT_BLACK); };
  auto right_value = [&](int p, const char* t) { draw_text(t, vl, row_top(p) + 1, vr, TEXT_RIGHT, TEXT_BLACK); };
  if (r->quote_time.year != 0)
    draw_text(format_datetime(r->quote_time, true, true, false), left + 2, row_top(0) + 1, 0, 0, TEXT_BLACK);
  draw_text(spaced(trading_status_text(status_code(r->status), false)).text, left + 2, row_top(0) + 1, vr,
            TEXT_RIGHT, TEXT_BLACK);
  // Outside opening mode these rows carry no percent, since the left of row 2 is taken by the
  // opening price; info_changes has still stored the change in the record.
  if (ch.opening_mode) draw_text(ch.against_reference, vl, row_top(1) + 1, 0, TEXT_BOLD, change_rgb);
  right_value(1, price(r->theoretical_open, r->theoretical_open_x).text);
  left_value(2, price(r->open_price, r->open_price_x).text);
  draw_last_price(price_text(r->last_price, r->last_price_x, precision, false).text, vl, row_top(2) + 1, vr,
                  TEXT_RIGHT, e->price_flash);
  left_value(3, spaced(format_volume_short(r->last_volume, 0, false)).text);
  right_value(3, spaced(format_volume_short(r->total_volume, 0, false)).text);
  right_value(4, spaced(format_uint(r->open_interest, 0, true)).text);
  right_value(5, price(r->reference_price, r->reference_price_x).text);
  // The left and right values follow the order of the words in compact_labels, here "Min, Max", so
  // a label and its two calls must change together.
  left_value(6, price(r->low_price, r->low_price_x).text);
  right_value(6, price(r->high_price, r->high_price_x).text);
  left_value(7, price(r->limit_low, r->limit_low_x).text);
  right_value(7, price(r->limit_high, r->limit_high_x).text);
  right_value(8, spaced(format_volume_short(r->turnover, 0, false)).text);
  left_value(9, price(r->settlement_price, r->settlement_price_x).text);
  right_value(9, price(r->close_price, r->close_price_x).text);
  // Row 10 is the first below the ten compact rows, as row 16 is in the other layout; adding a row
  // means moving this index too.
  paint_position_rows(r->short_name, left, row_top(10), label_right, left + w - 1);
}
