// SPDX-License-Identifier: GPL-3.0-or-later
// A history kept in memory for the chart's longer periods: daily bars and stored trades by
// instrument, the provider's two functions over them with a count of the calls, and generators of
// deterministic days (trades from 09:00 to 16:50, a random walk) and of years of daily bars.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "chart/chart_history.h"
#include "chart_fixture.h"

namespace chart_test {

struct MemoryDays {
  std::vector<DayBar> bars;        // ascending by date
  std::vector<TradeEntry> trades;  // ascending by time
};

struct MemoryHistory {
  std::map<std::string, MemoryDays> codes;
  int bar_calls = 0;
  int trade_calls = 0;
  bool fail = false;       // every call answers -1
  bool overclaim = false;  // a full reply says it wrote more than it had room for
  bool check_lock = false; // count the calls made while the market lock is held
  int locked_calls = 0;
};

// Whether another thread could take the market lock now (the caller's own try would be undefined).
inline bool market_lock_free() {
  bool free = false;
  std::thread probe([&free] {
    free = market_lock().try_lock();
    if (free) market_lock().unlock();
  });
  probe.join();
  return free;
}

inline MemoryHistory& memory_history() {
  static MemoryHistory h;
  return h;
}

inline int memory_day_bars(const char* code, uint32_t from_date, uint32_t to_date, DayBar* out, int cap) {
  MemoryHistory& h = memory_history();
  ++h.bar_calls;
  if (h.check_lock && !market_lock_free()) ++h.locked_calls;
  if (h.fail) return -1;
  const auto it = h.codes.find(code);
  if (it == h.codes.end()) return 0;
  int n = 0;
  for (const DayBar& b : it->second.bars)
    if (b.date >= from_date && b.date <= to_date && n < cap) out[n++] = b;
  return h.overclaim && n == cap ? cap + 1000 : n;
}

inline int memory_trades(const char* code, uint32_t from_time, uint32_t to_time, TradeEntry* out, int cap) {
  MemoryHistory& h = memory_history();
  ++h.trade_calls;
  if (h.check_lock && !market_lock_free()) ++h.locked_calls;
  if (h.fail) return -1;
  const auto it = h.codes.find(code);
  if (it == h.codes.end()) return 0;
  const std::vector<TradeEntry>& t = it->second.trades;
  auto first = std::lower_bound(t.begin(), t.end(), from_time, [](const TradeEntry& e, uint32_t v) { return e.time < v; });
  int n = 0;
  for (; first != t.end() && first->time < to_time && n < cap; ++first) out[n++] = *first;
  return h.overclaim && n == cap ? cap + 1000 : n;
}

inline const ChartHistory MEMORY_HISTORY = {memory_day_bars, memory_trades};

// The history emptied and given to the chart.
inline void use_memory_history() {
  memory_history() = MemoryHistory{};
  chart_set_history(&MEMORY_HISTORY);
}

inline uint32_t day_number(int year, int month, int day) {
  return to_epoch_seconds(CalendarTime{static_cast<uint16_t>(year), static_cast<uint16_t>(month), 0,
                                       static_cast<uint16_t>(day), 0, 0, 0, 0},
                          false) /
         86400;
}

inline uint32_t date_of(uint32_t day) {
  const CalendarTime t = from_epoch_seconds(static_cast<int64_t>(day) * 86400, false);
  return t.year * 10000u + t.month * 100u + t.day;
}

// Monday to Friday; day 0 was a Thursday.
inline bool weekday(uint32_t day) { return (day + 3) % 7 < 5; }

struct Walk {
  uint32_t seed;
  int32_t price;
  uint32_t next() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  }
};

// n trades of one day, 09:00 to 16:50, the price walking by at most step hundredths.
inline std::vector<TradeEntry> walk_day(uint32_t day, int n, int32_t step, Walk& w, uint32_t first_trade_no = 1) {
  std::vector<TradeEntry> out;
  out.reserve(static_cast<size_t>(n));
  const uint32_t t0 = day * 86400 + 9 * 3600, span = 28200;
  for (int k = 0; k < n; ++k) {
    w.price = std::max(100, w.price + static_cast<int32_t>(w.next() % (2 * step + 1)) - step);
    TradeEntry t{};
    t.time = t0 + static_cast<uint32_t>(static_cast<uint64_t>(span) * k / (n > 1 ? n - 1 : 1));
    t.trade_no = first_trade_no + static_cast<uint32_t>(k);
    t.price = w.price;
    t.price_x = NO_EXTRA_DIGITS;
    t.volume = 1 + w.next() % 500;
    out.push_back(t);
  }
  return out;
}

// The daily bar of a day's trades.
inline DayBar bar_of(uint32_t day, const std::vector<TradeEntry>& t) {
  DayBar b{};
  b.date = date_of(day);
  b.open4 = b.high4 = b.low4 = trade_price4(t.front());
  for (const TradeEntry& e : t) {
    const int64_t p = trade_price4(e);
    b.high4 = std::max(b.high4, p);
    b.low4 = std::min(b.low4, p);
    b.close4 = p;
    b.volume += e.volume;
  }
  return b;
}

// Daily bars of every weekday from `from` up to the day before `to` (day numbers).
inline std::vector<DayBar> walk_bars(uint32_t from, uint32_t to, Walk& w) {
  std::vector<DayBar> out;
  for (uint32_t d = from; d < to; ++d) {
    if (!weekday(d)) continue;
    DayBar b{};
    b.date = date_of(d);
    b.open4 = static_cast<int64_t>(w.price) * 100;
    w.price = std::max(500, w.price + static_cast<int32_t>(w.next() % 4001) - 2000);
    b.close4 = static_cast<int64_t>(w.price) * 100;
    b.high4 = std::max(b.open4, b.close4) + static_cast<int64_t>(w.next() % 1200) * 100;
    b.low4 = std::min(b.open4, b.close4) - static_cast<int64_t>(w.next() % 1200) * 100;
    b.volume = 200000 + w.next() % 400000;
    out.push_back(b);
  }
  return out;
}

}  // namespace chart_test
