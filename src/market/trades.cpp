// SPDX-License-Identifier: GPL-3.0-or-later
// The trade store: appending trades to the watch entries' arrays, reserving for a history, the
// history request and the "HS"/"HY"/"HE" handlers. Start reading at store_trade.
#include "market/trades.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "market/dispatch.h"
#include "market/instruments.h"
#include "market/link.h"
#include "market/lock.h"
#include "market/model_internal.h"
#include "platform/platform.h"
#include "util/convert.h"
#include "util/text.h"
#include "util/version.h"

HistoryState g_history;

namespace {

constexpr uint32_t FIRST_CAPACITY = 1024;  // entries of a new array
constexpr uint32_t GROWTH = 128;           // entries added when an array is full
constexpr uint8_t HISTORY_BITS = WATCH_HISTORY_STARTED | WATCH_HISTORY_REQUESTED;

// Set by the store when it runs out, cleared by the one who shows the box after unlocking.
std::atomic<bool> g_oom_box_due{false};

// The history database's copy of the store; set at start, read at every stored trade.
std::atomic<const TradeSink*> g_sink{nullptr};

// set_history_requests_replayed's switch; under the market lock.
bool g_requests_replayed = false;

// The status text of an instrument that reached a bound, waiting for the lock to be released;
// empty when none. Written under the market lock, taken by show_pending_market_boxes.
struct LimitNotice {
  std::mutex lock;
  char text[128] = {};
};
LimitNotice g_limit_notice;

// Entries allocated over all watch slots. Linear in the slots (256), and taken only when an array
// is made or grows, every 128 trades.
uint64_t allocated_trades() {
  uint64_t total = 0;
  for (const WatchEntry& e : g_watch.slots) total += e.trades_capacity;
  return total;
}

// How many more entries the slot may have allocated, by both bounds.
uint32_t room_for(const WatchEntry& e) {
  const uint64_t total = allocated_trades();
  const uint64_t left_total = total < TRADES_TOTAL_LIMIT ? TRADES_TOTAL_LIMIT - total : 0;
  const uint64_t left_own = e.trades_capacity < TRADES_PER_INSTRUMENT_LIMIT ? TRADES_PER_INSTRUMENT_LIMIT - e.trades_capacity : 0;
  return static_cast<uint32_t>(left_total < left_own ? left_total : left_own);
}

// A trade was refused by a bound: said once while the bound refuses; the mark goes with the array
// and when a trade is stored again (room made by an array freed elsewhere).
void limit_reached(int slot) {
  if (g_watch.limit_said[slot]) return;
  g_watch.limit_said[slot] = 1;
  std::lock_guard<std::mutex> guard(g_limit_notice.lock);
  std::snprintf(g_limit_notice.text, sizeof g_limit_notice.text, "%s%s", "Limit transakcji osiągnięty: "_pl,
                g_watch.slots[slot].short_name);
}

void report_out_of_memory() {
  if (g_history.out_of_memory) return;
  g_history.out_of_memory = true;
  g_oom_box_due = true;
}

// A new zero-filled array of capacity entries for the slot; false when memory ran out.
bool allocate_trades(int slot, uint32_t capacity) {
  auto* block = static_cast<TradeEntry*>(market_reallocate(nullptr, std::size_t{capacity} * sizeof(TradeEntry)));
  if (!block) {
    report_out_of_memory();
    return false;
  }
  std::memset(block, 0, std::size_t{capacity} * sizeof(TradeEntry));
  g_watch.trades[slot] = block;
  g_watch.slots[slot].trades_capacity = capacity;
  g_watch.slots[slot].trades_count = 0;
  return true;
}

// A nonzero price: the hundredths, or the extra digits when they are 1..99.
bool has_price(int32_t price, uint8_t extra) { return price != 0 || (extra >= 1 && extra <= 99); }

}  // namespace

void free_slot_trades(int slot) {
  std::free(g_watch.trades[slot]);
  g_watch.trades[slot] = nullptr;
  g_watch.limit_said[slot] = 0;
  g_watch.slots[slot].trades_capacity = 0;
  g_watch.slots[slot].trades_count = 0;
}

void show_pending_market_boxes() {
  char status[sizeof g_limit_notice.text];
  {
    std::lock_guard<std::mutex> guard(g_limit_notice.lock);
    std::memcpy(status, g_limit_notice.text, sizeof status);
    g_limit_notice.text[0] = 0;
  }
  if (status[0]) market_status(status);
  if (g_oom_box_due.exchange(false))
    platform_notice_box("Brak pamięci dla transakcji."_pl, MAIN_CAPTION, MB_ICONHAND | MB_TOPMOST);
}

int store_trade(const char* code, uint32_t time, uint32_t trade_no, int32_t price, uint8_t price_x,
                uint32_t volume, uint32_t open_interest) {
  if (g_history.out_of_memory) return 0;
  return store_trade_in(find_watch_entry(code), time, trade_no, price, price_x, volume, open_interest);
}

