// SPDX-License-Identifier: GPL-3.0-or-later
// The portfolio: the person's buys and sells, one record a transaction, and the positions they net
// to, valued at the instruments' current prices. A position's cost is the weighted average cost of
// the quantity still held: a buy adds its value and its commission to the cost, a sell takes the
// average cost of what it sells out of it and realises its proceeds less its commission against
// that. The transactions live in a text file of their own in the data folder ("Portfel.txt"),
// rewritten atomically on every change.
//
// Locking follows instruments.h: functions marked [locks] take market_lock() themselves and are
// called without it; the others expect the caller to hold it (the painters do).
#pragma once

#include <cstddef>
#include <cstdint>

#include "market/records.h"

inline constexpr const char* PORTFOLIO_FILE = "Portfel.txt";
// The trace-folder file where a damaged portfolio file is noted.
inline constexpr const char* PORTFOLIO_TRACE_FILE = "portfolio.log";
// Transactions held; a line is some 60 bytes, so the file stays below PORTFOLIO_FILE_LIMIT.
inline constexpr int PORTFOLIO_TRANSACTIONS = 2048;
inline constexpr uint32_t PORTFOLIO_FILE_LIMIT = 262144;
// The limits of one transaction, so that every product below fits 64 bits after rounding.
inline constexpr int64_t PORTFOLIO_QUANTITY_MAX = 1000000000;        // units or contracts
inline constexpr int64_t PORTFOLIO_PRICE_MAX = int64_t{INT32_MAX} * 100 + 99;  // a price field's largest
inline constexpr int64_t PORTFOLIO_COMMISSION_MAX = 100000000000;    // grosze (a billion zł)
inline constexpr int32_t PORTFOLIO_MULTIPLIER_MAX = 1000000;
// No value at all: the price is missing or an order code.
inline constexpr int64_t PORTFOLIO_NO_VALUE = INT64_MIN;

enum : uint8_t { PORTFOLIO_BUY = 'K', PORTFOLIO_SELL = 'S' };

struct PortfolioTransaction {
  char code[sizeof(InstrumentRecord::short_name)];  // instrument code, CP1250; empty = free
  uint32_t date;        // YYYYMMDD
  uint8_t side;         // PORTFOLIO_BUY or PORTFOLIO_SELL
  int64_t quantity;     // 1 .. PORTFOLIO_QUANTITY_MAX
  int64_t price;        // ten-thousandths of a złoty (or of a point, a percent): 1 .. PORTFOLIO_PRICE_MAX
  int64_t commission;   // grosze, 0 .. PORTFOLIO_COMMISSION_MAX
  int32_t multiplier;   // złoty of value per unit of price per unit of quantity, the instrument's own
};

// The net of one instrument's transactions.
struct PortfolioPosition {
  char code[sizeof(InstrumentRecord::short_name)];
  int64_t quantity;     // held now, 0 when everything bought was sold
  int64_t cost;         // grosze: the average cost of what is held, commissions of its buys in it
  int64_t realised;     // grosze: profit of the sells against the average cost, less their commissions
  int32_t multiplier;   // of the newest transaction (every transaction of a code carries the same)
  int transactions;     // how many make it
};

// The position valued at the instrument's current price.
struct PortfolioValuation {
  int64_t price;        // ten-thousandths, the price it is valued at; PORTFOLIO_NO_VALUE none
  int64_t average;      // ten-thousandths: cost per unit held (0 for nothing held)
  int64_t value;        // grosze, rounded; PORTFOLIO_NO_VALUE without a price
  int64_t profit;       // grosze: value - cost; PORTFOLIO_NO_VALUE without a price
  int32_t profit_bp;    // profit in hundredths of a percent of the cost (0 for a cost of 0)
  int64_t day_change;   // grosze: the quantity held times the price's move against the reference;
                        // PORTFOLIO_NO_VALUE without a price or a reference
  uint8_t decimals;     // 4 for currency pairs, 0 for whole-point futures, else 2
};

// Why a transaction was refused.
enum class PortfolioRefusal : uint8_t {
  none,
  bad_code,
  bad_date,
  bad_quantity,
  bad_price,
  bad_commission,
  bad_multiplier,
  oversold,   // a sell beyond the quantity held on its date
  full,       // PORTFOLIO_TRANSACTIONS held
};
// The refusal's text for a box (CP1250), "" for none.
const char* portfolio_refusal_text(PortfolioRefusal why);

