// SPDX-License-Identifier: GPL-3.0-or-later
// Text measurement and output with the embedded font tables: widths, advances, boxes, breaks, tabs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "gfx/font.h"
#include "golden.h"
#include "frontends/headless/headless.h"
#include "util/text.h"

namespace {

// Pins text measurement and drawing to exact pixels, so that text_width, draw_glyph and draw_text
// stay in agreement. The fixture loads the font tables and makes a surface; a test then selects a
// style, which stays in force for later calls, and draws. Most checks collect the inked pixels
// through drawn and compare them with the measured width or with a simpler drawing that must leave
// the same ones. The glyph sheets and the sample are compared with stored pictures instead, which
// catch changes of shape that the numeric checks would miss.
constexpr Rgb INK = 0x000000;

struct TextOutput : ::testing::Test {
  void SetUp() override {
    headless::set_output(nullptr);
    set_font_resource_finder(nullptr);
    // A fatal failure in SetUp keeps the test body from running, so no test draws with tables that
    // failed to load.
    ASSERT_TRUE(load_font_tables());
    fresh_surface(240, 64);
  }
};

// The pixels a drawing leaves on a fresh surface.
template <typename Draw>
Pixels drawn(Draw draw) {
  // Starting from a fresh surface each time makes two results comparable: ink from an earlier
  // drawing cannot hide a missing pixel.
  fresh_surface(240, 64);
  draw();
  return lit_pixels();
}

TEST_F(TextOutput, WidthOfTheFirstLine) {
  struct Case {
    int style;
    const char* text;
    uint16_t flags;
    int width;
  };
  // A digit is 6 wide in style 8 and 7 in 8c. Bold adds one pixel per glyph, and the bold style or
  // TEXT_STRONG one more per line: "00" in STYLE_8C_BOLD is 2 × (7 + 1) + 1 = 17, and the empty
  // text is 1. Measuring stops at the first CR or LF, so "\rAB" is 0 wide.
  const Case cases[] = {
      {STYLE_8, "", 0, 0},
      {STYLE_8C, "", 0, 0},
      {STYLE_8C_BOLD, "", 0, 1},
      {STYLE_8, "0", 0, 6},
      {STYLE_8, " ", 0, 3},  // a space measures one more than it advances
      {STYLE_8C_BOLD, "00", 0, 17},
      {STYLE_8C, "00", 0, 14},
      {STYLE_8C, "00", TEXT_BOLD, 14},  // style 3 ignores TEXT_BOLD
      {STYLE_8, "00", TEXT_BOLD, 14},
      {STYLE_8, "00", TEXT_STRONG, 15},
      {STYLE_8, "00", TEXT_CENTER | TEXT_RIGHT, 12},
      {STYLE_8, "\rAB", 0, 0},
      {STYLE_8, "AB\r\nCDE", 0, 14},
      {STYLE_8, "AB\nCDE", 0, 14},
      {STYLE_8, "A\tB", 0, 39 + 3 + 7},  // the TAB goes to its stop, then adds its own width
      {STYLE_8C_BOLD, "A\tB", 0, 39 + 3 + 1 + 7 + 1 + 1},
      {STYLE_8, "\x01\x1F", 0, 6},
      {STYLE_8, "Zażółć"_pl, 0, 7 + 6 + 5 + 6 + 4 + 6},
      {STYLE_8C, "Zażółć"_pl, 0, 8 + 7 + 5 + 7 + 4 + 6},
  };
  for (const Case& c : cases) {
    select_text_style(c.style);
    EXPECT_EQ(text_width(c.text, c.flags), c.width) << "style " << c.style << " \"" << c.text << "\"";
    // The height is that of one line, even for the cases with a line break.
    EXPECT_EQ(text_height(c.text), 13);
    EXPECT_EQ(text_line_height, 14);
  }
}

TEST_F(TextOutput, GlyphAdvances) {
  struct Case {
    int style;
    unsigned char c;
    uint16_t flags;
    int x, next;
  };
  // The bold style and TEXT_STRONG do not add up: '0' in STYLE_8C_BOLD advances 7 + 1 = 8 with the
  // flag set. A TAB moves to the next stop strictly beyond the pen, so 58 goes to 59 but 59 goes
  // on to 98. Unlike text_width, draw_glyph adds nothing after the stop.
  const Case cases[] = {
      {STYLE_8, ' ', 0, 10, 12},
      {STYLE_8, '0', 0, 10, 16},
      {STYLE_8, '0', TEXT_BOLD, 10, 17},
      {STYLE_8C, '0', TEXT_BOLD, 10, 17},
      {STYLE_8C_BOLD, '0', TEXT_STRONG, 10, 18},
      {STYLE_8C, 'W', 0, 0, 10},
      // Tab stops every 39 pixels from the origin 20.
      {STYLE_8, '\t', 0, 20, 59},
      {STYLE_8, '\t', 0, 58, 59},
      {STYLE_8, '\t', 0, 59, 98},
      {STYLE_8, '\t', 0, 60, 98},
  };
  for (const Case& c : cases) {
    select_text_style(c.style);
    EXPECT_EQ(draw_glyph(c.c, c.x, 0, 20, c.flags, INK), c.next) << "style " << c.style << " code " << int(c.c);
  }
}

TEST_F(TextOutput, SpacesAndTabsDrawNothing) {
  select_text_style(STYLE_8C_BOLD);
  EXPECT_TRUE(drawn([] { draw_text(" \t  \t", 5, 5, 0, 0, INK); }).empty());
}

TEST_F(TextOutput, CapitalsStandOnRowsTwoToTen) {
  for (int style : {STYLE_8, STYLE_8C}) {
    select_text_style(style);
    Pixels p = drawn([] { draw_text("HEX", 0, 0, 0, 0, INK); });
    ASSERT_FALSE(p.empty());
    // Pixels are (x, y) pairs, so comparing second finds the top and bottom rows of the ink. With
    // the pen at y = 0 these are rows inside the 13-row cell.
    auto [top, bottom] = std::minmax_element(p.begin(), p.end(), [](auto a, auto b) { return a.second < b.second; });
    EXPECT_EQ(top->second, 2);
    EXPECT_EQ(bottom->second, 10);
  }
}

// Font "8c" is wider than font "8" for digits and Latin letters. A widened glyph keeps its ink in
// the middle of its width, so the gaps inside a word stay even ("wolumen", not "w olum en"): at
// most two spare columns, split between left and right with any odd one on the right.
TEST_F(TextOutput, WidenedGlyphsOfFont8cAreCentred) {
  select_text_style(STYLE_8C);
  int widened = 0;
  for (int c = 0x21; c < 256; ++c) {
    // A glyph no wider in 8c than in 8 has no added columns to share out, so the centring rule
    // does not concern it.
    if (width_table_8c[c] <= width_table_8[c]) continue;
    const char one[2] = {static_cast<char>(c), 0};
    Pixels p = drawn([&] { draw_text(one, 10, 10, 0, 0, INK); });
    if (p.empty()) continue;
    ++widened;
    auto [lo, hi] = std::minmax_element(p.begin(), p.end(), [](auto a, auto b) { return a.first < b.first; });
    const int left = lo->first - 10;
    // Blank columns between the ink and the end of the cell. A glyph 7 wide at pen 10 covers
    // columns 10 to 16; ink on 11 to 14 leaves 1 on the left and 16 - 14 = 2 on the right, which
    // passes.
    const int right = 10 + width_table_8c[c] - 1 - hi->first;
    EXPECT_LE(left + right, 2) << "code " << c;
    EXPECT_TRUE(right == left || right == left + 1) << "code " << c << ": " << left << " blank left, " << right
                                                     << " right";
  }
  // Guards against an empty pass: without it the test would succeed if the loop skipped every
  // code.
  EXPECT_GE(widened, 40);  // digits and most Latin letters
}

// A text's ink never leaves its advance: drawn from pen x it stays in x .. x + text_width - 1, for
// every glyph and style and with spaces and tabs between. Cells rely on it to place a text that
// obviously fits without measuring its ink.
TEST_F(TextOutput, InkStaysWithinTheAdvance) {
  struct Case {
    int style;
    uint16_t flags;
  };
  const Case cases[] = {{STYLE_8, 0}, {STYLE_8, TEXT_BOLD}, {STYLE_8C, 0}, {STYLE_8C_BOLD, 0}};
  std::vector<std::string> texts = {"Wolumen 12 345", "a\tW\t\tm", " MW ", "-0,25%"};
  // Starts above the space, so no control code gets in; code 0 would end the C string at once. The
  // TAB and the space are covered by the texts above.
  for (int c = 0x21; c < 256; ++c) texts.emplace_back(1, static_cast<char>(c));
  for (const Case& k : cases) {
    select_text_style(k.style);
    for (const std::string& t : texts) {
      const int width = text_width(t.c_str(), k.flags);
      int first, end;
      // The span is relative to the pen and its end is exclusive, which is why end may equal width
      // below while a drawn pixel must stay under 20 + width.
      text_ink_span(t.c_str(), k.flags, &first, &end);
      Pixels p = drawn([&] { draw_text(t.c_str(), 20, 10, 0, k.flags, INK); });
      for (const auto& px : p) {
        EXPECT_GE(px.first, 20) << "style " << k.style << " text " << t;
        EXPECT_LT(px.first, 20 + width) << "style " << k.style << " text " << t;
      }
      // Without ink the span is empty and its bounds say nothing about placement.
      if (first < end) {
        EXPECT_GE(first, 0) << "style " << k.style << " text " << t;
        EXPECT_LE(end, width) << "style " << k.style << " text " << t;
      }
    }
  }
}

TEST_F(TextOutput, BoldIsTheGlyphStruckTwice) {
  const char* sample = "Zażółć 0123 W"_pl;
  select_text_style(STYLE_8C);
  Pixels plain = drawn([&] { draw_text(sample, 4, 4, 0, 0, INK); });
  EXPECT_EQ(drawn([&] { draw_text(sample, 4, 4, 0, TEXT_BOLD, INK); }), plain) << "style 3 ignores TEXT_BOLD";

  for (int style : {STYLE_8, STYLE_8C_BOLD}) {
    // The reference is drawn in the plain style of the same font. STYLE_8C_BOLD strikes twice by
    // itself, so using it here would double the reference as well.
    select_text_style(style == STYLE_8 ? STYLE_8 : STYLE_8C);
    Pixels twice = drawn([] {
      draw_glyph('W', 4, 4, 4, 0, INK);
      // The second strike is one pixel to the right, which is the extra pixel bold adds to the
      // advance.
      draw_glyph('W', 5, 4, 4, 0, INK);
    });
    select_text_style(style);
    // STYLE_8 becomes bold through the flag, while STYLE_8C_BOLD already is; there the flag must
    // not add a third strike.
    EXPECT_EQ(drawn([] { draw_glyph('W', 4, 4, 4, TEXT_BOLD, INK); }), twice) << "style " << style;
  }
}

TEST_F(TextOutput, TextIsTransparent) {
  select_text_style(STYLE_8C_BOLD);
  fresh_surface(240, 64);
  fill_rect(0, 0, 60, 20, 0x00FF00);
  draw_text("Ab0", 2, 2, 0, 0, 0xFF0000);
  int ink = 0, background = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) {
      Rgb c = surface_pixel(x, y);
      // A third colour would mean that glyphs are blended or their cells filled.
      ASSERT_TRUE(c == 0xFF0000u || c == 0x00FF00u) << x << "," << y;
      (c == 0xFF0000u ? ink : background) += 1;
    }
  // The area holds 60 × 20 = 1200 pixels, and more than 900 of them must stay green. The lower
  // bound on ink keeps a drawing that left nothing from passing.
  EXPECT_GT(ink, 20);
  EXPECT_GT(background, 900);
}

