// What the model needs of the transmission above it: sending a message to the server and putting a
// text on the status line. The transmission installs both at start; until then sending reports no
// socket (0) and the status line goes straight to the platform.
#pragma once

struct MarketLink {
  int (*send_message)(const char* text);   // bytes sent, 0 without a socket, -1 on error
  void (*set_status_text)(const char* text);
};

void set_market_link(const MarketLink& link);
int market_send(const char* text);
void market_status(const char* text);
