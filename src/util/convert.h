// SPDX-License-Identifier: GPL-3.0-or-later
// Number and time conversions of the protocol: integers, prices with up to four decimals, the
// exchange's time and date fields, seconds since 1970 and Warsaw time. Pure functions, any thread.
#pragma once

#include <cstdint>

// A price is a signed count of hundredths; the third and fourth decimals travel in a separate byte.
inline constexpr uint8_t NO_EXTRA_DIGITS = 255;  // the text had fewer than three decimals
inline constexpr int32_t PRICE_NONE = -1000;     // "-10": no value; in the book, an empty level
inline constexpr int32_t PRICE_PCRO = -2000;     // order code shown as "PCRO"
inline constexpr int32_t PRICE_PKC = -10000;     // order code shown as "PKC"

// The layout of the system's time structure and of a record's quote_time.
struct CalendarTime {
  uint16_t year;          // four digits; 1979 stands for "no date" from the exchange
  uint16_t month;         // 1..12; 0 when the exchange sent no date
  uint16_t day_of_week;   // always 0 here
  uint16_t day;           // 1..31
  uint16_t hour;          // 0..23
  uint16_t minute;        // 0..59
  uint16_t second;        // 0..59
  uint16_t milliseconds;  // always 0 here
};
static_assert(sizeof(CalendarTime) == 16);

// Optional "-", then at most 10 characters (sign included) of digits; no digits give 0.
int32_t parse_int(const char* text);
// Hundredths; *extra (when given) receives the third and fourth decimals 0..99 or NO_EXTRA_DIGITS.
int32_t parse_price(const char* text, uint8_t* extra = nullptr);
// Time "hhmmss" and date "yyyymmdd" fields of the exchange.
CalendarTime parse_exchange_time(const char* time_field, const char* date_field);
// Seconds since 1970 of a calendar time (no zone); to_local then shifts the result to Warsaw time.
uint32_t to_epoch_seconds(const CalendarTime& t, bool to_local);
// Calendar time of seconds since 1970; to_local first shifts them from UTC to Warsaw time.
CalendarTime from_epoch_seconds(int64_t seconds, bool to_local);
// Warsaw time of a UTC count: +3600, or +7200 in summer time (EU rule, every year).
uint32_t utc_to_warsaw(uint32_t seconds);
