// SPDX-License-Identifier: GPL-3.0-or-later
// Bitmap fonts: loading the glyph tables, text styles, measuring and boxed text output onto the surface.
#include "gfx/font.h"

#include <bit>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "util/format.h"
#include "util/text.h"

// Font "8", by the high hexadecimal digit of the code (rows) and the low digit (columns).
// tools/fontgen reads this table and the rows of font "8c" below: keep their form.
constexpr uint8_t width_table_8[256] = {
    3,  3, 3, 3, 3, 3, 3, 3, 3, 3,  3, 3, 3, 3, 3, 3,  // 0_
    3,  3, 3, 3, 3, 3, 3, 3, 3, 3,  3, 3, 3, 3, 3, 3,  // 1_
    2,  3, 5, 7, 6, 8, 6, 2, 3, 3,  4, 6, 3, 3, 3, 5,  // 2_
    6,  6, 6, 6, 6, 6, 6, 6, 6, 6,  3, 3, 6, 6, 6, 6,  // 3_
    11, 7, 7, 7, 8, 7, 6, 8, 8, 3,  5, 7, 6, 9, 8, 8,  // 4_
    7,  8, 8, 7, 7, 8, 7, 11, 7, 7, 7, 3, 5, 3, 6, 6,  // 5_
    3,  6, 6, 6, 6, 6, 3, 6, 6, 2,  2, 6, 2, 8, 6, 6,  // 6_
    6,  6, 3, 5, 3, 6, 6, 8, 5, 5,  5, 4, 2, 3, 7, 3,  // 7_
    3,  3, 3, 3, 5, 6, 5, 5, 3, 11, 7, 6, 7, 7, 7, 7,  // 8_
    3,  3, 3, 4, 4, 6, 5, 5, 3, 9,  5, 6, 5, 4, 5, 5,  // 9_
    3,  3, 5, 7, 6, 8, 2, 6, 3, 9,  7, 6, 6, 3, 8, 7,  // A_
    4,  6, 3, 4, 3, 6, 6, 3, 3, 6,  5, 6, 6, 5, 4, 5,  // B_
    8,  7, 7, 7, 7, 6, 7, 7, 7, 7,  7, 7, 7, 3, 3, 8,  // C_
    8,  8, 8, 8, 8, 8, 8, 6, 8, 8,  8, 8, 8, 7, 7, 6,  // D_
    4,  6, 6, 6, 6, 3, 6, 6, 6, 6,  6, 6, 6, 3, 4, 8,  // E_
    7,  6, 6, 6, 6, 6, 6, 6, 4, 6,  6, 6, 6, 5, 3, 5,  // F_
};

// Font "8c" is font "8" with wider digits and Latin letters (the rows 3_ to 7_) and a wider F3.
namespace {
constexpr uint8_t wide_rows_8c[5 * 16] = {
    7,  6, 7, 7, 6, 7, 7, 7,  7, 7,  3, 3, 6, 6,  6, 6,  // 3_
    11, 8, 7, 8, 8, 7, 7, 8,  9, 3,  6, 7, 6, 10, 8, 9,  // 4_
    7,  9, 8, 8, 7, 8, 8, 10, 9, 7,  8, 3, 5, 3,  6, 6,  // 5_
    3,  7, 7, 7, 7, 7, 4, 7,  7, 2,  4, 7, 2, 10, 7, 7,  // 6_
    7,  7, 5, 6, 4, 7, 7, 10, 6, 7,  6, 4, 2, 3,  7, 3,  // 7_
};
constexpr uint8_t WIDTH_8C_F3 = 7;

struct WidthTable {
  uint8_t width[256];
};

constexpr WidthTable widths_8c() {
  WidthTable t{};
  for (int c = 0; c < 256; ++c) t.width[c] = width_table_8[c];
  for (int i = 0; i < 5 * 16; ++i) t.width[0x30 + i] = wide_rows_8c[i];
  t.width[0xF3] = WIDTH_8C_F3;
  return t;
}
constexpr WidthTable width_table_8c_data = widths_8c();
}  // namespace

const uint8_t (&width_table_8c)[256] = width_table_8c_data.width;

int text_line_height = 14;

