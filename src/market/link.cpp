// The model's road to the transmission; see link.h.
#include "market/link.h"

#include <atomic>

#include "market/lock.h"
#include "platform/platform.h"

namespace {

int no_socket(const char*) { return 0; }

std::atomic<int (*)(const char*)> g_send{no_socket};
std::atomic<void (*)(const char*)> g_status{platform_status_line};

}  // namespace

void set_market_link(const MarketLink& link) {
  g_send = link.send_message ? link.send_message : no_socket;
  g_status = link.set_status_text ? link.set_status_text : platform_status_line;
}

int market_send(const char* text) { return g_send.load()(text); }
void market_status(const char* text) { g_status.load()(text); }

std::mutex& market_lock() {
  static std::mutex lock;
  return lock;
}
