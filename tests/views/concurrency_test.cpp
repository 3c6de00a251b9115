// SPDX-License-Identifier: GPL-3.0-or-later
// Painting while the model changes: a network-like thread writes quotes and trades and a ticker
// fades the markers, all under the market lock, while the views paint. Clean under ThreadSanitizer.
#include <atomic>
#include <thread>

#include "views_fixture.h"

using namespace views_test;

namespace {

TEST(ViewConcurrency, PaintsWhileQuotesTradesAndFlashesChange) {
  build_fixture_model();
  std::atomic<bool> stop{false};
  // A handshake in place of timing: each paint round lets the writer do MESSAGES more messages,
  // which it may do while that round paints, and the next round starts only once they are done.
  // So every round overlaps changes and the writer's total is known, however the threads run.
  constexpr uint32_t ROUNDS = 60, MESSAGES = 8;
  std::atomic<uint32_t> allowed{0}, done{0};
  std::thread network([&] {
    uint32_t no = 100000;
    for (int i = 0; !stop.load(); ++i) {
      while (done.load() >= allowed.load() && !stop.load()) std::this_thread::yield();
      if (stop.load()) break;
      MarketGuard guard(market_lock());
      InstrumentRecord* r = find_instrument("KGHM");
      r->last_price = 12000 + i % 500;
      r->bid_price[i % BOOK_LINES] = 11900 + i % 300;
      find_watch_entry("KGHM")->price_flash = i % 2 ? FLASH_UP : FLASH_DOWN;
      store_trade("KGHM", 1199523600u + i, ++no, 12000 + i % 77, NO_EXTRA_DIGITS, 10, 0);
      ++done;
    }
  });
  std::thread ticker([&] {
    while (!stop.load()) {
      decay_flashes();
      std::this_thread::yield();
    }
  });
  const int sizes[][2] = {{240, 320}, {320, 240}, {176, 220}};
  set_table_selection(slot_of("KGHM"));
  for (uint32_t round = 0; round < ROUNDS; ++round) {
    allowed = (round + 1) * MESSAGES;
    const auto& s = sizes[round % 3];
    paint_surface_at(s[0], s[1]);
    paint_view(surface, round % 3);
    scroll_transaction_list(round % 2 ? SB_LINEUP : SB_PAGEDOWN, 0);
    move_selection(round % 2 ? VK_UP_KEY : VK_DOWN_KEY);
    while (done.load() < allowed.load()) std::this_thread::yield();
  }
  stop = true;
  network.join();
  ticker.join();
  MarketGuard guard(market_lock());
  EXPECT_EQ(entry("KGHM")->trades_count, 60u + ROUNDS * MESSAGES);
}

}  // namespace
