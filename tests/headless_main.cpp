// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every test program but the window's: the headless back-end is the window the tests
// look into (its boxes, status lines, scroll bars and paints), installed before the first test.
#include <gtest/gtest.h>

#include "frontends/headless/headless.h"

int main(int argc, char** argv) {
  headless::install();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
