// SPDX-License-Identifier: GPL-3.0-or-later
// The trade store: history request and download, live appends, repeats, the reset at a
// transmission start or stop, reading back, and running out of memory.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "frontends/headless/headless.h"
#include "util/text.h"

using namespace model_test;

namespace {

// Checks the trade store from outside, by feeding protocol lines to the model and reading back its
// trade arrays, request marks and sent messages. Each test starts from a served list of three
// instruments, then adds the watch entries it needs, because trades of an unwatched code are not
// stored. The helpers take the market lock themselves and hand back copies, so their results can
// be compared after the lock is released.
class TradesTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    serve_list({"KGHM", "PKN", "CDR"});
  }
  WatchEntry snapshot_of(const char* code) {
    MarketGuard guard(market_lock());
    return *find_watch_entry(code);
  }
  std::vector<uint32_t> trade_numbers(const char* code) {
    MarketGuard guard(market_lock());
    std::vector<uint32_t> out;
    const WatchEntry* e = find_watch_entry(code);
    for (int i = 0; const TradeEntry* t = trade_at(e, i, false, nullptr); ++i) out.push_back(t->trade_no);
    return out;
  }
};

// Builds one history line. hy("PKN", 1) gives "HY,PKN,1,093015,20080111,110.50,10,-3": number,
// time, date, price, volume and open interest.
std::string hy(const std::string& code, int no, const char* price = "110.50") {
  return "HY," + code + "," + std::to_string(no) + ",093015,20080111," + price + ",10,-3";
}

TEST_F(TradesTest, HistoryOfTwoThousandThenLiveTrades) {
  add_watch_entry("KGHM", "KGHM");
  feed("CS,KGHM");
  // Set by hand because no history request goes out until the list is marked complete. Taking the
  // sent messages next empties the record, so the check after it sees the request alone.
  g_list_marks.complete = true;
  take_sent();
  request_pending_history("KGHM", nullptr);
  EXPECT_EQ(take_sent(), (std::vector<std::string>{"HY,KGHM,0,gpw"}));
  request_pending_history("KGHM", nullptr);  // asked once only
  EXPECT_TRUE(take_sent().empty());

  int repaints = headless::repaint_count();
  feed("HS,KGHM,2000");
  EXPECT_EQ(headless::repaint_count(), repaints + 1);
  WatchEntry e = snapshot_of("KGHM");
  // The download announced 2000 trades and the array has room for 32 more. All 2000 therefore fit
  // without growth, which is why the capacity is the same after the loop.
  EXPECT_EQ(e.trades_capacity, 2032u);
  EXPECT_EQ(e.history_pending, 1);
  EXPECT_TRUE(g_history.active);
  EXPECT_EQ(g_history.expected, 2000);
  const uint32_t changes = model_change_count();
  for (int i = 1; i <= 2000; ++i) feed(hy("KGHM", i));
  e = snapshot_of("KGHM");
  EXPECT_EQ(e.trades_count, 2000u);
  EXPECT_EQ(model_change_count(), changes + 2000) << "a window in live refresh paints the history as it comes";
  EXPECT_EQ(e.trades_capacity, 2032u);
  EXPECT_EQ(g_history.received, 2000);
  feed("HE,KGHM");
  EXPECT_EQ(snapshot_of("KGHM").history_pending, 0);
  EXPECT_FALSE(g_history.active);

  // Fixes the clock that the live trade below must leave in last_store_clock.
  g_now = 1200000123;
  feed("T3,KGHM,100000,20080111,2001,3.4712,7,900,70,700,3.5,3.4,3.45");
  // Held to the end of the test, because w, first and last point into the store itself and are not
  // copies.
  MarketGuard guard(market_lock());
  const WatchEntry* w = find_watch_entry("KGHM");
  ASSERT_EQ(w->trades_count, 2001u);
  int pos = -1;
  const TradeEntry* first = trade_at(w, 0, false, &pos);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(first->time, 1200043815u);  // 2008-01-11 09:30:15, no zone shift
  EXPECT_EQ(first->price, 11050);
  // 110.50 has no digits beyond the second decimal, and 255 marks that. The live trade's 3.4712 is
  // split instead: 347 in price and 12 in price_x.
  EXPECT_EQ(first->price_x, 255);
  EXPECT_EQ(first->volume, 10u);
  EXPECT_EQ(first->open_interest, static_cast<uint32_t>(-3));  // taken whatever its sign
  // With true the index counts back from the newest trade, while pos still reports the place from
  // the start: index 0 of 2001 trades is position 2000.
  const TradeEntry* last = trade_at(w, 0, true, &pos);
  EXPECT_EQ(pos, 2000);
  EXPECT_EQ(last->trade_no, 2001u);
  EXPECT_EQ(last->price, 347);
  EXPECT_EQ(last->price_x, 12);
  EXPECT_EQ(last->open_interest, 900u);
  EXPECT_EQ(w->last_trade_no, 2001u);
  EXPECT_EQ(w->last_store_clock, 1200000123u);
  EXPECT_EQ(w->last_trade_time, last->time);
  EXPECT_EQ(trade_at(w, 2001, false, nullptr), nullptr);
  EXPECT_EQ(trade_at(w, -1, true, nullptr), nullptr);
}

