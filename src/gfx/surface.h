// SPDX-License-Identifier: GPL-3.0-or-later
// The off-screen surface every view paints into, and the pixel primitives that draw on it.
//
// The program's surface is owned by this module and written only by the window thread inside a
// paint (tests draw on it directly). The painters draw into the surface they are given: they bind
// it as the drawn surface for the primitives (DrawnSurface) and lay themselves out by its size.
// Rows are stored top row first, surface_width pixels a row with no padding, one 32-bit word a
// pixel: 0xFFRRGGBB, the layout a window system's backing store takes as it is, so showing a frame
// needs no conversion.
#pragma once

#include <cstdint>

// 0x00RRGGBB: blue in bits 0-7, green 8-15, red 16-23 (not a COLORREF, whose order is reversed).
using Rgb = uint32_t;

inline constexpr Rgb SURFACE_BACKGROUND = 0xF7EFDE;  // the cream every paint starts from
inline constexpr uint32_t SURFACE_OPAQUE = 0xFF000000u;  // the top byte of every stored pixel

struct Rect {
  int left;    // first column inside
  int top;     // first row inside
  int right;   // first column past the right edge
  int bottom;  // first row past the bottom edge
};

// The surface and its geometry. Written by resize_surface and begin_paint (window thread).
struct Surface {
  int visible_width;   // client-area width in pixels
  int surface_width;   // visible_width rounded up to a multiple of 4: the row length in pixels
  int surface_height;  // client-area height in pixels
  Rect clip_rect;      // limits of the line and circle primitives during a paint
  Rect client_rect;    // the rectangle of the last resize_surface
  uint32_t* bits;      // surface_width × surface_height pixels, top row first; null when absent
  // What a clear can skip: with cleared 1, every row outside [drawn_top, drawn_bottom) still holds
  // cleared_colour from the last clear_surface, because no primitive stored a pixel there since.
  // 0 (a new surface, a zeroed record) knows nothing, and the next clear covers every row.
  uint8_t cleared;
  Rgb cleared_colour;
  int drawn_top;     // rows drawn on since the last clear; empty when drawn_bottom <= drawn_top
  int drawn_bottom;
};
extern Surface surface;

// The one window the surface is shown in; zeroed when a window is attached or detached.
struct SurfaceWindowRecord {
  const void* window;  // the attached drawing window, null when none
  int centre_x;        // surface_width div 2
  int centre_y;        // surface_height div 2
  int press_x;         // x of the last pointer press that fell inside the surface
  int press_y;         // y of that press
  uint8_t painted;     // 1 once a paint has started; the shell resets it to 0
};
extern SurfaceWindowRecord surface_window_record;

// Circle spans for radii 1..100: T_r(j) = round(sqrt(r² - j²)) while T_r(j) >= j, and their count.
inline constexpr int CIRCLE_MAX_RADIUS = 100;
struct CircleTable {
  uint8_t count[CIRCLE_MAX_RADIUS + 1];                          // n_r: values kept for radius r
  uint8_t value[CIRCLE_MAX_RADIUS + 1][CIRCLE_MAX_RADIUS + 1];  // T_r(j) for j < n_r
};
extern CircleTable circle_table;
void build_circle_table();

// Binding and paint (shell). attach fails with a message box when a window is already attached.
[[nodiscard]] bool attach_surface_window(const void* window);
void detach_surface_window();
// Called on every size change with (0, 0, width, height); re-creates the surface when the size moved.
void resize_surface(const void* window, Rect client);
// Creates (create = true) or releases the surface bits; false when there is no size or no memory.
[[nodiscard]] bool create_surface(bool create);
// The start of one paint: cream clear, clip to the doubled update rectangle, the last press
// recorded. False when there is no surface or the rectangle leaves nothing to draw: the paint ends
// there, with nothing drawn and nothing presented.
[[nodiscard]] bool begin_paint(Rect update);
// The end of a paint: the finished surface goes to the platform's record of presented paints.
void present_surface();
// Exchanges the program's surface with another record, so a control can paint into a surface of
// its own with the same primitives: exchange, paint, exchange back. Window thread.
void exchange_surface(Surface* other);

// The surface the primitives, clear_surface, surface_pixel, begin_paint and present_surface work
// on: the program's surface unless a painter bound another record (a view painted into a surface
// of its own). Gives the one bound before; null binds the program's surface. Window thread.
Surface* bind_drawn_surface(Surface* s);
// Binds a painter's target for its lifetime and the one before again at its end:
//   void paint_thing(Surface& target) { const DrawnSurface drawn(target); ... }
class DrawnSurface {
 public:
  explicit DrawnSurface(Surface& s) : before_(bind_drawn_surface(&s)) {}
  ~DrawnSurface() { bind_drawn_surface(before_); }
  DrawnSurface(const DrawnSurface&) = delete;
  DrawnSurface& operator=(const DrawnSurface&) = delete;

 private:
  Surface* before_;
};

// The pointer went down at (x, y) in client pixels; the next paint records it when it is inside.
void note_pointer_press(int x, int y);

// Back to the start: the bits released, no size, no window, no press. The circle table
// stays (it never changes once built). Test set-ups call it.
void surface_reset();

// Primitives on the drawn surface. Coordinates in surface pixels; pixels outside it are dropped.
void put_pixel(int x, int y, Rgb colour);
void clear_surface(Rgb colour);
void draw_line(int x0, int y0, int x1, int y1, Rgb colour);
void draw_dashed_line(int x0, int y0, int x1, int y1, int dash, Rgb colour);
void fill_rect(int x0, int y0, int x1, int y1, Rgb colour);
void draw_rect(int x0, int y0, int x1, int y1, Rgb line_colour, Rgb fill_colour, bool filled);
void fill_circle(int cx, int cy, int radius, Rgb colour);
// Bars two pixels wide standing on row base, left to right: bar k, where tops[k] <= base, is
// draw_line(x + k, base, x + k, tops[k], left) and then draw_line(x + k + 1, base, x + k + 1,
// tops[k], right), so the next bar's left pixels cover its right ones. The same pixels as those
// lines, only those inside `within` (a Rect, right and bottom exclusive), drawn row by row: on a
// wide surface many times faster than column by column.
void draw_bar_pairs(int x, const int* tops, int count, int base, Rect within, Rgb left, Rgb right);

// A block of 1-bit rows: bit i of rows[k] set stores pixel (x + i, y + k); columns is one past the
// highest bit used. Pixels outside the surface are dropped. The glyph stamper of the text output.
void stamp_mask_rows(int x, int y, const uint32_t* rows, int count, int columns, Rgb colour);

// The colour of pixel (x, y), or 0xFFFFFFFF outside the surface (tests, snapshots).
Rgb surface_pixel(int x, int y);
