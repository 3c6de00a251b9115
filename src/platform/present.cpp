// Presenting the drawing surface: the installed back-end's presenter, or the headless copy of the pixels.
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace {

std::atomic<SurfacePresenter> presenter{nullptr};

// The headless back-end's copy of the last paint; written and read by the painting thread only.
struct HeadlessFrame {
  std::vector<uint8_t> bits;  // the presented rows, as received
  int width = 0;              // pixels a row
  int height = 0;             // rows
  int count = 0;              // paints presented so far
};

HeadlessFrame& frame() {
  static HeadlessFrame f;
  return f;
}

void keep_copy(const uint8_t* bits, int width, int height) {
  HeadlessFrame& f = frame();
  if (!bits || width <= 0 || height <= 0) return;
  size_t n = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  f.bits.assign(bits, bits + n);
  f.width = width;
  f.height = height;
  ++f.count;
}

}  // namespace

void platform_set_presenter(SurfacePresenter p) { presenter.store(p); }

void platform_present_surface(void* paint_target, const uint8_t* bits, int width, int height) {
  SurfacePresenter p = presenter.load();
  if (p)
    p(paint_target, bits, width, height);
  else
    keep_copy(bits, width, height);
}

namespace headless {

const uint8_t* presented_bits(int* width, int* height) {
  HeadlessFrame& f = frame();
  if (width) *width = f.width;
  if (height) *height = f.height;
  return f.count ? f.bits.data() : nullptr;
}

int present_count() { return frame().count; }

}  // namespace headless
