// SPDX-License-Identifier: GPL-3.0-or-later
// Memory of a full model: 5 000 instruments and 256 watched instruments of 20 000 trades each, fed
// as "T2" messages through process_frame. Prints the bytes the records and trade arrays need; run
// it under /usr/bin/time -v and compare the maximum resident set size with that figure.
#include <cstdio>
#include <string>

#include "market/dispatch.h"
#include "market/instruments.h"
#include "market/lock.h"
#include "market/quotes.h"
#include "market/trades.h"
#include "frontends/headless/headless.h"
#include "platform/platform.h"

namespace {

constexpr int INSTRUMENTS = 5000;
constexpr int WATCHED = 256;
constexpr int TRADES = 20000;

int not_ready() { return 0; }

void feed(const char* body, int length) { process_frame(body, length, '1'); }
void feed(const std::string& m) { feed(m.c_str(), static_cast<int>(m.size())); }

std::string code_of(int i) {
  char c[16];
  std::snprintf(c, sizeof c, "I%04d", i);
  return c;
}

}  // namespace

int main() {
  headless::install();
  headless::set_output(nullptr);
  static const MarketHooks hooks = {.session_ready = not_ready};
  set_market_hooks(&hooks);
  register_market_handlers();
  if (load_lists() != 0) return 1;
  feed("LS");
  for (int i = 0; i < INSTRUMENTS; ++i) {
    std::string c = code_of(i);
    feed("0L," + c + ",PL" + c + ",IB," + c + " full name,gpw,01A");
  }
  feed("LE");
  for (int w = 0; w < WATCHED; ++w) {
    std::string c = code_of(w * 19);
    add_watch_entry(c.c_str(), c.c_str());
    feed("CS," + c);
    request_history(c.c_str());
    feed("HS," + c + ",0");
  }
  // Trades arrive interleaved over the watched instruments, as a live day would bring them.
  char body[128];
  for (int t = 1; t <= TRADES; ++t)
    for (int w = 0; w < WATCHED; ++w) {
      int n = std::snprintf(body, sizeof body, "T2,%s,%02d%02d%02d,20080111,%d,%d.%02d,%d", code_of(w * 19).c_str(),
                            9 + t / 3600 % 8, t / 60 % 60, t % 60, t, 100 + w, t % 100, 1 + t % 500);
      feed(body, n);
    }

  MarketGuard guard(market_lock());
  uint64_t trades = 0, capacity = 0;
  for (int i = 0; const WatchEntry* e = watch_entry_at(i); ++i) {
    trades += e->trades_count;
    capacity += e->trades_capacity;
  }
  uint64_t records = uint64_t{sizeof(InstrumentRecord)} * static_cast<uint64_t>(instrument_count());
  uint64_t watch = sizeof(WatchEntry) * WATCH_SLOTS;
  uint64_t needed = records + watch + trades * sizeof(TradeEntry);
  std::printf("instruments %d: %llu bytes\n", instrument_count(), static_cast<unsigned long long>(records));
  std::printf("watch list: %llu bytes\n", static_cast<unsigned long long>(watch));
  std::printf("trades %llu (capacity %llu) x %zu bytes: %llu bytes\n", static_cast<unsigned long long>(trades),
              static_cast<unsigned long long>(capacity), sizeof(TradeEntry),
              static_cast<unsigned long long>(trades * sizeof(TradeEntry)));
  std::printf("needed: %llu bytes (%.1f MiB)\n", static_cast<unsigned long long>(needed), static_cast<double>(needed) / 1048576.0);
  return trades == uint64_t{WATCHED} * TRADES ? 0 : 1;
}
