// SPDX-License-Identifier: GPL-3.0-or-later
// Golden-image checks for draw tests: a picture is compared with DIR/NAME.png at tolerance 0.
//
// On a mismatch the first differing pixel is reported and the picture is written to
// DIR/NAME.actual.png beside the golden. A missing golden fails. With UPDATE_GOLDEN=1 in the
// environment the golden is (re)written instead and the check passes: look at every golden so
// written before committing it.
//
//   EXPECT_TRUE(surface_matches_golden(TARVIK_SOURCE_DIR "/tests/views/golden", "quote_table"));
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/png.h"

inline ::testing::AssertionResult matches_golden(const char* dir, const char* name, const uint8_t* rgb,
                                                 int width, int height) {
  std::string golden = std::string(dir) + "/" + name + ".png";
  std::string actual = std::string(dir) + "/" + name + ".actual.png";
  const char* update = std::getenv("UPDATE_GOLDEN");
  if (update && std::strcmp(update, "1") == 0) {
    std::remove(actual.c_str());
    if (write_png_rgb(golden.c_str(), rgb, width, height) != 0)
      return ::testing::AssertionFailure() << "cannot write " << golden;
    std::printf("golden written: %s (%d x %d)\n", golden.c_str(), width, height);
    return ::testing::AssertionSuccess();
  }
  auto mismatch = [&](const std::string& why) {
    const bool kept = write_png_rgb(actual.c_str(), rgb, width, height) == 0;
    return ::testing::AssertionFailure() << name << ": " << why << "; the picture drawn is "
                                         << (kept ? actual : "not written (" + actual + " failed)")
                                         << " (UPDATE_GOLDEN=1 rewrites the golden)";
  };
  std::vector<uint8_t> expected;
  int gw = 0, gh = 0;
  if (read_png_rgb(golden.c_str(), &expected, &gw, &gh) != 0) return mismatch("no golden " + golden);
  if (gw != width || gh != height)
    return mismatch("size " + std::to_string(width) + "x" + std::to_string(height) + ", golden " +
                    std::to_string(gw) + "x" + std::to_string(gh));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* a = rgb + (static_cast<size_t>(y) * width + x) * 3;
      const uint8_t* e = expected.data() + (static_cast<size_t>(y) * width + x) * 3;
      if (std::memcmp(a, e, 3) != 0) {
        char why[128];
        std::snprintf(why, sizeof why, "first difference at (%d, %d): drawn #%02X%02X%02X, golden #%02X%02X%02X",
                      x, y, a[0], a[1], a[2], e[0], e[1], e[2]);
        return mismatch(why);
      }
    }
  }
  std::remove(actual.c_str());
  return ::testing::AssertionSuccess();
}

// The visible part of the surface against DIR/NAME.png.
inline ::testing::AssertionResult surface_matches_golden(const char* dir, const char* name) {
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  surface_to_rgb(&rgb, &w, &h);
  if (rgb.empty()) return ::testing::AssertionFailure() << name << ": there is no surface";
  return matches_golden(dir, name, rgb.data(), w, h);
}