TEST_F(TradesTest, WhatIsStoredAndWhatIsNot) {
  watch_with_history("KGHM");
  add_watch_entry("PKN", "PKN");  // watched, no history
  // The rows run on one store, so each list is what remains after all the rows so far and their
  // order matters: number 9 is refused because 10 is already there.
  struct Case {
    std::string message;
    std::vector<uint32_t> kghm;  // KGHM's trade numbers afterwards
  } cases[] = {
      {"T2,KGHM,093015,20080111,10,110,1", {10}},
      {"T2,KGHM,093016,20080111,10,111,1", {10}},         // the same number again
      {"T2,KGHM,093016,20080111,9,111,1", {10}},          // an older one
      {"T2,KGHM,093017,20080111,11,0,1", {10}},           // zero price
      {"T2,KGHM,093017,20080111,12,0.0005,1", {10, 12}},  // only the extra digits: not zero
      {"T2,KGHM,093018,20080111,-5,1,1", {10, 12}},        // negative number not taken: a repeat
      {"T2,PKN,093015,20080111,10,50,1", {10, 12}},
      {"HY,KGHM,20,093015,20080111,1,1,1", {10, 12, 20}},  // the last download's code still counts
  };
  for (const Case& c : cases) {
    feed(c.message);
    EXPECT_EQ(trade_numbers("KGHM"), c.kghm) << c.message;
  }
  MarketGuard guard(market_lock());
  EXPECT_EQ(trades_of(find_watch_entry("PKN")), nullptr);
  // The result tells whether the trade was handled, not whether it was added: 0 for an unwatched
  // code, 1 for number 12, which is below the newest stored number, 20.
  EXPECT_EQ(store_trade("CDR", 1, 1, 100, 255, 1, 0), 0);  // not watched
  EXPECT_EQ(store_trade("KGHM", 1, 12, 100, 255, 1, 0), 1);  // a repeat counts as handled
}

TEST_F(TradesTest, HistoryStartsAndEndsByTheRules) {
  add_watch_entry("KGHM", "KGHM");
  add_watch_entry("PKN", "PKN");
  // An announced count of zero opens no download and allocates no array, yet the entry is still
  // marked as started.
  feed("HS,KGHM,0");
  WatchEntry e = snapshot_of("KGHM");
  EXPECT_FALSE(g_history.active);
  EXPECT_EQ(e.history_pending, 0);
  EXPECT_EQ(e.watch_flags & WATCH_HISTORY_STARTED, WATCH_HISTORY_STARTED);
  {
    MarketGuard guard(market_lock());
    EXPECT_EQ(trades_of(find_watch_entry("KGHM")), nullptr);
  }

  feed("HS,CDR,10");  // not watched
  EXPECT_FALSE(g_history.active);
  // The target stays empty for an unwatched code, but the history line that follows is still
  // counted as received.
  EXPECT_EQ(g_history.target[0], 0);
  uint32_t changes = model_change_count();
  feed(hy("CDR", 1));
  EXPECT_EQ(g_history.received, 1);
  EXPECT_EQ(model_change_count(), changes) << "a trade not stored changes nothing a window shows";

  feed("HS,PKN,999999999");  // the reservation is bounded; the rest grows as it comes
  EXPECT_EQ(snapshot_of("PKN").trades_capacity, static_cast<uint32_t>(MAX_TRADE_RESERVE));
  changes = model_change_count();
  feed(hy("KGHM", 5));  // another instrument than the download: counted, ignored
  // The count was 1 from the CDR line. It is 1 again here because the new HS restarted it at zero
  // and the KGHM line was counted without being stored.
  EXPECT_EQ(g_history.received, 1);
  EXPECT_EQ(snapshot_of("KGHM").trades_count, 0u);
  EXPECT_EQ(model_change_count(), changes);
  feed(hy("PKN", 1));  // no snapshot yet: not stored
  EXPECT_EQ(snapshot_of("PKN").trades_count, 0u);
  EXPECT_EQ(model_change_count(), changes);
  feed("HE,PKN");
  EXPECT_FALSE(g_history.active);
}

