// SPDX-License-Identifier: GPL-3.0-or-later
// Number and time conversions of the protocol: decimal integers and prices, the exchange's time and
// date fields, seconds since 1970 through a month table, and the UTC to Warsaw shift.
#include "util/convert.h"

#include <array>

namespace {

constexpr int FIRST_YEAR = 1970;
constexpr int LAST_YEAR = 2037;  // the last year a 32-bit signed count fully reaches
constexpr int TABLE_MONTHS = (LAST_YEAR - FIRST_YEAR + 1) * 12;
constexpr uint32_t SECONDS_PER_DAY = 86400;

constexpr bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

constexpr int days_in_month(int year, int month /* 1..12 */) {
  constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// Seconds from 1970-01-01 00:00 to the first day of every month of 1970..2037, plus one entry for
// 2038-01-01 that closes the last month. Both conversions are a lookup in this table.
constexpr std::array<uint32_t, TABLE_MONTHS + 1> month_starts = [] {
  std::array<uint32_t, TABLE_MONTHS + 1> t{};
  uint32_t days = 0;
  for (int i = 0; i < TABLE_MONTHS; ++i) {
    t[i] = days * SECONDS_PER_DAY;
    days += days_in_month(FIRST_YEAR + i / 12, i % 12 + 1);
  }
  t[TABLE_MONTHS] = days * SECONDS_PER_DAY;
  return t;
}();
static_assert(month_starts[TABLE_MONTHS] == 2145916800u);  // 2038-01-01 00:00:00
static_assert(month_starts[38 * 12 + 0] == 1199145600u);   // 2008-01-01 00:00:00

// Days since 1970-01-01 of a Gregorian date, any year from 1970 on (the civil-calendar formula with
// March as the first month, so the leap day falls at the end of the shifted year).
constexpr int64_t days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = y / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Gregorian year of a count of days since 1970 (non-negative).
constexpr int64_t year_of_days(int64_t z) {
  z += 719468;
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  return yoe + era * 400 + (mp >= 10 ? 1 : 0);
}

// Day (since 1970) of the last Sunday of a month: 1970-01-01 was a Thursday.
constexpr int64_t last_sunday(int64_t year, int month) {
  const int64_t last = days_from_civil(year, month, days_in_month(static_cast<int>(year), month));
  return last - (last + 4) % 7;
}
static_assert(last_sunday(2008, 3) == days_from_civil(2008, 3, 30));
static_assert(last_sunday(2004, 10) == days_from_civil(2004, 10, 31));

// Reads up to n characters of a fixed-width field as digits (low four bits of each), stopping at the
// end of the text: a short field reads as if padded with zero digits instead of running past it.
uint16_t field_digits(const char* s, int* pos, int n) {
  unsigned v = 0;
  for (int k = 0; k < n; ++k) {
    unsigned c = 0;
    if (s[*pos] != 0) c = static_cast<unsigned char>(s[(*pos)++]) & 0x0F;
    v = v * 10 + c;
  }
  return static_cast<uint16_t>(v);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int32_t parse_int(const char* text) {
  if (text == nullptr) return 0;
  int i = 0;
  const bool negative = text[0] == '-';
  if (negative) i = 1;
  // Unsigned arithmetic: ten digits may exceed the signed range and then wrap as two's complement.
  uint32_t v = 0;
  while (i < 10 && is_digit(text[i])) v = v * 10 + static_cast<uint32_t>(text[i++] - '0');
  if (negative) v = 0u - v;
  return static_cast<int32_t>(v);
}

int32_t parse_price(const char* text, uint8_t* extra) {
  if (extra) *extra = NO_EXTRA_DIGITS;
  if (text == nullptr) return 0;
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  uint32_t v = 0;
  while (is_digit(*p)) v = v * 10 + static_cast<uint32_t>(*p++ - '0');
  // "-10" followed by anything is the server's way of saying "no value", even "-10.5".
  if (negative && v == 10) return PRICE_NONE;
  uint32_t result = v * 100;
  if (p[0] == '.' && is_digit(p[1])) {
    result += 10u * static_cast<uint32_t>(p[1] - '0');
    if (is_digit(p[2])) {
      result += static_cast<uint32_t>(p[2] - '0');
      if (is_digit(p[3])) {
        const int third = p[3] - '0';
        int digits = 10 * third;
        if (is_digit(p[4])) digits += p[4] - '0';
        if (extra) *extra = static_cast<uint8_t>(digits);
      }
    }
  }
  if (negative) result = 0u - result;
  return static_cast<int32_t>(result);
}

CalendarTime parse_exchange_time(const char* time_field, const char* date_field) {
  CalendarTime t{};
  if (time_field && is_digit(time_field[0])) {
    int pos = 0;
    t.hour = field_digits(time_field, &pos, 2);
    t.minute = field_digits(time_field, &pos, 2);
    t.second = field_digits(time_field, &pos, 2);
  }
  if (date_field && is_digit(date_field[0])) {
    int pos = 0;
    field_digits(date_field, &pos, 2);  // the century: always 20
    t.year = static_cast<uint16_t>(2000 + field_digits(date_field, &pos, 2));
    t.month = field_digits(date_field, &pos, 2);
    t.day = field_digits(date_field, &pos, 2);
  } else {
    t.year = 1979;
  }
  return t;
}

uint32_t to_epoch_seconds(const CalendarTime& t, bool to_local) {
  const int yy = t.year % 100;
  const int year = yy <= 50 ? 2000 + yy : 1900 + yy;
  if (year < FIRST_YEAR) return 0;
  if (year > LAST_YEAR) return 2147483647u;
  const int month = (static_cast<int>(t.month) + 11) % 12;  // (month - 1) modulo 12, never negative
  int64_t s = month_starts[(year - FIRST_YEAR) * 12 + month];
  s += (static_cast<int64_t>(t.day) - 1) * SECONDS_PER_DAY;
  s += static_cast<int64_t>(t.hour) * 3600 + t.minute * 60 + t.second;
  // Day 0 of January 1970 would reach before the start of the count.
  if (s < 0) s = 0;
  const uint32_t seconds = static_cast<uint32_t>(s);
  return to_local ? utc_to_warsaw(seconds) : seconds;
}

CalendarTime from_epoch_seconds(int64_t seconds, bool to_local) {
  CalendarTime t{};
  uint64_t s = seconds < 0 ? 0 - static_cast<uint64_t>(seconds) : static_cast<uint64_t>(seconds);
  if (to_local && s <= 0xFFFFFFFFu) s = utc_to_warsaw(static_cast<uint32_t>(s));
  if (s >= month_starts[TABLE_MONTHS]) return t;
  const uint32_t secs = static_cast<uint32_t>(s);
  // A year has at least 365 days, so this guess is never early and at most one year late.
  int year_index = static_cast<int>(secs / (365u * SECONDS_PER_DAY));
  if (year_index > LAST_YEAR - FIRST_YEAR) year_index = LAST_YEAR - FIRST_YEAR;
  while (month_starts[year_index * 12] > secs) --year_index;
  int i = year_index * 12;
  while (month_starts[i + 1] <= secs) ++i;
  const uint32_t rest = secs - month_starts[i];
  t.year = static_cast<uint16_t>(FIRST_YEAR + i / 12);
  t.month = static_cast<uint16_t>(i % 12 + 1);
  t.day = static_cast<uint16_t>(rest / SECONDS_PER_DAY + 1);
  t.hour = static_cast<uint16_t>(rest % SECONDS_PER_DAY / 3600);
  t.minute = static_cast<uint16_t>(rest % 3600 / 60);
  t.second = static_cast<uint16_t>(rest % 60);
  return t;
}

uint32_t utc_to_warsaw(uint32_t seconds) {
  // Summer time runs from 01:00 UTC on the last Sunday of March to 01:00 UTC on the last Sunday of
  // October, every year.
  const int64_t year = year_of_days(seconds / SECONDS_PER_DAY);
  const int64_t start = last_sunday(year, 3) * SECONDS_PER_DAY + 3600;
  const int64_t end = last_sunday(year, 10) * SECONDS_PER_DAY + 3600;
  const bool summer = seconds >= start && seconds < end;
  return seconds + (summer ? 7200u : 3600u);
}
