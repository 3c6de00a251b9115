// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up of the draw tests: a fresh surface and the pixels drawn on it.
#pragma once

#include <utility>
#include <vector>

#include "gfx/surface.h"
#include "frontends/headless/headless.h"
#include "platform/platform.h"

using Pixel = std::pair<int, int>;  // (x, y)
using Pixels = std::vector<Pixel>;

inline constexpr Rgb WHITE = 0xFFFFFF;

// A new w × h surface cleared to bg, the clip over all of it, message boxes silent and forgotten.
inline void fresh_surface(int w, int h, Rgb bg = WHITE) {
  headless::set_output(nullptr);
  headless::reset();
  surface_reset();
  resize_surface(nullptr, Rect{0, 0, w, h});
  clear_surface(bg);
  surface.clip_rect = Rect{0, 0, surface.surface_width, surface.surface_height};
}

// Every pixel (rounding columns included) that is not bg, row by row, left to right.
inline Pixels lit_pixels(Rgb bg = WHITE) {
  Pixels out;
  for (int y = 0; y < surface.surface_height; ++y)
    for (int x = 0; x < surface.surface_width; ++x)
      if (surface_pixel(x, y) != bg) out.push_back({x, y});
  return out;
}

// Pixels of a row from xa to xb inclusive, and of a column.
inline Pixels row_run(int y, int xa, int xb) {
  Pixels out;
  for (int x = xa; x <= xb; ++x) out.push_back({x, y});
  return out;
}
