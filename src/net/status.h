// SPDX-License-Identifier: GPL-3.0-or-later
// The status line and the transmission icon, as the transmission drives them. Both may be called
// from the network thread and from the user-interface thread.
#pragma once

inline constexpr int STATUS_TEXT_MAX = 255;

// Cuts text (CP1250) to 255 characters, keeps a copy and shows it on the status line.
void set_status_text(const char* text);
// The last text put on the status line, into out (capacity cap, always terminated).
void status_text(char* out, int cap);
// Forgets the last text without showing anything (session_reset).
void status_reset();
// Shows icon state (2 connected, 3 receiving, 7 disconnected) through platform_transmission_icon
// unless it is already shown; the receiving icon lasts blink_ticks = 4 session ticks, so a steady
// stream makes it alternate with 2.
void set_transmission_icon(int state);
