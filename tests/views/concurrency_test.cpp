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
  std::atomic<int> writes{0};  // rounds of the network thread so far
  std::thread network([&] {
    uint32_t no = 100000;
    for (int i = 0; !stop.load(); ++i) {
      MarketGuard guard(market_lock());
      InstrumentRecord* r = find_instrument("KGHM");
      r->last_price = 12000 + i % 500;
      r->bid_price[i % BOOK_LINES] = 11900 + i % 300;
      find_watch_entry("KGHM")->price_flash = i % 2 ? FLASH_UP : FLASH_DOWN;
      store_trade("KGHM", 1199523600u + i, ++no, 12000 + i % 77, NO_EXTRA_DIGITS, 10, 0);
      writes.fetch_add(1);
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
  // Sixty paints at least, and more until the network thread has written as often: a thread that
  // starts late must still meet the paints.
  for (int round = 0; round < 60 || (writes.load() < 60 && round < 1000000); ++round) {
    const auto& s = sizes[round % 3];
    paint_surface_at(s[0], s[1]);
    paint_view(round % 3);
    scroll_transaction_list(round % 2 ? SB_LINEUP : SB_PAGEDOWN, 0);
    move_selection(round % 2 ? VK_UP_KEY : VK_DOWN_KEY);
  }
  stop = true;
  network.join();
  ticker.join();
  MarketGuard guard(market_lock());
  EXPECT_GT(entry("KGHM")->trades_count, 60u);
}

}  // namespace
