// The installed back-end and the core's calls into it: each goes to the host's member, or to the
// headless back-end's when the host leaves it null or no host is installed.
#include "platform/headless_backend.h"
#include "platform/platform.h"

namespace {

const PlatformHost headless_host = {
    headless_backend::message_box,      headless_backend::close_waiting_boxes,
    headless_backend::status_line,      headless_backend::wait_cursor,
    headless_backend::transmission_icon, headless_backend::repaint,
    headless_backend::data_changed,
    headless_backend::tick_ms,          headless_backend::sleep_ms,
    headless_backend::sleep_unless_stopped,
    headless_backend::utc_seconds,      headless_backend::set_scroll_range,
    headless_backend::set_scroll_pos,   headless_backend::show_scroll_bar,
    headless_backend::present_surface,
};

InstalledHost<PlatformHost> g_host{headless_host};

}  // namespace

void platform_set_host(const PlatformHost* host) { g_host.install(host); }

int platform_message_box(const char* text, const char* caption, unsigned flags) {
  return g_host(&PlatformHost::message_box)(text, caption, flags);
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

void stop_signal_raise(StopSignal* signal) {
  {
    std::lock_guard<std::mutex> guard(signal->lock);
    signal->raised = true;
  }
  signal->raised_cv.notify_all();
}
void stop_signal_lower(StopSignal* signal) {
  std::lock_guard<std::mutex> guard(signal->lock);
  signal->raised = false;
}
bool stop_signal_raised(StopSignal* signal) {
  std::lock_guard<std::mutex> guard(signal->lock);
  return signal->raised;
}
uint32_t platform_utc_seconds() { return g_host(&PlatformHost::utc_seconds)(); }
void platform_set_scroll_range(int bar, int min, int max) {
  g_host(&PlatformHost::set_scroll_range)(bar, min, max);
}
void platform_set_scroll_pos(int bar, int pos, bool redraw) {
  g_host(&PlatformHost::set_scroll_pos)(bar, pos, redraw);
}
void platform_show_scroll_bar(int bar, bool show) { g_host(&PlatformHost::show_scroll_bar)(bar, show); }
void platform_present_surface(void* paint_target, const uint32_t* pixels, int width, int height) {
  g_host(&PlatformHost::present_surface)(paint_target, pixels, width, height);
}