TEST_F(TextOutput, GlyphsOffTheSurfaceAreClipped) {
  select_text_style(STYLE_8C_BOLD);
  Pixels p = drawn([] {
    // A bold W advances 11, so the first one covers -12 to -2, wholly outside, and the second
    // starts at -1 and crosses the left edge.
    draw_text("WWW", -12, -6, 0, 0, INK);
    // The glyphs start at 225, 236 and 247, so the middle one crosses the right edge at 240, and
    // all of them run past the bottom row.
    draw_text("WWW", 225, 55, 0, 0, INK);
    draw_text("WWW", -100000, 100000, 0, 0, INK);
  });
  ASSERT_FALSE(p.empty());
  for (const Pixel& px : p) {
    EXPECT_LT(px.first, 240);
    EXPECT_LT(px.second, 64);
  }
}

// Each boxed drawing on the left must leave exactly the pixels of the plain drawings on the right.
TEST_F(TextOutput, BoxedTextPlacement) {
  struct Case {
    const char* what;
    int style;
    const char* text;
    int left, top, right;
    uint16_t flags;
    // A case with one piece leaves the second entry's text null, and the drawing loop skips it.
    struct Piece {
      const char* text;
      int x, y;
    } same_as[2];
  };
  // A text is cut when left + width reaches right - 1: "00" is 12 wide, so right 13 cuts it and
  // right 14 does not. Glyphs are then drawn while the pen is below right - 12, and the dots
  // follow: with right 40 the limit is 28, so the fifth zero at 24 is drawn and the pen at 30
  // stops. Centring gives 10 + (30 - 12) / 2 = 19 and never starts left of the box, while right
  // alignment may: 10 - 24 = -14. Lines are 13 rows apart.
  const Case cases[] = {
      {"no box: never cut", STYLE_8, "0000000000000000000000000000000000000000", 0, 0, 0, 0,
       {{"00000000000000000000", 0, 0}, {"00000000000000000000", 120, 0}}},
      {"reaching right - 1: cut at right - 12", STYLE_8, "0000000000", 0, 0, 40, 0, {{"00000...", 0, 0}}},
      {"cut inside a shifted box", STYLE_8, "0000000000", 100, 3, 140, 0, {{"00000...", 100, 3}}},
      {"width right - 1 exactly", STYLE_8, "00", 0, 0, 13, 0, {{"0...", 0, 0}}},
      {"width right - 2: whole", STYLE_8, "00", 0, 0, 14, 0, {{"00", 0, 0}}},
      {"bold cut", STYLE_8C_BOLD, "WWWWWWWW", 10, 0, 50, 0, {{"WWW...", 10, 0}}},
      {"centred", STYLE_8, "00", 10, 0, 40, TEXT_CENTER, {{"00", 19, 0}}},
      {"centred, wider than the box", STYLE_8, "0000", 10, 0, 30, TEXT_CENTER, {{"0000", 10, 0}}},
      {"centred lines", STYLE_8, "0\r0000", 0, 0, 100, TEXT_CENTER, {{"0", 47, 0}, {"0000", 38, 13}}},
      {"right-aligned lines", STYLE_8, "AB\r\nCD", 0, 5, 100, TEXT_RIGHT, {{"AB", 86, 5}, {"CD", 85, 18}}},
      {"right-aligned past the left", STYLE_8, "0000", 5, 0, 10, TEXT_RIGHT, {{"0000", -14, 0}}},
      {"right wins over centre", STYLE_8, "00", 0, 0, 100, TEXT_RIGHT | TEXT_CENTER, {{"00", 88, 0}}},
      {"a CR alone breaks the line", STYLE_8, "A\rB", 3, 0, 0, 0, {{"A", 3, 0}, {"B", 3, 13}}},
      {"a lone LF is the glyph of code 10", STYLE_8, "A\nB", 3, 0, 0, 0, {{"A\x01" "B", 3, 0}}},
      {"tab from left + 40 to left + 78", STYLE_8, "00000A.\t0", 10, 0, 0, 0, {{"00000A.", 10, 0}, {"0", 88, 0}}},
  };
  for (const Case& c : cases) {
    select_text_style(c.style);
    Pixels boxed = drawn([&] { draw_text(c.text, c.left, c.top, c.right, c.flags, INK); });
    // The pieces use no flags and right 0, so neither alignment nor the cut-off can move them;
    // their coordinates are the expected result.
    Pixels pieces = drawn([&] {
      for (const auto& piece : c.same_as)
        if (piece.text) draw_text(piece.text, piece.x, piece.y, 0, 0, INK);
    });
    // Two empty drawings would compare equal, so the boxed one must have left ink.
    EXPECT_FALSE(boxed.empty()) << c.what;
    EXPECT_EQ(boxed, pieces) << c.what;
  }
}