namespace {

constexpr int TAB_PITCH = 39;  // tab stops every 39 pixels from the box's left edge

// The five tables in loading order, with the size each must have.
struct FontTableSpec {
  int number;        // resource number
  const char* name;  // as the messages name it
  uint32_t size;     // bytes
};
constexpr FontTableSpec font_tables[5] = {
    {191, "8", GLYPH_TABLE_SIZE},  {200, "8a", GLYPH_TABLE_SIZE},        {199, "8b", GLYPH_TABLE_SIZE},
    {209, "8c", GLYPH_TABLE_SIZE}, {210, "ar14", GLYPH_TABLE_AR14_SIZE},
};
enum { TABLE_8 = 0, TABLE_8C = 3 };

// A drawable table as row masks, decoded once at load so a glyph costs one store per ink pixel.
struct DecodedFont {
  uint32_t plain[256][GLYPH_CELL_HEIGHT];    // bit i: ink in column i, limited to the glyph's width
  uint32_t doubled[256][GLYPH_CELL_HEIGHT];  // plain | plain << 1: the one-pixel double strike
  uint8_t first_row[256];                    // first row with ink (GLYPH_CELL_HEIGHT when none)
  uint8_t end_row[256];                      // one past the last row with ink
  uint8_t first_column[256];                 // first column with ink (0 when none)
  uint8_t end_column[256];                   // one past the last column with ink (0 when none)
};
DecodedFont decoded_8;
DecodedFont decoded_8c;

// The current text state: written by load_font_tables and select_text_style (window thread).
struct TextState {
  const uint8_t* widths;       // width table of the selected font
  const uint8_t* glyphs;       // its resource image
  const DecodedFont* decoded;  // the same image as row masks
  uint16_t style_flags;        // 0 or TEXT_STRONG
  uint8_t style_number;        // 0, 3 or 4
};
TextState text = {};

// Columns that glyph stamps may touch: everything but while draw_text_clipped runs.
int clip_left = INT_MIN;
int clip_right = INT_MAX;

const uint8_t* loaded_tables[5] = {};  // the resource images, valid for the process's life
ResourceFinder resource_finder = nullptr;

void decode_font(const uint8_t* image, const uint8_t* widths, DecodedFont* out) {
  for (int c = 0; c < 256; ++c) {
    uint32_t limit = (1u << widths[c]) - 1;
    for (int k = 0; k < GLYPH_CELL_HEIGHT; ++k) {
      int row_from_top = (c / 16) * GLYPH_CELL_HEIGHT + k;
      const uint8_t* p = image + 62 + (207 - row_from_top) * 32 + 2 * (c % 16);
      uint32_t bits = static_cast<uint32_t>(p[0]) << 8 | p[1];  // most significant bit = column 0
      uint32_t ink = 0;
      for (int i = 0; i < 16; ++i)
        if (!(bits & (0x8000u >> i))) ink |= 1u << i;
      ink &= limit;
      out->plain[c][k] = ink;
      out->doubled[c][k] = ink | ink << 1;
    }
    int first = 0, end = GLYPH_CELL_HEIGHT;
    while (first < end && !out->plain[c][first]) ++first;
    while (end > first && !out->plain[c][end - 1]) --end;
    out->first_row[c] = static_cast<uint8_t>(first);
    out->end_row[c] = static_cast<uint8_t>(end);
    uint32_t columns = 0;
    for (int k = 0; k < GLYPH_CELL_HEIGHT; ++k) columns |= out->plain[c][k];
    out->first_column[c] = static_cast<uint8_t>(columns ? std::countr_zero(columns) : 0);
    out->end_column[c] = static_cast<uint8_t>(columns ? 32 - std::countl_zero(columns) : 0);
  }
}

void report_table_failure(const FontTableSpec& t, int code, uint32_t actual) {
  char message[96];
  unsigned flags = MB_OK | MB_ICONHAND | MB_TOPMOST;
  if (code == 3) {
    std::snprintf(message, sizeof message, "%s%s #03-%u", "Zły rozmiar tablic fontów_"_pl, t.name,
                  static_cast<unsigned>(t.size));
    platform_message_box(message, format_int(static_cast<int32_t>(actual), 0, true), flags);
  } else {
    std::snprintf(message, sizeof message, "%s%s #0%d", "Nie można załadować tablic fontów_"_pl, t.name, code);
    platform_message_box(message, "", flags);
  }
}

// Pen x where a line of the given width starts: the rule of the first line and of every line after
// a line break.
int line_start(int width, int left, int right, uint16_t f) {
  if (f & TEXT_RIGHT) return right - width;
  if ((f & TEXT_CENTER) && width < right - left) return left + (right - left) / 2 - width / 2;
  return left;
}

// The rare stamps that need rows built on the stack: bold with strong, and any stamp while a clip is
// set (the columns outside it cleared). Kept out of draw_glyph so the common stamps save no
// registers for them.
[[gnu::noinline]] void stamp_merged_rows(const DecodedFont& d, unsigned char c, int x, int top, int w, int bold,
                                         int strong, Rgb colour) {
  const int first = d.first_row[c], count = d.end_row[c] - first;
  uint32_t keep = ~0u;
  if (clip_left != INT_MIN || clip_right != INT_MAX) {
    const int64_t lo = static_cast<int64_t>(clip_left) - x, hi = static_cast<int64_t>(clip_right) - x;
    keep = 0;
    for (int i = 0; i < 32; ++i)
      if (i >= lo && i < hi) keep |= 1u << i;
  }
  uint32_t rows[GLYPH_CELL_HEIGHT];
  for (int k = 0; k < count; ++k) {
    const uint32_t ink = d.plain[c][first + k];
    uint32_t m = ink;
    if (bold) m |= ink << 1;
    if (strong) m |= ink << (bold + 1) | ink << bold;
    rows[k] = m & keep;
  }
  stamp_mask_rows(x, top + first, rows, count, w + bold + strong, colour);
}

}  // namespace

