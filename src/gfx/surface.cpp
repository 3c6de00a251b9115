// SPDX-License-Identifier: GPL-3.0-or-later
// The off-screen surface: its creation on resize, the window binding, the paint cycle and the pixel
// primitives (start at the primitives section for the drawing code).
#include "gfx/surface.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "util/format.h"
#include "util/text.h"

Surface surface = {};
SurfaceWindowRecord surface_window_record = {};
CircleTable circle_table = {};

namespace {

// Where pixels may be stored: the visible part of the surface while bits exist, else nothing.
// Kept apart from Surface so that every primitive checks one pair of limits.
struct DrawTarget {
  uint32_t* bits;  // the drawn surface's bits
  int width;       // visible columns, 0 without bits
  int height;      // rows, 0 without bits
  int stride;      // pixels a row: surface_width
};
DrawTarget target = {};

// The surface the primitives draw on and the paint cycle works on: the program's own unless a
// painter bound another (bind_drawn_surface).
Surface* drawn = &surface;

// The last pointer press reported by the shell, picked up by the next paint.
struct PointerPress {
  bool seen;  // a press arrived since start
  int x;      // client pixels
  int y;
};
PointerPress last_press = {};

constexpr unsigned BOX_FLAGS = MB_OK | MB_ICONHAND | MB_TOPMOST;

void sync_target() {
  if (!drawn->bits || drawn->surface_width <= 0 || drawn->surface_height <= 0) {
    target = {};
    return;
  }
  int w = drawn->visible_width;
  if (w > drawn->surface_width) w = drawn->surface_width;
  target.bits = drawn->bits;
  target.width = w > 0 ? w : 0;
  target.height = drawn->surface_height > 0 ? drawn->surface_height : 0;
  target.stride = drawn->surface_width;
}

void refresh_centre() {
  surface_window_record.centre_x = surface.surface_width / 2;
  surface_window_record.centre_y = surface.surface_height / 2;
}

// The first pixel of row y (0 = top).
inline uint32_t* surface_row(int y) { return target.bits + static_cast<size_t>(y) * static_cast<size_t>(target.stride); }

inline uint32_t stored(Rgb c) { return SURFACE_OPAQUE | (c & 0xFFFFFFu); }

// Rows [top, bottom) are about to be drawn on: the next clear must cover them.
inline void mark_rows(int top, int bottom) {
  if (drawn->drawn_bottom <= drawn->drawn_top) {
    drawn->drawn_top = top;
    drawn->drawn_bottom = bottom;
    return;
  }
  if (top < drawn->drawn_top) drawn->drawn_top = top;
  if (bottom > drawn->drawn_bottom) drawn->drawn_bottom = bottom;
}

// Eight pixels a 32-byte vector, kept in a register and stored in a loop: as fast as memset. On
// x86-64 an AVX2 clone is picked at load time where the processor has it. Not in sanitizer builds:
// the clone's resolver runs before the sanitizer's run-time is up.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SURFACE_PLAIN_BUILD 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SURFACE_PLAIN_BUILD 0
#endif
#endif
#ifndef SURFACE_PLAIN_BUILD
#define SURFACE_PLAIN_BUILD 1
#endif

typedef uint32_t Pixels8 __attribute__((vector_size(32)));
#if defined(__x86_64__) && SURFACE_PLAIN_BUILD
__attribute__((target_clones("avx2", "default")))
#endif
void store_blocks_of_8(uint32_t* p, size_t blocks, uint32_t c) {
  const Pixels8 v = {c, c, c, c, c, c, c, c};
  for (; blocks; --blocks, p += 8) std::memcpy(p, &v, sizeof v);
}

// Columns of draw_bar_pairs, drawn together row by row from the top of their tallest bar: 32 of
// them, 128 bytes a row, so that a block follows the heights of its own bars. Per column the rows
// its two pixels cover: the left one of its own bar and the right one of the bar before it, which
// the left one covers where both reach. count 0: none.
constexpr int BAR_BLOCK = 32;
struct BarBlock {
  int columns;
  uint32_t left, right;  // the stored colours
  int left_first[BAR_BLOCK], right_first[BAR_BLOCK];
  unsigned left_count[BAR_BLOCK], right_count[BAR_BLOCK];
};

// Rows top .. bottom of the block, row top from p on: the left colour where a left pixel covers
// the row, else the right colour where a right one does, else the pixel as it was. Eight columns a
// step with AVX2.
#if defined(__x86_64__) && SURFACE_PLAIN_BUILD
__attribute__((target_clones("avx2", "default")))
#endif
void store_bar_rows(uint32_t* __restrict p, size_t stride, int top, int bottom, const BarBlock& __restrict b) {
  const uint32_t left = b.left, right = b.right;
  const int n = b.columns;
  for (int y = top; y <= bottom; ++y) {
    uint32_t* __restrict row = p + static_cast<size_t>(y - top) * stride;
    for (int j = 0; j < n; ++j) {
      const bool l = static_cast<unsigned>(y - b.left_first[j]) < b.left_count[j];
      const bool r = static_cast<unsigned>(y - b.right_first[j]) < b.right_count[j];
      row[j] = l ? left : r ? right : row[j];
    }
  }
}

// count pixels of one colour from p on.
void store_run(uint32_t* p, size_t count, Rgb colour) {
  const uint32_t c = stored(colour);
  if (count >= 8) {
    store_blocks_of_8(p, count / 8, c);
    p += count / 8 * 8;
    count %= 8;
  }
  for (; count; --count) *p++ = c;
}

// Row y from column xa to xb inclusive, limited to the visible surface.
void fill_span(int y, int xa, int xb, Rgb c) {
  if (static_cast<unsigned>(y) >= static_cast<unsigned>(target.height)) return;
  if (xa < 0) xa = 0;
  if (xb >= target.width) xb = target.width - 1;
  if (xa > xb) return;
  mark_rows(y, y + 1);
  store_run(surface_row(y) + xa, static_cast<size_t>(xb - xa + 1), c);
}

// The rows draw_line stores in column x for a line from (x, ya) to (x, yb), ya <= yb: *first ..
// *last, none when *first > *last. A point is clipped as a horizontal line is, on all four sides
// of the clip; a longer line keeps its column and runs to one row past the clip's bottom.
void column_rows(int x, int ya, int yb, int* first, int* last) {
  const Rect& clip = drawn->clip_rect;
  *first = 0;
  *last = -1;
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(target.width)) return;
  if (ya == yb) {
    if (ya < clip.top || ya >= clip.bottom || x < clip.left || x > clip.right) return;
    if (static_cast<unsigned>(ya) >= static_cast<unsigned>(target.height)) return;
    *first = *last = ya;
    return;
  }
  *first = std::max({ya, clip.top, 0});
  *last = std::min({yb, clip.bottom + 1, target.height - 1});
}

}  // namespace

