// The one instance of the transmission's shared state; see session_state.h.
#include "net/session_state.h"

#include "platform/platform.h"

SessionState g_session;

bool pause_unless_stopped(unsigned ms) {
  while (ms > 0) {
    if (g_session.stop_requested.load()) return false;
    unsigned step = ms < 20 ? ms : 20;
    platform_sleep_ms(step);
    ms -= step;
  }
  return !g_session.stop_requested.load();
}
