// SPDX-License-Identifier: GPL-3.0-or-later
// The default zoom from the screen: text tall enough to read, panes no narrower than the phone's
// layout, a window's table with all its columns, and the limits 1..4.
#include <gtest/gtest.h>

#include "shell/zoom.h"

namespace {

// Stands in for a layout of four equal panes: it takes the surface width left after zooming and
// rounds down. A 1366 pixel screen at zoom 2 leaves 683, so each pane gets 170, under the 176 that
// a width of 352 at zoom 2 still passes, and the row expects 1.
int four_side_by_side(int surface_width, int) { return surface_width / 4; }

TEST(DefaultZoom, ScreensOfEveryKind) {
  struct Row {
    const char* screen;
    int width, height;
    double ratio;
    int (*panes)(int, int);
    // In device pixels; the rows with 0 show no limit from a window. Otherwise the table's 240
    // must fit after zooming: 480 / 2 = 240 keeps zoom 2, while 479 / 2 = 239 falls back to 1.
    int window_width, window_height;
    int zoom;
  };
  const Row rows[] = {
      {"laptop", 1366, 768, 1.0, nullptr, 0, 0, 1},
      {"full HD", 1920, 1080, 1.0, nullptr, 0, 0, 1},
      {"QHD", 2560, 1440, 1.0, nullptr, 0, 0, 1},
      {"4K at 2", 3840, 2160, 2.0, nullptr, 0, 0, 2},
      {"4K at 2.4: 26 device pixels are too few", 3840, 2160, 2.4, nullptr, 0, 0, 3},
      {"phone", 720, 1440, 2.0, nullptr, 0, 0, 2},
      {"small device at 3: 160 pixels would be too narrow", 480, 800, 3.0, nullptr, 0, 0, 2},
      {"small device at 1", 480, 640, 1.0, nullptr, 0, 0, 1},
      {"just the phone's width at 2", 352, 416, 2.0, nullptr, 0, 0, 2},
      {"a pixel less", 351, 416, 2.0, nullptr, 0, 0, 1},
      {"at 1.25", 2400, 1350, 1.25, nullptr, 0, 0, 2},
      {"at 1.5", 2880, 1620, 1.5, nullptr, 0, 0, 2},
      {"8K at 5: the largest zoom", 7680, 4320, 5.0, nullptr, 0, 0, 4},
      {"four panes on 4K at 2", 3840, 2160, 2.0, four_side_by_side, 0, 0, 2},
      {"four panes too narrow at 2", 1366, 768, 2.0, four_side_by_side, 0, 0, 1},
      {"at 1.5, a window of 240 desktop pixels", 2880, 1620, 1.5, nullptr, 360, 480, 1},
      {"at 1.5, a window that holds the table at 2", 2880, 1620, 1.5, nullptr, 480, 480, 2},
      {"a pixel narrower", 2880, 1620, 1.5, nullptr, 479, 480, 1},
      {"at 1.25, a small window", 2400, 1350, 1.25, nullptr, 300, 400, 1},
      {"four panes in a window at 2", 3840, 2160, 2.0, four_side_by_side, 1900, 1000, 1},
  };
  for (const Row& r : rows) {
    ZoomScreen s;
    s.width = r.width;
    s.height = r.height;
    s.device_pixel_ratio = r.ratio;
    // Rows without a pane function keep the one ZoomScreen starts with; assigning their nullptr
    // would overwrite it.
    if (r.panes) s.narrowest_pane = r.panes;
    s.window_width = r.window_width;
    s.window_height = r.window_height;
    EXPECT_EQ(default_zoom(s), r.zoom) << r.screen;
  }
}

// The height of the font decides: a smaller font wants a larger zoom.
TEST(DefaultZoom, FollowsTheFontHeight) {
  ZoomScreen s;
  s.width = 1920;
  s.height = 1080;
  EXPECT_EQ(default_zoom(s), 1);
  // Only the font height changes from here on, so the screen's size cannot explain the larger
  // zoom.
  s.font_height = 9;
  EXPECT_EQ(default_zoom(s), 2);
  // So small a font runs into the upper limit of 4.
  s.font_height = 2;
  EXPECT_EQ(default_zoom(s), 4);
}

}  // namespace
