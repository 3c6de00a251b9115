// SPDX-License-Identifier: GPL-3.0-or-later
// Trades in blocks of differences: the bytes of a block as stored, and blocks that are no blocks.
#include <gtest/gtest.h>

#include <vector>

#include "history/trade_blocks.h"

namespace {

bool same(const TradeEntry& a, const TradeEntry& b) {
  return a.time == b.time && a.trade_no == b.trade_no && a.price == b.price && a.price_x == b.price_x &&
         a.volume == b.volume && a.open_interest == b.open_interest;
}

// Three trades: the first from zero, a quiet second, and a third whose fields all step back or reach
// their ends.
const TradeEntry TRADES[] = {
    {1200042000u, 1, 10050, 255, 300, 0},
    {1200042001u, 2, 10049, 255, 5, 0},
    {1200042000u, 0xFFFFFFFFu, -2147483647 - 1, 7, 0xFFFFFFFFu, 20},
};

TEST(TradeBlocks, BytesAsStored) {
  TradeBlock block;
  for (const TradeEntry& t : TRADES) trade_block_append(&block, t);
  const std::vector<uint8_t> expected = {
      TRADE_BLOCK_FORMAT,
      // time 1200042000 as 2 400 084 000, trade 1 as 2, price 10 050 as 20 100, 255, volume 300, OI 0
      0xA0, 0xC0, 0xB9, 0xF8, 0x08, 0x02, 0x84, 0x9D, 0x01, 0xFF, 0xAC, 0x02, 0x00,
      // time +1, trade +1, price -1, 255, volume 5, OI 0
      0x02, 0x02, 0x01, 0xFF, 0x05, 0x00,
      // time -1, trade +4 294 967 293, price -2 147 493 697, 7, volume 4 294 967 295, OI +20
      0x01, 0xFA, 0xFF, 0xFF, 0xFF, 0x1F, 0x81, 0x9D, 0x81, 0x80, 0x10, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x28,
  };
  EXPECT_EQ(block.bytes, expected);
  EXPECT_EQ(block.count, 3);
  std::vector<TradeEntry> out = {TRADES[0]};  // decoding appends
  ASSERT_EQ(trade_block_decode(block.bytes.data(), static_cast<int>(block.bytes.size()), &out), 3);
  ASSERT_EQ(out.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(same(out[i + 1], TRADES[i])) << i;

  trade_block_clear(&block);
  EXPECT_TRUE(block.bytes.empty());
  trade_block_append(&block, TRADES[1]);
  out.clear();
  ASSERT_EQ(trade_block_decode(block.bytes.data(), static_cast<int>(block.bytes.size()), &out), 1);
  EXPECT_TRUE(same(out[0], TRADES[1])) << "a block begun again counts from zero";
}

// A block is closed before it outgrows a page of the file, whatever its records take.
TEST(TradeBlocks, ClosedWithinAPage) {
  for (uint32_t step : {1u, 0x7FFFFFFFu}) {
    TradeBlock block;
    uint32_t no = 0;
    while (trade_block_has_room(block)) trade_block_append(&block, TradeEntry{no * step, no, 1, 255, no * step, 0}), ++no;
    EXPECT_LE(block.bytes.size(), static_cast<size_t>(TRADE_BLOCK_BYTES)) << step;
    EXPECT_GT(block.bytes.size() + TRADE_RECORD_MAX, static_cast<size_t>(TRADE_BLOCK_BYTES)) << step;
  }
}

TEST(TradeBlocks, BytesThatAreNoBlockAddNothing) {
  TradeBlock block;
  for (const TradeEntry& t : TRADES) trade_block_append(&block, t);
  const std::vector<uint8_t> good = block.bytes;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"another format", {2, 0, 0, 0, 0xFF, 0, 0}},
      {"cut short in a field", std::vector<uint8_t>(good.begin(), good.end() - 3)},
      {"cut short before price_x", {1, 2, 2, 2}},
      {"a field of six bytes", {1, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 2, 2, 0xFF, 1, 0}},
      {"time below zero", {1, 0x01, 2, 2, 0xFF, 1, 0}},
      {"time past 32 bits", {1, 0x80, 0x80, 0x80, 0x80, 0x20, 2, 2, 0xFF, 1, 0}},
      {"volume past 32 bits", {1, 2, 2, 2, 0xFF, 0x80, 0x80, 0x80, 0x80, 0x10, 0}},
      {"open interest below zero", {1, 2, 2, 2, 0xFF, 1, 0x01}},
  };
  for (const Case& c : cases) {
    std::vector<TradeEntry> out = {TRADES[0]};
    EXPECT_EQ(trade_block_decode(c.bytes.data(), static_cast<int>(c.bytes.size()), &out), -1) << c.what;
    EXPECT_EQ(out.size(), 1u) << c.what;
  }
  std::vector<TradeEntry> out;
  EXPECT_EQ(trade_block_decode(good.data(), 1, &out), 0) << "the format byte alone is an empty block";
  EXPECT_EQ(trade_block_decode(nullptr, 0, &out), -1);
}

}  // namespace
