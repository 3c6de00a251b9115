// SPDX-License-Identifier: GPL-3.0-or-later
// What the chart reads of the days kept on disk: the daily bars and the stored trades of an
// instrument, through functions the history database gives (or a test's own). The chart calls
// them on the user-interface thread, only when the instrument, the period or the day changes; it
// keeps what they wrote laid out for the paints that follow.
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
// The day of a record as a daily bar dated date (YYYYMMDD): its open, extremes and close (the last
// price until a close is given), the day's volume, turnover and open interest; false when the
// record saw no trade. The history stores it at the session's end; the chart shows today's so.
bool day_bar_from_record(const InstrumentRecord& record, uint32_t date, DayBar* out);

// The provider the longer periods read from; it must outlive its use. Whatever the chart kept of
// the previous one is dropped.
void chart_set_history(const ChartHistory* history);  // nullptr: no history