void build_circle_table() {
  for (int r = 1; r <= CIRCLE_MAX_RADIUS; ++r) {
    int n = 0;
    for (int j = 0; j <= r; ++j) {
      int t = static_cast<int>(std::floor(std::sqrt(static_cast<double>(r * r - j * j)) + 0.5));
      if (t < j) break;
      circle_table.value[r][j] = static_cast<uint8_t>(t);
      n = j + 1;
    }
    circle_table.count[r] = static_cast<uint8_t>(n);
  }
}

// --- Binding, creation and paint ---------------------------------------------------------------

bool attach_surface_window(const void* window) {
  if (surface_window_record.window && surface_window_record.window == window) {
    platform_message_box("To okno już wcześniej inicjalizowło mapę."_pl, "", BOX_FLAGS);
    return false;
  }
  if (surface_window_record.window) {
    platform_message_box("Zbyt dużo map."_pl, "", BOX_FLAGS);
    return false;
  }
  surface_window_record = {};
  surface_window_record.window = window;
  return true;
}

void detach_surface_window() { surface_window_record = {}; }

bool create_surface(bool create) {
  if (surface.surface_width <= 0 || surface.surface_height <= 0) return false;
  std::free(surface.bits);
  surface.bits = nullptr;
  sync_target();
  if (!create) return true;
  // The image size is a 32-bit field of the bitmap header: a larger surface cannot exist.
  int64_t bytes = static_cast<int64_t>(surface.surface_width) * surface.surface_height * 4;
  void* bits = nullptr;
  if (bytes <= INT32_MAX)
    bits = std::malloc(static_cast<size_t>(bytes));
  else
    errno = ENOMEM;
  if (!bits) {
    int code = errno;
    platform_message_box("Brak pamięci.\r\nMain bitmap fault (#DIB)."_pl, format_int(code, 0, false),
                         BOX_FLAGS);
    return false;
  }
  surface.bits = static_cast<uint32_t*>(bits);
  surface.cleared = 0;
  surface.clip_rect = {0, 0, surface.surface_width, surface.surface_height};
  sync_target();
  return true;
}

