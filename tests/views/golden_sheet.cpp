// SPDX-License-Identifier: GPL-3.0-or-later
// Lays the panels of a golden picture side by side and compares the sheet with its golden.
#include "golden.h"
#include "views_fixture.h"

namespace views_test {

::testing::AssertionResult PanelSheet::matches(const char* name) const {
  constexpr int GAP = 6;
  int width = GAP;
  for (const Panel& p : panels_) width += p.w + GAP;
  const int height = height_ + 2 * GAP;
  std::vector<uint8_t> sheet(static_cast<size_t>(width) * height * 3, 0x40);
  int x0 = GAP;
  for (const Panel& p : panels_) {
    for (int y = 0; y < p.h && y < height_; ++y)
      std::memcpy(&sheet[(static_cast<size_t>(y + GAP) * width + x0) * 3], &p.rgb[static_cast<size_t>(y) * p.w * 3],
                  static_cast<size_t>(p.w) * 3);
    x0 += p.w + GAP;
  }
  return matches_golden(TARVIK_SOURCE_DIR "/tests/views/golden", name, sheet.data(), width, height);
}

}  // namespace views_test