void set_font_resource_finder(ResourceFinder finder) { resource_finder = finder; }

bool load_font_tables() {
  for (int i = 0; i < 5; ++i) {
    const FontTableSpec& t = font_tables[i];
    const Resource* r = resource_finder ? resource_finder(t.number) : find_resource(t.number);
    if (!r) {
      report_table_failure(t, 1, 0);
      return false;
    }
    const uint8_t* data = load_resource(r);
    if (!data) {
      report_table_failure(t, 2, 0);
      return false;
    }
    if (r->size != t.size) {
      report_table_failure(t, 3, r->size);
      return false;
    }
    loaded_tables[i] = data;
  }
  decode_font(loaded_tables[TABLE_8], width_table_8, &decoded_8);
  decode_font(loaded_tables[TABLE_8C], width_table_8c, &decoded_8c);
  select_text_style(STYLE_8);
  return true;
}

void select_text_style(int style) {
  text_line_height = 14;
  switch (style) {
    case STYLE_8:
      text = {width_table_8, loaded_tables[TABLE_8], &decoded_8, 0, 0};
      break;
    case STYLE_8C:
      text = {width_table_8c, loaded_tables[TABLE_8C], &decoded_8c, 0, 3};
      break;
    case STYLE_8C_BOLD:
      text = {width_table_8c, loaded_tables[TABLE_8C], &decoded_8c, TEXT_STRONG, 4};
      break;
    default:
      break;
  }
  // Nothing can be drawn before the tables are loaded.
  if (!text.glyphs) text.decoded = nullptr;
}

int text_width(const char* text_bytes, uint16_t flags) {
  if (!text.widths) return 0;
  uint16_t f = flags | text.style_flags;
  bool strong = f & TEXT_STRONG;
  int extra = strong || (text.style_number == 0 && (f & TEXT_BOLD)) ? 1 : 0;
  int w = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text_bytes); *p; ++p) {
    unsigned char c = *p;
    if (c == 13 || c == 10) break;
    if (c == 9) w = (w / TAB_PITCH + 1) * TAB_PITCH;
    w += text.widths[c] + (c == 32 ? 1 : 0) + extra;
  }
  return strong ? w + 1 : w;
}

int text_height(const char*) { return text_line_height - 1; }

