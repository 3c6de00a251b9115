// SPDX-License-Identifier: GPL-3.0-or-later
// The window's default zoom; see zoom.h.
#include "shell/zoom.h"

#include <cmath>

int whole_width(int surface_width, int) { return surface_width; }

int default_zoom(const ZoomScreen& s) {
  const double ratio = s.device_pixel_ratio > 0 ? s.device_pixel_ratio : 1.0;
  const int font = s.font_height > 0 ? s.font_height : GLYPH_CELL_HEIGHT;
  // The smallest zoom whose text reaches the height; the tolerance keeps a quotient that should be
  // whole (from a ratio stored inexactly) from asking for one zoom more.
  const double wanted = ZOOM_SMALLEST_TEXT * ratio / font - 1e-9;
  int zoom = wanted >= ZOOM_LARGEST ? ZOOM_LARGEST : static_cast<int>(std::ceil(wanted));
  if (zoom < 1) zoom = 1;
  int (*pane)(int, int) = s.narrowest_pane ? s.narrowest_pane : whole_width;
  while (zoom > 1 && pane(s.width / zoom, s.height / zoom) < ZOOM_NARROWEST_PANE) --zoom;
  // A fractional ratio makes whole zooms coarse: at 1.5 a window 240 desktop pixels wide is 360
  // device pixels, 180 surface pixels at zoom 2, which would cut the table's last columns off.
  if (s.window_width > 0)
    while (zoom > 1 && pane(s.window_width / zoom, s.window_height / zoom) < ZOOM_TABLE_WIDTH) --zoom;
  return zoom;
}
