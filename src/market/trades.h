// SPDX-License-Identifier: GPL-3.0-or-later
// The trade store: per watched instrument the trades of the day, first downloaded as history
// ("HY" request, "HS"/"HY"/"HE" answers), then appended live from "T2" and "T3".
//
// Locking follows instruments.h: functions marked [locks] take market_lock() themselves and are
// called without it; all others expect the caller to hold it.
#pragma once

#include <cstdint>

#include "market/records.h"

// The history download (one at a time). Written by the network thread under the market lock; the
// session tick reads it under the lock for "Synchronizacja ".
struct HistoryState {
  bool active = false;     // "HS" seen, "HE" not yet
  char target[64] = {};    // code of the download, empty when none
  int32_t expected = 0;    // count announced by "HS"
  int32_t received = 0;    // "HY" messages seen since "HS"
  bool out_of_memory = false;  // once set, the store is off for the rest of the run
};
extern HistoryState g_history;

// Bounds of the store, so that a server flooding trades cannot take the machine's memory. The
// busiest Warsaw instruments see some tens of thousands of trades a day; an instrument keeps up to
// 500 000 (12 000 000 bytes of TradeEntry), all instruments together 4 000 000 (96 000 000 bytes).
// Past a bound new trades, live or downloaded, are not stored; the quotes still update, the
// status line says it once per instrument, and the transaction list and the chart show it for as
// long as it holds (trade_limit_of).
inline constexpr uint32_t TRADES_PER_INSTRUMENT_LIMIT = 500000;
inline constexpr uint32_t TRADES_TOTAL_LIMIT = 4000000;
static_assert(sizeof(TradeEntry) * uint64_t{TRADES_PER_INSTRUMENT_LIMIT} == 12000000);
static_assert(sizeof(TradeEntry) * uint64_t{TRADES_TOTAL_LIMIT} == 96000000);
// Which bound refused the entry's newest trade: none (it was stored, or nothing came), its own,
// or the one of all instruments together. Caller holds the lock.
enum class TradeLimit : uint8_t { none, instrument, total };
TradeLimit trade_limit_of(const WatchEntry* entry);
// A "HS" asks for at most this many entries at once: the bound of one instrument.
inline constexpr int32_t MAX_TRADE_RESERVE = static_cast<int32_t>(TRADES_PER_INSTRUMENT_LIMIT);

// 1 stored or dropped as a repeat, 0 not stored.
int store_trade(const char* code, uint32_t time, uint32_t trade_no, int32_t price, uint8_t price_x,
                uint32_t volume, uint32_t open_interest);
// The last trade as a "T2"/"T3" handler has just written it into the record.
int store_trade_from_quote(const InstrumentRecord& record);
// 1 when the instrument is watched and has (or now has) an array, 0 otherwise.
[[nodiscard]] int reserve_trades(const char* code, int32_t count);
// Trade index of an entry, counted from the oldest or (from_newest) from the newest; *position
// receives its place counted from the oldest. nullptr when there is no such trade.
const TradeEntry* trade_at(const WatchEntry* entry, int index, bool from_newest, int* position);
// The entry's whole array (trades_count entries), nullptr when it has none.
const TradeEntry* trades_of(const WatchEntry* entry);

// Sends "HY" for the watched instrument when its snapshot was seen and no history was asked for;
// 1 when a request was sent. [locks]
int request_history(const char* short_name);
// Every 100 ms: one request for the instrument of the transaction list, else of the chart (either
// may be nullptr). Only with a complete list, not loading, logged in. [locks]
void request_pending_history(const char* list_code, const char* chart_code);
// At every start and stop of the transmission: interrupted downloads are forgotten. [locks]
void clear_history_marks();
// Every watched instrument lets go of its trades and its history, as after a start of the program:
// the next list subscribes it afresh and its history is asked for again. A recording begins this
// way, so that what it holds rebuilds the trades with no help from before it. [locks]
void forget_stored_trades();
// A replay has no socket to ask for a history on. While on, a recorded "HS" stands for the request
// the recorded session had sent, so the download is stored as it was then. [locks]
void set_history_requests_replayed(bool on);

// Where every newly stored trade and every instrument whose session ended go beside the store: the
// history database copies them into its own buffer. Both are called on the network thread holding
// the market lock, so they must only copy. Installed at start; nullptr for none.
struct TradeSink {
  void (*trade)(const char* code, const TradeEntry& trade) = nullptr;
  // The instrument's trading phase became "po sesji" ("1"): its day is complete.
  void (*session_end)(const InstrumentRecord& record) = nullptr;
};
void set_trade_sink(const TradeSink* sink);
// Sets the record's trading phase; a change to "1" tells the sink. Caller holds the lock.
void set_trading_status(InstrumentRecord& record, char first, char second);

// "HS", "HY" and "HE" into the dispatch table.
void register_history_handlers();