TEST_F(TradesTest, ArraysGrowByOneHundredTwentyEight) {
  watch_with_history("KGHM");
  for (int i = 1; i <= 1025; ++i) feed("T2,KGHM,093015,20080111," + std::to_string(i) + ",1,1");
  WatchEntry e = snapshot_of("KGHM");
  EXPECT_EQ(e.trades_count, 1025u);
  // 1152 is 9 × 128, the smallest multiple of the step that holds 1025 trades; 8 × 128 stops at
  // 1024.
  EXPECT_EQ(e.trades_capacity, 1152u);
}

// A transmission stop during a download forgets it with its trades; after the next snapshot
// the history is asked for again.
TEST_F(TradesTest, StopDuringDownloadAsksAgainLater) {
  watch_with_history("KGHM");  // finished: not pending
  add_watch_entry("PKN", "PKN");
  feed("CS,PKN");
  request_pending_history("PKN", nullptr);
  feed("HS,PKN,100");
  for (int i = 1; i <= 40; ++i) feed(hy("PKN", i));
  take_sent();

  // PKN is still downloading and loses its marks, trades and array. KGHM's download had ended, so
  // it keeps the started and requested marks.
  clear_history_marks();
  WatchEntry pkn = snapshot_of("PKN");
  EXPECT_EQ(pkn.watch_flags, 0);
  EXPECT_EQ(pkn.history_pending, 0);
  EXPECT_EQ(pkn.trades_count, 0u);
  EXPECT_EQ(pkn.last_trade_no, 0u);
  EXPECT_EQ(pkn.list_follow, 1);
  WatchEntry kghm = snapshot_of("KGHM");
  EXPECT_EQ(kghm.watch_flags, WATCH_HISTORY_STARTED | WATCH_HISTORY_REQUESTED);  // snapshot bit gone
  {
    MarketGuard guard(market_lock());
    EXPECT_EQ(trades_of(find_watch_entry("PKN")), nullptr);
  }

  // One call of request_pending_history: the list and login state before it, the codes shown in
  // the list and the chart, and the messages it must send.
  struct Tick {
    bool complete, loading;
    int ready;
    const char* list;
    const char* chart;
    std::vector<std::string> sent;
  } ticks[] = {
      {true, false, 1, "PKN", nullptr, {}},  // no snapshot yet
      {false, false, 1, "PKN", nullptr, {}},
  };
  for (const Tick& t : ticks) {
    g_list_marks.complete = t.complete;
    g_list_marks.loading = t.loading;
    g_ready = t.ready;
    request_pending_history(t.list, t.chart);
    EXPECT_EQ(take_sent(), t.sent);
  }
  // The stop cleared the snapshot mark, so PKN needs a new snapshot before it can be asked for
  // again.
  feed("CS,PKN");
  add_watch_entry("CDR", "CDR");
  feed("CS,CDR");
  take_sent();
  // These rows build on each other. PKN is asked for in the third, so the fourth passes over it
  // and asks for CDR, and the fifth has nothing left to ask.
  Tick after[] = {
      {true, true, 1, "PKN", "CDR", {}},   // list loading
      {true, false, 0, "PKN", "CDR", {}},  // not logged in
      {true, false, 1, "KGHM", "PKN", {"HY,PKN,0,gpw"}},  // the list's instrument has its history
      {true, false, 1, "PKN", "CDR", {"HY,CDR,0,gpw"}},
      {true, false, 1, "PKN", "CDR", {}},
  };
  for (const Tick& t : after) {
    g_list_marks.complete = t.complete;
    g_list_marks.loading = t.loading;
    g_ready = t.ready;
    request_pending_history(t.list, t.chart);
    EXPECT_EQ(take_sent(), t.sent) << t.list;
  }
}

