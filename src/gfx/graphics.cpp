// SPDX-License-Identifier: GPL-3.0-or-later
// Toolkit start and stop: font tables, circle table, the window slot, and the 100 ms ticker thread.
#include "gfx/graphics.h"

#include <atomic>
#include <thread>

#include "gfx/font.h"
#include "gfx/surface.h"
#include "platform/platform.h"

namespace {

constexpr unsigned TICK_MS = 100;

// The ticker thread and how it is told to end. Started and joined by graphics_init only.
struct Ticker {
  std::thread thread;               // running between start and stop
  StopSignal stopping;              // raised by stop; wakes the thread, which ends at once
  std::atomic<uint32_t> ticks{0};   // ticks since start
};
Ticker ticker;

void no_tick() {}
void no_second(uint32_t) {}
const TickerHooks default_hooks = {no_tick, no_second};
InstalledHost<TickerHooks> ticker_hooks{default_hooks};  // fixed while the thread runs

// One tick's sleep on the platform's clock, which a stop cuts short. false when stopped.
bool sleep_one_tick() {
  if (stop_signal_raised(&ticker.stopping)) return false;
  platform_sleep_unless_stopped(TICK_MS, &ticker.stopping);
  return !stop_signal_raised(&ticker.stopping);
}

// Until stopped: sleep a tick, count it, the clock on ticks 5, 15, 25, ..., the per-tick hook.
void graphics_ticker() {
  for (uint32_t tick = 1; sleep_one_tick(); ++tick) {
    ticker.ticks.store(tick);
    if (tick % 10 == 5) ticker_hooks(&TickerHooks::every_second)(platform_utc_seconds());
    ticker_hooks(&TickerHooks::every_tick)();
  }
}

void stop_ticker() {
  if (!ticker.thread.joinable()) return;
  stop_signal_raise(&ticker.stopping);
  ticker.thread.join();
}

}  // namespace

bool graphics_init(bool start, const TickerHooks* hooks) {
  if (!start) {
    stop_ticker();
    (void)create_surface(false);  // a release has nothing to fail on
    return true;
  }
  detach_surface_window();
  if (!load_font_tables()) return false;
  build_circle_table();
  if (!ticker.thread.joinable()) {
    stop_signal_lower(&ticker.stopping);
    ticker_hooks.install(hooks);
    ticker.ticks.store(0);
    ticker.thread = std::thread(graphics_ticker);
  }
  return true;
}

uint32_t graphics_tick_count() { return ticker.ticks.load(); }

void graphics_reset() {
  stop_ticker();
  ticker.ticks.store(0);
  ticker_hooks.install(nullptr);
  surface_reset();
}
