// SPDX-License-Identifier: GPL-3.0-or-later
// The one instance of the transmission's shared state; see session_state.h.
#include "net/session_state.h"

#include "platform/platform.h"

// Defines the shared atomics, a sleep that polls their stop flag, and their reset.
SessionState g_session;

bool pause_unless_stopped(unsigned ms) {
  while (ms > 0) {
    if (g_session.stop_requested.load()) return false;
    // 50 ms sleeps as 20, 20 and 10; the shorter last step keeps unsigned ms from wrapping.
    unsigned step = ms < 20 ? ms : 20;
    platform_sleep_ms(step);
    ms -= step;
  }
  // Catches a stop during the last step, or when ms is 0.
  return !g_session.stop_requested.load();
}

void session_state_reset() {
  // Stored one by one, so a new field needs its line here.
  SessionState& s = g_session;
  s.stop_requested.store(false);
  s.socket.store(-1);
  s.net_thread_active.store(false);
  s.logged_in.store(false);
  s.session_active.store(0);
  s.silence_ticks.store(0);
  s.last_hbs_silence.store(0);
  s.reconnect_countdown.store(0);
  s.countdown_shown.store(false);
  s.login_waiting.store(false);
  s.tick11.store(0);
  s.blink_ticks.store(0);
  s.icon_state.store(ICON_NONE);
}