std::atomic<bool> g_fail_allocations{false};
// Fails on demand as realloc does, returning null and leaving the old block untouched, so a test
// can choose exactly which allocations fail.
void* failing_realloc(void* block, std::size_t size) { return g_fail_allocations ? nullptr : std::realloc(block, size); }

TEST_F(TradesTest, OutOfMemoryShowsOneBoxAndStopsTheStore) {
  watch_with_history("KGHM");
  watch_with_history("PKN");
  headless::clear_boxes();
  set_market_allocator(failing_realloc);
  g_fail_allocations = true;
  feed("T2,KGHM,093015,20080111,1,110,1");
  feed("T2,PKN,093015,20080111,1,110,1");
  g_fail_allocations = false;
  // Memory is available again, but the store stays stopped: this trade is not kept, and the
  // reservation at the end is refused too.
  feed("T2,KGHM,093015,20080111,2,110,1");
  // Restored before the first ASSERT, which would leave the test at once and keep the failing
  // allocator in place for later ones.
  set_market_allocator(nullptr);
  ASSERT_EQ(headless::box_count(), 1);
  EXPECT_EQ(std::string(headless::box_at(0)), std::string("Qel v2.15: ") + "Brak pamięci dla transakcji."_pl);
  EXPECT_EQ(headless::box_flags_at(0) & MB_ICONHAND, unsigned{MB_ICONHAND});
  EXPECT_TRUE(g_history.out_of_memory);
  EXPECT_TRUE(trade_numbers("KGHM").empty());
  MarketGuard guard(market_lock());
  EXPECT_EQ(reserve_trades("KGHM", 10), 0);
}

// Without memory for its growth the instrument list becomes unusable: no record is found and
// "PWIns.dat" is no longer written.
TEST_F(TradesTest, InstrumentListWithoutMemoryIsUnusable) {
  set_market_allocator(failing_realloc);
  feed("LS");
  // C0 to C99 are taken while memory lasts; C100 is the record whose growth fails. C101 comes
  // after memory is back and must not revive the list.
  for (int i = 0; i < 100; ++i) feed("0L,C" + std::to_string(i) + ",PL,IB,N,gpw,01A");
  g_fail_allocations = true;
  feed("0L,C100,PL,IB,N,gpw,01A");
  g_fail_allocations = false;
  set_market_allocator(nullptr);
  feed("0L,C101,PL,IB,N,gpw,01A");
  feed("LE");
  {
    MarketGuard guard(market_lock());
    EXPECT_EQ(instrument_count(), 0);
    EXPECT_EQ(find_instrument("C1"), nullptr);
  }
  // A file left by an earlier save would make the existence check fail even if save_lists wrote
  // nothing.
  std::remove((folder + "PWIns.dat").c_str());
  EXPECT_EQ(save_lists(), 0);
  EXPECT_FALSE(std::filesystem::exists(folder + "PWIns.dat"));
}

std::vector<std::string> g_statuses;
void record_status(const char* text) { g_statuses.emplace_back(text); }
// Both links record what is sent; they differ in whether status texts are collected or dropped.
// Tests that switch to the recording link put the quiet one back at the end.
const MarketLink recording_link = {record_send, record_status};
const MarketLink quiet_link = {record_send, ignore_status};

int count_of(const std::string& text) {
  int n = 0;
  for (const std::string& s : g_statuses) n += s == text;
  return n;
}