void resize_surface(const void* window, Rect client) {
  int w = client.right - client.left;
  int h = client.bottom - client.top;
  // A released surface (the program's end) keeps its size, so a resize to that size makes it again.
  if (w != surface.visible_width || h != surface.surface_height || !surface.bits) {
    surface.visible_width = w;
    surface.surface_height = h;
    surface.surface_width = w % 4 == 0 ? w : w - w % 4 + 4;
    // A failed creation has shown its box and leaves no bits, which every primitive checks.
    (void)create_surface(false);
    (void)create_surface(true);
    // An empty client keeps no surface: creation refuses it, and the old bits no longer match.
    if (surface.surface_width <= 0 || surface.surface_height <= 0) {
      std::free(surface.bits);
      surface.bits = nullptr;
    }
    sync_target();
  }
  surface.client_rect = client;
  refresh_centre();
}

void exchange_surface(Surface* other) {
  Surface held = surface;
  surface = *other;
  *other = held;
  sync_target();
}

Surface* bind_drawn_surface(Surface* s) {
  Surface* before = drawn;
  drawn = s ? s : &surface;
  sync_target();
  return before;
}

void surface_reset() {
  drawn = &surface;
  std::free(surface.bits);
  surface = {};
  surface_window_record = {};
  target = {};
  last_press = {};
}

void note_pointer_press(int x, int y) { last_press = {true, x, y}; }

void present_surface() {
  if (!drawn->bits) return;
  platform_present_surface(drawn->bits, drawn->surface_width, drawn->surface_height);
}

bool begin_paint(Rect update) {
  surface_window_record.painted = 1;
  if (!drawn->bits) return false;
  clear_surface(SURFACE_BACKGROUND);
  // The update rectangle is doubled: it then always covers what the window shows, even where the
  // window system reports it in a coarser unit than surface pixels.
  Rect r = {update.left * 2, update.top * 2, update.right * 2, update.bottom * 2};
  if (r.left >= r.right || r.bottom <= r.top || r.bottom < 0 || r.top > drawn->surface_height ||
      r.left > drawn->surface_width || r.right < 0)
    return false;
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  if (r.right > drawn->surface_width) r.right = drawn->surface_width;
  if (r.bottom > drawn->surface_height) r.bottom = drawn->surface_height;
  drawn->clip_rect = r;
  if (last_press.seen && last_press.x >= 0 && last_press.x < surface.surface_width && last_press.y >= 0 &&
      last_press.y < surface.surface_height) {
    surface_window_record.press_x = last_press.x;
    surface_window_record.press_y = last_press.y;
  }
  refresh_centre();
  return true;
}

// --- Primitives ----------------------------------------------------------------------------------

void put_pixel(int x, int y, Rgb colour) {
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(target.width) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(target.height))
    return;
  mark_rows(y, y + 1);
  surface_row(y)[x] = stored(colour);
}

void stamp_mask_rows(int x, int y, const uint32_t* rows, int count, int columns, Rgb colour) {
  if (!target.bits) return;
  const uint32_t c = stored(colour);
  if (x >= 0 && y >= 0 && x <= target.width - columns && y <= target.height - count) {
    if (count > 0) mark_rows(y, y + count);
    uint32_t* row = surface_row(y) + x;
    for (int k = 0; k < count; ++k, row += target.stride)
      for (uint32_t m = rows[k]; m; m &= m - 1) row[std::countr_zero(m)] = c;
    return;
  }
  for (int k = 0; k < count; ++k) {
    int64_t py = static_cast<int64_t>(y) + k;
    if (!rows[k] || py < 0 || py >= target.height) continue;
    mark_rows(static_cast<int>(py), static_cast<int>(py) + 1);
    uint32_t* row = surface_row(static_cast<int>(py));
    for (uint32_t m = rows[k]; m; m &= m - 1) {
      int64_t px = static_cast<int64_t>(x) + std::countr_zero(m);
      if (px >= 0 && px < target.width) row[px] = c;
    }
  }
}

