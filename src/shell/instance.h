// SPDX-License-Identifier: GPL-3.0-or-later
// The single instance's meeting point: the copy that holds the home folder's lock listens on a
// Unix socket, and a second copy on the same home folder connects to it to ask for the window.
//
// The socket lives in $XDG_RUNTIME_DIR (the home folder itself when that is not set) under a name
// made of the home folder's device and inode, so two home folders never share one and two
// spellings of one folder always do. Only this user may connect: the socket is 0600, and both
// ends check the other's user id. The second copy also checks that the listener is the process
// "hWnd" names, as the window handle's class once was checked: a stale "hWnd" asks nobody.
//
// Plain POSIX; the user-interface thread calls all of it.
#pragma once

#include <cstdint>
#include <sys/un.h>

// The socket's path for a home folder (UTF-8): 0, or -1 when the folder cannot be looked at or the
// path would not fit a socket address (the copy then runs without a listener).
int instance_socket_path(const char* home_utf8, char* out, size_t capacity);

// The running side, after the lock is taken: replaces a socket left by a copy that was killed and
// listens, without blocking. 0, or -1 (silent: a second copy then cannot reach this one).
int instance_listen(const char* home_utf8);
// Takes the connections waiting and reads their requests, never blocking: the number of complete
// requests to raise the window, answered already. Called every main tick.
int instance_serve();
// Stops listening and removes the socket (shutdown, failed start-up). Harmless when not listening.
void instance_close();

// The second copy: when the process pid ("hWnd") is alive and is the one listening for
// home_utf8, asks it to raise its window and waits up to timeout_ms for the answer. 1 when asked
// and answered, 0 when nobody was asked (pid 0, a dead or foreign process, no socket) or no answer
// came in time. Never shows anything.
int instance_ask_to_raise(const char* home_utf8, uint32_t pid, int timeout_ms);
