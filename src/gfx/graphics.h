// Start-up and shut-down of the drawing toolkit, and its ticker thread: every 100 ms the per-tick hook
// (the model's flash decay), every tenth tick (5, 15, 25, ...) the program clock.
#pragma once

#include <cstdint>

// What the ticker calls; the shell fills these in (the toolkit knows nothing of the model).
struct TickerHooks {
  void (*every_tick)();                       // each 100 ms tick, on the ticker thread
  void (*every_second)(uint32_t utc_seconds);  // ticks 5, 15, 25, ...: system time, seconds since 1970
};

// start: loads the font tables (false at once when that fails, after its message), builds the circle
// table and starts the ticker. stop: stops and joins the ticker and releases the surface.
bool graphics_init(bool start, TickerHooks hooks = {});

// Ticks counted since the ticker started (tests).
uint32_t graphics_tick_count();
