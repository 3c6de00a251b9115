// SPDX-License-Identifier: GPL-3.0-or-later
// The three threads on one model for a while: the network thread handling a stream, the ticker
// fading flashes, the user-interface thread reading records and changing the watch list. Meant
// for ThreadSanitizer; in any build it checks that the lists come out consistent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "market_stream.h"
#include "model_fixture.h"

using namespace model_test;

namespace {

class ConcurrencyTest : public ModelTest {};

// Everything the worker threads replay is built before they start, and they capture locals by
// reference, so both must be joined before the test returns. The consistency checks run after the
// joins, when nothing changes the lists any more.
TEST_F(ConcurrencyTest, NetworkTickerAndUserShareTheModel) {
  using namespace market_stream;
  // The loop below indexes this with round % 8, so it must keep at least eight entries.
  const std::vector<int> watched = {1, 2, 5, 8, 13, 21, 34, 55};
  Generator g(99, 120, watched);
  std::vector<std::string> messages = g.list_messages();
  for (std::string& m : g.start_messages(nullptr)) messages.push_back(m);
  for (int i = 0; i < 3000; ++i) messages.push_back(g.message(REPLAY_MIX, nullptr));
  std::vector<Frame> frames = cut_frames(g.frames(messages));
  for (int w : watched) add_watch_entry(code_of(w).c_str(), "w");

  std::atomic<bool> stop{false};
  std::atomic<long> handled{0}, ticks{0};
  std::thread network([&] {
    while (!stop)
      for (const Frame& f : frames) {
        // Tested before each frame as well, so the join does not wait for a whole pass over the
        // stream.
        if (stop) break;
        process_frame(f.body.c_str(), static_cast<int>(f.body.size()), f.kind);
        ++handled;
      }
  });
  std::thread ticker([&] {
    while (!stop) {
      decay_flashes();
      ++ticks;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  uint64_t seen = 0;
  for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
    std::string code = code_of(static_cast<int>((round * 7) % 120));
    switch (round % 6) {
      case 0: add_watch_entry(code.c_str(), "x"); break;
      case 1: remove_watch_entry(code_of(static_cast<int>((round * 5) % 120)).c_str()); break;
      // Rounds 2, 8, 14, 20 land here, and round % 4 gives 2, 0, 2, 0, so the direction
      // alternates.
      case 2: move_watch_entry(code.c_str(), round % 4 == 2); break;
      case 3: sort_watch_list(); break;
      case 4: request_pending_history(code.c_str(), code_of(watched[round % 8]).c_str()); break;
      case 5:
        // True in every tenth round that reaches this case: 5, 65, 125.
        if (round % 60 == 5) clear_history_marks();
        set_offer_lines(code.c_str(), round % 6);
        break;
    }
    // A paint: every watched row, its record and its newest trades, read under the lock.
    MarketGuard guard(market_lock());
    // The entry, record and trade pointers are used only while this round's guard is held; the
    // next round's command runs after it is released.
    for (int i = 0; const WatchEntry* e = watch_entry_at(i); ++i) {
      if (const InstrumentRecord* r = find_instrument(e->short_name)) seen += static_cast<uint32_t>(r->last_price);
      for (int k = 0; k < 20; ++k)
        if (const TradeEntry* t = trade_at(e, k, true, nullptr)) seen += t->trade_no;
      seen += e->price_flash + e->row_flash;
    }
    // Summing what was read gives the reads a use, and the total is checked at the end.
    seen += static_cast<uint64_t>(g_history.received) + g_ticker_event.value;
  }
  // Must come before the joins, since both loops run until they see it.
  stop = true;
  network.join();
  ticker.join();
  EXPECT_GT(handled.load(), 0);
  EXPECT_GT(ticks.load(), 0);
  EXPECT_NE(seen, 0u);

  MarketGuard guard(market_lock());
  int used = 0;
  while (used < WATCH_SLOTS && watch_entry_at(used)) ++used;
  // Used entries form a prefix: past the first free slot, no code or trade block may remain.
  for (int i = used; i < WATCH_SLOTS; ++i) {
    EXPECT_EQ(g_watch.slots[i].short_name[0], 0) << i;
    EXPECT_EQ(g_watch.trades[i], nullptr) << i;
  }
  for (int i = 0; i < used; ++i) {
    const WatchEntry* e = watch_entry_at(i);
    // The indexed lookup must find the same entry as a plain scan after all the adds, removals,
    // moves and sorts.
    EXPECT_EQ(find_watch_entry(e->short_name), find_watch_entry_linear(e->short_name));
    EXPECT_LE(e->trades_count, e->trades_capacity);
  }
}

}  // namespace
