// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument list and the watch list: their state, lookups, user commands, flash decay,
// subscriptions and the list files "PWIns.dat" and "PWWal.dat".
//
// Locking rule. Every function here expects its caller to hold market_lock(), except the ones
// marked [locks]: those are the user commands and the start/exit steps, they take the lock
// themselves and must be called WITHOUT it (the lock is not recursive). They never show a message
// box or send to the server while holding it. Message handlers run with the lock held by dispatch.
// Pointers to records are valid only while the caller keeps holding the lock: the instrument list
// moves when it grows, and watch slots move when the list is sorted or changed.
#pragma once

#include <atomic>
#include <cstdint>

#include "market/records.h"

// ---- hooks toward the layers above (installed by the shell; defaults serve tests and tools) ----

// Installed as platform.h describes (a static const struct by pointer, before the threads start;
// nullptr or a null member: the default). Repaints go straight to platform_repaint.
struct MarketHooks {
  // 1 when the socket is open, the network thread runs and the login was accepted. NET (handlers)
  // and UI (commands). Default: always 1 (sending fails without a socket).
  int (*session_ready)() = nullptr;
  // The ticker's UTC clock, seconds since 1970. NET and UI. Default: platform_utc_seconds.
  uint32_t (*utc_clock)() = nullptr;
  // The quote table's selection, 256 or more = none, and setting it. UI only: the user commands
  // that add to and sort the watch list. Default: a store of the model's own.
  int (*selected_slot)() = nullptr;
  void (*select_slot)(int) = nullptr;
};
void set_market_hooks(const MarketHooks* hooks);
// The selection through the hooks (tests read it after add and sort).
int selected_watch_slot();
// Allocator for the instrument list and the trade arrays, realloc-like; nullptr restores realloc.
// Tests use it to make allocations fail.
void set_market_allocator(void* (*reallocate)(void* block, std::size_t size));

// The data folder of the list files; the shell passes home + "QEL data/". Without one the files are
// neither read nor written. [locks]
void set_data_folder(const char* folder);

// Test set-ups: the lists released without saving, then every part of the model back to its start
// (list marks, history download, pending boxes, the server messages, the status-line event, hooks,
// link, allocator, the selection of its own, the linear lookup, the data folder). No network thread
// may run. [locks]
// The handlers stay registered (clear_handlers).
void market_reset();

// ---- state: one struct per list, declared here, the writers named beside each ----

// Index from a code to the first record (or slot) holding it; see name_index.cpp.
struct NameIndex {
  struct Slot {
    uint32_t hash;  // hash of the code
    int32_t item;   // record index or watch slot, -1 = empty
  };
  Slot* slots = nullptr;  // open addressing, power-of-two size
  uint32_t mask = 0;      // size - 1
  uint32_t used = 0;      // occupied slots
};

// The server's instruments. Written by the network thread ("LS", "0L", quote handlers) and by
// load/close on the user-interface thread, always under the market lock.
struct InstrumentList {
  InstrumentRecord* records = nullptr;  // capacity records, the first count used
  uint32_t count = 0;                   // used records
  uint32_t capacity = 0;                // records allocated
  bool unusable = true;                 // no memory or released: every operation answers none / 0
  NameIndex index;                      // code -> first record with that code
  int32_t* next_same = nullptr;         // per record: next record with the same code, -1 none
};

// The watched instruments. Membership and order change only by user commands (user-interface
// thread); the network thread writes quote state and trades, the ticker fades the markers; all
// under the market lock.
struct WatchList {
  WatchEntry slots[WATCH_SLOTS] = {};          // used slots first, in display order, then free ones
  TradeEntry* trades[WATCH_SLOTS] = {};        // trade array of each slot (the side table)
  uint8_t limit_said[WATCH_SLOTS] = {};        // a bound of the store refused the slot's newest trade, and it was said
  NameIndex index;                             // code -> slot, rebuilt with every change of order
};

// Marks shared with the session tick, which reads them without the lock.
struct ListMarks {
  std::atomic<bool> loading{false};         // between "LS" and "LE"
  std::atomic<bool> complete{false};        // "LE" seen since the transmission started
  std::atomic<bool> session_closed{false};  // "ES" seen and no trade since
};

extern InstrumentList g_instruments;
extern WatchList g_watch;
extern ListMarks g_list_marks;

// ---- instrument list (caller holds the lock) ----

InstrumentRecord* find_instrument(const char* short_name);
// The same answer by a scan of the list; kept for tests and the benchmark.
InstrumentRecord* find_instrument_linear(const char* short_name);
// The benchmark's baseline: every find_instrument and find_watch_entry answers by its scan.
void set_linear_lookup(bool on);
int instrument_count();
InstrumentRecord* instrument_at(int index);
// 1 added or already present (same code, full name, ISIN, segment and market), 0 failed.
[[nodiscard]] int add_instrument(const InstrumentRecord& record);
// status = code, 0 for every record of the segment (or market).
void set_segment_status(const char* segment, char code);
void set_market_status(const char* market, char code);
// Zeroes the quote block and the offer book of every named record ("AH").
void clear_all_quotes();
// "LS": the list empties, its memory is kept.
void begin_instrument_list();

// ---- watch list ----

// Caller holds the lock.
WatchEntry* find_watch_entry(const char* short_name);
WatchEntry* find_watch_entry_linear(const char* short_name);
WatchEntry* watch_entry_at(int index);
// Slot of an entry pointer into the watch list, -1 when it is none.
int watch_slot_of(const WatchEntry* entry);
int offer_lines_of(const char* short_name);
// Any thread, no lock: 0 for "FW2..." codes, 4 for the currency pairs, else 2.
int price_decimals_of(const char* short_name, const char* full_name);

// User commands. [locks]
int add_watch_entry(const char* short_name, const char* full_name);  // 1 added, 0 refused
int remove_watch_entry(const char* short_name);                      // 1 removed, 0 not found
int move_watch_entry(const char* short_name, bool up);               // 1 moved, 0 not possible
void sort_watch_list();
// A count of the changes of the list's membership and order (each rebuild of its index), never
// reset: another value means the slots hold other entries or another order than before.
uint32_t watch_list_changes();
void set_offer_lines(const char* short_name, int lines);
void set_offer_lines_all(int lines);
// Every 100 ms from the ticker thread. [locks]
void decay_flashes();

// Subscriptions: "S+", "S-" or "SA" for the code; 1 sent, 0 not. [locks]
int subscribe(const char* short_name, bool on);
// After "LE": resume recent entries with "SA", restart the others with "S+". [locks]
void resubscribe_all();

// Start and exit. [locks]
// 0, or -1 when the instrument list could not be had, or when there was no memory to read the watch
// file (both lists then stay as they were).
[[nodiscard]] int load_lists();
// 0, or -1 when a file could not be written, or when there was no memory to copy the lists (nothing
// is then written).
[[nodiscard]] int save_lists();
void close_lists();
