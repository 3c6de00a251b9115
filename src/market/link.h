// SPDX-License-Identifier: GPL-3.0-or-later
// What the model needs of the transmission above it: sending a message to the server and putting a
// text on the status line. The transmission installs both at start; until then sending reports no
// socket (0) and the status line goes straight to the platform.
#pragma once

// Installed as platform.h describes (a static const struct by pointer; nullptr or a null member:
// the default).
struct MarketLink {
  // Sends one message; bytes sent, 0 without a socket, -1 on error. NET (handlers) and UI (commands).
  int (*send_message)(const char* text) = nullptr;
  // Puts text on the status line. NET and UI.
  void (*set_status_text)(const char* text) = nullptr;
};

void set_market_link(const MarketLink* link);
[[nodiscard]] int market_send(const char* text);
void market_status(const char* text);
