// SPDX-License-Identifier: GPL-3.0-or-later
// The stored form of trades: one instrument's trades of one day, a few hundred to a block, as the
// history database keeps them in one row each. A row a trade cost the database as much again as
// the trades themselves to read back; a block is read with one row and decoded at memory speed.
//
// A block is its format byte, TRADE_BLOCK_FORMAT, then one record a trade, each field a
// variable-length integer of seven bits a byte, low bits first, the high bit set on all bytes but
// the last:
//   time           zigzag difference from the previous trade's (from 0 for the first)
//   trade_no       zigzag difference from the previous trade's
//   price          zigzag difference from the previous trade's
//   price_x        one byte, as it stands
//   volume         as it stands
//   open_interest  zigzag difference from the previous trade's
// Zigzag: a difference d as 2d when d ≥ 0, else -2d - 1. A trade of a quiet market takes 7 bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "market/records.h"

inline constexpr uint8_t TRADE_BLOCK_FORMAT = 1;
// The longest record: five fields of up to 33 bits (5 bytes each) and the byte of price_x.
inline constexpr int TRADE_RECORD_MAX = 26;
// Where a block is closed and the next begun: with the row's own bytes it still fits in one page
// of the database (4 096 bytes), so that rewriting the block being filled writes one page.
inline constexpr int TRADE_BLOCK_BYTES = 3900;

struct TradeBlock {
  std::vector<uint8_t> bytes;  // empty until the first trade; then the format byte and the records
  int count = 0;
  TradeEntry last{};           // the previous trade the next record is the difference from
};

// Whether a trade's record still fits in the block (an empty block takes any).
bool trade_block_has_room(const TradeBlock& block);
void trade_block_append(TradeBlock* block, const TradeEntry& trade);
void trade_block_clear(TradeBlock* block);

// Decodes a stored block, appending its trades to out; the count decoded, or -1 when the bytes are
// no block (a wrong format byte, a record cut short or a value out of its field's range): nothing
// is appended then.
int trade_block_decode(const uint8_t* data, int size, std::vector<TradeEntry>* out);