Rgb surface_pixel(int x, int y) {
  if (!target.bits || x < 0 || x >= drawn->surface_width || y < 0 || y >= target.height)
    return 0xFFFFFFFFu;
  return surface_row(y)[x] & 0xFFFFFFu;
}

void clear_surface(Rgb colour) {
  if (!target.bits) return;
  // Every paint starts with a clear: on a large surface with a few lines of text, clearing only the
  // rows the last paint drew on saves most of the memory traffic of a frame.
  int top = 0, bottom = target.height;
  if (drawn->cleared && drawn->cleared_colour == colour) {
    top = drawn->drawn_bottom <= drawn->drawn_top ? 0 : std::max(drawn->drawn_top, 0);
    bottom = drawn->drawn_bottom <= drawn->drawn_top ? 0 : std::min(drawn->drawn_bottom, target.height);
  }
  if (top < bottom)
    store_run(surface_row(top), static_cast<size_t>(drawn->surface_width) * static_cast<size_t>(bottom - top), colour);
  drawn->cleared = 1;
  drawn->cleared_colour = colour;
  drawn->drawn_top = drawn->drawn_bottom = 0;
}

void draw_line(int x0, int y0, int x1, int y1, Rgb colour) {
  if (!target.bits) return;
  const Rect& clip = drawn->clip_rect;
  if (x0 > x1) {
    int t = x0;
    x0 = x1;
    x1 = t;
    t = y0;
    y0 = y1;
    y1 = t;
  }
  if (x0 == x1) {
    int ya, yb;
    column_rows(x0, std::min(y0, y1), std::max(y0, y1), &ya, &yb);
    if (ya > yb) return;
    const uint32_t c = stored(colour);
    mark_rows(ya, yb + 1);
    uint32_t* p = surface_row(ya) + x0;
    for (int y = ya; y <= yb; ++y, p += target.stride) *p = c;
    return;
  }
  if (y0 == y1) {
    if (y0 < clip.top || y0 >= clip.bottom) return;
    fill_span(y0, x0 > clip.left ? x0 : clip.left, x1 < clip.right ? x1 : clip.right, colour);
    return;
  }
  // The rows the line spans are marked once; each pixel then only needs the surface's bounds.
  const int row_a = std::max(std::min(y0, y1), 0), row_b = std::min(std::max(y0, y1), target.height - 1);
  if (row_a > row_b) return;
  mark_rows(row_a, row_b + 1);
  auto plot = [c = stored(colour), t = target](int64_t px, int64_t py) {
    if (static_cast<uint64_t>(px) < static_cast<uint64_t>(t.width) &&
        static_cast<uint64_t>(py) < static_cast<uint64_t>(t.height))
      t.bits[py * t.stride + px] = c;
  };
  // 64-bit extents: the end points may be anywhere in int range.
  int64_t dx = static_cast<int64_t>(x1) - x0;
  int64_t dy = static_cast<int64_t>(y1) - y0;
  int sy = dy < 0 ? -1 : 1;
  if (dy < 0) dy = -dy;
  int64_t x = x0, y = y0;
  if (dx == dy) {
    for (int64_t i = 0; i <= dx && x <= clip.right; ++i, ++x, y += sy) plot(x, y);
  } else if (dy < dx) {
    int64_t n = dx + 1, e = 0;
    for (int64_t i = 0; i < n && x <= clip.right; ++i, ++x) {
      plot(x, y);
      e += dy + 1;
      if (e > n) {
        e -= n;
        y += sy;
      }
    }
  } else {
    int64_t m = dy + 1, e = 0;
    for (int64_t i = 0; i < m; ++i, y += sy) {
      plot(x, y);
      e += dx + 1;
      if (e > m) {
        e -= m;
        if (++x > clip.right) break;
      }
    }
  }
}

