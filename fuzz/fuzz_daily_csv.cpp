// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the daily-bar CSV reader: any bytes read without fault; every line it takes is a
// real day with its extremes around its open and close, and what it takes writes back as a file
// that reads to the same days with nothing refused.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "history/daily_csv.h"

namespace {

bool same(const DayBar& a, const DayBar& b) {
  return a.date == b.date && a.open4 == b.open4 && a.high4 == b.high4 && a.low4 == b.low4 && a.close4 == b.close4 &&
         a.volume == b.volume && a.open_interest == b.open_interest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DailyCsv csv;
  if (!read_daily_csv(reinterpret_cast<const char*>(data), size, &csv)) return 0;
  for (const DayBar& b : csv.bars) {
    if (b.date < 18000101 || b.date > 99991231 || b.low4 > b.open4 || b.open4 > b.high4 || b.low4 > b.close4 ||
        b.close4 > b.high4 || b.low4 < 0)
      std::abort();
  }
  const std::string text = write_daily_csv(csv.bars.data(), static_cast<int>(csv.bars.size()));
  DailyCsv again;
  if (!read_daily_csv(text.data(), text.size(), &again) || !again.refused.empty() ||
      again.bars.size() != csv.bars.size())
    std::abort();
  for (size_t i = 0; i < csv.bars.size(); ++i)
    if (!same(csv.bars[i], again.bars[i])) std::abort();
  return 0;
}
