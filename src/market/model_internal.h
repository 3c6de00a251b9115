// SPDX-License-Identifier: GPL-3.0-or-later
// What the model's own files share and nobody else calls: the hooks as the model calls them, the
// watch index and the trade-array side table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "market/instruments.h"

struct CodeKey;
// The lookups with the code hashed already (a handler looks up both lists by one code).
InstrumentRecord* find_instrument_key(const CodeKey& key);
WatchEntry* find_watch_entry_key(const CodeKey& key);
// store_trade for an entry already found.
int store_trade_in(WatchEntry* entry, uint32_t time, uint32_t trade_no, int32_t price, uint8_t price_x,
                   uint32_t volume, uint32_t open_interest);

// The data folder (PATH_CAPACITY bytes) into out; false when none is set. Caller holds the lock.
bool copy_data_folder(char* out);
// set_linear_lookup's switch.
bool linear_lookup();
bool market_session_ready();
uint32_t market_utc_clock();
void market_select_slot(int slot);
[[nodiscard]] void* market_reallocate(void* block, std::size_t size);

// price_decimals of a watch entry: 4 for a currency pair (by code or full name), else 2.
inline uint8_t watch_decimals(const char* short_name, const char* full_name) {
  return price_decimals_of(short_name, full_name) == 4 ? 4 : 2;
}

// Rebuilds the code -> slot index after any change of the watch list's names or order.
void watch_index_rebuild();
// Frees the slot's trade array and zeroes its size fields. Caller holds the lock.
void free_slot_trades(int slot);
// The subscription text of an entry into out (resume: resubscribe_all's resume condition holds);
// its length, or 0 when nothing may be sent. Caller holds the lock.
int subscription_text(const WatchEntry& entry, bool on, bool resume, char* out, int cap);
// The "LE" work after the loading mark is cleared: both files and every subscription. Called
// without the lock.
void finish_instrument_list();
// The trade store's own state back to its start: the history download and the pending notices.
// Caller holds the lock (market_reset).
void trades_reset();
// Shows "Brak pamięci dla transakcji." once when the trade store ran out of memory, as a notice box
// (the handlers' thread goes on). Called without the lock, after the work that may have run out.
void show_pending_market_boxes();

inline constexpr const char* WATCH_FILE = "PWWal.dat";
inline constexpr const char* INSTRUMENT_FILE = "PWIns.dat";
