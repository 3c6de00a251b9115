// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated market of the quote simulator: a fixed universe of a few hundred instruments, a
// trading day in phases, random walks in ticks, five-level books, and the message bodies that carry
// them. Single-threaded: the server thread owns the market.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim_wire.h"

struct SimInstrumentInfo;

namespace qsim {

// splitmix64: the same sequence with every compiler and library, unlike std:: distributions.
struct SimRng {
  uint64_t state;
};
uint64_t rng_next(SimRng* rng);
// Uniform in [0, n), n > 0.
uint32_t rng_below(SimRng* rng, uint32_t n);

enum class InstKind : uint8_t { share, new_connect, bond, future, index, warrant, currency };

// Prices are in 1/10 000 throughout; the wire text has 0, 2 or 4 decimals.
inline constexpr int64_t PRICE_ONE = 10000;
inline constexpr int64_t PRICE_PCRO = -20 * PRICE_ONE;   // "-20": buy or sell at the opening price
inline constexpr int64_t PRICE_PKC = -100 * PRICE_ONE;   // "-100": at any price

struct BookLine {
  int64_t bid_price;    // 0 = no offer; PRICE_PCRO / PRICE_PKC before the opening
  int64_t ask_price;
  uint32_t bid_volume;
  uint32_t ask_volume;
  uint32_t bid_orders;
  uint32_t ask_orders;
};

// One trade of the day, kept for history ("HY") and resumed subscriptions ("SA").
struct SimTrade {
  uint32_t time;           // exchange seconds since midnight
  uint32_t trade_no;
  int64_t price;
  uint32_t volume;
  uint32_t open_interest;  // after the trade; 0 outside futures
  int64_t open;            // day's open, high and low including this trade
  int64_t high;
  int64_t low;
  uint64_t total_volume;   // cumulative volume and turnover including this trade
  uint64_t turnover;
};

struct SimInstrument {
  char code[16];        // short name, unique
  char isin[16];
  char segment[4];      // addressed by "SG"
  char group[4];        // group code of the list
  char full_name[64];   // CP1250, no commas
  char market[8];       // "gpw" or "fx"
  InstKind kind;
  uint8_t decimals;     // of the price texts: 4 currency pairs, 0 index futures "FW2...", else 2
  uint16_t activity;    // per mille of the configured trade rate
  int64_t reference;    // previous close
  int64_t last;         // 0 before the first trade
  int64_t open;
  int64_t high;
  int64_t low;
  int64_t close;        // set when the session ends
  int64_t tko;          // theoretical opening price before the opening
  int64_t settlement;   // futures only
  int64_t limit_high;   // 0 = none
  int64_t limit_low;
  uint32_t trade_no;
  uint32_t last_volume;
  uint32_t open_interest;
  uint32_t quote_time;  // exchange seconds of the last update
  uint64_t total_volume;
  uint64_t turnover;    // whole units of currency
  uint64_t auction_volume;  // orders gathered before the opening
  uint64_t auction_turnover;
  uint64_t suspended_until;  // simulated ms when a suspension ends; 0 none
  char status;          // trading-phase code
  int32_t underlying;   // share of a stock future, else -1
  BookLine book[5];
  std::vector<SimTrade> trades;
};

struct MarketPhases {
  uint32_t pre_open_s;
  uint32_t opening_s;
  uint32_t session_s;
  uint32_t closing_s;
};

// Phase index 0..4 → 'P', 'O', 'S', '1', 'C'.
inline constexpr char PHASE_CODES[5] = {'P', 'O', 'S', '1', 'C'};

struct SimMarket {
  SimRng rng;                  // every random choice of the market, in step order
  uint32_t date;               // YYYYMMDD
  uint32_t step_ms;            // simulated ms per step
  uint64_t now_ms;             // simulated time since the start of the day
  uint64_t phase_start_ms[5];  // start of each phase
  int phase;                   // index into PHASE_CODES
  // Expected events per step in 32.32 fixed point.
  uint64_t trade_lambda;       // trades at activity 1000
  uint64_t tko_lambda;         // theoretical-price updates before the opening
  uint64_t index_lambda;       // index values
  uint64_t extremes_lambda;    // "MM" of an instrument that has traded
  uint64_t interest_lambda;    // "LO" of a future
  uint64_t suspend_lambda;     // "SW" suspension of a share
  uint32_t message_every_ms;   // periodic "KO"; 0 none
  uint64_t next_message_ms;
  uint32_t message_no;         // number of the last "KO"
  std::vector<SimInstrument> inst;
};

// Where the market sends a message body: instrument index, or -1 for every logged-in client.
using MarketEmit = void (*)(void* ctx, int instrument, const char* body, size_t length);

void market_init(SimMarket* m, uint64_t seed, uint32_t date, uint32_t step_ms, const MarketPhases& phases,
                 double trade_rate, uint32_t message_every_s);
// One step of simulated time: phase changes, opening prices, trades, books, statuses.
void market_step(SimMarket* m, MarketEmit emit, void* ctx);
// One trade and its book lines on instrument i, whatever the phase (flood mode).
void market_flood(SimMarket* m, int i, MarketEmit emit, void* ctx);
char market_phase(const SimMarket& m);

int market_find(const SimMarket& m, const char* code);
// "LS", one "0L" per instrument, "LE".
void market_list(const SimMarket& m, Outbox* out);
// "CS" and the offer lines of instrument i.
void market_snapshot(const SimMarket& m, int i, Outbox* out);
// "T2" / "T3" of every stored trade numbered `first_no` or later.
void market_trades_since(const SimMarket& m, int i, uint32_t first_no, Outbox* out);
// "HS", "HY" per trade numbered `first_no` or later, "HE"; an unknown code gets a count of 0.
void market_history(const SimMarket& m, const char* code, uint32_t first_no, Outbox* out);
// "KO,<text>##<n>" with the next message number; returns the length (cut to fit `cap`).
size_t market_message(SimMarket* m, const char* text, char* out, size_t cap);
void market_info(const SimMarket& m, int i, SimInstrumentInfo* out);

}  // namespace qsim
