// SPDX-License-Identifier: GPL-3.0-or-later
// The state of the transmission shared by the network thread, the session tick and the message
// handlers. Every item is a single atomic word: each is written by one side at a time and read by
// the other, so no lock is needed.
#pragma once

#include <atomic>
#include <cstdint>

// Values of icon_state: the transmission icon of the menu bar.
enum : int { ICON_NONE = 0, ICON_CONNECTED = 2, ICON_RECEIVING = 3, ICON_DISCONNECTED = 7 };

struct SessionState {
  std::atomic<bool> stop_requested{false};     // set by the stop procedure; the network thread ends
  std::atomic<int> socket{-1};                 // the open TCP socket, -1 when there is none
  std::atomic<bool> net_thread_active{false};  // the network thread is past network access, owns socket
  std::atomic<bool> logged_in{false};          // the server accepted the login ("AH")
  std::atomic<int> session_active{0};          // 0 no session; 1 once the login is sent, then counts ticks
  std::atomic<int> silence_ticks{0};           // ticks since bytes last arrived (reset by receives and "HB")
  std::atomic<int> last_hbs_silence{0};        // silence_ticks when the last "HBS" went out, 0 = none
  std::atomic<int> reconnect_countdown{0};     // ticks until an automatic reconnect, 0 = none
  std::atomic<bool> countdown_shown{false};    // the reconnect countdown is on the status line
  std::atomic<bool> login_waiting{false};      // a start waits for the keyring's answer (its prompt)
  std::atomic<uint8_t> tick11{0};              // 8-bit tick counter of the status-line refresh
  std::atomic<int> blink_ticks{0};             // ticks left of the receiving icon
  std::atomic<int> icon_state{ICON_NONE};      // last icon set: 2 connected, 3 receiving, 7 disconnected
};

extern SessionState g_session;

// Every item back to its start value. Only while no network thread runs; test set-ups call it
// (through session_reset).
void session_state_reset();

// Sleeps for ms milliseconds of the network thread, in short steps so that a stop request ends the
// pause at once. false when a stop came.
bool pause_unless_stopped(unsigned ms);
