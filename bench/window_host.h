// SPDX-License-Identifier: GPL-3.0-or-later
// The platform host of the paint benchmarks: the headless back-end's, with the window's present.
// The window shows the surface it painted as it is, with no copy (bench_qt_present measures the
// showing); the headless back-end keeps a copy of every presented frame for the tests to read,
// which at 1920 x 1080 costs a fifth of a chart's paint and is no part of the window's.
#pragma once

#include "frontends/headless/headless.h"
#include "platform/platform.h"

inline void install_window_host() {
  headless::install();
  headless::set_output(nullptr);
  static PlatformHost host = *headless::platform_host();
  host.present_surface = nullptr;  // the platform's own: nothing kept
  platform_set_host(&host);
}
