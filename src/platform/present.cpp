// The headless back-end's presenter: a copy of the last paint's pixels, for tests.
#include <cstring>
#include <vector>

#include "platform/headless.h"
#include "platform/headless_backend.h"

namespace {

// The headless back-end's copy of the last paint; written and read by the painting thread only.
struct HeadlessFrame {
  std::vector<uint32_t> bits;  // the presented rows, as received
  int width = 0;              // pixels a row
  int height = 0;             // rows
  int count = 0;              // paints presented so far
};

HeadlessFrame& frame() {
  static HeadlessFrame f;
  return f;
}

void keep_copy(const uint32_t* pixels, int width, int height) {
  HeadlessFrame& f = frame();
  if (!pixels || width <= 0 || height <= 0) return;
  size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  f.bits.assign(pixels, pixels + n);
  f.width = width;
  f.height = height;
  ++f.count;
}

}  // namespace

void headless_backend::present_surface(void*, const uint32_t* pixels, int width, int height) {
  keep_copy(pixels, width, height);
}

void headless_backend::forget_presented() { frame() = HeadlessFrame{}; }

namespace headless {

const uint32_t* presented_bits(int* width, int* height) {
  HeadlessFrame& f = frame();
  if (width) *width = f.width;
  if (height) *height = f.height;
  return f.count ? f.bits.data() : nullptr;
}

int present_count() { return frame().count; }

}  // namespace headless
