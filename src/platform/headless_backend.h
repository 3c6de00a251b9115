// The headless back-end's members, for the platform layer's own dispatch (host.cpp) only.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace headless_backend {

// headless.cpp: boxes, the status line, the wait cursor, the icon, clocks and sleep.
int message_box(const char* text, const char* caption, unsigned flags);
void close_waiting_boxes();
void status_line(const char* text);
void wait_cursor(bool on);
void transmission_icon(int state);
uint64_t tick_ms();
void sleep_ms(unsigned ms);
void sleep_unless_stopped(unsigned ms, StopSignal* stop);
uint32_t utc_seconds();
// screen.cpp: repaints, data-changed cues and scroll bars.
void repaint();
void data_changed();
void set_scroll_range(int bar, int min, int max);
void set_scroll_pos(int bar, int pos, bool redraw);
void show_scroll_bar(int bar, bool show);
// present.cpp: the kept copy of the last paint.
void present_surface(void* paint_target, const uint32_t* pixels, int width, int height);
// present.cpp: forgets the kept paint and the count (headless::reset).
void forget_presented();

}  // namespace headless_backend