// Sheets of all 256 cells, plain beside bold, scaled by 4: the grey cell is 16 × 13, the blue bar
// under it the glyph's width, a red pixel the extra advance of the double strike.
void glyph_sheets(int plain_style, int bold_style, uint16_t bold_flags, const char* name) {
  // Each sheet is 16 × 18 = 288 wide, so the surface is 2 × 288 + 8 = 584 by 256 before scaling.
  constexpr int PITCH_X = 18, PITCH_Y = 16, SHEET_W = 16 * PITCH_X, GAP = 8, SCALE = 4;
  fresh_surface(2 * SHEET_W + GAP, 16 * PITCH_Y, 0xFFFFFF);
  // Both sheets measure against the plain widths; that is what makes the bold sheet's extra
  // advance show as red.
  const uint8_t* widths = plain_style == STYLE_8 ? width_table_8 : width_table_8c;
  for (int sheet = 0; sheet < 2; ++sheet) {
    select_text_style(sheet ? bold_style : plain_style);
    uint16_t flags = sheet ? bold_flags : 0;
    for (int c = 0; c < 256; ++c) {
      // Code 65 falls in column 1, row 4, so its cell starts at (19, 65) on the first sheet and at
      // x = 315 on the second. The added 1 leaves a margin at the top and left.
      int x = sheet * (SHEET_W + GAP) + (c % 16) * PITCH_X + 1, y = (c / 16) * PITCH_Y + 1;
      fill_rect(x, y, x + 16, y + 13, 0xE4E4E4);
      fill_rect(x, y + 13, x + widths[c], y + 14, 0x2050E0);
      int next = draw_glyph(static_cast<unsigned char>(c), x, y, x, flags, 0x000000);
      // Code 9 is left out because its result is a tab stop, not the glyph's own advance; the bar
      // would run across the neighbouring cells.
      if (c != 9 && next > x + widths[c]) fill_rect(x + widths[c], y + 13, next, y + 14, 0xE02020);
    }
  }
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  surface_to_rgb(&rgb, &w, &h);
  std::vector<uint8_t> big(static_cast<size_t>(w) * SCALE * h * SCALE * 3);
  // Each target pixel takes the source pixel at its coordinates divided by SCALE, so every source
  // pixel becomes a solid 4 × 4 block without blending.
  for (int y = 0; y < h * SCALE; ++y)
    for (int x = 0; x < w * SCALE; ++x)
      std::copy_n(&rgb[(static_cast<size_t>(y / SCALE) * w + x / SCALE) * 3], 3,
                  &big[(static_cast<size_t>(y) * w * SCALE + x) * 3]);
  // Goes to matches_golden directly, since surface_matches_golden would compare the surface before
  // enlargement.
  EXPECT_TRUE(matches_golden(TARVIK_SOURCE_DIR "/tests/gfx/golden", name, big.data(), w * SCALE, h * SCALE));
}

