// SPDX-License-Identifier: GPL-3.0-or-later
// The stored days the chart may draw beyond today: a provider of daily bars and stored trades,
// installed at start by whoever keeps them. Interface thread only.
#pragma once

#include <cstdint>

#include "market/records.h"

struct DayBar {              // one stored day of one instrument
  uint32_t date;             // YYYYMMDD
  int64_t open4, high4, low4, close4;  // prices in ten-thousandths (as chart_price_y takes them)
  uint64_t volume;
  int64_t turnover;          // in grosze (hundredths of zł)
  uint32_t open_interest;    // 0 where the market has none
};
struct ChartHistory {
  // Days of `code` in [from_date, to_date], ascending; the count written (≤ cap), or -1 on failure.
  int (*day_bars)(const char* code, uint32_t from_date, uint32_t to_date, DayBar* out, int cap);
  // Stored trades of `code` with from_time ≤ time < to_time (TradeEntry::time, seconds since 1970
  // without zone shift), ascending; the count written (≤ cap), or -1.
  int (*trades)(const char* code, uint32_t from_time, uint32_t to_time, TradeEntry* out, int cap);
};
void chart_set_history(const ChartHistory* history);  // nullptr: no history; called at start
// The provider installed, nullptr when none.
const ChartHistory* chart_history();
