// SPDX-License-Identifier: GPL-3.0-or-later
// The records of the market model: an instrument with its quote block and offer book, a watched
// instrument with its display state, and one stored trade. The first two are stored raw in the list
// files, so their byte layouts are fixed (little-endian, checked below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/convert.h"

inline constexpr int BOOK_LINES = 5;          // offer-book depth kept per instrument
inline constexpr int WATCH_SLOTS = 256;       // the watch list is always exactly this many slots
inline constexpr int BOOK_FLASH_COLUMNS = 6;  // markers per offer line

// Change markers: 0 unchanged, 1..128 rose, 129..255 fell; the ticker fades them over 16 ticks.
inline constexpr uint8_t FLASH_UP = 16;
inline constexpr uint8_t FLASH_DOWN = 240;

// Bits of WatchEntry::watch_flags.
inline constexpr uint8_t WATCH_HISTORY_STARTED = 0x01;    // "HS" seen for this instrument
inline constexpr uint8_t WATCH_SNAPSHOT_SEEN = 0x02;      // a "CS" snapshot arrived
inline constexpr uint8_t WATCH_HISTORY_REQUESTED = 0x08;  // "HY" request sent
// Bit of WatchEntry::pin_flags.
inline constexpr uint8_t WATCH_PINNED = 0x01;

// One instrument of the server's list: element of the instrument list and of "PWIns.dat".
struct InstrumentRecord {
  char short_name[32];         // instrument code, key of every lookup (case-sensitive)
  char isin[32];               // ISIN
  char segment[8];             // trading segment code; "SG" addresses instruments by it
  char group_code[8];          // "01A" shares, "01O" bonds, "01F" futures, "00I" indices, "01S" New Connect
  char full_name[64];          // long name; an empty one ends the list in the file
  char market[48];             // market code, sent with every subscription
  // Quote block (bytes 192..287): written by the quote handlers, zero in a record made from "0L".
  uint32_t trade_no;           // number of the last trade
  CalendarTime quote_time;     // exchange time of the last update
  int32_t last_price;          // "Kurs"
  uint32_t last_volume;        // volume of the last trade
  uint32_t total_volume;       // cumulative volume of the day
  uint32_t turnover;           // total turnover
  uint32_t open_interest;      // "LOP" (futures)
  int32_t open_price;          // "Otwarcie"
  int32_t reference_price;     // "Odniesienie"
  int32_t high_price;          // "Max"
  int32_t low_price;           // "Min"
  int32_t theoretical_open;    // "TKO"
  int32_t limit_high;          // upper price limit
  int32_t limit_low;           // lower price limit
  int32_t settlement_price;    // "Rozliczeniowy"
  char status[2];              // trading-phase code: two characters, the second often 0
  uint8_t reserved1[2];        // 0
  int32_t close_price;         // "Zamknięcie"
  int32_t change_cache;        // percent change, owned by the views
  uint8_t last_price_x;        // extra digits (third and fourth decimals, 255 none) of each price
  uint8_t theoretical_open_x;
  uint8_t open_price_x;
  uint8_t close_price_x;
  uint8_t limit_high_x;
  uint8_t limit_low_x;
  uint8_t high_price_x;
  uint8_t low_price_x;
  uint8_t reference_price_x;
  uint8_t settlement_price_x;
  uint8_t reserved2[2];        // 0
  // Offer book (bytes 288..407): six columns of the five lines, column after column.
  int32_t bid_orders[BOOK_LINES];  // number of buy orders
  int32_t bid_volume[BOOK_LINES];  // buy volume
  int32_t bid_price[BOOK_LINES];   // buy price; 0 no offer, -2000/-10000 order codes
  int32_t ask_price[BOOK_LINES];   // sell price
  int32_t ask_volume[BOOK_LINES];  // sell volume
  int32_t ask_orders[BOOK_LINES];  // number of sell orders
};

