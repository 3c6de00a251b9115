// SPDX-License-Identifier: GPL-3.0-or-later
// Bitmap fonts and text output: the glyph tables carried as resources, the text styles, measuring,
// and boxed text with alignment, line breaks, tabs and the "..." cut-off. Texts are CP1250, one
// glyph cell per byte. Drawing and style selection belong to the window thread (unguarded state).
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/resource.h"
#include "gfx/surface.h"

// Text flags, combined by OR with the style flags before use.
enum : uint16_t {
  TEXT_CENTER = 1,      // centre each line between left and right
  TEXT_RIGHT = 2,       // end each line at right (takes precedence over TEXT_CENTER)
  TEXT_BOLD = 0x80,     // double-strike one pixel to the right; ignored by styles 3 and 4
  TEXT_STRONG = 0x100,  // double-strike one pixel to the right, for every style; carried by style 4
};

enum : int { STYLE_8 = 0, STYLE_8C = 3, STYLE_8C_BOLD = 4 };

// A 1-bit glyph table resource: 16 × 16 cells of 16 × 13 pixels, a 0 bit is ink.
inline constexpr int GLYPH_CELL_HEIGHT = 13;
inline constexpr uint32_t GLYPH_TABLE_SIZE = 6718;
inline constexpr uint32_t GLYPH_TABLE_AR14_SIZE = 49270;
#pragma pack(push, 1)
struct GlyphTableImage {
  BmpFileHeader file;      // "BM", 6718, 0, 0, 62
  BmpInfoHeader info;      // 40, 256 × 208, 1 plane, 1 bit, no compression, 6656, 0, 0, 2, 2
  uint8_t palette[2][4];   // black, white (not consulted)
  uint8_t rows[208][32];   // the bottom image row first; the most significant bit is the leftmost pixel
};
#pragma pack(pop)
static_assert(sizeof(GlyphTableImage) == GLYPH_TABLE_SIZE);
static_assert(offsetof(GlyphTableImage, rows) == 62);

// Advance widths (also the columns drawn) of fonts "8" and "8c", indexed by character code.
extern const uint8_t width_table_8[256];
extern const uint8_t (&width_table_8c)[256];

// The row pitch that views use for lines of text: 14.
extern int text_line_height;

// Loads and checks the five tables (191 "8", 200 "8a", 199 "8b", 209 "8c", 210 "ar14"); at the first
// failure shows its message box and returns false. On success selects STYLE_8.
[[nodiscard]] bool load_font_tables();
// Where load_font_tables looks resources up; nullptr restores find_resource (tests supply tables).
using ResourceFinder = const Resource* (*)(int number);
void set_font_resource_finder(ResourceFinder finder);

void select_text_style(int style);
// Pixel width of the first line of text under the current style.
int text_width(const char* text, uint16_t flags);
// text_line_height - 1, whatever the text.
int text_height(const char* text);
// Draws text with its top-left at (left, top) in the box left..right (right 0: no box).
void draw_text(const char* text, int left, int top, int right, uint16_t flags, Rgb colour);
// Ink of the first line of text drawn from pen x 0 under the current style: the columns
// [*first, *end) hold every ink pixel (both 0 when nothing is drawn). Tabs count from pen 0.
void text_ink_span(const char* text, uint16_t flags, int* first, int* end);
// draw_text that leaves every column outside clip_left .. clip_right - 1 untouched.
void draw_text_clipped(const char* text, int left, int top, int right, uint16_t flags, Rgb colour, int clip_left,
                       int clip_right);
// Left-aligned text from (left, top) whose ink stays left of limit: a text that would reach it
// is cut at a character and ends in "...", so it never runs into what follows at limit.
void draw_text_cut(const char* text, int left, int top, int limit, uint16_t flags, Rgb colour);
// One character at pen x; tab_origin is the box's left edge. Returns the next pen x.
int draw_glyph(unsigned char c, int x, int top, int tab_origin, uint16_t flags, Rgb colour);
