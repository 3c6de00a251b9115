// SPDX-License-Identifier: GPL-3.0-or-later
// Pixel primitives: lines and their clipping, dashes, rectangles, discs, and the surface edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <iterator>
#include <initializer_list>
#include <vector>

#include "draw_fixture.h"
#include "golden.h"

namespace {

constexpr Rgb INK = 0x102030;

Pixels sorted(Pixels p) {
  std::sort(p.begin(), p.end());
  return p;
}

Pixels concat(std::initializer_list<Pixels> parts) {
  Pixels out;
  for (const Pixels& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Pixels column_run(int x, int ya, int yb) {
  Pixels out;
  for (int y = ya; y <= yb; ++y) out.push_back({x, y});
  return out;
}

struct LineCase {
  const char* what;
  int x0, y0, x1, y1;
  Rect clip;  // right/bottom 0: the whole surface
  Pixels expected;
};

TEST(DrawLine, PlotsThePixelsOfEachCase) {
  const LineCase cases[] = {
      {"a point", 5, 5, 5, 5, {}, {{5, 5}}},
      {"a diagonal", 0, 0, 3, 3, {}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"a rising diagonal, end points swapped", 3, 0, 0, 3, {}, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
      {"mostly horizontal", 0, 0, 9, 2, {}, concat({row_run(0, 0, 3), row_run(1, 4, 6), row_run(2, 7, 9)})},
      {"mostly horizontal, reversed", 9, 2, 0, 0, {}, concat({row_run(0, 0, 3), row_run(1, 4, 6), row_run(2, 7, 9)})},
      {"mostly vertical", 0, 0, 2, 9, {}, concat({column_run(0, 0, 3), column_run(1, 4, 6), column_run(2, 7, 9)})},
      {"mostly vertical, upward", 0, 9, 2, 0, {}, concat({column_run(0, 6, 9), column_run(1, 3, 5), column_run(2, 0, 2)})},
      {"horizontal", 6, 7, 2, 7, {}, row_run(7, 2, 6)},
      {"vertical", 3, 4, 3, 1, {}, column_run(3, 1, 4)},
      // The clip: horizontal lines keep its rows and take columns up to and including its right.
      {"horizontal, clipped", 0, 10, 40, 10, {10, 10, 20, 20}, row_run(10, 10, 20)},
      {"horizontal on the clip bottom", 0, 20, 40, 20, {10, 10, 20, 20}, {}},
      {"horizontal above the clip", 0, 9, 40, 9, {10, 10, 20, 20}, {}},
      // Vertical lines keep their column and run to one row past the clip bottom.
      {"vertical, clipped", 5, 0, 5, 40, {10, 10, 20, 20}, column_run(5, 10, 21)},
      // A point is clipped as a horizontal line.
      {"a point left of the clip", 5, 15, 5, 15, {10, 10, 20, 20}, {}},
      {"a point on the clip right", 20, 15, 20, 15, {10, 10, 20, 20}, {{20, 15}}},
      {"a point on the clip bottom", 15, 20, 15, 20, {10, 10, 20, 20}, {}},
      {"diagonal ends at the clip right", 0, 0, 30, 30, {10, 10, 20, 20},
       [] {
         Pixels p;
         for (int i = 0; i <= 20; ++i) p.push_back({i, i});
         return p;
       }()},
      {"mostly horizontal ends at the clip right", 0, 0, 40, 1, {0, 0, 20, 20}, concat({row_run(0, 0, 20)})},
      // Outside the surface the pixels are dropped one by one.
      {"diagonal from off the surface", -5, -5, 2, 2, {}, {{0, 0}, {1, 1}, {2, 2}}},
      {"horizontal past both edges", -10, 3, 100, 3, {}, row_run(3, 0, 63)},
      {"vertical past both edges", 63, -10, 63, 100, {}, column_run(63, 0, 47)},
      {"vertical beside the surface", 64, 0, 64, 40, {}, {}},
  };
  for (const LineCase& c : cases) {
    fresh_surface(64, 48);
    if (c.clip.right) surface.clip_rect = c.clip;
    draw_line(c.x0, c.y0, c.x1, c.y1, INK);
    EXPECT_EQ(sorted(lit_pixels()), sorted(c.expected)) << c.what;
  }
}

TEST(DrawDashedLine, ThirteenPixelsWithDashThree) {
  struct Case {
    const char* what;
    int x0, y0, x1, y1;
    Pixels expected;
  };
  const Case cases[] = {
      {"horizontal", 0, 0, 12, 0, {{0, 0}, {4, 0}, {5, 0}, {6, 0}, {10, 0}, {11, 0}, {12, 0}}},
      {"vertical", 0, 0, 0, 12, {{0, 0}, {0, 4}, {0, 5}, {0, 6}, {0, 10}, {0, 11}, {0, 12}}},
      {"from right to left", 12, 0, 0, 0, {{12, 0}, {8, 0}, {7, 0}, {6, 0}, {2, 0}, {1, 0}, {0, 0}}},
      {"diagonal", 0, 0, 12, 12, {{0, 0}, {4, 4}, {5, 5}, {6, 6}, {10, 10}, {11, 11}, {12, 12}}},
      // Past an edge of the 64 x 48 surface the dashes keep their places.
      {"from beyond the left edge", -4, 3, 8, 3, {{0, 3}, {1, 3}, {2, 3}, {6, 3}, {7, 3}, {8, 3}}},
      {"over the right edge", 60, 3, 72, 3, {{60, 3}}},
      {"upward from below the bottom", 5, 52, 5, 40, {{5, 47}, {5, 46}, {5, 42}, {5, 41}, {5, 40}}},
      {"upward over the top", 5, 8, 5, -4, {{5, 8}, {5, 4}, {5, 3}, {5, 2}}},
      {"beside the surface", 64, 0, 64, 12, {}},
  };
  for (const Case& c : cases) {
    fresh_surface(64, 48);
    draw_dashed_line(c.x0, c.y0, c.x1, c.y1, 3, INK);
    EXPECT_EQ(sorted(lit_pixels()), sorted(c.expected)) << c.what;
  }
}

TEST(DrawDashedLine, SlopedLineStepsLikeDrawLine) {
  fresh_surface(64, 48);
  draw_dashed_line(0, 0, 9, 2, 1, INK);  // dash 1: every other pixel
  EXPECT_EQ(sorted(lit_pixels()), sorted({{0, 0}, {2, 0}, {4, 1}, {6, 1}, {8, 2}}));
}

TEST(DrawDashedLine, LineRunningAwayFromTheClipIsDropped) {
  struct Case {
    const char* what;
    int x0, y0, x1, y1;
    bool drawn;
  };
  // Clip (20, 20)-(40, 40): a start more than 8 pixels outside one side that runs away is dropped.
  const Case cases[] = {
      {"left of the clip, running left", 11, 30, 2, 30, false},
      {"left of the clip, running right", 11, 30, 16, 30, true},
      {"within 8 of the left side, running left", 12, 30, 2, 30, true},
      {"right of the clip, running right", 49, 30, 60, 30, false},
      {"above the clip, running up", 30, 11, 30, 2, false},
      {"above the clip, level", 5, 11, 60, 11, false},
      {"below the clip, running down", 30, 49, 30, 60, false},
      {"below the clip, running up", 30, 49, 30, 44, true},
  };
  for (const Case& c : cases) {
    fresh_surface(64, 64);
    surface.clip_rect = {20, 20, 40, 40};
    draw_dashed_line(c.x0, c.y0, c.x1, c.y1, 2, INK);
    EXPECT_EQ(!lit_pixels().empty(), c.drawn) << c.what;
  }
}

// The bars row by row leave every pixel as the lines of draw_line column by column do: each bar's
// left line, then its right line, which the next bar's left line covers; here over a drawn
// background, through clips that cut every side, within windows, and past the surface's edges.
TEST(DrawBarPairs, SamePixelsAsItsLinesInOrder) {
  constexpr Rgb LEFT = 0x0E9CF1, RIGHT = 0x004CB1, UNDER = 0x666666;
  constexpr int NONE = INT_MAX;
  // Tops of every kind against base 40: a point, none (INT_MAX, and 41 below the base), beyond the
  // surface's top, equal neighbours.
  const int tops[] = {30, 35, 40, NONE, 12, 39, -6, 20, 20, 41, 38, 5, 33, NONE, 2};
  const int count = static_cast<int>(std::size(tops));
  constexpr Rect everywhere = {INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  struct Case {
    const char* what;
    int x;
    Rect clip;    // right 0: the whole surface
    Rect within;
  };
  const Case cases[] = {
      {"whole surface", 10, {}, everywhere},
      {"clip cutting every side", 10, {14, 25, 20, 37}, everywhere},
      {"clip below the base", 10, {0, 0, 64, 40}, everywhere},
      {"clip between a point's two pixels", 10, {13, 0, 64, 48}, everywhere},
      {"within a window", 10, {}, {13, 22, 19, 38}},
      {"within one column", 10, {}, {16, 0, 17, 48}},
      {"off the left edge", -6, {}, everywhere},
      {"off the right edge", 55, {}, everywhere},
  };
  auto background = [] {
    fresh_surface(64, 48);
    draw_line(0, 47, 63, 0, UNDER);
    fill_rect(0, 24, 64, 26, UNDER);
  };
  auto pixels = [] {
    std::vector<Rgb> out;
    for (int y = 0; y < surface.surface_height; ++y)
      for (int x = 0; x < surface.surface_width; ++x) out.push_back(surface_pixel(x, y));
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    background();
    const std::vector<Rgb> before = pixels();
    if (c.clip.right) surface.clip_rect = c.clip;
    for (int k = 0; k < count; ++k) {
      if (tops[k] > 40) continue;
      draw_line(c.x + k, 40, c.x + k, tops[k], LEFT);
      draw_line(c.x + k + 1, 40, c.x + k + 1, tops[k], RIGHT);
    }
    std::vector<Rgb> expected = pixels();
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        if (x < c.within.left || x >= c.within.right || y < c.within.top || y >= c.within.bottom)
          expected[static_cast<size_t>(y) * 64 + static_cast<size_t>(x)] =
              before[static_cast<size_t>(y) * 64 + static_cast<size_t>(x)];

    background();
    if (c.clip.right) surface.clip_rect = c.clip;
    draw_bar_pairs(c.x, tops, count, 40, c.within, LEFT, RIGHT);
    const std::vector<Rgb> drawn = pixels();
    for (size_t i = 0; i < drawn.size(); ++i)
      if (drawn[i] != expected[i]) {
        ADD_FAILURE() << "first difference at (" << i % 64 << ", " << i / 64 << "): " << std::hex << drawn[i]
                      << " drawn, " << expected[i] << " expected";
        break;
      }
    fresh_surface(64, 48);
    draw_bar_pairs(c.x, tops, count, 40, c.within, LEFT, RIGHT);
    clear_surface(WHITE);
    EXPECT_TRUE(lit_pixels().empty()) << "the next clear covers the bars' rows";
  }
}

TEST(FillRect, HalfOpenInEitherOrder) {
  struct Case {
    const char* what;
    int x0, y0, x1, y1;
    int columns, rows;  // of the filled block
    Pixel first;        // its top-left pixel
  };
  const Case cases[] = {
      {"no width", 10, 10, 10, 20, 0, 0, {}},
      {"no height", 10, 10, 20, 10, 0, 0, {}},
      {"corners swapped", 20, 10, 10, 20, 10, 10, {10, 10}},
      {"one pixel", 3, 4, 4, 5, 1, 1, {3, 4}},
      {"over the top-left corner", -5, -5, 3, 2, 3, 2, {0, 0}},
      {"over the bottom-right corner", 60, 45, 70, 50, 4, 3, {60, 45}},
  };
  for (const Case& c : cases) {
    fresh_surface(64, 48);
    fill_rect(c.x0, c.y0, c.x1, c.y1, INK);
    Pixels expected;
    for (int y = c.first.second; y < c.first.second + c.rows; ++y)
      for (int x = c.first.first; x < c.first.first + c.columns; ++x) expected.push_back({x, y});
    EXPECT_EQ(sorted(lit_pixels()), sorted(expected)) << c.what;
  }
}

TEST(DrawRect, FillsHalfOpenThenFramesInclusive) {
  fresh_surface(64, 48);
  constexpr Rgb LINE = 0x0000FF, FILL = 0x00FF00;
  draw_rect(0, 0, 10, 5, LINE, FILL, true);
  for (int y = 0; y <= 6; ++y) {
    for (int x = 0; x <= 11; ++x) {
      bool inside = x <= 10 && y <= 5;
      bool frame = inside && (x == 0 || x == 10 || y == 0 || y == 5);
      Rgb expected = frame ? LINE : inside ? FILL : WHITE;
      EXPECT_EQ(surface_pixel(x, y), expected) << x << "," << y;
    }
  }
  fresh_surface(64, 48);
  draw_rect(10, 5, 0, 0, LINE, FILL, false);  // unfilled, corners swapped: only the frame
  EXPECT_EQ(lit_pixels().size(), 2u * 11 + 2u * 4);
  EXPECT_EQ(surface_pixel(5, 2), WHITE);
}

TEST(FillCircle, TableAndHalfWidthsOfRadiusSix) {
  build_circle_table();
  EXPECT_EQ(circle_table.count[6], 5);
  const int t6[] = {6, 6, 6, 5, 4};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(circle_table.value[6][j], t6[j]) << j;
  EXPECT_EQ(circle_table.count[1], 1);  // T_1 = 1, then round(sqrt(0)) = 0 < 1
  EXPECT_EQ(circle_table.value[100][0], 100);

  fresh_surface(64, 48);
  fill_circle(20, 20, 6, INK);
  const int half_width[] = {5, 5, 5, 4, 3, 2};
  Pixels expected;
  for (int dy = -5; dy <= 5; ++dy) {
    int hw = half_width[dy < 0 ? -dy : dy];
    for (int dx = -hw; dx <= hw; ++dx) expected.push_back({20 + dx, 20 + dy});
  }
  EXPECT_EQ(sorted(lit_pixels()), sorted(expected));
}

TEST(FillCircle, DrawsNothingOutsideItsLimits) {
  build_circle_table();
  struct Case {
    const char* what;
    int cx, cy, radius;
    bool drawn;
  };
  // Clip (20, 20)-(40, 40); a disc lying more than 8 pixels beyond any side is skipped.
  const Case cases[] = {
      {"radius 0", 30, 30, 0, false},          {"radius 101", 30, 30, 101, false},
      {"radius 1", 30, 30, 1, true},           {"radius 100", 30, 30, 100, true},
      {"9 left of the clip", 5, 30, 6, false}, {"8 left of the clip", 6, 30, 6, true},
      {"9 right of it", 55, 30, 6, false},     {"8 right of it", 54, 30, 6, true},
      {"9 above it", 30, 5, 6, false},         {"8 above it", 30, 6, 6, true},
      {"9 below it", 30, 55, 6, false},        {"8 below it", 30, 54, 6, true},
      {"poking out above", 30, 20, 12, true},  {"poking out below", 30, 40, 12, true},
  };
  for (const Case& c : cases) {
    fresh_surface(64, 64);
    surface.clip_rect = {20, 20, 40, 40};
    fill_circle(c.cx, c.cy, c.radius, INK);
    EXPECT_EQ(!lit_pixels().empty(), c.drawn) << c.what;
  }
  fresh_surface(64, 48);
  fill_circle(0, 0, 6, INK);  // a quarter on the surface
  EXPECT_EQ(lit_pixels().size(), 6u + 6 + 6 + 5 + 4 + 3);
}

TEST(Surface, OddClientWidthKeepsItsRoundingColumn) {
  fresh_surface(227, 20, 0x000000);
  EXPECT_EQ(surface.visible_width, 227);
  EXPECT_EQ(surface.surface_width, 228);
  clear_surface(0x123456);
  EXPECT_EQ(surface_pixel(227, 19), 0x123456u) << "clearing covers the rounding column";
  clear_surface(WHITE);
  const Pixel outside[] = {{227, 0}, {-1, 0}, {0, -1}, {0, 20}, {228, 5}, {-100000, 100000}};
  for (const Pixel& p : outside) put_pixel(p.first, p.second, INK);
  fill_rect(200, 0, 240, 20, INK);
  draw_line(220, 3, 240, 3, INK);
  fill_circle(226, 10, 4, INK);
  for (int y = 0; y < 20; ++y) EXPECT_EQ(surface_pixel(227, y), WHITE) << "row " << y;
  put_pixel(226, 19, INK);
  EXPECT_EQ(surface_pixel(226, 19), INK);
}

TEST(Surface, PixelsAreTopDownOpaqueRgb32) {
  fresh_surface(8, 4);
  put_pixel(1, 0, 0xAABBCC);
  put_pixel(2, 3, 0x112233);
  // Row 0 is the first row in memory; in memory each pixel is blue, green, red, then 0xFF.
  EXPECT_EQ(surface.bits[1], 0xFFAABBCCu);
  EXPECT_EQ(surface.bits[3 * 8 + 2], 0xFF112233u);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(surface.bits + 1);
  if constexpr (std::endian::native == std::endian::little) {
    EXPECT_EQ(p[0], 0xCC);
    EXPECT_EQ(p[3], 0xFF);
  }
}

// A clear after a paint covers only the rows that paint drew on; whatever the primitives drew, the
// whole surface must come out in the clear's colour, with another colour and on a surface that was
// exchanged away and back.
TEST(Surface, ClearAfterAPaintLeavesNothingOfIt) {
  const uint32_t glyph[3] = {0x7, 0x5, 0x7};
  const struct {
    const char* what;
    void (*draw)(const uint32_t* glyph);
  } cases[] = {
      {"pixel", [](const uint32_t*) { put_pixel(5, 70, INK); }},
      {"span and rect", [](const uint32_t*) { fill_rect(3, 10, 40, 14, INK); }},
      {"vertical line", [](const uint32_t*) { draw_line(9, 2, 9, 77, INK); }},
      {"slanted line", [](const uint32_t*) { draw_line(0, 79, 47, 0, INK); }},
      {"disc", [](const uint32_t*) { fill_circle(20, 40, 9, INK); }},
      {"glyph inside", [](const uint32_t* g) { stamp_mask_rows(4, 30, g, 3, 3, INK); }},
      {"glyph over the bottom edge", [](const uint32_t* g) { stamp_mask_rows(46, 78, g, 3, 3, INK); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_surface(48, 80);
    c.draw(glyph);
    clear_surface(WHITE);
    EXPECT_TRUE(lit_pixels().empty()) << "cleared in the same colour";
    c.draw(glyph);
    clear_surface(SURFACE_BACKGROUND);
    EXPECT_TRUE(lit_pixels(SURFACE_BACKGROUND).empty()) << "cleared in another colour";
    c.draw(glyph);
    Surface other = {};
    exchange_surface(&other);
    exchange_surface(&other);
    clear_surface(SURFACE_BACKGROUND);
    EXPECT_TRUE(lit_pixels(SURFACE_BACKGROUND).empty()) << "after an exchange away and back";
  }
}

// One picture of every primitive: octant stars, dashes, rectangles and discs, clipped and at the
// surface edges. The right half is drawn with the clip of a partial paint.
TEST(PrimitivesGolden, GridOfShapes) {
  build_circle_table();
  fresh_surface(240, 160, 0xF7EFDE);
  // Octant star around (30, 30) and a dashed one around (90, 30).
  for (int i = 0; i < 16; ++i) {
    static const int ends[16][2] = {{20, 0},  {20, 8},  {20, 20}, {8, 20},  {0, 20},   {-8, 20},
                                    {-20, 20}, {-20, 8}, {-20, 0}, {-20, -8}, {-20, -20}, {-8, -20},
                                    {0, -20}, {8, -20}, {20, -20}, {20, -8}};
    draw_line(30, 30, 30 + ends[i][0], 30 + ends[i][1], 0x000080);
    draw_dashed_line(90, 30, 90 + ends[i][0], 30 + ends[i][1], 2 + i % 3, 0x800000);
  }
  // Rectangles: filled, frame only, crossed edges of the surface.
  draw_rect(130, 10, 170, 40, 0x000000, 0x40C040, true);
  draw_rect(180, 10, 230, 40, 0xC00000, 0, false);
  draw_rect(-10, 140, 20, 170, 0x000000, 0x8080FF, true);
  draw_rect(225, -5, 250, 12, 0x000000, 0xFF8080, true);
  // Discs of radius 1..8 in a row, and one over the bottom-right corner.
  for (int r = 1; r <= 8; ++r) fill_circle(10 + (r - 1) * (r + 12) / 2 + r * 3, 70, r, 0x0060C0);
  fill_circle(238, 158, 12, 0xC06000);
  // A paint clipped to (120, 80)-(200, 130): lines stop at the clip (as each case says), discs and
  // dashes beyond reach are skipped.
  surface.clip_rect = {120, 80, 200, 130};
  fill_rect(120, 80, 200, 130, 0xFFFFFF);
  for (int y = 70; y <= 140; y += 10) draw_line(100, y, 220, y, 0x008000);
  draw_line(110, 70, 230, 150, 0x800080);
  draw_line(150, 60, 150, 150, 0x000000);
  fill_circle(125, 135, 10, 0x0000C0);
  fill_circle(100, 100, 5, 0xC00000);  // more than 8 pixels left of the clip: skipped
  draw_dashed_line(205, 85, 230, 85, 3, 0x000000);
  EXPECT_TRUE(surface_matches_golden(TARVIK_SOURCE_DIR "/tests/gfx/golden", "primitives"));
}

}  // namespace
