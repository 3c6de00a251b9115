// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the display texts: numbers, prices, volumes, dates, clocks, trading phases,
// hexadecimal codes, CP1250 conversions, bounded copies and per-thread buffers.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "util/format.h"
#include "util/text.h"
#include "util/time_fixture.h"
#include "util/utf16.h"

namespace {


// The width counts digits and leaves the sign out, so -5 at width 2 gives "-05". A width smaller
// than the number keeps the last digits and still the sign: INT32_MIN at width 3 gives "-648".
// That row also needs the magnitude 2147483648, which does not fit an int32_t, so a plain negation
// in that type would overflow.
TEST(FormatInt, Table) {
  struct Row {
    int32_t value;
    // Digits wanted, separators not counted: 1234 at width 7 with grouping becomes "0.001.234",
    // nine characters. 0, a negative width and a width above 10 all leave the number at its
    // natural length.
    int width;
    bool group;
    const char* expected;
  } rows[] = {
      {0, 0, false, "0"},
      {7, 3, false, "007"},
      {1234, 2, false, "34"},  // cut to the last digits
      {-1234, 0, true, "-1.234"},
      {999, 0, true, "999"},
      {1000, 0, true, "1.000"},
      {1234567, 0, true, "1.234.567"},
      {-5, 2, false, "-05"},
      {5, 10, false, "0000000005"},
      {1234, 7, true, "0.001.234"},  // padding zeros are grouped too
      {123, 11, false, "123"},       // a width above 10 is as none
      {-7, -1, false, "-7"},
      {INT32_MAX, 0, false, "2147483647"},
      {INT32_MIN, 0, true, "-2.147.483.648"},
      {INT32_MIN, 3, false, "-648"},
  };
  // The result lies in a buffer that format_int reuses, so it is compared before the next row is
  // formatted.
  for (const Row& r : rows)
    EXPECT_STREQ(format_int(r.value, r.width, r.group), r.expected) << r.value << " w" << r.width;
  EXPECT_STREQ(format_int(-1234567, 0, true), "-1.234.567");
}

// Three inputs give an empty text: 0 and the unsigned forms of -1000 and -10. They are single
// values and not a range: -11 becomes 2^32 - 11 and prints as 4294967285, and 4294967295, the form
// of -1, prints too.
TEST(FormatUint, Table) {
  struct Row {
    uint32_t value;
    int width;
    bool group;
    const char* expected;
  } rows[] = {
      {0, 0, false, ""},
      {static_cast<uint32_t>(-1000), 0, false, ""},
      {static_cast<uint32_t>(-10), 0, false, ""},
      {1, 0, false, "1"},
      {static_cast<uint32_t>(-11), 0, false, "4294967285"},
      {4294967295u, 0, true, "4.294.967.295"},
      {42, 4, false, "0042"},
  };
  for (const Row& r : rows) EXPECT_STREQ(format_uint(r.value, r.width, r.group), r.expected) << r.value;
}

// Prices are whole hundredths, so 12345 is "123,45" and 7 needs a padding zero to become "0,07".
// The two special codes print as their names with or without grouping. -1000 is an ordinary price
// here, "-10,00", although format_uint shows the same bits as blank.
TEST(FormatPrice, Table) {
  struct Row {
    int32_t price;
    // Puts a space before the last three digits of the whole part, and only when there are more
    // than three: -12345 stays "-123,45".
    bool group;
    const char* expected;
  } rows[] = {
      {0, false, "0,00"},           {7, false, "0,07"},
      {5, false, "0,05"},           {50, false, "0,50"},
      {100, false, "1,00"},         {12345, false, "123,45"},
      {-150, false, "-1,50"},       {-1000, false, "-10,00"},
      {PRICE_PCRO, true, "PCRO"},   {PRICE_PKC, false, "PKC"},
      {123456, true, "1 234,56"},   {123456, false, "1234,56"},
      {-123456, true, "-1 234,56"}, {-12345, true, "-123,45"},
      {12345678, true, "123 456,78"}, {123456789, true, "1234 567,89"},  // one separator only
      {INT32_MIN, true, "-21474 836,48"},
  };
  for (const Row& r : rows) EXPECT_STREQ(format_price(r.price, r.group), r.expected) << r.price;
}

// A price of 0 is blank in the _or_blank and quote forms only when no extra digits add to it: with
// extra 12 it is 0,0012 and must show. The quote form without decimals then shows "0", so a blank
// still means no price. A price of -50 also gives "0", with no minus sign left in front.
TEST(FormatPrice, ExtraDigitsAndBlanks) {
  struct Row {
    int which;  // 0 format_price4, 1 format_price4_or_blank, 2 format_quote_price with decimals,
                // 3 format_quote_price without decimals
    int32_t price;
    bool group;
    // The third and fourth decimals as one number from 0 to 99, padded to two digits: 123456 with
    // 7 is "1 234,5607". 100 and 255 both mean that there are none; 255 is also what parse_price
    // stores for a text without them, such as "110.50".
    uint8_t extra;
    const char* expected;
  } rows[] = {
      {0, 1234, false, 56, "12,3456"},     {0, 1234, false, 0, "12,3400"},
      {0, 1234, false, 100, "12,34"},      {0, 1234, false, 255, "12,34"},
      {0, PRICE_PCRO, false, 12, "PCRO"},  {0, PRICE_PKC, false, 12, "PKC"},
      {0, 0, false, 255, "0,00"},          {0, 123456, true, 7, "1 234,5607"},
      {1, 0, false, 255, ""},              {1, 0, false, 0, ""},
      {1, 0, false, 100, ""},              {1, 0, false, 12, "0,0012"},
      {1, 1500, false, 0, "15,0000"},      {1, PRICE_PKC, false, 0, "PKC"},
      {2, 0, false, 255, ""},              {2, 0, false, 12, "0,0012"},
      {2, 123456, true, 255, "1 234,56"},  {2, PRICE_PCRO, true, 5, "PCRO"},
      {3, 12399, false, 255, "123"},       {3, -12399, true, 255, "-123"},
      {3, PRICE_PCRO, false, 255, "PCRO"}, {3, PRICE_PKC, true, 0, "PKC"},
      {3, 0, false, 255, ""},              {3, 0, false, 12, "0"},
      {3, 1234567, true, 255, "12345"},    {3, -50, false, 255, "0"},  // truncated toward zero
  };
  for (const Row& r : rows) {
    // Kinds 2 and 3 call the same function; the comparison with 2 supplies its decimals flag.
    const char* got = r.which == 0   ? format_price4(r.price, r.group, r.extra)
                      : r.which == 1 ? format_price4_or_blank(r.price, r.group, r.extra)
                                     : format_quote_price(r.price, r.which == 2, r.group, r.extra);
    // The braces widen the uint8_t to int, since a stream would print it as a character.
    EXPECT_STREQ(got, r.expected) << r.which << " " << r.price << " " << int{r.extra};
  }
}

TEST(FormatFixed2, TableAndPercentChange) {
  struct Row {
    int32_t value;
    const char* expected;
  } rows[] = {{123, "1,23"},      {-5, "-0,05"},     {0, "0,00"},
              {123456, "1234,56"}, {-100, "-1,00"}, {INT32_MIN, "-21474836,48"}};
  // For -5 the whole part is 0 and carries no sign, so the minus has to be written separately to
  // get "-0,05".
  for (const Row& r : rows) EXPECT_STREQ(format_fixed2(r.value), r.expected) << r.value;

  // The result is in hundredths of a percent, so 50 of 100 is 5000. A zero base gives 0 instead of
  // a division by zero, and NaN gives 0 as well. 1e30 over 1e-30 is 1e60, beyond float as well as
  // int32_t, and must be clamped to the limit of its sign before any conversion to an integer.
  struct Change {
    float difference, base;
    int32_t expected;
  } changes[] = {
      {1, 0, 0},           {-1, 3, -3333},  {1, -3, -3333},           {50, 100, 5000},
      {14712, 147120, 1000}, {0, 5, 0},     {1e30f, 1e-30f, INT32_MAX}, {-1e30f, 1e-30f, INT32_MIN},
      {NAN, 1, 0},
  };
  for (const Change& c : changes)
    EXPECT_EQ(percent_change(c.difference, c.base), c.expected) << c.difference << "/" << c.base;
  // The two functions share the unit of hundredths: -1 of 3 is -3333, which format_fixed2 shows as
  // "-33,33".
  EXPECT_STREQ(format_fixed2(percent_change(-1, 3)), "-33,33");
}

// One decimal appears only while the whole part has a single digit, and only if it is not 0: 1500
// is "1,5k", 1050 is "1k", 10000 is "10k". Digits are cut and not rounded, so 999999 stays "999k"
// and does not turn into 1000k.
TEST(FormatVolumeShort, Table) {
  struct Row {
    uint32_t value;
    int width;
    const char* expected;
  } rows[] = {
      {0, 0, ""},          {5, 0, "5"},           {999, 0, "999"},         {1000, 0, "1k"},
      {1050, 0, "1k"},     {1500, 0, "1,5k"},     {1999, 0, "1,9k"},       {9999, 0, "9,9k"},
      {10000, 0, "10k"},   {999999, 0, "999k"},   {1000000, 0, "1M"},      {2500000, 0, "2,5M"},
      {9999999, 0, "9,9M"}, {10000000, 0, "10M"}, {999999999, 0, "999M"},  {1000000000, 0, "1md"},
      {1500000000, 0, "1,5md"}, {4294967295u, 0, "4,2md"},
      {5, 3, "005"},       {1500, 3, "001,5k"},  // the width pads the whole part
  };
  for (const Row& r : rows) EXPECT_STREQ(format_volume_short(r.value, r.width, false), r.expected) << r.value;
}

TEST(DotsToSpaces, GroupedNumbers) {
  char text[32];
  // dots_to_spaces edits the text in place, so it works on a copy and leaves format_int's own
  // buffer alone.
  std::strcpy(text, format_int(1234567, 0, true));
  dots_to_spaces(text);
  EXPECT_STREQ(text, "1 234 567");
}

// Date and time are dropped independently. Year 1979, month 0 or day 0 drops the date, which
// covers the 1979-00-00 that parse_exchange_time returns for a missing date; hour 24 drops the
// time. The date part ends in two spaces even when no time follows. Month 13 is taken as December
// here, while to_epoch_seconds takes it as January.
TEST(FormatDatetime, Table) {
  struct Row {
    CalendarTime t;
    // With names the day loses its leading zero and spaces replace the dashes: "5 Styczeń 2008"
    // against "05-01-2008".
    bool date, time, names;
    const char* expected;
  } rows[] = {
      {make_time(2008, 1, 5, 9, 7, 3), true, true, false, "05-01-2008  09:07:03"},
      {make_time(2008, 1, 5, 9, 7, 3), true, true, true, "5 Styczeń 2008  09:07:03"_pl},
      {make_time(2008, 1, 5, 9, 7, 3), true, false, false, "05-01-2008  "},
      {make_time(2008, 1, 5, 9, 7, 3), false, true, true, "09:07:03"},
      {make_time(1979, 1, 5, 9, 7, 3), true, true, false, "09:07:03"},  // 1979: no date
      {make_time(2008, 0, 5, 9, 7, 3), true, true, false, "09:07:03"},
      {make_time(2008, 1, 0, 9, 7, 3), true, true, false, "09:07:03"},
      {make_time(2008, 13, 5, 9, 7, 3), true, true, true, "5 Grudzień 2008  09:07:03"_pl},
      {make_time(2008, 13, 5, 9, 7, 3), true, false, false, "05-12-2008  "},
      {make_time(2008, 1, 5, 24, 7, 3), true, true, false, "05-01-2008  "},  // hour 24: no time
      {make_time(2008, 10, 31, 23, 59, 59), true, true, true, "31 Październik 2008  23:59:59"_pl},
  };
  for (const Row& r : rows)
    EXPECT_STREQ(format_datetime(r.t, r.date, r.time, r.names), r.expected) << r.t.month << "/" << r.t.hour;

  const char* names[12] = {"Styczeń"_pl,  "Luty"_pl,     "Marzec"_pl,      "Kwiecień"_pl,
                           "Maj"_pl,      "Czerwiec"_pl, "Lipiec"_pl,      "Sierpień"_pl,
                           "Wrzesień"_pl, "Październik"_pl, "Listopad"_pl, "Grudzień"_pl};
  for (int m = 1; m <= 12; ++m)
    EXPECT_EQ(std::string(format_datetime(make_time(2010, m, 2, 0, 0, 0), true, false, true)),
              std::string("2 ") + names[m - 1] + " 2010  ")
        << m;

  EXPECT_STREQ(format_datetime(make_time(2008, 4, 5, 9, 7, 3), true, true, true), "5 Kwiecień 2008  09:07:03"_pl);
  // The first flag asks for Warsaw time: the same second shows 09:30:15 without it and 10:30:15
  // with it, one hour more in January.
  EXPECT_STREQ(format_unix_datetime(1200043815, false, true, true, false), "11-01-2008  09:30:15");
  EXPECT_STREQ(format_unix_datetime(1200043815, true, true, true, false), "11-01-2008  10:30:15");
  EXPECT_STREQ(format_unix_datetime(1215768615, true, false, true, false), "11:30:15");  // July
}

TEST(FormatClock, Table) {
  struct Row {
    CalendarTime t;
    // Colons stand only between the parts chosen, so hours and seconds without minutes give
    // "14:09". The blank flag empties a time of exactly 00:00:00; one second later the clock is
    // shown in full.
    bool h, m, s, blank;
    const char* expected;
  } rows[] = {
      {make_time(0, 0, 0, 14, 5, 9), true, true, true, false, "14:05:09"},
      {make_time(0, 0, 0, 14, 5, 9), true, true, false, false, "14:05"},
      {make_time(0, 0, 0, 14, 5, 9), false, true, true, false, "05:09"},
      {make_time(0, 0, 0, 14, 5, 9), true, false, true, false, "14:09"},
      {make_time(0, 0, 0, 14, 5, 9), true, false, false, false, "14"},
      {make_time(0, 0, 0, 14, 5, 9), false, false, true, false, "09"},
      {make_time(0, 0, 0, 0, 0, 0), true, true, true, true, ""},
      {make_time(0, 0, 0, 0, 0, 0), true, true, true, false, "00:00:00"},
      {make_time(0, 0, 0, 0, 0, 1), true, true, true, true, "00:00:01"},
  };
  for (const Row& r : rows) EXPECT_STREQ(format_clock(r.t, r.h, r.m, r.s, r.blank), r.expected);

  // Seconds count within a day and wrap both ways. 50709 is 14 x 3600 + 5 x 60 + 9, and a day more
  // reads the same. -1 must become 23:59:59, which the % operator alone does not give, as its
  // result for a negative number is not positive.
  struct Secs {
    int32_t seconds;
    bool h, m, s;
    const char* expected;
  } secs[] = {
      {50709, true, true, true, "14:05:09"}, {86400 + 50709, true, true, true, "14:05:09"},
      {50709, false, true, true, "05:09"},   {-1, true, true, true, "23:59:59"},
      {0, true, true, false, "00:00"},
  };
  for (const Secs& r : secs) EXPECT_STREQ(format_clock_seconds(r.seconds, r.h, r.m, r.s), r.expected) << r.seconds;
}

// The percentage is cut, so 2 of 3 is "66%", and a total of 0 gives "0%" without dividing. It is
// not capped at 100: a part of 4294967295 in a total of 1 needs the product 429496729500 in 64
// bits.
TEST(FormatPercentOf, Table) {
  struct Row {
    uint32_t total, part;
    const char* expected;
  } rows[] = {
      {0, 5, "0%"},     {200, 50, "25%"}, {3, 1, "33%"}, {3, 2, "66%"}, {7, 7, "100%"},
      {100000000, 50000000, "50%"},  // part x 100 beyond 32 bits
      {1, 4294967295u, "429496729500%"},
  };
  for (const Row& r : rows) EXPECT_STREQ(format_percent_of(r.total, r.part), r.expected) << r.total << " " << r.part;
}

// Codes are case-sensitive: 'S' is "sesja", but 's' is unknown and comes back as its own letter.
// 'X' and 'x' are both blank.
TEST(TradingStatusText, EveryCode) {
  struct Row {
    unsigned code;
    const char* long_text;
    const char* short_text;
  } rows[] = {
      {'1', "po sesji", "po sesji"},
      {'2', "równoważenie"_pl, "równoważenie"_pl},
      {'3', "zawieszony", "zawieszony"},
      {'4', "wznowienie obrotu", "wzn.obrotu"},
      {'C', "początek konsultacji"_pl, "pocz.konsult."},
      {'E', "interwencja animatora", "int.animatora"},
      {'F', "koniec konsultacji", "kon.konsult."},
      {'I', "zakaz obrotu", "zakaz obr."},
      {'N', "interwencja nadzoru", "int.nadzoru"},
      {'O', "otwarcie", "otwarcie"},
      {'P', "przed otwarciem", "przed otw."},
      {'R', "dogrywka", "dogrywka"},
      {'S', "sesja", "sesja"},
      {'T', "status przejściowy"_pl, "st. przejśc."_pl},
      {'X', "", ""},
      {'x', "", ""},
      {'Z', "przerwanie obrotu", "przerw.obrotu"},
      {'Q', "Q", "Q"},
      {'s', "s", "s"},
      {0x100 + 'S', "sesja", "sesja"},  // the low byte decides
  };
  for (const Row& r : rows) {
    EXPECT_STREQ(trading_status_text(r.code, false), r.long_text) << r.code;
    EXPECT_STREQ(trading_status_text(r.code, true), r.short_text) << r.code;
  }
}

// The word form keeps the low 16 bits, so 0x1234ABCD gives "ABCD". Leading zeros are kept, and the
// flag of the dword form puts a dot between the two halves.
TEST(FormatHex, Table) {
  EXPECT_STREQ(format_hex_word(0x1234ABCD), "ABCD");
  EXPECT_STREQ(format_hex_word(0x0009), "0009");
  EXPECT_STREQ(format_hex_dword(0x80072746, true), "8007.2746");
  EXPECT_STREQ(format_hex_dword(0x80072746, false), "80072746");
  EXPECT_STREQ(format_hex_dword(0, false), "00000000");
}

// Every byte 0x01..0xFF survives CP1250 -> UTF-16 -> CP1250 and CP1250 -> UTF-8 -> CP1250.
TEST(Cp1250, EveryByteRoundTrips) {
  char all[256];
  // Byte i goes to index i - 1. Zero is left out because it would end the text, and takes the last
  // place as terminator.
  for (int i = 1; i < 256; ++i) all[i - 1] = static_cast<char>(i);
  all[255] = 0;
  const std::u16string wide = utf16_of(all);
  // One UTF-16 unit for each byte. This includes bytes such as 0x81 that CP1250 leaves undefined:
  // they too must map to something that maps back.
  ASSERT_EQ(wide.size(), 255u);
  EXPECT_EQ(cp1250_of(wide), all);

  // One UTF-16 unit takes at most three bytes in UTF-8, so 255 x 3 + 1 = 766 bytes are enough.
  char utf8[1024];
  cp1250_to_utf8(all, utf8, sizeof utf8);
  char back[256];
  utf8_to_cp1250(utf8, back, sizeof back);
  EXPECT_STREQ(back, all);

  EXPECT_EQ(utf16_of("Łódź, żółć"_pl), u"Łódź, żółć");
  EXPECT_EQ(cp1250_of(u"€ 漢"), "\x80 ?");  // a character the code page lacks becomes "?"
  EXPECT_EQ(utf16_of(nullptr), u"");
}

// Bounded copies: cut to cap - 1 bytes, always terminated, nothing written past cap, the length
// returned; a zero capacity writes nothing and a null text copies as empty.
TEST(CopyText, Table) {
  struct Row {
    const char* text;
    size_t cap;
    const char* expected;
  } rows[] = {
      {"abc", 8, "abc"}, {"abcdefg", 8, "abcdefg"}, {"abcdefgh", 8, "abcdefg"}, {"abcdefghijk", 8, "abcdefg"},
      {"", 8, ""},       {"abc", 1, ""},            {nullptr, 8, ""},           {"Łódź"_pl, 3, "Łó"_pl},
  };
  for (const Row& r : rows) {
    // Two bytes more than the largest cap in the table, so a write past cap lands on a '#' that is
    // checked below and not outside the array.
    char out[10];
    std::memset(out, '#', sizeof out);
    // The length returned is that of the cut copy and not of the source: "abcdefgh" with cap 8
    // returns 7.
    EXPECT_EQ(copy_text(out, r.cap, r.text), std::strlen(r.expected)) << r.cap;
    EXPECT_STREQ(out, r.expected) << r.cap;
    for (size_t i = r.cap; i < sizeof out; ++i) ASSERT_EQ(out[i], '#') << "byte " << i << " of cap " << r.cap;
  }
  // With cap 0 there is no room even for a terminator, so a single byte written would show here.
  char untouched = '#';
  EXPECT_EQ(copy_text(&untouched, 0, "abc"), 0u);
  EXPECT_EQ(untouched, '#');
}

// Field copies: at most text_size bytes read (a full field has no terminator), cut to cap - 1, the
// rest of out zeroed whatever it held, nothing written past cap.
TEST(CopyField, Table) {
  const char full[4] = {'A', 'B', 'C', 'D'};  // a field that fills its size
  struct Row {
    const char* text;
    // An upper limit and not the length of the text: "abc" is given with 8 but has only four
    // bytes, so the copy must also stop at a terminator.
    size_t text_size;
    size_t cap;
    const char* expected;
  } rows[] = {
      {"abc", 8, 8, "abc"},  {"abcdefgh", 16, 8, "abcdefg"}, {full, sizeof full, 8, "ABCD"},
      {full, 2, 8, "AB"},    {full, sizeof full, 3, "AB"},   {"", 8, 8, ""},
      {nullptr, 8, 8, ""},   {"abc", 8, 1, ""},
  };
  for (const Row& r : rows) {
    char out[10];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(copy_field(out, r.cap, r.text, r.text_size), std::strlen(r.expected)) << r.expected;
    EXPECT_STREQ(out, r.expected);
    // The bytes held '#' before the call, so the zeros up to cap come from copy_field itself: for
    // "abc" with cap 8, bytes 3 to 7.
    for (size_t i = std::strlen(r.expected); i < r.cap; ++i) ASSERT_EQ(out[i], 0) << "byte " << i << " of cap " << r.cap;
    for (size_t i = r.cap; i < sizeof out; ++i) ASSERT_EQ(out[i], '#') << "byte " << i << " of cap " << r.cap;
  }
  char untouched = '#';
  EXPECT_EQ(copy_field(&untouched, 0, "abc", 3), 0u);
  EXPECT_EQ(untouched, '#');
}

// Bounded appends: the joined text cut so that its terminator stays inside cap, nothing written past
// cap, the new length returned; a text already filling out is kept as it is.
TEST(AppendText, Table) {
  struct Row {
    const char* start;
    const char* text;
    size_t cap;
    const char* expected;
  } rows[] = {
      {"ab", "cd", 8, "abcd"},     {"abc", "defg", 8, "abcdefg"}, {"abc", "defgh", 8, "abcdefg"},
      {"abcdefg", "h", 8, "abcdefg"}, {"", "abcdefghijk", 8, "abcdefg"}, {"", "", 8, ""},
      {"ab", "", 8, "ab"},         {"", "cd", 8, "cd"},         {"ab", nullptr, 8, "ab"},
      {"", "abc", 1, ""},          {"ab", "cd", 3, "ab"},       {"Łó"_pl, "dź"_pl, 4, "Łód"_pl},
  };
  for (const Row& r : rows) {
    char out[10];
    std::memset(out, '#', sizeof out);
    // The terminator is copied too, since append_text finds the end of the present text by it; the
    // bytes behind it stay '#'.
    std::memcpy(out, r.start, std::strlen(r.start) + 1);
    // The whole new length is returned and not the number of bytes added: "abc" and "defgh" with
    // cap 8 return 7.
    EXPECT_EQ(append_text(out, r.cap, r.text), std::strlen(r.expected)) << r.start << " + " << r.cap;
    EXPECT_STREQ(out, r.expected) << r.cap;
    for (size_t i = r.cap; i < sizeof out; ++i) ASSERT_EQ(out[i], '#') << "byte " << i << " of cap " << r.cap;
  }
  // This byte has no terminator after it, so a zero cap must be handled before the end of the text
  // is looked for.
  char untouched = '#';
  EXPECT_EQ(append_text(&untouched, 0, "abc"), 0u);
  EXPECT_EQ(untouched, '#');
}

// Each operation keeps its own buffer, and each thread its own set.
TEST(ResultBuffers, SeparatePerOperationAndThread) {
  // Both pointers are taken before either text is read, so a buffer shared by the two functions
  // would show "9,99" twice.
  const char* p4 = format_price4(1234, false, 56);
  const char* p = format_price(999, false);
  EXPECT_STREQ(p4, "12,3456");
  EXPECT_STREQ(p, "9,99");

  const char* mine = format_int(111, 0, false);
  const char* theirs = nullptr;
  std::thread([&] { theirs = format_int(222, 0, false); }).join();
  // Only the address is compared. The other thread has ended, so the text behind its pointer may
  // no longer exist.
  EXPECT_NE(mine, theirs);
  EXPECT_STREQ(mine, "111");

  // Two threads formatting at once each read back their own text.
  std::atomic<int> wrong{0};
  // The two threads use bases 100000 and 900000 with 20000 steps, so their numbers never overlap,
  // and their dates fall in 2001 and 2009. A text from the other thread therefore cannot match by
  // chance.
  auto work = [&wrong](int32_t base) {
    char expect[32];
    for (int i = 0; i < 20000; ++i) {
      const int32_t v = base + i;
      std::strcpy(expect, std::to_string(v).c_str());
      if (std::strcmp(format_int(v, 0, false), expect) != 0) ++wrong;
      // Days run from 1 to 28, so the date is valid in any month and is never left out.
      const CalendarTime t = make_time(2000 + base / 100000, 1 + i % 12, 1 + i % 28, i % 24, 0, 0);
      const char* dt = format_datetime(t, true, false, false);
      // The year starts after the six characters of "DD-MM-". It is the part that differs between
      // the threads for the same i.
      if (std::stoi(std::string(dt + 6, 4)) != t.year) ++wrong;
    }
  };
  std::thread a(work, 100000), b(work, 900000);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