int store_trade_in(WatchEntry* e, uint32_t time, uint32_t trade_no, int32_t price, uint8_t price_x,
                   uint32_t volume, uint32_t open_interest) {
  if (g_history.out_of_memory || !e) return 0;
  if ((e->watch_flags & HISTORY_BITS) != HISTORY_BITS || !has_price(price, price_x)) return 0;
  int slot = watch_slot_of(e);
  if (!g_watch.trades[slot]) {
    const uint32_t room = room_for(*e);
    if (room == 0) {
      limit_reached(slot);
      return 0;
    }
    if (!allocate_trades(slot, room < FIRST_CAPACITY ? room : FIRST_CAPACITY)) return 0;
  }
  if (e->trades_count > e->trades_capacity) e->trades_count = e->trades_capacity;
  if (e->trades_count == e->trades_capacity) {
    const uint32_t room = room_for(*e);
    if (room == 0) {
      // A repeat is still a repeat at the bound; only a new trade is refused.
      if (e->trades_count > 0 && trade_no <= g_watch.trades[slot][e->trades_count - 1].trade_no) return 1;
      limit_reached(slot);
      return 0;
    }
    uint32_t capacity = e->trades_capacity + (room < GROWTH ? room : GROWTH);
    auto* block = static_cast<TradeEntry*>(
        market_reallocate(g_watch.trades[slot], std::size_t{capacity} * sizeof(TradeEntry)));
    if (!block) {
      report_out_of_memory();
      return 0;
    }
    g_watch.trades[slot] = block;
    e->trades_capacity = capacity;
  }
  TradeEntry* trades = g_watch.trades[slot];
  if (e->trades_count > 0 && trade_no <= trades[e->trades_count - 1].trade_no) return 1;
  trades[e->trades_count++] = {time, trade_no, price, price_x, volume, open_interest};
  g_watch.limit_said[slot] = 0;
  e->last_trade_time = time;
  e->last_store_clock = market_utc_clock();
  e->last_trade_no = trade_no;
  if (const TradeSink* sink = g_sink.load(std::memory_order_acquire); sink && sink->trade)
    sink->trade(e->short_name, trades[e->trades_count - 1]);
  return 1;
}

void set_trade_sink(const TradeSink* sink) { g_sink.store(sink, std::memory_order_release); }

void set_trading_status(InstrumentRecord& r, char first, char second) {
  const bool ended = first == '1' && r.status[0] != '1';
  r.status[0] = first;
  r.status[1] = first ? second : 0;
  if (!ended) return;
  if (const TradeSink* sink = g_sink.load(std::memory_order_acquire); sink && sink->session_end) sink->session_end(r);
}

int store_trade_from_quote(const InstrumentRecord& r) {
  return store_trade(r.short_name, to_epoch_seconds(r.quote_time, false), r.trade_no, r.last_price,
                     r.last_price_x, r.last_volume, r.open_interest);
}

int reserve_trades(const char* code, int32_t count) {
  if (g_history.out_of_memory) return 0;
  WatchEntry* e = find_watch_entry(code);
  if (!e) return 0;
  int slot = watch_slot_of(e);
  if (g_watch.trades[slot]) return 1;
  int32_t capacity = count > static_cast<int32_t>(FIRST_CAPACITY) ? count : static_cast<int32_t>(FIRST_CAPACITY);
  if (capacity > MAX_TRADE_RESERVE) capacity = MAX_TRADE_RESERVE;
  // A download obeys the total bound too; past it the trades themselves are refused and said.
  const uint32_t room = room_for(*e);
  if (room == 0) return 0;
  const uint32_t want = static_cast<uint32_t>(capacity) < room ? static_cast<uint32_t>(capacity) : room;
  return allocate_trades(slot, want) ? 1 : 0;
}

TradeLimit trade_limit_of(const WatchEntry* entry) {
  const int slot = entry ? watch_slot_of(entry) : -1;
  if (slot < 0 || !g_watch.limit_said[slot]) return TradeLimit::none;
  return entry->trades_capacity >= TRADES_PER_INSTRUMENT_LIMIT ? TradeLimit::instrument : TradeLimit::total;
}

const TradeEntry* trades_of(const WatchEntry* entry) {
  int slot = watch_slot_of(entry);
  return slot < 0 ? nullptr : g_watch.trades[slot];
}

const TradeEntry* trade_at(const WatchEntry* entry, int index, bool from_newest, int* position) {
  const TradeEntry* trades = trades_of(entry);
  if (!trades || index < 0) return nullptr;
  uint32_t count = entry->trades_count < entry->trades_capacity ? entry->trades_count : entry->trades_capacity;
  if (static_cast<uint32_t>(index) >= count) return nullptr;
  int at = from_newest ? static_cast<int>(count) - 1 - index : index;
  if (position) *position = at;
  return &trades[at];
}

// ---- history requests ----

