// SPDX-License-Identifier: GPL-3.0-or-later
// The quote-update handlers ("CS", "OF", "MI", "OD", "MM", "LO", "T2", "T3", "T1", "TI", "M8",
// "O2", "SG", "SW", "ES", "ZP") and the instrument-list messages ("LS", "0L", "LE"), and the last
// market event that the status line shows.
#pragma once

#include <cstdint>

#include "util/convert.h"

// The last trade or theoretical price of any instrument. Written by the network thread's handlers
// under the market lock (and cleared by the network thread when a session starts); the session
// tick reads it under the lock.
struct TickerEvent {
  CalendarTime time;     // quote_time of the event; all zero = no event yet
  char short_name[64];   // code of the instrument
  char full_name[64];    // its full name from the instrument list
  int32_t value;         // the price, hundredths
  uint8_t extra;         // its extra digits (255 none)
  bool bracketed;        // a theoretical price, shown in brackets
};
extern TickerEvent g_ticker_event;

// Caller holds the market lock.
void clear_ticker_event();
bool ticker_event_present();

// Every handler of the model (quotes, lists, history) into the dispatch table.
void register_market_handlers();