void draw_bar_pairs(int x, const int* tops, int count, int base, Rect within, Rgb left, Rgb right) {
  if (!target.bits || count <= 0) return;
  // The columns a pixel may go to: those of the bars, inside `within` and the surface.
  const int64_t first = std::max<int64_t>({x, within.left, 0});
  const int64_t last = std::min<int64_t>({int64_t{x} + count, int64_t{within.right} - 1, int64_t{target.width} - 1});
  // Column by column, the bars would store their pixels a row apart, each in a cache line of its
  // own, which on a wide surface mostly is gone again by the next column; row by row they store
  // neighbours.
  BarBlock b;
  b.left = stored(left);
  b.right = stored(right);
  // The rows bar k's line in `column` stores, inside `within`; top and bottom take them in.
  int top = INT_MAX, bottom = INT_MIN;
  auto rows_of = [&](int column, int64_t k, int* from, unsigned* rows) {
    *from = 0;
    *rows = 0;
    if (k < 0 || k >= count || tops[k] > base) return;
    int a, z;
    column_rows(column, tops[k], base, &a, &z);
    a = std::max(a, within.top);
    z = static_cast<int>(std::min<int64_t>(z, int64_t{within.bottom} - 1));
    if (a > z) return;
    *from = a;
    *rows = static_cast<unsigned>(z - a + 1);
    top = std::min(top, a);
    bottom = std::max(bottom, z);
  };
  for (int64_t c0 = first; c0 <= last; c0 += BAR_BLOCK) {
    b.columns = static_cast<int>(std::min<int64_t>(BAR_BLOCK, last - c0 + 1));
    top = INT_MAX;
    bottom = INT_MIN;
    for (int j = 0; j < b.columns; ++j) {
      const int column = static_cast<int>(c0 + j);
      const int64_t k = column - int64_t{x};
      rows_of(column, k, &b.left_first[j], &b.left_count[j]);
      rows_of(column, k - 1, &b.right_first[j], &b.right_count[j]);
    }
    if (top > bottom) continue;
    mark_rows(top, bottom + 1);
    store_bar_rows(surface_row(top) + c0, static_cast<size_t>(target.stride), top, bottom, b);
  }
}

namespace {

// The dashes of an n-pixel line: pixel 0 drawn, then runs of dash pixels off and on; the last
// dash - 2 pixels keep the pen as it is.
struct DashPen {
  int64_t n;
  int dash;
  bool pen = true;
  int64_t counter = static_cast<int64_t>(dash) - 1;
  // Whether pixel i is drawn; asked for i = 0, 1, 2, ... in turn.
  bool next(int64_t i) {
    const bool on = pen;
    ++counter;
    if (i < n - dash + 2 && counter >= dash) {
      counter = 0;
      pen = !pen;
    }
    return on;
  }
};

}  // namespace

