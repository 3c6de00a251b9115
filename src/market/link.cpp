// SPDX-License-Identifier: GPL-3.0-or-later
// The model's road to the transmission; see link.h.
#include "market/link.h"

#include "market/lock.h"
#include "platform/platform.h"

namespace {

// Passes the model's messages and status texts to the installed link, or to the defaults here
// until one is installed, and owns the single market mutex, which is built when market_lock first
// runs.
int no_socket(const char*) { return 0; }

const MarketLink default_link = {no_socket, platform_status_line};
InstalledHost<MarketLink> g_link{default_link};

}  // namespace

void set_market_link(const MarketLink* link) { g_link.install(link); }

int market_send(const char* text) { return g_link(&MarketLink::send_message)(text); }
void market_status(const char* text) { g_link(&MarketLink::set_status_text)(text); }

std::mutex& market_lock() {
  static std::mutex lock;
  return lock;
}