int draw_glyph(unsigned char c, int x, int top, int tab_origin, uint16_t flags, Rgb colour) {
  if (c == 9) return tab_origin + ((x - tab_origin) / TAB_PITCH + 1) * TAB_PITCH;
  if (!text.decoded) return x;
  flags |= text.style_flags;
  int w = text.widths[c];
  int bold = text.style_number != 3 && text.style_number != 4 && (flags & TEXT_BOLD) ? 1 : 0;
  int strong = flags & TEXT_STRONG ? 1 : 0;
  // Stamps at x (bold), then at x + bold + 1 (strong) and x + bold, merged into one mask; only the
  // rows that hold ink.
  const DecodedFont& d = *text.decoded;
  const int first = d.first_row[c], count = d.end_row[c] - first;
  if (count <= 0) return x + bold + w + strong;
  if ((bold && strong) || clip_left != INT_MIN || clip_right != INT_MAX)
    stamp_merged_rows(d, c, x, top, w, bold, strong, colour);
  else if (bold || strong)
    stamp_mask_rows(x, top + first, d.doubled[c] + first, count, w + 1, colour);
  else
    stamp_mask_rows(x, top + first, d.plain[c] + first, count, w, colour);
  return x + bold + w + strong;
}

void draw_text(const char* text_bytes, int left, int top, int right, uint16_t flags, Rgb colour) {
  if (!text.decoded) return;
  uint16_t f = flags | text.style_flags;
  // Left-aligned text without a box starts every line at left whatever its width: no measuring.
  const bool measured = (f & (TEXT_RIGHT | TEXT_CENTER)) || right > 0;
  int w = measured ? text_width(text_bytes, f) : 0;
  int x = line_start(w, left, right, f);
  bool overflowing = !(f & (TEXT_RIGHT | TEXT_CENTER)) && right > 0 && left + w >= right - 1;
  int y = top;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text_bytes); *p; ++p) {
    if (*p == 13) {
      if (p[1] == 10) ++p;
      y += 13;
      x = measured ? line_start(text_width(reinterpret_cast<const char*>(p + 1), f), left, right, f) : left;
      continue;
    }
    if (overflowing && x >= right - 12) {
      for (int i = 0; i < 3; ++i) x = draw_glyph('.', x, y, left, f, colour);
      return;
    }
    x = draw_glyph(*p, x, y, left, f, colour);
  }
}

void text_ink_span(const char* text_bytes, uint16_t flags, int* first, int* end) {
  *first = *end = 0;
  if (!text.decoded) return;
  const uint16_t f = flags | text.style_flags;
  const int bold = text.style_number != 3 && text.style_number != 4 && (f & TEXT_BOLD) ? 1 : 0;
  const int strong = f & TEXT_STRONG ? 1 : 0;
  const DecodedFont& d = *text.decoded;
  bool any = false;
  int x = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text_bytes); *p; ++p) {
    const unsigned char c = *p;
    if (c == 13 || c == 10) break;
    if (c == 9) {
      x = (x / TAB_PITCH + 1) * TAB_PITCH;
      continue;
    }
    if (d.end_column[c] > 0) {
      const int a = x + d.first_column[c];
      const int b = x + d.end_column[c] + bold + strong;
      if (!any || a < *first) *first = a;
      if (!any || b > *end) *end = b;
      any = true;
    }
    x += bold + text.widths[c] + strong;
  }
}

void draw_text_clipped(const char* text_bytes, int left, int top, int right, uint16_t flags, Rgb colour,
                       int clip_from, int clip_to) {
  clip_left = clip_from;
  clip_right = clip_to;
  draw_text(text_bytes, left, top, right, flags, colour);
  clip_left = INT_MIN;
  clip_right = INT_MAX;
}

void draw_text_cut(const char* text_bytes, int left, int top, int limit, uint16_t flags, Rgb colour) {
  int first, end;
  text_ink_span(text_bytes, flags, &first, &end);
  if (left + end <= limit) {
    draw_text(text_bytes, left, top, 0, flags, colour);
    return;
  }
  // The longest start of the text that leaves room for the dots. Names are at most a few dozen
  // characters; each try measures once.
  char cut[256];
  size_t n = std::strlen(text_bytes);
  if (n > sizeof cut - 4) n = sizeof cut - 4;
  for (;;) {
    std::memcpy(cut, text_bytes, n);
    std::memcpy(cut + n, "...", 4);
    text_ink_span(cut, flags, &first, &end);
    if (n == 0 || left + end <= limit) break;
    --n;
  }
  if (left + end <= limit) draw_text(cut, left, top, 0, flags, colour);
}
