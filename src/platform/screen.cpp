// The screen and the scroll bars of the main window for the views: the installed back-end, or the
// headless back-end's records of what was asked.
#include <atomic>

#include "platform/platform.h"

namespace {

// Headless records; written and read on the user-interface thread (tests read them there too).
struct HeadlessViewRecords {
  headless::ScrollBarRecord bars[2] = {};  // SB_HORZ, SB_VERT
  int repaints = 0;                        // repaint requests
};

HeadlessViewRecords& records() {
  static HeadlessViewRecords r;
  return r;
}

headless::ScrollBarRecord* bar_record(int bar) {
  return bar == SB_HORZ || bar == SB_VERT ? &records().bars[bar] : nullptr;
}

void headless_set_scroll_range(int bar, int min, int max) {
  if (headless::ScrollBarRecord* r = bar_record(bar)) {
    r->min = min;
    r->max = max;
    ++r->range_sets;
  }
}

void headless_set_scroll_pos(int bar, int pos, bool) {
  if (headless::ScrollBarRecord* r = bar_record(bar)) {
    r->pos = pos;
    ++r->pos_sets;
  }
}

void headless_show_scroll_bar(int bar, bool show) {
  if (headless::ScrollBarRecord* r = bar_record(bar)) {
    r->visible = show;
    ++r->shows;
  }
}

void headless_repaint() { ++records().repaints; }

const ViewHost headless_view_host = {headless_set_scroll_range, headless_set_scroll_pos,
                                     headless_show_scroll_bar, headless_repaint};
std::atomic<const ViewHost*> view_host{&headless_view_host};

// The screen as the shell last reported it; a portrait handheld until then.
std::atomic<int> screen_width{240};
std::atomic<int> screen_height{320};
std::atomic<bool> wide_screen{false};

}  // namespace

void platform_set_view_host(const ViewHost* host) { view_host.store(host ? host : &headless_view_host); }

void platform_set_scroll_range(int bar, int min, int max) { view_host.load()->set_scroll_range(bar, min, max); }
void platform_set_scroll_pos(int bar, int pos, bool redraw) { view_host.load()->set_scroll_pos(bar, pos, redraw); }
void platform_show_scroll_bar(int bar, bool show) { view_host.load()->show_scroll_bar(bar, show); }
void platform_repaint() { view_host.load()->repaint(); }

void platform_set_screen(int width, int height) {
  screen_width.store(width);
  screen_height.store(height);
}
int platform_screen_width() { return screen_width.load(); }
int platform_screen_height() { return screen_height.load(); }
void platform_set_wide_screen(bool wide) { wide_screen.store(wide); }
bool platform_wide_screen() { return wide_screen.load(); }

namespace headless {

ScrollBarRecord scroll_bar(int bar) {
  ScrollBarRecord* r = bar_record(bar);
  return r ? *r : ScrollBarRecord{};
}
int repaint_count() { return records().repaints; }
void reset_view_records() { records() = HeadlessViewRecords{}; }

}  // namespace headless