inline constexpr size_t QUOTE_BLOCK_OFFSET = 192;
inline constexpr size_t QUOTE_BLOCK_SIZE = 96;
inline constexpr size_t OFFER_BOOK_OFFSET = 288;
inline constexpr size_t OFFER_BOOK_SIZE = 120;

static_assert(sizeof(InstrumentRecord) == 408);
static_assert(offsetof(InstrumentRecord, isin) == 32);
static_assert(offsetof(InstrumentRecord, segment) == 64);
static_assert(offsetof(InstrumentRecord, group_code) == 72);
static_assert(offsetof(InstrumentRecord, full_name) == 80);
static_assert(offsetof(InstrumentRecord, market) == 144);
static_assert(offsetof(InstrumentRecord, trade_no) == QUOTE_BLOCK_OFFSET);
static_assert(offsetof(InstrumentRecord, quote_time) == 196);
static_assert(offsetof(InstrumentRecord, last_price) == 212);
static_assert(offsetof(InstrumentRecord, last_volume) == 216);
static_assert(offsetof(InstrumentRecord, total_volume) == 220);
static_assert(offsetof(InstrumentRecord, turnover) == 224);
static_assert(offsetof(InstrumentRecord, open_interest) == 228);
static_assert(offsetof(InstrumentRecord, open_price) == 232);
static_assert(offsetof(InstrumentRecord, reference_price) == 236);
static_assert(offsetof(InstrumentRecord, high_price) == 240);
static_assert(offsetof(InstrumentRecord, low_price) == 244);
static_assert(offsetof(InstrumentRecord, theoretical_open) == 248);
static_assert(offsetof(InstrumentRecord, limit_high) == 252);
static_assert(offsetof(InstrumentRecord, limit_low) == 256);
static_assert(offsetof(InstrumentRecord, settlement_price) == 260);
static_assert(offsetof(InstrumentRecord, status) == 264);
static_assert(offsetof(InstrumentRecord, close_price) == 268);
static_assert(offsetof(InstrumentRecord, change_cache) == 272);
static_assert(offsetof(InstrumentRecord, last_price_x) == 276);
static_assert(offsetof(InstrumentRecord, theoretical_open_x) == 277);
static_assert(offsetof(InstrumentRecord, open_price_x) == 278);
static_assert(offsetof(InstrumentRecord, close_price_x) == 279);
static_assert(offsetof(InstrumentRecord, limit_high_x) == 280);
static_assert(offsetof(InstrumentRecord, limit_low_x) == 281);
static_assert(offsetof(InstrumentRecord, high_price_x) == 282);
static_assert(offsetof(InstrumentRecord, low_price_x) == 283);
static_assert(offsetof(InstrumentRecord, reference_price_x) == 284);
static_assert(offsetof(InstrumentRecord, settlement_price_x) == 285);
static_assert(offsetof(InstrumentRecord, bid_orders) == OFFER_BOOK_OFFSET);
static_assert(offsetof(InstrumentRecord, bid_volume) == 308);
static_assert(offsetof(InstrumentRecord, bid_price) == 328);
static_assert(offsetof(InstrumentRecord, ask_price) == 348);
static_assert(offsetof(InstrumentRecord, ask_volume) == 368);
static_assert(offsetof(InstrumentRecord, ask_orders) == 388);
static_assert(QUOTE_BLOCK_OFFSET + QUOTE_BLOCK_SIZE == OFFER_BOOK_OFFSET);
static_assert(OFFER_BOOK_OFFSET + OFFER_BOOK_SIZE == sizeof(InstrumentRecord));

