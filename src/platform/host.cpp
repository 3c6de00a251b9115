// SPDX-License-Identifier: GPL-3.0-or-later
// The installed back-end and the core's calls into it: each goes to the host's member, or to the
// platform's own default when the host leaves it null or no host is installed. The defaults are
// the operating system's clocks and sleep and a window that shows nothing: a box is answered as by
// its default button at once, so nothing ever waits for a person that no front-end can show.
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/platform.h"

namespace {

// The low four bits of flags name the buttons and the icon bits above them are masked off:
// MB_YESNO | MB_ICONQUESTION is 0x24, leaves 4 and gives IDYES, while MB_OKCANCEL leaves 1 and
// gives IDOK.
int default_message_box(const char*, const char*, unsigned flags) {
  const unsigned kind = flags & 0xF;
  return kind == MB_YESNO || kind == MB_YESNOCANCEL ? IDYES : IDOK;
}
// These empty bodies give default_host a callable pointer for members that have nothing to do;
// members with the same signature can share one.
void no_notice(const char*, const char*, unsigned) {}
void nothing() {}
void ignore_text(const char*) {}
void ignore_flag(bool) {}
void ignore_state(int) {}
void ignore_range(int, int, int) {}
void ignore_pos(int, int, bool) {}
void ignore_bar(int, bool) {}
void ignore_present(const uint32_t*, int, int) {}

uint64_t monotonic_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Seconds are widened to 64 bits before multiplying, and the nanoseconds are cut down, not
  // rounded: 5 s and 250,999,999 ns give 5250.
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}
void sleep_for_ms(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void sleep_or_stop(unsigned ms, StopSignal* stop) {
  std::unique_lock<std::mutex> held(stop->lock);
  // The predicate is tested before the first wait, so a signal already raised returns at once, and
  // a spurious wake-up goes back to waiting. raised stays set afterwards, so later sleeps also
  // return at once until stop_signal_lower.
  stop->raised_cv.wait_for(held, std::chrono::milliseconds(ms), [stop] { return stop->raised; });
}
uint32_t system_utc_seconds() { return static_cast<uint32_t>(std::time(nullptr)); }

// InstalledHost calls a default without testing it for null, so a member added to PlatformHost
// needs an entry here too, in the order of its declaration.
const PlatformHost default_host = {
    .message_box = default_message_box,
    .notice_box = no_notice,
    .close_waiting_boxes = nothing,
    .status_line = ignore_text,
    .wait_cursor = ignore_flag,
    .transmission_icon = ignore_state,
    .repaint = nothing,
    .data_changed = nothing,
    .tick_ms = monotonic_ms,
    .sleep_ms = sleep_for_ms,
    .sleep_unless_stopped = sleep_or_stop,
    .utc_seconds = system_utc_seconds,
    .set_scroll_range = ignore_range,
    .set_scroll_pos = ignore_pos,
    .show_scroll_bar = ignore_bar,
    .present_surface = ignore_present,
};

// Keeps a reference to default_host, not a copy, so that table must live as long as this object.
InstalledHost<PlatformHost> g_host{default_host};

// The screen as the shell last reported it; a portrait handheld until then.
std::atomic<int> screen_width{240};
std::atomic<int> screen_height{320};
std::atomic<bool> wide_screen{false};

}  // namespace

void platform_set_host(const PlatformHost* host) { g_host.install(host); }

int platform_message_box(const char* text, const char* caption, unsigned flags) {
  // The first call picks the function pointer, the second runs it. The host is looked up anew each
  // time, so an install takes effect from the next call.
  return g_host(&PlatformHost::message_box)(text, caption, flags);
}
void platform_notice_box(const char* text, const char* caption, unsigned flags) {
  g_host(&PlatformHost::notice_box)(text, caption, flags);
}
void platform_close_waiting_boxes() { g_host(&PlatformHost::close_waiting_boxes)(); }
void platform_status_line(const char* text) { g_host(&PlatformHost::status_line)(text); }
void platform_wait_cursor(bool on) { g_host(&PlatformHost::wait_cursor)(on); }
void platform_transmission_icon(int state) { g_host(&PlatformHost::transmission_icon)(state); }
void platform_repaint() { g_host(&PlatformHost::repaint)(); }
void platform_data_changed() { g_host(&PlatformHost::data_changed)(); }
uint64_t platform_tick_ms() { return g_host(&PlatformHost::tick_ms)(); }
void platform_sleep_ms(unsigned ms) { g_host(&PlatformHost::sleep_ms)(ms); }
void platform_sleep_unless_stopped(unsigned ms, StopSignal* stop) {
  g_host(&PlatformHost::sleep_unless_stopped)(ms, stop);
}
uint32_t platform_utc_seconds() { return g_host(&PlatformHost::utc_seconds)(); }
void platform_set_scroll_range(int bar, int min, int max) {
  g_host(&PlatformHost::set_scroll_range)(bar, min, max);
}
void platform_set_scroll_pos(int bar, int pos, bool redraw) {
  g_host(&PlatformHost::set_scroll_pos)(bar, pos, redraw);
}
void platform_show_scroll_bar(int bar, bool show) { g_host(&PlatformHost::show_scroll_bar)(bar, show); }
void platform_present_surface(const uint32_t* pixels, int width, int height) {
  g_host(&PlatformHost::present_surface)(pixels, width, height);
}

void stop_signal_raise(StopSignal* signal) {
  {
    std::lock_guard<std::mutex> guard(signal->lock);
    signal->raised = true;
  }
  // Notified after the lock is released, so a woken sleeper can take it at once to test raised.
  // The signal must therefore outlive this call, not just the locked block.
  signal->raised_cv.notify_all();
}
// Nobody is notified, since no sleeper waits for false. A sleeper that has not yet seen the raise
// when this runs sleeps on.
void stop_signal_lower(StopSignal* signal) {
  std::lock_guard<std::mutex> guard(signal->lock);
  signal->raised = false;
}
bool stop_signal_raised(StopSignal* signal) {
  std::lock_guard<std::mutex> guard(signal->lock);
  return signal->raised;
}

// Leaves the wide-screen flag alone; the caller sets it separately through
// platform_set_wide_screen.
void platform_set_screen(int width, int height) {
  screen_width.store(width);
  screen_height.store(height);
}
int platform_screen_width() { return screen_width.load(); }
int platform_screen_height() { return screen_height.load(); }
void platform_set_wide_screen(bool wide) { wide_screen.store(wide); }
bool platform_wide_screen() { return wide_screen.load(); }