// One instrument fills its bound: further trades are not stored, repeats still count as handled,
// the quote still updates and the status line says it once.
TEST_F(TradesTest, OneInstrumentStopsAtItsBound) {
  g_statuses.clear();
  set_market_link(&recording_link);
  watch_with_history("KGHM", MAX_TRADE_RESERVE + 1000);  // the reservation obeys the bound
  {
    MarketGuard guard(market_lock());
    ASSERT_EQ(find_watch_entry("KGHM")->trades_capacity, TRADES_PER_INSTRUMENT_LIMIT);
    for (uint32_t no = 1; no <= TRADES_PER_INSTRUMENT_LIMIT; ++no)
      ASSERT_EQ(store_trade("KGHM", 1200000000, no, 100, 255, 1, 0), 1) << no;
    // The repeat is recognised before the bound is applied, so a full array still answers 1 and no
    // refusal is noted.
    EXPECT_EQ(store_trade("KGHM", 1200000000, TRADES_PER_INSTRUMENT_LIMIT, 100, 255, 1, 0), 1) << "a repeat";
    EXPECT_EQ(trade_limit_of(find_watch_entry("KGHM")), TradeLimit::none) << "full, but nothing refused yet";
  }
  // Both numbers must lie above the last one stored, or they would pass as repeats and never meet
  // the bound.
  feed("T2,KGHM,093015,20080111,600001,123.45,1");
  feed("T2,KGHM,093016,20080111,600002,123.46,1");
  WatchEntry e = snapshot_of("KGHM");
  EXPECT_EQ(e.trades_count, TRADES_PER_INSTRUMENT_LIMIT);
  EXPECT_EQ(e.trades_capacity, TRADES_PER_INSTRUMENT_LIMIT);
  {
    MarketGuard guard(market_lock());
    EXPECT_EQ(find_instrument("KGHM")->last_price, 12346) << "the quote table still updates";
  }
  // Two trades were refused but the text appears once, and unlike running out of memory it opens
  // no box.
  EXPECT_EQ(count_of("Limit transakcji osiągnięty: KGHM"_pl), 1);
  EXPECT_EQ(headless::box_count(), 0);
  {
    MarketGuard guard(market_lock());
    EXPECT_EQ(trade_limit_of(find_watch_entry("KGHM")), TradeLimit::instrument);
  }
  set_market_link(&quiet_link);
}

// All instruments together stop at the total bound, downloads included; a freed array makes room.
TEST_F(TradesTest, AllInstrumentsTogetherStopAtTheTotalBound) {
  g_statuses.clear();
  set_market_link(&recording_link);
  std::vector<std::string> codes;
  for (int i = 0; i < 9; ++i) codes.push_back("F" + std::to_string(i));
  serve_list(codes);
  const int full = static_cast<int>(TRADES_TOTAL_LIMIT / TRADES_PER_INSTRUMENT_LIMIT);
  // The nine codes rely on this ratio: F0 to F7 use up the total and F8 is the one left over. If
  // either limit changes, the number of codes must follow.
  ASSERT_EQ(full, 8);
  // No trade is stored here. The reservations alone use up the total, so the bound counts reserved
  // room, not trades held.
  for (int i = 0; i < full; ++i) watch_with_history(codes[i], MAX_TRADE_RESERVE);
  watch_with_history("F8", 10);
  {
    MarketGuard guard(market_lock());
    EXPECT_EQ(trades_of(find_watch_entry("F8")), nullptr) << "no room left for the download";
    EXPECT_EQ(reserve_trades("F8", 10), 0);
  }
  feed("T2,F8,093015,20080111,1,10,1");
  feed("T2,F8,093015,20080111,2,10,1");
  EXPECT_EQ(snapshot_of("F8").trades_count, 0u);
  EXPECT_EQ(count_of("Limit transakcji osiągnięty: F8"_pl), 1);
  EXPECT_FALSE(g_history.out_of_memory) << "a bound is not running out of memory";
  {
    MarketGuard guard(market_lock());
    EXPECT_EQ(trade_limit_of(find_watch_entry("F8")), TradeLimit::total);
    // F7 has its full reservation but was never refused a trade, so it reports no limit.
    EXPECT_EQ(trade_limit_of(find_watch_entry("F7")), TradeLimit::none);
  }

  // Removing F0 gives its reservation back. Trade 3 then fits, while 1 and 2, refused earlier, are
  // not recovered, so F8 holds just number 3.
  remove_watch_entry("F0");
  feed("T2,F8,093015,20080111,3,10,1");
  EXPECT_EQ(trade_numbers("F8"), (std::vector<uint32_t>{3}));
  {
    MarketGuard guard(market_lock());
    EXPECT_EQ(trade_limit_of(find_watch_entry("F8")), TradeLimit::none) << "stored again: no longer refused";
  }
  set_market_link(&quiet_link);
}

}  // namespace
