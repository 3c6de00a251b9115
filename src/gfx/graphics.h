// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and shut-down of the drawing toolkit, and its ticker thread: every 100 ms the per-tick hook
// (the model's flash decay), every tenth tick (5, 15, 25, ...) the program clock.
#pragma once

#include <cstdint>

// What the ticker calls; the shell fills these in (the toolkit knows nothing of the model). A
// static const struct handed to graphics_init, which installs it before the ticker starts (as
// platform.h describes; nullptr or a null member: nothing is called).
struct TickerHooks {
  void (*every_tick)() = nullptr;  // each 100 ms tick; TICK thread
  // Ticks 5, 15, 25, ...: the system time, seconds since 1970; TICK thread.
  void (*every_second)(uint32_t utc_seconds) = nullptr;
};

// start: loads the font tables (false at once when that fails, after its message), builds the circle
// table, installs hooks and starts the ticker. stop: stops and joins the ticker and releases the
// surface. UI thread.
[[nodiscard]] bool graphics_init(bool start, const TickerHooks* hooks = nullptr);

// Ticks counted since the ticker started (tests).
uint32_t graphics_tick_count();
// Back to the start: the ticker stopped and joined, its count 0, no hooks; the surface reset too
// (surface_reset). Test set-ups call it.
void graphics_reset();
