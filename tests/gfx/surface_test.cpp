// SPDX-License-Identifier: GPL-3.0-or-later
// The surface's life: size changes, the window binding, the paint cycle and a failed creation.
#include <gtest/gtest.h>

#include <string>

#include "draw_fixture.h"
#include "frontends/headless/headless.h"
#include "util/text.h"

namespace {

// Follows the surface from its creation to a presented picture: how resize_surface picks a size or
// fails, how one window at a time is bound, and what a paint does with its update rectangle. The
// state is global: surface holds the bits and the clip, surface_window_record the window, centre,
// press and paint mark, so tests reset what they read. The paint tests go through paint_surface,
// which runs begin_paint, the counting painter and present_surface in that order. The painter
// leaves its call count and clip here, while the headless back-end keeps the boxes and the
// presented picture.
int painter_calls = 0;
Rect clip_seen = {};
void counting_painter() {
  ++painter_calls;
  // Copied while the painter runs, so the tests see the limits a view would draw under.
  clip_seen = surface.clip_rect;
  put_pixel(1, 1, 0x000000);
}

// One paint cycle as the shell runs it, with the counting painter for the view.
void paint_surface(Rect update) {
  // When begin_paint refuses, the painter and the presentation are both skipped, so neither count
  // moves.
  if (!begin_paint(update)) return;
  counting_painter();
  present_surface();
}

struct SurfacePaint : ::testing::Test {
  void SetUp() override {
    fresh_surface(100, 80);
    painter_calls = 0;
    clip_seen = {};
    // Comes after fresh_surface, which also writes the centre into this record; the paint mark
    // then starts from zero.
    surface_window_record = {};
  }
};

TEST(SurfaceSize, WidthRoundsUpToAMultipleOfFour) {
  struct Case {
    int width, height, surface_width;
  };
  // A width w becomes (w + 3) / 4 * 4 in whole numbers: 229 gives 232 and 1 gives 4, while 228
  // stays. The height is not rounded. The centre follows the rounded width, so 229 has centre_x
  // 116, not 114.
  const Case cases[] = {{227, 40, 228}, {228, 40, 228}, {229, 41, 232}, {240, 320, 240}, {1, 1, 4}, {176, 9, 176}};
  for (const Case& c : cases) {
    fresh_surface(c.width, c.height);
    EXPECT_EQ(surface.visible_width, c.width);
    EXPECT_EQ(surface.surface_width, c.surface_width) << c.width;
    EXPECT_EQ(surface.surface_height, c.height);
    EXPECT_EQ(surface_window_record.centre_x, c.surface_width / 2);
    EXPECT_EQ(surface_window_record.centre_y, c.height / 2);
    EXPECT_NE(surface.bits, nullptr);
  }
}

TEST(SurfaceSize, SameSizeKeepsTheBits) {
  fresh_surface(64, 48);
  put_pixel(3, 3, 0x112233);
  // Asking for the size already in place must leave the drawing alone; a clear here would lose the
  // pixel.
  resize_surface(nullptr, Rect{0, 0, 64, 48});
  EXPECT_EQ(surface_pixel(3, 3), 0x112233u);
}

TEST(SurfaceSize, SurfaceTooLargeForItsHeaderReportsTheFault) {
  fresh_surface(64, 48);
  resize_surface(nullptr, Rect{0, 0, 40000, 40000});  // 4.8 GB: past the 32-bit image size
  ASSERT_EQ(headless::box_count(), 1);
  EXPECT_EQ(std::string(headless::box_at(0)), std::string("12: ") + "Brak pamięci.\r\nMain bitmap fault (#DIB)."_pl);
  EXPECT_EQ(headless::box_flags_at(0), MB_OK | MB_ICONHAND | MB_TOPMOST);
  // The earlier 64 × 48 surface is gone too: a failed resize leaves no surface rather than the old
  // one.
  EXPECT_EQ(surface.bits, nullptr);
  // With no surface nothing draws and nothing is presented, but nothing fails either.
  int presented = headless::present_count();
  put_pixel(0, 0, 0);
  clear_surface(0);
  draw_line(0, 0, 100, 100, 0);
  fill_circle(50, 50, 10, 0);
  paint_surface(Rect{0, 0, 10, 10});
  EXPECT_EQ(surface_window_record.painted, 1);
  EXPECT_EQ(headless::present_count(), presented);
  // The failure is not final: a size that fits gives a surface again.
  resize_surface(nullptr, Rect{0, 0, 32, 16});
  EXPECT_NE(surface.bits, nullptr);
}

TEST(SurfaceSize, EmptyClientHasNoSurface) {
  // Both sides zero, then each side alone. The 64 × 48 surface made before each resize must go,
  // and unlike a failed creation this raises no box.
  const Rect empty[] = {{0, 0, 0, 0}, {0, 0, 64, 0}, {0, 0, 0, 48}};
  for (const Rect& r : empty) {
    fresh_surface(64, 48);
    resize_surface(nullptr, r);
    put_pixel(0, 0, 0);
    fill_rect(0, 0, 64, 48, 0);
    draw_line(0, 0, 63, 47, 0);
    clear_surface(0);
    // What surface_pixel answers without a surface; no 0xRRGGBB colour can equal it.
    EXPECT_EQ(surface_pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(headless::box_count(), 0);
  }
}

TEST(SurfaceWindow, OneWindowAtATime) {
  headless::set_output(nullptr);
  headless::clear_boxes();
  int a = 0, b = 0;
  surface_window_record = {};
  // The addresses of two locals stand for windows. Both refusals leave a bound, and the same
  // window again gets a different message from another window.
  EXPECT_TRUE(attach_surface_window(&a));
  EXPECT_FALSE(attach_surface_window(&a));
  EXPECT_FALSE(attach_surface_window(&b));
  ASSERT_EQ(headless::box_count(), 2);
  EXPECT_EQ(std::string(headless::box_at(0)), std::string(": ") + "To okno już wcześniej inicjalizowło mapę."_pl);
  EXPECT_EQ(std::string(headless::box_at(1)), std::string(": ") + "Zbyt dużo map."_pl);
  EXPECT_EQ(headless::box_flags_at(1), MB_OK | MB_ICONHAND | MB_TOPMOST);
  EXPECT_EQ(surface_window_record.window, &a);
  detach_surface_window();
  EXPECT_EQ(surface_window_record.window, nullptr);
  EXPECT_TRUE(attach_surface_window(&b));
  EXPECT_EQ(surface_window_record.window, &b);
  // a and b end with the test, so the record must not keep the address of either.
  detach_surface_window();
}

TEST_F(SurfacePaint, ClearsClipsPaintsAndPresents) {
  int presented = headless::present_count();
  paint_surface(Rect{0, 0, 10, 15});
  EXPECT_EQ(surface_window_record.painted, 1);
  EXPECT_EQ(painter_calls, 1);
  EXPECT_EQ(clip_seen.left, 0);
  EXPECT_EQ(clip_seen.top, 0);
  EXPECT_EQ(clip_seen.right, 20);
  EXPECT_EQ(clip_seen.bottom, 30);
  ASSERT_EQ(headless::present_count(), presented + 1);
  int w = 0, h = 0;
  const uint32_t* bits = headless::presented_bits(&w, &h);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(w, surface.surface_width);
  EXPECT_EQ(h, 80);
  // The cream background, opaque, top row first; the painter's black pixel on row 1.
  EXPECT_EQ(bits[0], 0xFFF7EFDEu);
  // The last visible pixel lies outside the 20 × 30 clip, so its cream shows that the clear is not
  // limited by the clip.
  EXPECT_EQ(bits[(80 - 1) * w + 99], 0xFFF7EFDEu);
  EXPECT_EQ(bits[1 * w + 1], 0xFF000000u);
  EXPECT_EQ(surface_pixel(99, 79), SURFACE_BACKGROUND);
}

TEST_F(SurfacePaint, UpdateRectangleIsDoubledAndClamped) {
  struct Case {
    Rect update;
    bool painted;
    Rect clip;
  };
  // The expected clip is the doubled update cut to 100 × 80: {-5, -5, 80, 80} doubles to {-10,
  // -10, 160, 160} and ends as {0, 0, 100, 80}. A doubled top equal to the height passes, so that
  // clip has no height and is still painted and presented.
  const Case cases[] = {
      {{0, 0, 0, 0}, false, {}},          // empty: nothing drawn or copied
      {{10, 10, 5, 20}, false, {}},       // left beyond right
      {{10, 20, 30, 20}, false, {}},      // no height
      {{51, 0, 60, 10}, false, {}},       // doubled, left of it is past the surface
      {{0, -20, 10, -1}, false, {}},      // above the surface
      {{0, 41, 10, 50}, false, {}},       // doubled top 82 is below the 80 rows
      {{0, 40, 10, 50}, true, {0, 80, 20, 80}},  // top on the last row edge still counts
      {{-5, -5, 80, 80}, true, {0, 0, 100, 80}},
      {{3, 4, 7, 9}, true, {6, 8, 14, 18}},
  };
  for (const Case& c : cases) {
    painter_calls = 0;
    int presented = headless::present_count();
    paint_surface(c.update);
    EXPECT_EQ(painter_calls, c.painted ? 1 : 0) << c.update.left << "," << c.update.top;
    EXPECT_EQ(headless::present_count(), presented + (c.painted ? 1 : 0));
    if (c.painted) {
      EXPECT_EQ(clip_seen.left, c.clip.left);
      EXPECT_EQ(clip_seen.top, c.clip.top);
      EXPECT_EQ(clip_seen.right, c.clip.right);
      EXPECT_EQ(clip_seen.bottom, c.clip.bottom);
    }
  }
  // Even a paint that draws nothing starts from the cream background.
  put_pixel(5, 5, 0x000000);
  paint_surface(Rect{0, 0, 0, 0});
  EXPECT_EQ(surface_pixel(5, 5), SURFACE_BACKGROUND);
}

TEST_F(SurfacePaint, PointerPressInsideTheSurfaceIsRecorded) {
  // Press coordinates are kept as given, not doubled like the update rectangle.
  note_pointer_press(30, 40);
  paint_surface(Rect{0, 0, 50, 40});
  EXPECT_EQ(surface_window_record.press_x, 30);
  EXPECT_EQ(surface_window_record.press_y, 40);
  note_pointer_press(100, 5);  // just past the right edge
  paint_surface(Rect{0, 0, 50, 40});
  // Here x is accepted from 0 to 99; a press outside leaves the earlier one in place.
  EXPECT_EQ(surface_window_record.press_x, 30);
  note_pointer_press(-1, 5);
  paint_surface(Rect{0, 0, 50, 40});
  EXPECT_EQ(surface_window_record.press_x, 30);
}

}  // namespace