// One slot of the watch list and of "PWWal.dat". Only the names, offer_lines and pin_flags survive
// a restart; the rest is run-time state, reset on load. The trade array itself lives in a side
// table by slot (its pointer does not fit the 32-bit fields), so trades_handle and trades stay 0.
struct WatchEntry {
  char short_name[64];         // instrument code; empty = free slot
  char full_name[64];          // full name copied from the instrument list when added
  uint8_t offer_lines;         // offer-book lines shown in the quote table, 0..5
  uint8_t watch_flags;         // WATCH_HISTORY_STARTED | WATCH_SNAPSHOT_SEEN | WATCH_HISTORY_REQUESTED
  uint8_t row_flash;           // row highlight countdown; 16 after an update
  uint8_t price_flash;         // direction marker of the last price (16 rose, 240 fell)
  uint8_t book_flash[BOOK_LINES * BOOK_FLASH_COLUMNS];  // per line: bid price, bid volume,
                                                        // bid orders, ask price, ask volume, ask orders
  uint8_t reserved1;
  uint8_t pin_flags;           // WATCH_PINNED: kept at the top by sorting
  uint32_t trades_handle;      // always 0 here: the array is in the side table
  uint32_t trades;             // always 0 here, as above
  uint32_t trades_capacity;    // trade entries allocated
  uint32_t trades_count;       // trade entries used
  int32_t chart_scroll;        // chart view position, owned by the chart
  uint32_t last_trade_no;      // number of the last stored trade
  uint32_t last_store_clock;   // UTC seconds since 1970 when the last trade was stored
  uint8_t price_decimals;      // 4 for currency pairs, else 2; the information view may set 0
  uint8_t history_pending;     // a history download is requested or running
  uint8_t reserved2;
  uint8_t list_follow;         // the transaction list follows the newest trade
  uint32_t list_count_seen;    // transaction list state, owned by that view
  uint32_t list_first;         // transaction list: first trade shown
  uint32_t list_first_max;     // transaction list state, owned by that view
  uint32_t last_trade_time;    // exchange time of the last stored trade, seconds since 1970
};

static_assert(sizeof(WatchEntry) == 212);
static_assert(offsetof(WatchEntry, full_name) == 64);
static_assert(offsetof(WatchEntry, offer_lines) == 128);
static_assert(offsetof(WatchEntry, watch_flags) == 129);
static_assert(offsetof(WatchEntry, row_flash) == 130);
static_assert(offsetof(WatchEntry, price_flash) == 131);
static_assert(offsetof(WatchEntry, book_flash) == 132);
static_assert(offsetof(WatchEntry, pin_flags) == 163);
static_assert(offsetof(WatchEntry, trades_handle) == 164);
static_assert(offsetof(WatchEntry, trades) == 168);
static_assert(offsetof(WatchEntry, trades_capacity) == 172);
static_assert(offsetof(WatchEntry, trades_count) == 176);
static_assert(offsetof(WatchEntry, chart_scroll) == 180);
static_assert(offsetof(WatchEntry, last_trade_no) == 184);
static_assert(offsetof(WatchEntry, last_store_clock) == 188);
static_assert(offsetof(WatchEntry, price_decimals) == 192);
static_assert(offsetof(WatchEntry, history_pending) == 193);
static_assert(offsetof(WatchEntry, list_follow) == 195);
static_assert(offsetof(WatchEntry, list_count_seen) == 196);
static_assert(offsetof(WatchEntry, list_first) == 200);
static_assert(offsetof(WatchEntry, list_first_max) == 204);
static_assert(offsetof(WatchEntry, last_trade_time) == 208);
static_assert(sizeof(WatchEntry) * WATCH_SLOTS == 54272);

// One stored trade of a watched instrument. Kept in memory only, never in a file.
struct TradeEntry {
  uint32_t time;           // exchange date and time, seconds since 1970 without zone shift
  uint32_t trade_no;       // trade number; strictly increasing within one array
  int32_t price;           // hundredths
  uint8_t price_x;         // extra digits of the price (0..99, 255 none)
  uint32_t volume;         // trade volume
  uint32_t open_interest;  // open interest after the trade, 0 where the market has none
};

static_assert(offsetof(TradeEntry, trade_no) == 4);
static_assert(offsetof(TradeEntry, price) == 8);
static_assert(offsetof(TradeEntry, price_x) == 12);
static_assert(offsetof(TradeEntry, volume) == 16);
static_assert(offsetof(TradeEntry, open_interest) == 20);
static_assert(sizeof(TradeEntry) == 24);
