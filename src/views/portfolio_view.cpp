// SPDX-License-Identifier: GPL-3.0-or-later
// The page "Portfel": a header bar, one block a position (one row on a wide page, two on a
// narrow one), the total row and the realised profit. Start reading at paint_portfolio_page.
#include "views/portfolio_view.h"

#include <cstdio>
#include <cstring>

#include "gfx/font.h"
#include "market/instruments.h"
#include "market/lock.h"
#include "util/format.h"
#include "util/text.h"
#include "view_common.h"
#include "views/view.h"

using namespace views_detail;

namespace {

// From this width every value of a position stands in one row.
inline constexpr int ONE_ROW_WIDTH = 400;
inline constexpr int NAME_WIDTH_WIDE = 72;
inline constexpr Rgb TOTAL_FILL = 0xE8E8E8;

// The eight columns: the name, then seven values right-aligned in equal slots.
const char* const titles[8] = {"Walor", "Liczba", "Śr. koszt"_pl, "Kurs", "Wartość"_pl, "Zysk zł"_pl, "Zysk %",
                               "Zm. dziś"_pl};

struct Layout {
  int width;
  bool one_row;
  int rows_per_block;
  int right[8];  // right edge of each value column (the name column's is its slot's end)
  int row_of[8]; // the row of a block a column stands in
};

Layout layout_of(int width) {
  Layout l{};
  l.width = width;
  l.one_row = width >= ONE_ROW_WIDTH;
  l.rows_per_block = l.one_row ? 1 : 2;
  if (l.one_row) {
    const int name = NAME_WIDTH_WIDE;
    const int slot = (width - 2 - name) / 7;
    l.right[0] = name;
    for (int c = 1; c < 8; ++c) l.right[c] = name + slot * c;
  } else {
    // Row one: name, quantity, average, price; row two: value, profit, percent, day change. The
    // slots follow what their texts need at 240 pixels: a value of 100 000 zł and more, a
    // percent of a few characters.
    static const int row1[4] = {290, 470, 730, 1000}, row2[4] = {290, 560, 750, 1000};
    const int span = width - 2;
    for (int c = 0; c < 4; ++c) {
      l.right[c] = span * row1[c] / 1000;
      l.right[c + 4] = span * row2[c] / 1000;
      l.row_of[c + 4] = 1;
    }
  }
  return l;
}

int left_of(const Layout& l, int c) {
  if (l.one_row) return c == 0 ? 0 : l.right[c - 1];
  return c % 4 == 0 ? 0 : l.right[c - 1];
}

const char* signed_money(int64_t grosze, char* out, size_t cap) {
  char text[40];
  portfolio_money_text(grosze, true, text, sizeof text);
  copy_text(out, cap, grosze > 0 ? "+" : "");
  append_text(out, cap, text);
  return out;
}

Rgb sign_colour(int64_t v) { return v > 0 ? rise_colour() : v < 0 ? change_fall_colour() : TEXT_BLACK; }

// A value right-aligned in its column; a value too wide loses its grosze, then is clipped.
void value_cell(const Layout& l, int c, int top, const char* text, bool bold, Rgb colour) {
  if (!text[0]) return;
  char shorter[40];
  copy_text(shorter, sizeof shorter, text);
  if (char* comma = std::strrchr(shorter, ','); comma && std::strchr(text, '%') == nullptr) *comma = 0;
  draw_cell(text, shorter, l.right[c] - 2, top + 1, TEXT_RIGHT, bold, colour, left_of(l, c) + 1, l.right[c]);
}

void header(const Layout& l) {
  const int h = ROW_HEIGHT * l.rows_per_block;
  draw_rect(0, 0, l.width - 1, h, BAR_FRAME, BAR_FILL, true);
  draw_line(1, 1, l.width - 2, 1, BAR_LIGHT);
  select_text_style(STYLE_8C);
  for (int c = 0; c < 8; ++c) {
    const int top = ROW_HEIGHT * l.row_of[c] + 1;
    if (c == 0)
      draw_text(titles[c], 3, top, 0, 0, TEXT_WHITE);
    else
      draw_text(titles[c], 0, top, l.right[c] - 2, TEXT_RIGHT, TEXT_WHITE);
  }
}

// One block's frame and background.
void block(const Layout& l, int top, Rgb fill) {
  draw_rect(0, top, l.width - 1, top + ROW_HEIGHT * l.rows_per_block, GRID_GREY, fill, true);
}

// Totals of the positions that have a value.
struct Totals {
  int64_t value = 0, cost = 0, profit = 0, day = 0, realised = 0;
  int held = 0, unvalued = 0;
};

}  // namespace

