// The services the core asks of its host: message boxes, the status line, the wait cursor, sleep and
// clocks. The Qt back-end and the headless back-end implement them; nothing here names either.
//
// All texts are CP1250. Flags and results keep the Windows values the core was written against.
#pragma once

#include <cstdint>

// Message-box flags (combinable) and results.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_ICONHAND = 0x10,         // error
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,  // warning
  MB_ICONASTERISK = 0x40,     // information
  MB_SETFOREGROUND = 0x10000,
  MB_TOPMOST = 0x40000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// What a back-end provides. Every member may be called from any thread.
struct PlatformHost {
  // Shows a message box and blocks the calling thread until it is answered; returns IDOK/IDYES/IDNO/IDCANCEL.
  int (*message_box)(const char* text, const char* caption, unsigned flags);
  // The main window's status line changed to text.
  void (*status_line)(const char* text);
  // The wait cursor is shown (on) or taken away.
  void (*wait_cursor)(bool on);
};

// Installs the back-end; until one is installed the headless back-end answers.
void platform_set_host(const PlatformHost* host);

int platform_message_box(const char* text, const char* caption, unsigned flags);
void platform_status_line(const char* text);
void platform_wait_cursor(bool on);

void platform_sleep_ms(unsigned ms);
// Milliseconds of a monotonic clock: for intervals, never for dates.
uint64_t platform_tick_ms();
// Seconds since 1970-01-01 00:00 UTC of the system clock.
uint32_t platform_utc_seconds();

// The headless back-end: prints "box: CAPTION: TEXT" and "status: TEXT" lines (UTF-8, CR LF as
// "\n") to its output and answers each box from a script of answers.
namespace headless {

// Where the lines go; nullptr silences them (the default for tests is stdout).
void set_output(void* file /* FILE* */);
// The answer of the next message box that has none scripted: IDYES for yes/no boxes, else IDOK.
void push_answer(int answer);
// Every box shown since the last clear_boxes, oldest first, as "CAPTION: TEXT" in CP1250; for tests.
int box_count();
const char* box_at(int i);  // valid until clear_boxes
unsigned box_flags_at(int i);
void clear_boxes();
// The last status text reported (CP1250).
void last_status(char* out, int cap);

}  // namespace headless

// Showing the drawing surface: a finished paint is copied to the window's paint target. bits holds
// height rows of width 24-bit pixels (blue, green, red), the bottom row first, width × 3 bytes apart.
// The Qt back-end installs its presenter; without one the headless back-end keeps a copy.
using SurfacePresenter = void (*)(void* paint_target, const uint8_t* bits, int width, int height);
void platform_set_presenter(SurfacePresenter presenter);
void platform_present_surface(void* paint_target, const uint8_t* bits, int width, int height);

namespace headless {

// The pixels of the last presented paint (layout as above) and their size; null before the first.
// For tests, on the thread that paints.
const uint8_t* presented_bits(int* width, int* height);
int present_count();

}  // namespace headless

// The screen and the main window's scroll bars, as the views use them. All on the user-interface
// thread. Bars and commands keep the Windows values.
enum : int { SB_HORZ = 0, SB_VERT = 1 };
enum : int {
  SB_LINEUP = 0,
  SB_LINEDOWN = 1,
  SB_PAGEUP = 2,
  SB_PAGEDOWN = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
};

// What a back-end does for the views; without one installed the headless back-end records the calls.
struct ViewHost {
  void (*set_scroll_range)(int bar, int min, int max);
  void (*set_scroll_pos)(int bar, int pos, bool redraw);
  // The quote table reveals or hides its bar; the back-end re-lays the main window.
  void (*show_scroll_bar)(int bar, bool show);
  // Invalidate the drawing client window so that it is painted again soon.
  void (*repaint)();
};
void platform_set_view_host(const ViewHost* host);

void platform_set_scroll_range(int bar, int min, int max);
void platform_set_scroll_pos(int bar, int pos, bool redraw);
void platform_show_scroll_bar(int bar, bool show);
void platform_repaint();

// The screen size in pixels, and the main window's wide-screen flag (set by the shell while the
// screen is wider than 240 pixels); the quote table and the transaction list lay out by the flag.
void platform_set_screen(int width, int height);
int platform_screen_width();
int platform_screen_height();
void platform_set_wide_screen(bool wide);
bool platform_wide_screen();

namespace headless {

// What the views asked of the scroll bars and the window since the last reset_view_records.
struct ScrollBarRecord {
  int min;       // range as last set
  int max;
  int pos;       // position as last set
  bool visible;  // shown by show_scroll_bar
  int range_sets;  // calls that set the range
  int pos_sets;    // calls that set the position
  int shows;       // calls that showed or hid the bar
};
ScrollBarRecord scroll_bar(int bar);
int repaint_count();
void reset_view_records();

}  // namespace headless
