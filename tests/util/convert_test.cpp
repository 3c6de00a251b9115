// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the protocol conversions: integers, prices, exchange time fields, seconds since 1970 and
// the Warsaw summer-time shift, checked against the C library's calendar where it can serve.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "util/convert.h"
#include "util/time_fixture.h"

namespace {


uint32_t utc(int y, int mo, int d, int h, int mi, int s) {
  return to_epoch_seconds(make_time(y, mo, d, h, mi, s), false);
}

std::string fields(const CalendarTime& t) {
  char b[64];
  std::snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u:%02u dow%u ms%u", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.day_of_week, t.milliseconds);
  return b;
}

// A copy on the heap sized exactly to the text, so reading past its end is caught by ASan.
std::unique_ptr<char[]> exact(const char* s) {
  const size_t n = std::strlen(s) + 1;
  std::unique_ptr<char[]> p(new char[n]);
  std::memcpy(p.get(), s, n);
  return p;
}

TEST(ParseInt, Table) {
  struct Row {
    const char* text;
    int32_t value;
  } rows[] = {
      {"", 0},           {"0", 0},
      {"42", 42},        {"-42abc", -42},
      {"abc", 0},        {"-", 0},
      {"007", 7},        {"12345678901", 1234567890},  // at most ten characters are read
      {"-1234567890", -123456789},                     // the sign counts among the ten
      {"2147483647", 2147483647},
      {" 5", 0},         {"5 5", 5},
  };
  for (const Row& r : rows) EXPECT_EQ(parse_int(exact(r.text).get()), r.value) << r.text;
  EXPECT_EQ(parse_int(nullptr), 0);
}

TEST(ParsePrice, Table) {
  struct Row {
    const char* text;
    int32_t value;
    uint8_t extra;
  } rows[] = {
      {"110.50", 11050, 255}, {"3.4712", 347, 12},  {"-20", PRICE_PCRO, 255},
      {"-100", PRICE_PKC, 255}, {"7", 700, 255},    {"", 0, 255},
      {"1.5", 150, 255},      {"0.123", 12, 30},    {"-10.25", PRICE_NONE, 255},
      {"-10", PRICE_NONE, 255}, {"-10.5", PRICE_NONE, 255}, {"-10x", PRICE_NONE, 255},
      {"10.5", 1050, 255},    {"-100.5", -10050, 255}, {"-1.50", -150, 255},
      {"12.34567", 1234, 56}, {"5.", 500, 255},     {"5.x1", 500, 255},
      {"0.0001", 0, 1},       {"-0.0001", 0, 1},    {"2.3a4", 230, 255},
      {"abc", 0, 255},        {"12345678", 1234567800, 255},
  };
  for (const Row& r : rows) {
    uint8_t extra = 0;
    EXPECT_EQ(parse_price(exact(r.text).get(), &extra), r.value) << r.text;
    EXPECT_EQ(extra, r.extra) << r.text;
  }
  EXPECT_EQ(parse_price("3.4712"), 347);  // the extra-digits output is optional
}

TEST(ParseExchangeTime, Table) {
  struct Row {
    const char* time_field;
    const char* date_field;
    const char* expected;
  } rows[] = {
      {"093015", "20080111", "2008-01-11 09:30:15 dow0 ms0"},
      {"", "20080111", "2008-01-11 00:00:00 dow0 ms0"},
      {"x93015", "20080111", "2008-01-11 00:00:00 dow0 ms0"},
      {"235959", "", "1979-00-00 23:59:59 dow0 ms0"},
      {"120000", "-", "1979-00-00 12:00:00 dow0 ms0"},
      {"0930", "200801", "2008-01-00 09:30:00 dow0 ms0"},  // short fields stop at their end
      {"9", "2", "2000-00-00 90:00:00 dow0 ms0"},
      {"09:30", "20991231", "2099-12-31 09:103:00 dow0 ms0"},  // the low four bits of ":" are 10
  };
  for (const Row& r : rows)
    EXPECT_EQ(fields(parse_exchange_time(exact(r.time_field).get(), exact(r.date_field).get())),
              r.expected)
        << r.time_field << " " << r.date_field;
  EXPECT_EQ(fields(parse_exchange_time(nullptr, nullptr)), "1979-00-00 00:00:00 dow0 ms0");
}

TEST(ToEpochSeconds, Table) {
  struct Row {
    CalendarTime t;
    uint32_t seconds;
  } rows[] = {
      {make_time(2008, 1, 11, 9, 30, 15), 1200043815u},
      {make_time(1970, 1, 1, 0, 0, 0), 0u},
      {make_time(1965, 6, 1, 0, 0, 0), 0u},  // before 1970
      {make_time(51, 6, 1, 0, 0, 0), 0u},    // two-digit 51 is 1951
      {make_time(50, 1, 1, 0, 0, 0), 2147483647u},  // two-digit 50 is 2050
      {make_time(2038, 1, 1, 0, 0, 0), 2147483647u},
      {make_time(1999, 12, 31, 23, 59, 59), 946684799u},
      {make_time(2000, 2, 29, 12, 0, 0), 951825600u},
      {make_time(2037, 12, 31, 23, 59, 59), 2145916799u},
      {make_time(8, 1, 11, 9, 30, 15), 1200043815u},     // only the year modulo 100 counts
      {make_time(2008, 13, 11, 9, 30, 15), 1200043815u},  // month 13 is January
      {make_time(2008, 2, 0, 0, 0, 0), 1201737600u},      // day 0 is the last day of January
      {make_time(1970, 1, 0, 0, 0, 0), 0u},               // would be before 1970
      {make_time(2008, 0, 1, 0, 0, 0), 1228089600u},      // month 0 is December of the year
  };
  for (const Row& r : rows) EXPECT_EQ(to_epoch_seconds(r.t, false), r.seconds) << fields(r.t);
  EXPECT_EQ(to_epoch_seconds(make_time(2008, 1, 11, 9, 30, 15), true), 1200043815u + 3600);
  EXPECT_EQ(to_epoch_seconds(make_time(2008, 7, 11, 9, 30, 15), true), utc(2008, 7, 11, 11, 30, 15));
}

TEST(FromEpochSeconds, Table) {
  struct Row {
    int64_t seconds;
    bool local;
    const char* expected;
  } rows[] = {
      {1200043815, false, "2008-01-11 09:30:15 dow0 ms0"},
      {1200043815, true, "2008-01-11 10:30:15 dow0 ms0"},
      {1215768615, true, "2008-07-11 11:30:15 dow0 ms0"},  // July: two hours
      {1310376615, true, "2011-07-11 11:30:15 dow0 ms0"},  // summer time also after 2010
      {1294738215, true, "2011-01-11 10:30:15 dow0 ms0"},
      {0, false, "1970-01-01 00:00:00 dow0 ms0"},
      {-86400, false, "1970-01-02 00:00:00 dow0 ms0"},  // a negative count is taken as positive
      {951825600, false, "2000-02-29 12:00:00 dow0 ms0"},
      {2145916799, false, "2037-12-31 23:59:59 dow0 ms0"},
      {2145916800, false, "0000-00-00 00:00:00 dow0 ms0"},  // 2038 and later: all fields 0
      {2145913200, true, "0000-00-00 00:00:00 dow0 ms0"},   // reaches 2038 through the shift
      {int64_t{1} << 40, false, "0000-00-00 00:00:00 dow0 ms0"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(fields(from_epoch_seconds(r.seconds, r.local)), r.expected) << r.seconds;
}

// Every few hours from 1970 to 2037, both directions agree with the C library's UTC calendar.
TEST(EpochSeconds, AgreeWithCLibrary) {
  for (int64_t s = 0; s < 2145916800; s += 10007) {
    const time_t tt = static_cast<time_t>(s);
    struct tm g;
    ASSERT_NE(gmtime_r(&tt, &g), nullptr);
    const CalendarTime t = from_epoch_seconds(s, false);
    ASSERT_EQ(t.year, g.tm_year + 1900) << s;
    ASSERT_EQ(t.month, g.tm_mon + 1) << s;
    ASSERT_EQ(t.day, g.tm_mday) << s;
    ASSERT_EQ(t.hour, g.tm_hour) << s;
    ASSERT_EQ(t.minute, g.tm_min) << s;
    ASSERT_EQ(t.second, g.tm_sec) << s;
    ASSERT_EQ(to_epoch_seconds(t, false), static_cast<uint32_t>(s)) << s;
  }
}

// The days of the summer-time changes of 2000-2010 as the exchange's clients have always known them.
TEST(UtcToWarsaw, KnownTableOf2000To2010) {
  const int march[] = {26, 25, 31, 30, 28, 27, 26, 25, 30, 29, 28};
  const int october[] = {29, 28, 27, 26, 31, 30, 29, 28, 26, 25, 31};
  auto shift = [](uint32_t s) { return utc_to_warsaw(s) - s; };
  for (int i = 0; i < 11; ++i) {
    const int y = 2000 + i;
    const uint32_t on = utc(y, 3, march[i], 1, 0, 0);
    const uint32_t off = utc(y, 10, october[i], 1, 0, 0);
    const uint32_t day = 86400, week = 7 * day;
    // Before, at and after each change, and a week off, which catches the wrong Sunday.
    EXPECT_EQ(shift(on - week), 3600u) << y;
    EXPECT_EQ(shift(on - 1), 3600u) << y;
    EXPECT_EQ(shift(on), 7200u) << y;
    EXPECT_EQ(shift(on + day), 7200u) << y;
    EXPECT_EQ(shift(off - week), 7200u) << y;
    EXPECT_EQ(shift(off - 1), 7200u) << y;
    EXPECT_EQ(shift(off), 3600u) << y;
    EXPECT_EQ(shift(off + day), 3600u) << y;
    EXPECT_EQ(shift(utc(y, 1, 15, 12, 0, 0)), 3600u) << y;
    EXPECT_EQ(shift(utc(y, 7, 15, 12, 0, 0)), 7200u) << y;
  }
}

TEST(UtcToWarsaw, SpotChecks) {
  struct Row {
    uint32_t utc_seconds;
    uint32_t shift;
  } rows[] = {
      {utc(2008, 3, 30, 0, 59, 59), 3600}, {utc(2008, 3, 30, 1, 0, 0), 7200},
      {utc(2024, 3, 31, 0, 59, 59), 3600}, {utc(2024, 3, 31, 1, 0, 0), 7200},
      {utc(2026, 10, 25, 0, 59, 59), 7200}, {utc(2026, 10, 25, 1, 0, 0), 3600},
      {utc(2011, 7, 1, 0, 0, 0), 7200},    {utc(2030, 12, 31, 23, 59, 59), 3600},
      {utc(1999, 8, 1, 0, 0, 0), 7200},    {0, 3600},
      {2145916800u + 200 * 86400, 7200},   // 2038-07-20: beyond the month table
  };
  for (const Row& r : rows) EXPECT_EQ(utc_to_warsaw(r.utc_seconds) - r.utc_seconds, r.shift) << r.utc_seconds;
}

// The same rule as the C library applies for a POSIX zone string of central European time.
TEST(UtcToWarsaw, AgreesWithPosixZoneRule) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "CET-1CEST,M3.5.0/2,M10.5.0/3", 1);
  tzset();
  for (int64_t s = 0; s < 4200000000LL; s += 7919) {
    const time_t tt = static_cast<time_t>(s);
    struct tm l;
    ASSERT_NE(localtime_r(&tt, &l), nullptr);
    ASSERT_EQ(utc_to_warsaw(static_cast<uint32_t>(s)) - static_cast<uint32_t>(s),
              static_cast<uint32_t>(l.tm_gmtoff))
        << s;
  }
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
