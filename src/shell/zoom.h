// SPDX-License-Identifier: GPL-3.0-or-later
// The window's default zoom: how many device pixels a surface pixel takes when the registry's
// "Zoom" leaves it to the screen. Pure arithmetic on what the back-end reports; any thread.
#pragma once

#include "gfx/font.h"

inline constexpr int ZOOM_LARGEST = 4;
// Text is read comfortably from this height on, in pixels as the desktop counts them (a device
// pixel on a screen of ratio 1, ratio × as many device pixels elsewhere).
inline constexpr int ZOOM_SMALLEST_TEXT = 11;
// The narrowest layout the views have (the phone's screen): no pane is zoomed below it.
inline constexpr int ZOOM_NARROWEST_PANE = 176;
// The quote table's layout with all its columns: a window's surface keeps it when it can.
inline constexpr int ZOOM_TABLE_WIDTH = 240;

// The one view filling the window: its pane is the whole surface.
int whole_width(int surface_width, int surface_height);

struct ZoomScreen {
  int width = 0;                    // the screen's available area, device pixels
  int height = 0;
  double device_pixel_ratio = 1.0;  // device pixels per desktop pixel; 1.25 and 1.5 occur
  // The smallest font the views draw, surface pixels from the top of its cell to the bottom: the
  // glyph cell holds the accents above the capitals and the descenders, as a font's pixel size does.
  int font_height = GLYPH_CELL_HEIGHT;
  // The narrowest pane the window would show on a surface of that size (surface pixels).
  int (*narrowest_pane)(int surface_width, int surface_height) = whole_width;
  // The window's size, device pixels: the screen its views are laid out for (a shown scroll bar
  // then takes its width from the view, as on the handheld). 0 when the window is not known yet
  // and the screen alone decides.
  int window_width = 0;
  int window_height = 0;
};

// The zoom (1..ZOOM_LARGEST) at which the smallest font is at least ZOOM_SMALLEST_TEXT desktop
// pixels tall, made smaller while a pane on the screen would be narrower than ZOOM_NARROWEST_PANE
// or a pane of the window narrower than ZOOM_TABLE_WIDTH (never below 1). Whole device pixels per
// surface pixel at any ratio, so the bitmap fonts stay crisp.
int default_zoom(const ZoomScreen& s);