int request_history(const char* short_name) {
  if (!short_name) return 0;
  char text[160];
  {
    MarketGuard guard(market_lock());
    WatchEntry* e = find_watch_entry(short_name);
    if (!e || !(e->watch_flags & WATCH_SNAPSHOT_SEEN) || (e->watch_flags & HISTORY_BITS) || e->history_pending)
      return 0;
    const InstrumentRecord* r = find_instrument(e->short_name);
    if (!r) return 0;
    std::strcpy(text, "HY,");
    std::strcat(text, e->short_name);
    std::strcat(text, ",0,");
    std::strcat(text, r->market);
    free_slot_trades(watch_slot_of(e));
    e->watch_flags |= WATCH_HISTORY_REQUESTED;
    e->history_pending = 1;
  }
  // A failed send means the connection is going down; the subscriptions after the reconnect decide
  // afresh about the history.
  (void)market_send(text);
  return 1;
}

void request_pending_history(const char* list_code, const char* chart_code) {
  if (!g_list_marks.complete || g_list_marks.loading || !market_session_ready()) return;
  if (request_history(list_code)) return;
  request_history(chart_code);
}

namespace {

void forget_slot_history(int slot) {
  WatchEntry& e = g_watch.slots[slot];
  e.history_pending = 0;
  free_slot_trades(slot);
  e.watch_flags = 0;
  e.list_first = 0;
  e.list_follow = 1;
  e.last_store_clock = e.last_trade_time = e.last_trade_no = 0;
}

}  // namespace

void clear_history_marks() {
  MarketGuard guard(market_lock());
  for (int i = 0; i < WATCH_SLOTS && g_watch.slots[i].short_name[0]; ++i) {
    WatchEntry& e = g_watch.slots[i];
    e.watch_flags &= static_cast<uint8_t>(~WATCH_SNAPSHOT_SEEN);
    if (e.history_pending) forget_slot_history(i);
  }
}

void forget_stored_trades() {
  MarketGuard guard(market_lock());
  for (int i = 0; i < WATCH_SLOTS && g_watch.slots[i].short_name[0]; ++i) forget_slot_history(i);
}

void set_history_requests_replayed(bool on) {
  MarketGuard guard(market_lock());
  g_requests_replayed = on;
}

// ---- handlers ----

namespace {

// "HS" F1 code, F2 count.
void on_history_start() {
  {
    MarketGuard guard(market_lock());
    const char* code = message_field(1);
    g_history.active = true;
    g_history.received = 0;
    g_history.expected = 0;
    copy_field(g_history.target, sizeof g_history.target, code, sizeof g_history.target);
    WatchEntry* e = find_watch_entry(code);
    if (!e) {
      g_history.target[0] = 0;
      g_history.active = false;
    } else {
      if (g_requests_replayed && !(e->watch_flags & WATCH_HISTORY_REQUESTED)) {
        // What request_history did when the recorded session sent the request.
        free_slot_trades(watch_slot_of(e));
        e->watch_flags |= WATCH_HISTORY_REQUESTED;
      }
      e->watch_flags |= WATCH_HISTORY_STARTED;
      e->history_pending = 1;
      g_history.expected = parse_int(message_field(2));
      if (g_history.expected == 0) {
        g_history.active = false;
        e->history_pending = 0;
      } else {
        // The sum is taken in 64 bits: a count near the largest integer must not wrap negative.
        int64_t want = int64_t{g_history.expected} + 32;
        // Room ahead of the history only; without memory the store has shown its box already.
        (void)reserve_trades(code, want > MAX_TRADE_RESERVE ? MAX_TRADE_RESERVE : static_cast<int32_t>(want));
      }
    }
  }
  show_pending_market_boxes();
  platform_repaint();
}

// "HY" F1 code, F2 trade no., F3 time, F4 date, F5 price, F6 volume, F7 open interest.
void on_history_trade() {
  bool stored = false;
  {
    MarketGuard guard(market_lock());
    ++g_history.received;
    const char* code = message_field(1);
    if (!g_history.target[0] || std::strcmp(g_history.target, code) != 0) return;
    uint8_t extra = NO_EXTRA_DIGITS;
    int32_t price = parse_price(message_field(5), &extra);
    uint32_t time = to_epoch_seconds(parse_exchange_time(message_field(3), message_field(4)), false);
    stored = store_trade(code, time, static_cast<uint32_t>(parse_int(message_field(2))), price, extra,
                         static_cast<uint32_t>(parse_int(message_field(6))),
                         static_cast<uint32_t>(parse_int(message_field(7)))) > 0;
  }
  if (stored) note_model_change();  // a window in live refresh shows the history as it comes
  show_pending_market_boxes();
}

// "HE" F1 code.
void on_history_end() {
  {
    MarketGuard guard(market_lock());
    WatchEntry* e = find_watch_entry(message_field(1));
    if (e) e->history_pending = 0;
    g_history.active = false;
  }
  platform_repaint();
}

}  // namespace

void trades_reset() {
  g_history = HistoryState{};
  g_requests_replayed = false;
  g_oom_box_due.store(false);
  std::lock_guard<std::mutex> guard(g_limit_notice.lock);
  g_limit_notice.text[0] = 0;
}

void register_history_handlers() {
  register_handler("HS", on_history_start, HandlerLock::none);
  register_handler("HY", on_history_trade, HandlerLock::none);
  register_handler("HE", on_history_end, HandlerLock::none);
}
