// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the stored blocks of trades (a history file may come from anywhere): any bytes
// decode without fault to all of a block or nothing, and what decodes, stored again, decodes to
// the same trades.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "history/trade_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<TradeEntry> trades;
  const int n = trade_block_decode(data, static_cast<int>(size), &trades);
  if (n < 0) {
    if (!trades.empty()) std::abort();
    return 0;
  }
  if (static_cast<size_t>(n) != trades.size()) std::abort();
  TradeBlock block;
  for (const TradeEntry& t : trades) trade_block_append(&block, t);
  std::vector<TradeEntry> again;
  if (trade_block_decode(block.bytes.data(), static_cast<int>(block.bytes.size()), &again) != (n ? n : -1))
    std::abort();
  for (int i = 0; i < n; ++i) {
    const TradeEntry& a = trades[static_cast<size_t>(i)];
    const TradeEntry& b = again[static_cast<size_t>(i)];
    if (a.time != b.time || a.trade_no != b.trade_no || a.price != b.price || a.price_x != b.price_x ||
        a.volume != b.volume || a.open_interest != b.open_interest)
      std::abort();
  }
  return 0;
}
