// SPDX-License-Identifier: GPL-3.0-or-later
// The headless back-end's records: what the views asked of the scroll bars, the repaint requests
// and data-changed cues, and a copy of the last presented paint, for tests to read.
#include <atomic>
#include <vector>

#include "frontends/headless/headless.h"
#include "platform/platform.h"

namespace {

// The bars are written and read on the user-interface thread (tests read them there too);
// repaints and cues come from any thread.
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

// The copy of the last paint; written and read by the painting thread only.
struct HeadlessFrame {
  std::vector<uint32_t> bits;  // the presented rows, as received
  int width = 0;               // pixels a row
  int height = 0;              // rows
  int count = 0;               // paints presented so far
};

HeadlessFrame& frame() {
  static HeadlessFrame f;
  return f;
}

}  // namespace

namespace headless {

void record_scroll_range(int bar, int min, int max) {
  if (ScrollBarRecord* r = bar_record(bar)) {
    r->min = min;
    r->max = max;
    ++r->range_sets;
  }
}

void record_scroll_pos(int bar, int pos, bool) {
  if (ScrollBarRecord* r = bar_record(bar)) {
    r->pos = pos;
    ++r->pos_sets;
  }
}

void record_scroll_bar_shown(int bar, bool show) {
  if (ScrollBarRecord* r = bar_record(bar)) {
    r->visible = show;
    ++r->shows;
  }
}

void record_repaint() { ++records().repaints; }
void record_data_change() { ++records().data_changes; }

void keep_presented(const uint32_t* pixels, int width, int height) {
  HeadlessFrame& f = frame();
  if (!pixels || width <= 0 || height <= 0) return;
  size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  f.bits.assign(pixels, pixels + n);
  f.width = width;
  f.height = height;
  ++f.count;
}

void forget_presented() { frame() = HeadlessFrame{}; }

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

const uint32_t* presented_bits(int* width, int* height) {
  HeadlessFrame& f = frame();
  if (width) *width = f.width;
  if (height) *height = f.height;
  return f.count ? f.bits.data() : nullptr;
}

int present_count() { return frame().count; }

}  // namespace headless
