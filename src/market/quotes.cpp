// SPDX-License-Identifier: GPL-3.0-or-later
// The handlers of the market-data messages and of the instrument list: each finds the instrument by
// its code, writes the quote block or the offer book, marks the changes on the watch entry and, for
// trades, feeds the trade store. Start reading at register_market_handlers.
#include "market/quotes.h"

#include <cstring>

#include "market/alerts.h"
#include "market/dispatch.h"
#include "market/instruments.h"
#include "market/link.h"
#include "market/lock.h"
#include "market/model_internal.h"
#include "market/name_index.h"
#include "market/trades.h"
#include "util/convert.h"
#include "util/text.h"

TickerEvent g_ticker_event;

void clear_ticker_event() { std::memset(&g_ticker_event.time, 0, sizeof g_ticker_event.time); }

bool ticker_event_present() {
  static constexpr CalendarTime none{};
  return std::memcmp(&g_ticker_event.time, &none, sizeof none) != 0;
}

namespace {

const char* F(int n) { return message_field(n); }

// An int field is taken only when it parses to 0 or more.
template <typename Field>
void take_int(int n, Field& field) {
  int32_t v = parse_int(F(n));
  if (v >= 0) field = static_cast<Field>(v);
}

// A price field is taken, with its extra digits, only when it parses to 0 or more. Returns the
// parsed value (negative for a code or none).
int32_t take_price(int n, int32_t& field, uint8_t& extra) {
  uint8_t x = NO_EXTRA_DIGITS;
  int32_t v = parse_price(F(n), &x);
  if (v >= 0) field = v, extra = x;
  return v;
}

// A price as one comparable number: hundredths then the extra digits, when there are any.
int64_t price_order(int32_t price, uint8_t extra) { return int64_t{price} * 100 + (extra < 100 ? extra : 0); }

void read_time(InstrumentRecord& r) { r.quote_time = parse_exchange_time(F(2), F(3)); }

void set_event(const InstrumentRecord& r, int32_t value, uint8_t extra, bool bracketed) {
  g_ticker_event.time = r.quote_time;
  copy_text(g_ticker_event.short_name, sizeof g_ticker_event.short_name, F(1));
  copy_text(g_ticker_event.full_name, sizeof g_ticker_event.full_name, r.full_name);
  g_ticker_event.value = value;
  g_ticker_event.extra = extra;
  g_ticker_event.bracketed = bracketed;
}

// The direction markers of a changed price on the watched instrument.
void flash_price(WatchEntry* e, int64_t before, int64_t after) {
  if (!e) return;
  if (after > before) e->price_flash = FLASH_UP;
  if (after < before) e->price_flash = FLASH_DOWN;
  if (after != before) e->row_flash = FLASH_UP;
}

// false when the instrument is not known: nothing changed.
bool snapshot_locked();

// "CS" F1 code, F2 trade no., F3 time, F4 date, F5 last, F6 volume, F7 total volume, F8 turnover,
// F9 open interest, F10 open, F11 reference, F12 max, F13 min, F14 TKO, F15 limit max,
// F16 limit min, F17 settlement, F18 status, F19 close.
void on_snapshot() {
  bool changed;
  {
    MarketGuard guard(market_lock());
    changed = snapshot_locked();
  }
  if (changed) note_model_change();
  deliver_fired_alerts();
}

bool snapshot_locked() {
  const CodeKey key = code_key(F(1));
  InstrumentRecord* r = find_instrument_key(key);
  if (!r) return false;
  std::memset(reinterpret_cast<char*>(r) + QUOTE_BLOCK_OFFSET, 0, QUOTE_BLOCK_SIZE);
  r->trade_no = static_cast<uint32_t>(parse_int(F(2)));
  r->quote_time = parse_exchange_time(F(3), F(4));
  const int32_t last = take_price(5, r->last_price, r->last_price_x);
  take_int(6, r->last_volume);
  take_int(7, r->total_volume);
  take_int(8, r->turnover);
  take_int(9, r->open_interest);
  take_price(10, r->open_price, r->open_price_x);
  take_price(11, r->reference_price, r->reference_price_x);
  take_price(12, r->high_price, r->high_price_x);
  take_price(13, r->low_price, r->low_price_x);
  take_price(14, r->theoretical_open, r->theoretical_open_x);
  take_price(15, r->limit_high, r->limit_high_x);
  take_price(16, r->limit_low, r->limit_low_x);
  take_price(17, r->settlement_price, r->settlement_price_x);
  take_price(19, r->close_price, r->close_price_x);
  // After the close: a snapshot of a finished day is a day seen.
  const char* status = F(18);
  set_trading_status(*r, status[0], status[1]);
  if (WatchEntry* e = find_watch_entry_key(key)) {
    e->row_flash = FLASH_UP;
    e->watch_flags |= WATCH_SNAPSHOT_SEEN;
    check_price_alert(watch_slot_of(e), last, r->last_price_x, *r);
  }
  return true;
}

// Marker of one book column: prices compare unsigned (the order codes are negative), the rest signed.
template <typename T>
void flash_column(uint8_t& marker, T before, T after) {
  if (after > before) marker = FLASH_UP;
  if (after < before) marker = FLASH_DOWN;
}

// "OF" F1 line 0..4, F2 code, F3 bid volume, F4 bid price, F5 ask volume, F6 ask price,
// F7 bid orders, F8 ask orders.
void on_offer_line() {
  const char* line = F(1);
  if (line[0] < '0' || line[0] > '4' || line[1]) return;
  int n = line[0] - '0';
  const CodeKey key = code_key(F(2));
  InstrumentRecord* r = find_instrument_key(key);
  if (!r) return;
  int32_t bid_volume = r->bid_volume[n], bid_price = r->bid_price[n], ask_volume = r->ask_volume[n];
  int32_t ask_price = r->ask_price[n], bid_orders = r->bid_orders[n], ask_orders = r->ask_orders[n];
  take_int(3, bid_volume);
  // Book prices keep the order codes (-2000, -10000); only the no-value result leaves the price.
  int32_t v = parse_price(F(4));
  if (v != PRICE_NONE) bid_price = v;
  take_int(5, ask_volume);
  v = parse_price(F(6));
  if (v != PRICE_NONE) ask_price = v;
  take_int(7, bid_orders);
  take_int(8, ask_orders);
  if (WatchEntry* e = find_watch_entry_key(key)) {
    uint8_t* m = &e->book_flash[n * BOOK_FLASH_COLUMNS];
    flash_column(m[0], static_cast<uint32_t>(r->bid_price[n]), static_cast<uint32_t>(bid_price));
    flash_column(m[1], r->bid_volume[n], bid_volume);
    flash_column(m[2], r->bid_orders[n], bid_orders);
    flash_column(m[3], static_cast<uint32_t>(r->ask_price[n]), static_cast<uint32_t>(ask_price));
    flash_column(m[4], r->ask_volume[n], ask_volume);
    flash_column(m[5], r->ask_orders[n], ask_orders);
    e->row_flash = FLASH_UP;
  }
  r->bid_volume[n] = bid_volume;
  r->bid_price[n] = bid_price;
  r->ask_volume[n] = ask_volume;
  r->ask_price[n] = ask_price;
  r->bid_orders[n] = bid_orders;
  r->ask_orders[n] = ask_orders;
}

// "MI" F1 code, F2 limit max, F3 limit min.
void on_limits() {
  if (InstrumentRecord* r = find_instrument(F(1))) {
    take_price(2, r->limit_high, r->limit_high_x);
    take_price(3, r->limit_low, r->limit_low_x);
  }
}

// "OD" F1 code, F2 reference.
void on_reference() {
  if (InstrumentRecord* r = find_instrument(F(1))) take_price(2, r->reference_price, r->reference_price_x);
}

// "MM" F1 code, F2 max, F3 min, F4 settlement, F5 reference.
void on_extremes() {
  if (InstrumentRecord* r = find_instrument(F(1))) {
    take_price(2, r->high_price, r->high_price_x);
    take_price(3, r->low_price, r->low_price_x);
    take_price(4, r->settlement_price, r->settlement_price_x);
    take_price(5, r->reference_price, r->reference_price_x);
  }
}

// "LO" F1 code, F2 open interest.
void on_open_interest() {
  if (InstrumentRecord* r = find_instrument(F(1))) take_int(2, r->open_interest);
}

// The common end of "T2" and "T3": event, trade store, markers.
void finish_trade(InstrumentRecord& r, const CodeKey& key, int64_t before, int32_t price_field) {
  set_event(r, r.last_price, r.last_price_x, false);
  if (g_list_marks.session_closed.load(std::memory_order_relaxed)) g_list_marks.session_closed = false;
  WatchEntry* e = find_watch_entry_key(key);
  if (!e) return;
  // What store_trade_from_quote does, with the entry found once.
  store_trade_in(e, to_epoch_seconds(r.quote_time, false), r.trade_no, r.last_price, r.last_price_x, r.last_volume,
                 r.open_interest);
  flash_price(e, before, price_order(r.last_price, r.last_price_x));
  check_price_alert(static_cast<int>(e - g_watch.slots), price_field, r.last_price_x, r);
}

// Where a trade message keeps the fields that follow F6 (the volume); 0 for one it does not carry.
struct TradeFields {
  int open_interest;
  int total_volume;
  int turnover;
  int high;
  int low;
  int open;
};

// "T2" F1 code, F2 time, F3 date, F4 trade no., F5 price, F6 volume, F7 max, F8 min,
// F9 total volume, F10 turnover, F11 open.
constexpr TradeFields TRADE_FIELDS = {0, 9, 10, 7, 8, 11};
// "T3" F1 code, F2 time, F3 date, F4 trade no., F5 price, F6 volume, F7 open interest,
// F8 total volume, F9 turnover, F10 max, F11 min, F12 open.
constexpr TradeFields TRADE_WITH_INTEREST_FIELDS = {7, 8, 9, 10, 11, 12};

void take_trade(const TradeFields& f) {
  {
    MarketGuard guard(market_lock());
    const CodeKey key = code_key(F(1));
    InstrumentRecord* r = find_instrument_key(key);
    if (!r) return;
    int64_t before = price_order(r->last_price, r->last_price_x);
    read_time(*r);
    take_int(4, r->trade_no);
    const int32_t price = take_price(5, r->last_price, r->last_price_x);
    take_int(6, r->last_volume);
    if (f.open_interest) take_int(f.open_interest, r->open_interest);
    take_int(f.total_volume, r->total_volume);
    take_int(f.turnover, r->turnover);
    take_price(f.high, r->high_price, r->high_price_x);
    take_price(f.low, r->low_price, r->low_price_x);
    take_price(f.open, r->open_price, r->open_price_x);
    finish_trade(*r, key, before, price);
  }
  note_model_change();  // a window in live refresh paints a trade as it comes
  show_pending_market_boxes();
  deliver_fired_alerts();
}

void on_trade() { take_trade(TRADE_FIELDS); }

void on_trade_with_interest() { take_trade(TRADE_WITH_INTEREST_FIELDS); }

// "M8" F1 code, F2 time, F3 date, F4 TKO. The time is kept even when the TKO is rejected.
void on_theoretical_open() {
  const CodeKey key = code_key(F(1));
  InstrumentRecord* r = find_instrument_key(key);
  if (!r) return;
  int64_t before = price_order(r->theoretical_open, r->theoretical_open_x);
  read_time(*r);
  uint8_t extra = NO_EXTRA_DIGITS;
  int32_t tko = parse_price(F(4), &extra);
  if (tko < 1) return;
  r->theoretical_open = tko;
  r->theoretical_open_x = extra;
  set_event(*r, tko, extra, true);
  g_list_marks.session_closed = false;
  flash_price(find_watch_entry_key(key), before, price_order(tko, extra));
}

// "TI" F1 code, F2 time, F3 date, F4 (not read), F5 TKO, F6 total volume, F7 turnover.
void on_theoretical_volumes() {
  InstrumentRecord* r = find_instrument(F(1));
  if (!r) return;
  read_time(*r);
  take_price(5, r->theoretical_open, r->theoretical_open_x);
  take_int(6, r->total_volume);
  take_int(7, r->turnover);
  set_event(*r, r->theoretical_open, r->theoretical_open_x, true);
  g_list_marks.session_closed = false;
}

// "O2" F1 code, F2 time, F3 date, F4 open, F5 max, F6 min, F7 close.
void on_price_summary() {
  InstrumentRecord* r = find_instrument(F(1));
  if (!r) return;
  read_time(*r);
  uint8_t open_x = NO_EXTRA_DIGITS;
  int32_t open = parse_price(F(4), &open_x);
  if (open >= 0) r->open_price = open, r->open_price_x = open_x;
  take_price(5, r->high_price, r->high_price_x);
  take_price(6, r->low_price, r->low_price_x);
  take_price(7, r->close_price, r->close_price_x);
  r->theoretical_open = 0;
  set_event(*r, open, open_x, false);
}

// "SG" F1 segment, F2 status.
void on_segment_status() { set_segment_status(F(1), F(2)[0]); }

// "SW" F1 code, F2 status.
void on_instrument_status() {
  if (InstrumentRecord* r = find_instrument(F(1))) {
    const char* status = F(2);
    set_trading_status(*r, status[0], status[1]);
  }
}

// "ES": the session is over for every "gpw" instrument.
void on_end_of_session() {
  g_list_marks.session_closed = true;
  set_market_status("gpw", '1');
}

// "ZP" carries two integers that change nothing; "T1" is recognised and ignored.
void on_zp() {
  parse_int(F(1));
  parse_int(F(2));
}
void on_ignored() {}

// "LS": the server's list begins.
void on_list_start() {
  {
    MarketGuard guard(market_lock());
    g_list_marks.loading = true;
    begin_instrument_list();
  }
  market_status("Inicjalizacja danych.");
}

// "0L" F1 code, F2 ISIN, F3 segment, F4 full name, F5 market, F6 group (the group comes last).
void on_list_instrument() {
  InstrumentRecord r{};
  copy_field(r.short_name, sizeof r.short_name, F(1), sizeof r.short_name);
  copy_field(r.isin, sizeof r.isin, F(2), sizeof r.isin);
  copy_field(r.segment, sizeof r.segment, F(3), sizeof r.segment);
  copy_field(r.full_name, sizeof r.full_name, F(4), sizeof r.full_name);
  copy_field(r.market, sizeof r.market, F(5), sizeof r.market);
  copy_field(r.group_code, sizeof r.group_code, F(6), sizeof r.group_code);
  (void)add_instrument(r);  // a refusal leaves the list marked unusable, which every lookup honours
}

// "LE": the list is complete; files and subscriptions follow without the lock.
void on_list_end() {
  g_list_marks.loading = false;
  finish_instrument_list();
}

}  // namespace

void register_market_handlers() {
  register_handler("LS", on_list_start, HandlerLock::none);
  register_handler("0L", on_list_instrument);
  register_handler("LE", on_list_end, HandlerLock::none);
  // Snapshots and trades take the lock themselves: an alert they fire is told after it.
  register_handler("CS", on_snapshot, HandlerLock::none);
  register_handler("OF", on_offer_line);
  register_handler("MI", on_limits);
  register_handler("OD", on_reference);
  register_handler("MM", on_extremes);
  register_handler("LO", on_open_interest);
  // Trades take the lock themselves: running out of memory for a trade shows a box after it.
  register_handler("T2", on_trade, HandlerLock::none);
  register_handler("T3", on_trade_with_interest, HandlerLock::none);
  register_handler("T1", on_ignored);
  register_handler("TI", on_theoretical_volumes);
  register_handler("M8", on_theoretical_open);
  register_handler("O2", on_price_summary);
  register_handler("SG", on_segment_status);
  register_handler("SW", on_instrument_status);
  register_handler("ES", on_end_of_session);
  register_handler("ZP", on_zp);
  register_history_handlers();
}
