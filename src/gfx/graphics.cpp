// Toolkit start and stop: font tables, circle table, the window slot, and the 100 ms ticker thread.
#include "gfx/graphics.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "gfx/font.h"
#include "gfx/surface.h"
#include "platform/platform.h"

namespace {

constexpr auto TICK = std::chrono::milliseconds(100);

// The ticker thread and how it is told to end. Started and joined by graphics_init only.
struct Ticker {
  std::thread thread;             // running between start and stop
  std::mutex lock;                // guards stopping, for the wake-up
  std::condition_variable wake;   // ends a sleep early when stopping
  bool stopping = false;          // set by stop
  std::atomic<uint32_t> ticks{0};  // ticks since start
};
Ticker ticker;

void no_tick() {}
void no_second(uint32_t) {}
const TickerHooks default_hooks = {no_tick, no_second};
InstalledHost<TickerHooks> ticker_hooks{default_hooks};  // fixed while the thread runs

// Forever until stopped: sleep a tick, count it, the clock on ticks 5, 15, 25, ..., the per-tick hook.
void graphics_ticker() {
  uint32_t tick = 0;
  std::unique_lock<std::mutex> guard(ticker.lock);
  for (;;) {
    if (ticker.wake.wait_for(guard, TICK, [] { return ticker.stopping; })) return;
    guard.unlock();
    ++tick;
    ticker.ticks.store(tick);
    if (tick % 10 == 5) ticker_hooks(&TickerHooks::every_second)(platform_utc_seconds());
    ticker_hooks(&TickerHooks::every_tick)();
    guard.lock();
  }
}

}  // namespace

bool graphics_init(bool start, const TickerHooks* hooks) {
  if (!start) {
    if (ticker.thread.joinable()) {
      {
        std::lock_guard<std::mutex> guard(ticker.lock);
        ticker.stopping = true;
      }
      ticker.wake.notify_all();
      ticker.thread.join();
    }
    create_surface(false);
    return true;
  }
  detach_surface_window();
  if (!load_font_tables()) return false;
  build_circle_table();
  if (!ticker.thread.joinable()) {
    ticker.stopping = false;
    ticker_hooks.install(hooks);
    ticker.ticks.store(0);
    ticker.thread = std::thread(graphics_ticker);
  }
  return true;
}

uint32_t graphics_tick_count() { return ticker.ticks.load(); }