void draw_dashed_line(int x0, int y0, int x1, int y1, int dash, Rgb colour) {
  if (!target.bits) return;
  const Rect& clip = drawn->clip_rect;
  // A line that starts well outside the clip and runs away from it cannot reach it.
  if ((x0 < clip.left - 8 && x1 <= x0) || (x0 > clip.right + 8 && x1 >= x0) ||
      (y0 < clip.top - 8 && y1 <= y0) || (y0 > clip.bottom + 8 && y1 >= y0))
    return;
  int64_t dx = static_cast<int64_t>(x1) - x0, dy = static_cast<int64_t>(y1) - y0;
  int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  if (dx < 0) dx = -dx;
  if (dy < 0) dy = -dy;
  bool x_major = dx >= dy;
  bool diagonal = dx == dy;
  int64_t n = (x_major ? dx : dy) + 1;
  DashPen dashes{n, dash};
  if (dx == 0 || dy == 0) {
    // Level or upright, as the grid is: the same pixels stored straight into their row or column.
    const bool level = dy == 0;
    const int64_t fixed = level ? y0 : x0;  // the row of a level line, the column of an upright one
    if (fixed < 0 || fixed >= (level ? target.height : target.width)) return;
    const int64_t start = level ? x0 : y0, step = level ? sx : sy, length = level ? target.width : target.height;
    // Pixels first .. last lie on the surface.
    const int64_t first = std::max<int64_t>(0, step > 0 ? -start : start - (length - 1));
    const int64_t last = std::min<int64_t>(n - 1, step > 0 ? length - 1 - start : start);
    if (first > last) return;
    const int64_t from = start + step * first, to = start + step * last;
    if (level)
      mark_rows(static_cast<int>(fixed), static_cast<int>(fixed) + 1);
    else
      mark_rows(static_cast<int>(std::min(from, to)), static_cast<int>(std::max(from, to)) + 1);
    uint32_t* p = level ? surface_row(static_cast<int>(fixed)) + from : surface_row(static_cast<int>(from)) + fixed;
    const int64_t stride = level ? step : step * target.stride;
    const uint32_t c = stored(colour);
    for (int64_t i = 0; i < first; ++i) dashes.next(i);
    for (int64_t i = first; i <= last; ++i)
      if (dashes.next(i)) p[(i - first) * stride] = c;
    return;
  }
  int64_t minor = x_major ? dy : dx;
  int64_t x = x0, y = y0, e = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (dashes.next(i)) put_pixel(static_cast<int>(x), static_cast<int>(y), colour);
    bool step_minor = diagonal;
    if (!diagonal) {
      e += minor + 1;
      if (e > n) {
        e -= n;
        step_minor = true;
      }
    }
    if (x_major) {
      x += sx;
      if (step_minor) y += sy;
    } else {
      y += sy;
      if (step_minor) x += sx;
    }
  }
}

void fill_rect(int x0, int y0, int x1, int y1, Rgb colour) {
  if (!target.bits) return;
  if (x0 == x1 || y0 == y1) return;  // half-open: an empty range
  int xa = x0 < x1 ? x0 : x1, xb = (x0 < x1 ? x1 : x0) - 1;
  int ya = y0 < y1 ? y0 : y1, yb = (y0 < y1 ? y1 : y0) - 1;
  if (ya < 0) ya = 0;
  if (yb >= target.height) yb = target.height - 1;
  if (xa < 0) xa = 0;
  if (xb >= target.width) xb = target.width - 1;
  if (xa > xb || ya > yb) return;
  mark_rows(ya, yb + 1);
  const size_t n = static_cast<size_t>(xb - xa + 1);
  for (int y = ya; y <= yb; ++y) store_run(surface_row(y) + xa, n, colour);
}

void draw_rect(int x0, int y0, int x1, int y1, Rgb line_colour, Rgb fill_colour, bool filled) {
  if (filled) fill_rect(x0, y0, x1, y1, fill_colour);
  draw_line(x0, y0, x1, y0, line_colour);
  draw_line(x1, y0, x1, y1, line_colour);
  draw_line(x1, y1, x0, y1, line_colour);
  draw_line(x0, y1, x0, y0, line_colour);
}

void fill_circle(int cx, int cy, int radius, Rgb colour) {
  if (!target.bits || radius < 1 || radius > CIRCLE_MAX_RADIUS) return;
  const Rect& clip = drawn->clip_rect;
  // Skipped when the disc lies wholly more than 8 pixels beyond a side of the clip.
  if (cx + radius < clip.left - 8 || cx - radius > clip.right + 8 || cy + radius < clip.top - 8 ||
      cy - radius > clip.bottom + 8)
    return;
  // The table's eight-way points, taken row by row: row |dy| holds every |dx| < T(i) for the i
  // with T(i) > |dy| (a prefix, T falls), and every |dx| < T(|dy|) when |dy| < n. Both sets start
  // at 0, so each row is one span.
  const uint8_t* t = circle_table.value[radius];
  int n = circle_table.count[radius];
  int prefix = n;  // count of leading i with T(i) > dy
  for (int dy = 0; dy <= radius; ++dy) {
    while (prefix > 0 && t[prefix - 1] <= dy) --prefix;
    int reach = prefix;
    if (dy < n && t[dy] > reach) reach = t[dy];
    if (reach == 0) break;
    fill_span(cy - dy, cx - (reach - 1), cx + (reach - 1), colour);
    if (dy) fill_span(cy + dy, cx - (reach - 1), cx + (reach - 1), colour);
  }
}
