// SPDX-License-Identifier: GPL-3.0-or-later
// The network thread's sockets before they become the session's: the pending socket that a stop
// can release, and a connect that looks for a stop while it waits. Private to the session.
#pragma once

// The pending socket: a gateway or server socket that is not yet g_session.socket. At most one
// exists; the network thread opens, closes and publishes it, the stop procedure may shut it down
// from the user-interface thread at any time.

// Opens a TCP socket as the pending one. Its descriptor, or -1 when none could be had.
[[nodiscard]] int open_pending_socket();
// Closes the pending socket (none: nothing happens).
void close_pending_socket();
// The pending socket becomes the session's socket (sends and the receive loop use it from now on).
void publish_pending_socket();
// Shuts the pending socket down so a receive or connect blocked on it returns. Any thread.
void shutdown_pending_socket();

// Connects fd to a dotted IPv4 address (after normalize_ip) and port. Only an address in dotted
// form is used: a text that does not parse as one is never looked up as a host name. The connect
// runs non-blocking in slices so that a stop request ends it; the socket is blocking again after.
// 0 connected, -1 with errno set (EINTR when a stop ended it).
[[nodiscard]] int connect_to(int fd, const char* address, int port);