TEST_F(TextOutput, GlyphSheetOfFont8) { glyph_sheets(STYLE_8, STYLE_8, TEXT_BOLD, "glyphs_8"); }

// The bold sheet needs its own style here, as STYLE_8C ignores TEXT_BOLD; font 8 gets its bold
// from the flag.
TEST_F(TextOutput, GlyphSheetOfFont8c) { glyph_sheets(STYLE_8C, STYLE_8C_BOLD, 0, "glyphs_8c"); }

// A Polish sample in every style, then boxes: alignment, the cut-off and tab stops.
TEST_F(TextOutput, SampleGolden) {
  fresh_surface(240, 172, SURFACE_BACKGROUND);
  const char* line1 = "Zażółć gęślą jaźń — ŻÓŁW"_pl;
  const char* line2 = "0123456789 +1,25% -0,40 € ąćęłńóśźż"_pl;
  struct Row {
    int style;
    uint16_t flags;
  };
  const Row rows[] = {{STYLE_8, 0}, {STYLE_8, TEXT_BOLD}, {STYLE_8C, 0}, {STYLE_8C_BOLD, 0}};
  // The first line fills rows from y = 1, 15, 29 and 43, the second from 57, 71, 85 and 99. The
  // last ends at 112, clear of the box at 114.
  for (int i = 0; i < 4; ++i) {
    select_text_style(rows[i].style);
    draw_text(line1, 2, 1 + i * 14, 0, rows[i].flags, 0x000000);
    draw_text(line2, 2, 57 + i * 14, 0, rows[i].flags, i % 2 ? 0x00A000 : 0xD00000);
  }
  select_text_style(STYLE_8C_BOLD);
  draw_rect(10, 114, 230, 128, 0x808080, 0xFFFFFF, true);
  draw_text("Kurs", 12, 115, 228, 0, 0x000000);
  draw_text("Zmiana", 12, 115, 228, TEXT_CENTER, 0x0000C0);
  draw_text("Wolumen", 12, 115, 228, TEXT_RIGHT, 0x000000);
  select_text_style(STYLE_8);
  draw_rect(10, 130, 120, 144, 0x808080, 0xFFFFFF, true);
  draw_text("Bardzo długa nazwa instrumentu"_pl, 12, 131, 120, 0, 0x000000);
  draw_text("Pierwsza\r\nDruga linia", 124, 130, 230, TEXT_RIGHT, 0x000000);
  select_text_style(STYLE_8C);
  // Guide lines at 10, 49, 88 and so on mark the tab stops, 39 apart from the text's left edge;
  // each column after a TAB should start on one.
  for (int x = 10; x < 240; x += 39) draw_line(x, 158, x, 171, 0xC0C0C0);
  draw_text("A\tBB\tCCC\t1\t22", 10, 158, 0, 0, 0x000000);
  EXPECT_TRUE(surface_matches_golden(TARVIK_SOURCE_DIR "/tests/gfx/golden", "text_sample"));
}

}  // namespace
