// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers the view files share: prices in ten-thousandths, markers. Private to src/views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gfx/surface.h"
#include "util/text.h"
#include "view.h"

namespace views_detail {

// A price with its extra digits in ten-thousandths; extra digits of 100 or more count as none.
inline int64_t price_units(int32_t price, uint8_t extra) {
  return static_cast<int64_t>(price) * 100 + (extra < 100 ? extra : 0);
}

// The width a view lays itself out in: its surface's visible width (the rows are rounded up to a
// multiple of 4 pixels, and the columns past the visible width are never shown).
inline int view_width(const Surface& s) {
  return s.visible_width > 0 && s.visible_width <= s.surface_width ? s.visible_width : s.surface_width;
}

// Percent change of shown against base, both in ten-thousandths, in hundredths of a percent.
int32_t units_change(int64_t shown, int64_t base);

// A marker byte: 1..128 tells a rise, 129..255 a fall, 0 nothing.
inline bool marker_rise(uint8_t m) { return m >= 1 && m <= 128; }
inline bool marker_fall(uint8_t m) { return m >= 129; }

// The precision the information view and the transaction list show an instrument with: the
// entry's byte, after the futures rule set it to 0 for "01F" codes that carry no decimals.
int shown_precision(WatchEntry* entry, const InstrumentRecord* record);

// One value in its cell, in STYLE_8C_BOLD when bold, else STYLE_8C: right-aligned to x when align
// is TEXT_RIGHT, else drawn from x. Its ink keeps within ink_left .. ink_right - 1, so a blank
// column always parts it from the next cell: a text too wide is drawn plain instead of bold, then
// in its shorter form (shorter, when not null), and as the last resort clipped at the cell, the
// end toward the cell's far side kept. Leaves STYLE_8C selected.
void draw_cell(const char* text, const char* shorter, int x, int top, uint16_t align, bool bold, Rgb colour,
               int ink_left, int ink_right);

// draw_cell in two halves, for a caller whose shorter form costs work to make: draw_cell_long draws
// text alone, bold or plain, moved inside the cell but never abbreviated nor clipped, and gives 1, or
// 0 with nothing drawn (an empty text too); only on 0 does the caller make the shorter form and call
// draw_cell_short, which does the rest. Both leave STYLE_8C selected.
int draw_cell_long(const char* text, int x, int top, uint16_t align, bool bold, Rgb colour, int ink_left,
                   int ink_right);
void draw_cell_short(const char* text, const char* shorter, int x, int top, uint16_t align, bool bold, Rgb colour,
                     int ink_left, int ink_right);

}  // namespace views_detail

namespace views_detail {

// The two-character trading-phase field as the code the status texts look up (low byte first).
inline unsigned status_code(const char (&s)[2]) {
  return static_cast<uint8_t>(s[0]) | static_cast<unsigned>(static_cast<uint8_t>(s[1])) << 8;
}

}  // namespace views_detail
