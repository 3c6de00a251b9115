// The screen as the shell reports it, and the headless back-end's records of what the views asked
// of the scroll bars and the window.
#include <atomic>

#include "platform/headless.h"
#include "platform/headless_backend.h"
#include "platform/platform.h"

namespace {

// Headless records. The bars are written and read on the user-interface thread (tests read them
// there too); repaints come from any thread.
struct HeadlessViewRecords {
  headless::ScrollBarRecord bars[2] = {};  // SB_HORZ, SB_VERT
  std::atomic<int> repaints{0};            // repaint requests
  std::atomic<int> data_changes{0};        // data-changed cues
};

HeadlessViewRecords& records() {
  static HeadlessViewRecords r;
  return r;
}

headless::ScrollBarRecord* bar_record(int bar) {
  return bar == SB_HORZ || bar == SB_VERT ? &records().bars[bar] : nullptr;
}

// The screen as the shell last reported it; a portrait handheld until then.
std::atomic<int> screen_width{240};
std::atomic<int> screen_height{320};
std::atomic<bool> wide_screen{false};

}  // namespace

namespace headless_backend {

void set_scroll_range(int bar, int min, int max) {
  if (headless::ScrollBarRecord* r = bar_record(bar)) {
    r->min = min;
    r->max = max;
    ++r->range_sets;
  }
}

void set_scroll_pos(int bar, int pos, bool) {
  if (headless::ScrollBarRecord* r = bar_record(bar)) {
    r->pos = pos;
    ++r->pos_sets;
  }
}

void show_scroll_bar(int bar, bool show) {
  if (headless::ScrollBarRecord* r = bar_record(bar)) {
    r->visible = show;
    ++r->shows;
  }
}

void repaint() { ++records().repaints; }
void data_changed() { ++records().data_changes; }

}  // namespace headless_backend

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
int data_change_count() { return records().data_changes; }
void reset_view_records() {
  HeadlessViewRecords& r = records();
  for (ScrollBarRecord& bar : r.bars) bar = ScrollBarRecord{};
  r.repaints.store(0);
  r.data_changes.store(0);
}

}  // namespace headless
