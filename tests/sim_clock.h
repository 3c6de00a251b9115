// SPDX-License-Identifier: GPL-3.0-or-later
// Simulated time for tests: a platform host whose monotonic clock moves only when a thread sleeps
// on it. Every sleep advances the clock by its length at once and returns, so a test that waits
// seconds of the program's time takes none of the wall clock, and what it measures is exact. The
// UTC clock follows the same time from a fixed start. The rest of the host stays headless.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "frontends/headless/headless.h"
#include "platform/platform.h"

inline constexpr uint32_t SIM_UTC_START = 1200000000;  // 2008-01-10 21:20 UTC

struct SimClock {
  std::atomic<uint64_t> now_ms{0};                       // the monotonic clock
  std::atomic<void (*)(unsigned ms)> on_sleep{nullptr};  // told of each sleep before the clock moves
};
inline SimClock g_sim_clock;

inline uint64_t sim_tick_ms() { return g_sim_clock.now_ms.load(); }
inline void sim_sleep_ms(unsigned ms) {
  if (auto told = g_sim_clock.on_sleep.load()) told(ms);
  g_sim_clock.now_ms.fetch_add(ms);
  std::this_thread::yield();  // a sleeper in a loop still lets the other threads run
}
// Simulated time passes at once, so a raised stop has nothing to cut short.
inline void sim_sleep_unless_stopped(unsigned ms, StopSignal*) { sim_sleep_ms(ms); }
inline uint32_t sim_utc_seconds() {
  return SIM_UTC_START + static_cast<uint32_t>(g_sim_clock.now_ms.load() / 1000);
}

// The headless back-end with the simulated clocks in place of the real ones.
inline const PlatformHost sim_clock_host = [] {
  PlatformHost host = *headless::platform_host();
  host.tick_ms = sim_tick_ms;
  host.sleep_ms = sim_sleep_ms;
  host.sleep_unless_stopped = sim_sleep_unless_stopped;
  host.utc_seconds = sim_utc_seconds;
  return host;
}();

// The simulated clock, from 0, for the life of the object; then the headless host again.
class SimulatedTime {
 public:
  SimulatedTime() {
    g_sim_clock.now_ms.store(0);
    g_sim_clock.on_sleep.store(nullptr);
    platform_set_host(&sim_clock_host);
  }
  ~SimulatedTime() {
    platform_set_host(headless::platform_host());
    g_sim_clock.on_sleep.store(nullptr);
  }
  SimulatedTime(const SimulatedTime&) = delete;
  SimulatedTime& operator=(const SimulatedTime&) = delete;
};