bool position_texts(const char* code, PositionTexts* out) {
  *out = PositionTexts{};
  const PortfolioPosition* p = portfolio_position_of(code);
  if (!p || p->quantity <= 0) return false;
  const InstrumentRecord* r = find_instrument(code);
  const int decimals = price_decimals_of(code, r ? r->full_name : nullptr);
  const PortfolioValuation v = portfolio_value(*p, r, decimals);
  std::snprintf(out->quantity, sizeof out->quantity, "%s", format_uint(static_cast<uint32_t>(p->quantity > UINT32_MAX ? UINT32_MAX : p->quantity), 0, true));
  dots_to_spaces(out->quantity);
  // The average is a cost, not a quoted price: to the grosz (a hundredth of a point), the currency
  // pairs' four places kept.
  const int64_t average = decimals == 4 ? v.average : (v.average + 50) / 100 * 100;
  portfolio_price_text(average, decimals == 4 ? 4 : 2, true, out->average, sizeof out->average);
  if (v.price != PORTFOLIO_NO_VALUE) {
    portfolio_price_text(v.price, decimals, true, out->price, sizeof out->price);
  } else if (r && (r->last_price == -2000 || r->last_price == -10000)) {
    copy_text(out->price, sizeof out->price, r->last_price == -2000 ? "PCRO" : "PKC");
  }
  if (v.value != PORTFOLIO_NO_VALUE) {
    out->valued = true;
    portfolio_money_text(v.value, true, out->value, sizeof out->value);
    signed_money(v.profit, out->profit, sizeof out->profit);
    out->profit_grosze = v.profit;
    if (p->cost > 0) std::snprintf(out->profit_pct, sizeof out->profit_pct, "%s%s%%", v.profit_bp > 0 ? "+" : "", format_fixed2(v.profit_bp));
  }
  if (v.day_change != PORTFOLIO_NO_VALUE) {
    signed_money(v.day_change, out->day_change, sizeof out->day_change);
    out->day_grosze = v.day_change;
  }
  return true;
}

bool position_cell_amount(const InstrumentRecord& record, bool profit, int64_t* amount) {
  const PortfolioPosition* p = portfolio_position_of(record.short_name);
  if (!p || p->quantity <= 0) return false;
  // The price portfolio_value takes, without the average and the percent a cell does not show.
  int64_t price;
  if (record.last_price > 0)
    price = price_units(record.last_price, record.last_price_x);
  else if (record.last_price == 0 && record.reference_price > 0)
    price = price_units(record.reference_price, record.reference_price_x);
  else
    return false;
  const int64_t value = portfolio_amount(p->quantity, price, p->multiplier);
  *amount = profit ? value - p->cost : value;
  return true;
}

void position_cell_text(const InstrumentRecord& record, bool profit, char* out, size_t cap) {
  out[0] = 0;
  int64_t amount = 0;
  if (!position_cell_amount(record, profit, &amount)) return;
  if (profit)
    signed_money(amount, out, cap);
  else
    portfolio_money_text(amount, true, out, cap);
}

int portfolio_page_height(int width) {
  const Layout l = layout_of(width);
  MarketGuard guard(market_lock());
  int held = 0;
  for (int i = 0; i < portfolio_position_count(); ++i) held += portfolio_position_at(i)->quantity > 0;
  return ROW_HEIGHT * l.rows_per_block * (held + 2) + ROW_HEIGHT + 2;
}