// The data folder of the file and the trace folder of its damage notes. Without a data folder
// nothing is read or written. [locks]
void set_portfolio_folders(const char* data_folder, const char* trace_folder);

// ---- the arithmetic (any thread, no state) ----

// A profit as hundredths of a percent of its cost (cost > 0), rounded half away from zero and held
// to ±INT32_MAX: a position's row and the total show it alike.
int32_t portfolio_profit_bp(int64_t profit, int64_t cost);

// The default multiplier of an instrument by its group and code: 1 for shares, indices, New
// Connect, currency pairs and anything unknown; 10 for bonds (a price in percent of 1000 zł
// nominal); futures ("01F") 20 for WIG20 ("FW20…"), 10 for mWIG40 ("FW40…", "FM40…"), 10 000 for
// currency futures ("FUSD…", "FEUR…", "FCHF…", "FGBP…"), 100 for the rest (share futures).
int32_t portfolio_default_multiplier(const char* group_code, const char* code);
// quantity × price × multiplier in grosze, rounded half away from zero.
int64_t portfolio_amount(int64_t quantity, int64_t price, int32_t multiplier);
// Replays the transactions of one code (in their order) into *out; false, *out as far as it
// got, when a sell goes beyond what is held.
bool portfolio_net(const PortfolioTransaction* list, int count, const char* code, PortfolioPosition* out);
// Values a position at the quote record's price: the last price, or the reference price when
// there was no trade today (last 0); an order code or a missing last price (below 0) gives no
// value. decimals as the quote table shows the instrument.
PortfolioValuation portfolio_value(const PortfolioPosition& position, const InstrumentRecord* record, int decimals);

// ---- user commands [locks] ----

// Checks and adds a transaction, kept in date order (after those of the same date), and sets the
// multiplier of every transaction of its code to its own; the file is written. none, or why not.
PortfolioRefusal add_portfolio_transaction(const PortfolioTransaction& t);
// Removes the index-th transaction (of portfolio_transaction_at); refused (oversold) when a later
// sell would then sell more than is held. The file is written.
PortfolioRefusal remove_portfolio_transaction(int index);
// The transactions, in date order. [locks]
int portfolio_transaction_count();
bool portfolio_transaction_at(int index, PortfolioTransaction* out);
// The multiplier in use for a code: its transactions', else the default of its instrument. [locks]
int32_t portfolio_multiplier_of(const char* code);

// ---- the model (caller holds the lock) ----

// Positions, in the order their codes first appear: those held and those sold out.
int portfolio_position_count();
const PortfolioPosition* portfolio_position_at(int index);
// The position of a code, nullptr when it has no transaction.
const PortfolioPosition* portfolio_position_of(const char* code);

// ---- start and exit [locks] ----

// Reads the file. 0 (also for a missing file), -1 when it was damaged: then the portfolio is
// empty, the file is marked damaged (kept as .bad at the next write, which says so in a box)
// and a line says why in the trace folder.
int load_portfolio();
// Writes the file; 0 or -1 (its box told why).
[[nodiscard]] int save_portfolio();
// Forgets every transaction (tests; at exit after the save). [locks]
void clear_portfolio();
// The whole state as at start: empty, no folders. Caller holds the lock (market_reset).
void portfolio_reset();

// ---- texts (any thread) ----

// Grosze as "1 234,56" (grouping by spaces, "," point, "-" when negative) into out.
const char* portfolio_money_text(int64_t grosze, bool group, char* out, size_t cap);
// A price in ten-thousandths with decimals places (0, 2 or 4; more when it has them), "," point.
const char* portfolio_price_text(int64_t price, int decimals, bool group, char* out, size_t cap);
// Reads "123", "123,45", "123.4567": a positive price in ten-thousandths, at most decimals places;
// 0 when it is none.
int64_t parse_portfolio_price(const char* text, int decimals);
// Reads zł as "19", "19,5", "19.50" into grosze; -1 when it is no amount (negative, 3 places).
int64_t parse_portfolio_money(const char* text);
