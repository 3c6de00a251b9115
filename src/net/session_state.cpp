// The one instance of the transmission's shared state; see session_state.h.
#include "net/session_state.h"

SessionState g_session;