void paint_portfolio_page(Surface& target) {
  const DrawnSurface drawn(target);
  const Layout l = layout_of(view_width(target));
  clear_surface(BOX_FILL);
  header(l);
  const int block_h = ROW_HEIGHT * l.rows_per_block;
  int top = block_h;
  Totals t;
  MarketGuard guard(market_lock());
  for (int i = 0; i < portfolio_position_count(); ++i) {
    const PortfolioPosition* p = portfolio_position_at(i);
    t.realised += p->realised;
    PositionTexts x;
    if (!position_texts(p->code, &x)) continue;
    t.held += 1;
    if (x.valued) {
      const InstrumentRecord* r = find_instrument(p->code);
      const PortfolioValuation v = portfolio_value(*p, r, 2);
      t.value += v.value;
      t.cost += p->cost;
      t.profit += v.profit;
      if (v.day_change != PORTFOLIO_NO_VALUE) t.day += v.day_change;
    } else {
      t.unvalued += 1;
    }
    if (top >= target.surface_height) continue;  // counted for the totals, not drawn
    block(l, top, BOX_FILL);
    select_text_style(STYLE_8C_BOLD);
    draw_text_cut(p->code, 3, top + 1, l.right[0] - 1, 0, TEXT_BLACK);
    auto cell = [&](int c, const char* text, Rgb colour) { value_cell(l, c, top + ROW_HEIGHT * l.row_of[c], text, false, colour); };
    cell(1, x.quantity, TEXT_BLACK);
    cell(2, x.average, TEXT_BLACK);
    cell(3, x.price, TEXT_BLACK);
    cell(4, x.value, TEXT_BLACK);
    cell(5, x.profit, sign_colour(x.profit_grosze));
    cell(6, x.profit_pct, sign_colour(x.profit_grosze));
    cell(7, x.day_change, sign_colour(x.day_grosze));
    top += block_h;
  }
  if (!t.held) {
    select_text_style(STYLE_8C);
    draw_text("Brak pozycji."_pl, 3, top + 1, 0, 0, TEXT_BLACK);
    top += ROW_HEIGHT;
  }
  // The totals: what has a value; a position without a price is left out and said so by a "*".
  block(l, top, TOTAL_FILL);
  select_text_style(STYLE_8C_BOLD);
  draw_text(t.unvalued ? "Razem*" : "Razem", 3, top + 1, 0, 0, TEXT_BLACK);
  char value[40], profit[40], pct[24], day[40];
  portfolio_money_text(t.value, true, value, sizeof value);
  signed_money(t.profit, profit, sizeof profit);
  pct[0] = 0;
  if (t.cost > 0) {
    const int32_t bp = portfolio_profit_bp(t.profit, t.cost);
    std::snprintf(pct, sizeof pct, "%s%s%%", bp > 0 ? "+" : "", format_fixed2(bp));
  }
  signed_money(t.day, day, sizeof day);
  value_cell(l, 4, top + ROW_HEIGHT * l.row_of[4], value, true, TEXT_BLACK);
  value_cell(l, 5, top + ROW_HEIGHT * l.row_of[5], profit, true, sign_colour(t.profit));
  value_cell(l, 6, top + ROW_HEIGHT * l.row_of[6], pct, true, sign_colour(t.profit));
  value_cell(l, 7, top + ROW_HEIGHT * l.row_of[7], day, true, sign_colour(t.day));
  top += block_h;
  char realised[64], money[40];
  std::snprintf(realised, sizeof realised, "Zysk zrealizowany: %s zł"_pl, signed_money(t.realised, money, sizeof money));
  select_text_style(STYLE_8C);
  draw_text(realised, 3, top + 2, 0, 0, sign_colour(t.realised));
}

void portfolio_page_rgb(int width, int min_height, std::vector<uint8_t>* rgb, int* height) {
  const int w = width < 4 ? 4 : (width + 3) / 4 * 4;
  int h = portfolio_page_height(width);
  if (h < min_height) h = min_height;
  std::vector<uint32_t> bits(static_cast<size_t>(w) * static_cast<size_t>(h));
  Surface s{};
  s.visible_width = width < 4 ? 4 : width;
  s.surface_width = w;
  s.surface_height = h;
  s.client_rect = s.clip_rect = Rect{0, 0, w, h};
  s.bits = bits.data();
  paint_portfolio_page(s);
  rgb->resize(static_cast<size_t>(s.visible_width) * static_cast<size_t>(h) * 3);
  uint8_t* out = rgb->data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < s.visible_width; ++x) {
      const uint32_t p = bits[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
      *out++ = static_cast<uint8_t>(p >> 16);
      *out++ = static_cast<uint8_t>(p >> 8);
      *out++ = static_cast<uint8_t>(p);
    }
  *height = h;
}
