// SPDX-License-Identifier: GPL-3.0-or-later
// Display texts of the views: integers, prices, abbreviated volumes, dates, clocks,
// trading phases and hexadecimal codes.
//
// Every operation writes into a buffer of its own per thread, so the network thread formatting its
// status line never overwrites a text the interface thread is drawing. Integer arithmetic only.
#include "util/format.h"

#include <array>
#include <cstring>

#include "util/text.h"

namespace {

// Longest texts: a sign, ten digits and three group dots; a price with four decimals and a space;
// an abbreviated volume padded to ten digits with grouping; a date with the longest month name.
constexpr int INT_CAPACITY = 16;
constexpr int PRICE_CAPACITY = 24;
constexpr int VOLUME_CAPACITY = 24;
constexpr int DATETIME_CAPACITY = 48;
constexpr int CLOCK_CAPACITY = 16;

constexpr uint32_t NO_VALUE_1000 = static_cast<uint32_t>(-1000);
constexpr uint32_t NO_VALUE_10 = static_cast<uint32_t>(-10);

constexpr uint32_t pow10[10] = {1,      10,      100,      1000,      10000,
                                100000, 1000000, 10000000, 100000000, 1000000000};

// "00" "01" ... "99": two digits per table read halves the divisions.
constexpr std::array<char, 200> digit_pairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[2 * i] = static_cast<char>('0' + i / 10);
    t[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();

int count_digits(uint32_t v) {
  return 1 + (v >= 10) + (v >= 100) + (v >= 1000) + (v >= 10000) + (v >= 100000) + (v >= 1000000) +
         (v >= 10000000) + (v >= 100000000) + (v >= 1000000000);
}

// Exactly n digits of v (zero-padded; v has at most n digits) ending at out + n.
char* put_fixed(char* out, uint32_t v, int n) {
  char* p = out + n;
  while (p - out >= 2) {
    p -= 2;
    std::memcpy(p, &digit_pairs[2 * (v % 100)], 2);
    v /= 100;
  }
  if (p != out) *--p = static_cast<char>('0' + v);
  return out + n;
}

// The digits of v by format_int's rules: width 1..10 takes the last `width` digits of the
// zero-padded ten-digit field, any other width drops the leading zeros; with group, a "." follows
// every digit that has a positive multiple of three digits after it. Returns the end of the text.
char* put_uint(char* out, uint32_t v, int width, bool group) {
  int n;
  if (width >= 1 && width <= 10) {
    n = width;
    if (width < 10) v %= pow10[width];
  } else {
    n = count_digits(v);
  }
  if (!group) return put_fixed(out, v, n);
  char digits[10];
  put_fixed(digits, v, n);
  for (int i = 0; i < n; ++i) {
    *out++ = digits[i];
    const int after = n - 1 - i;
    if (after > 0 && after % 3 == 0) *out++ = '.';
  }
  return out;
}

// Magnitude of a signed value without overflow at INT32_MIN.
uint32_t magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

char* put_int(char* out, int32_t value, int width, bool group) {
  if (value < 0) *out++ = '-';
  return put_uint(out, magnitude(value), width, group);
}

// The last two digits of v.
char* put2(char* out, uint32_t v) {
  std::memcpy(out, &digit_pairs[2 * (v % 100)], 2);
  return out + 2;
}

char* put_text(char* out, const char* s) {
  while (*s) *out++ = *s++;
  return out;
}

// The exchange's market-order codes stand instead of a price; nullptr for an ordinary price.
const char* price_code(int32_t price) {
  if (price == PRICE_PCRO) return "PCRO";
  if (price == PRICE_PKC) return "PKC";
  return nullptr;
}

char* put_price(char* out, int32_t price, bool group) {
  if (const char* code = price_code(price)) return put_text(out, code);
  if (price < 0) *out++ = '-';
  const uint32_t v = magnitude(price);
  const uint32_t whole = v / 100;
  if (group && whole >= 1000) {
    // One separator only, before the last three digits of the integer part, never a second one.
    out = put_fixed(out, whole / 1000, count_digits(whole / 1000));
    *out++ = ' ';
    out = put_fixed(out, whole % 1000, 3);
  } else {
    out = put_fixed(out, whole, count_digits(whole));
  }
  *out++ = ',';
  return put2(out, v % 100);
}

char* put_price4(char* out, int32_t price, bool group, uint8_t extra) {
  out = put_price(out, price, group);
  if (extra < 100 && price_code(price) == nullptr) out = put2(out, extra);
  return out;
}

// A zero price without extra digits means "no price" in the book and the tables.
bool blank_price(int32_t price, uint8_t extra) { return price == 0 && (extra == 0 || extra >= 100); }

// Month names in slots of 32 bytes, CP1250; index 0 is unused.
struct MonthName {
  char text[32];  // the name, NUL-terminated
  int length;     // its length in bytes
};
constexpr std::array<MonthName, 13> month_names = [] {
  const char* names[13] = {"",           "Styczeń"_pl,  "Luty"_pl,      "Marzec"_pl,   "Kwiecień"_pl,
                           "Maj"_pl,     "Czerwiec"_pl, "Lipiec"_pl,    "Sierpień"_pl, "Wrzesień"_pl,
                           "Październik"_pl, "Listopad"_pl, "Grudzień"_pl};
  std::array<MonthName, 13> t{};
  for (int m = 0; m < 13; ++m) {
    int i = 0;
    for (; names[m][i]; ++i) t[m].text[i] = names[m][i];
    t[m].length = i;
  }
  return t;
}();

char* put_datetime(char* out, const CalendarTime& t, bool show_date, bool show_time, bool month_names_flag) {
  const uint32_t month = t.month > 12 ? 12 : t.month;
  if (show_date && month != 0 && t.day != 0 && t.year > 1979) {
    if (month_names_flag) {
      out = put_uint(out, t.day, 0, false);
      *out++ = ' ';
      const MonthName& name = month_names[month];
      std::memcpy(out, name.text, static_cast<size_t>(name.length));
      out += name.length;
      *out++ = ' ';
      out = put_uint(out, t.year, 0, false);
    } else {
      out = put2(out, t.day);
      *out++ = '-';
      out = put2(out, month);
      *out++ = '-';
      out = put_uint(out, t.year, 4, false);
    }
    *out++ = ' ';
    *out++ = ' ';
  }
  if (show_time && t.hour < 24) {
    out = put2(out, t.hour);
    *out++ = ':';
    out = put2(out, t.minute);
    *out++ = ':';
    out = put2(out, t.second);
  }
  return out;
}

char* put_clock(char* out, uint32_t h, uint32_t m, uint32_t s, bool hours, bool minutes, bool seconds) {
  if (hours) {
    out = put2(out, h);
    if (minutes || seconds) *out++ = ':';
  }
  if (minutes) {
    out = put2(out, m);
    if (seconds) *out++ = ':';
  }
  if (seconds) out = put2(out, s);
  return out;
}

}  // namespace

const char* format_int(int32_t value, int width, bool group) {
  thread_local char buf[INT_CAPACITY];
  *put_int(buf, value, width, group) = 0;
  return buf;
}

const char* format_uint(uint32_t value, int width, bool group) {
  thread_local char buf[INT_CAPACITY];
  char* end = buf;
  if (value != 0 && value != NO_VALUE_1000 && value != NO_VALUE_10) end = put_uint(buf, value, width, group);
  *end = 0;
  return buf;
}

const char* format_price(int32_t price, bool group) {
  thread_local char buf[PRICE_CAPACITY];
  *put_price(buf, price, group) = 0;
  return buf;
}

const char* format_price4(int32_t price, bool group, uint8_t extra) {
  thread_local char buf[PRICE_CAPACITY];
  *put_price4(buf, price, group, extra) = 0;
  return buf;
}

const char* format_price4_or_blank(int32_t price, bool group, uint8_t extra) {
  thread_local char buf[PRICE_CAPACITY];
  char* end = buf;
  if (!blank_price(price, extra)) end = put_price4(buf, price, group, extra);
  *end = 0;
  return buf;
}

const char* format_quote_price(int32_t price, bool decimals, bool group, uint8_t extra) {
  thread_local char buf[PRICE_CAPACITY];
  char* end = buf;
  if (const char* code = price_code(price))
    end = put_text(buf, code);
  else if (blank_price(price, extra))
    end = buf;
  else if (!decimals)
    end = put_int(buf, price / 100, 0, false);
  else
    end = put_price4(buf, price, group, extra);
  *end = 0;
  return buf;
}

const char* format_fixed2(int32_t hundredths) {
  thread_local char buf[INT_CAPACITY];
  char* out = buf;
  if (hundredths < 0) *out++ = '-';
  const uint32_t v = magnitude(hundredths);
  out = put_uint(out, v / 100, 0, false);
  *out++ = ',';
  out = put2(out, v % 100);
  *out = 0;
  return buf;
}

int32_t percent_change(float difference, float base) {
  if (base == 0.0f) return 0;
  const float r = difference * 100.0f / base * 100.0f;
  // Outside the 32-bit range (or not a number) the conversion would be undefined.
  if (!(r > -2147483648.0f)) return r != r ? 0 : INT32_MIN;
  if (!(r < 2147483648.0f)) return INT32_MAX;
  return static_cast<int32_t>(r);
}

const char* format_volume_short(uint32_t value, int width, bool group) {
  thread_local char buf[VOLUME_CAPACITY];
  char* out = buf;
  const uint32_t q = value / 1000;
  // whole part, one truncated decimal digit (shown when above 0), unit
  uint32_t whole = value;
  uint32_t digit = 0;
  const char* unit = "";
  if (value == 0) {
    buf[0] = 0;
    return buf;
  } else if (value < 1000) {
    whole = value;
  } else if (value < 10000) {
    whole = q;
    digit = value % 1000 / 100;
    unit = "k";
  } else if (value < 1000000) {
    whole = q;
    unit = "k";
  } else if (value < 10000000) {
    whole = q / 1000;
    digit = q % 1000 / 100;
    unit = "M";
  } else if (value < 1000000000) {
    whole = q / 1000;
    unit = "M";
  } else {
    const uint32_t m = value / 1000000;
    whole = m / 1000;
    digit = m % 1000 / 100;
    unit = "md";
  }
  out = put_uint(out, whole, width, group);
  if (digit > 0) {
    *out++ = ',';
    *out++ = static_cast<char>('0' + digit);
  }
  out = put_text(out, unit);
  *out = 0;
  return buf;
}

void dots_to_spaces(char* text) {
  if (text == nullptr) return;
  for (; *text; ++text)
    if (*text == '.') *text = ' ';
}

const char* format_datetime(const CalendarTime& t, bool show_date, bool show_time, bool month_names_flag) {
  thread_local char buf[DATETIME_CAPACITY];
  *put_datetime(buf, t, show_date, show_time, month_names_flag) = 0;
  return buf;
}

const char* format_unix_datetime(int64_t seconds, bool local, bool show_date, bool show_time,
                                 bool month_names_flag) {
  thread_local char buf[DATETIME_CAPACITY];
  const CalendarTime t = from_epoch_seconds(seconds, local);
  *put_datetime(buf, t, show_date, show_time, month_names_flag) = 0;
  return buf;
}

const char* format_clock(const CalendarTime& t, bool hours, bool minutes, bool seconds, bool blank_midnight) {
  thread_local char buf[CLOCK_CAPACITY];
  char* end = buf;
  if (!(blank_midnight && t.hour == 0 && t.minute == 0 && t.second == 0))
    end = put_clock(buf, t.hour, t.minute, t.second, hours, minutes, seconds);
  *end = 0;
  return buf;
}

const char* format_clock_seconds(int32_t secs, bool hours, bool minutes, bool seconds) {
  thread_local char buf[CLOCK_CAPACITY];
  // The time of day of the count: a negative count is so many seconds before a midnight.
  int32_t day = secs % 86400;
  if (day < 0) day += 86400;
  const uint32_t s = static_cast<uint32_t>(day);
  *put_clock(buf, s / 3600, s % 3600 / 60, s % 60, hours, minutes, seconds) = 0;
  return buf;
}

const char* format_percent_of(uint32_t total, uint32_t part) {
  thread_local char buf[24];
  if (total == 0) return std::strcpy(buf, "0%");
  // In 64 bits: part x 100 overflows 32 bits from about 43 million on.
  uint64_t v = static_cast<uint64_t>(part) * 100 / total;
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  char* out = buf;
  while (n > 0) *out++ = digits[--n];
  *out++ = '%';
  *out = 0;
  return buf;
}

const char* trading_status_text(unsigned code, bool short_form) {
  thread_local char buf[2];
  const char* long_text = nullptr;
  const char* short_text = nullptr;
  switch (code & 0xFF) {
    case '1': long_text = short_text = "po sesji"; break;
    case '2': long_text = short_text = "równoważenie"_pl; break;
    case '3': long_text = short_text = "zawieszony"; break;
    case '4': long_text = "wznowienie obrotu"; short_text = "wzn.obrotu"; break;
    case 'C': long_text = "początek konsultacji"_pl; short_text = "pocz.konsult."; break;
    case 'E': long_text = "interwencja animatora"; short_text = "int.animatora"; break;
    case 'F': long_text = "koniec konsultacji"; short_text = "kon.konsult."; break;
    case 'I': long_text = "zakaz obrotu"; short_text = "zakaz obr."; break;
    case 'N': long_text = "interwencja nadzoru"; short_text = "int.nadzoru"; break;
    case 'O': long_text = short_text = "otwarcie"; break;
    case 'P': long_text = "przed otwarciem"; short_text = "przed otw."; break;
    case 'R': long_text = short_text = "dogrywka"; break;
    case 'S': long_text = short_text = "sesja"; break;
    case 'T': long_text = "status przejściowy"_pl; short_text = "st. przejśc."_pl; break;
    case 'X':
    case 'x': long_text = short_text = ""; break;
    case 'Z': long_text = "przerwanie obrotu"; short_text = "przerw.obrotu"; break;
    default:
      buf[0] = static_cast<char>(code & 0xFF);
      buf[1] = 0;
      return buf;
  }
  return short_form ? short_text : long_text;
}

namespace {
char* put_hex(char* out, uint32_t v, int digits) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) *out++ = hex[(v >> (4 * i)) & 0xF];
  return out;
}
}  // namespace

const char* format_hex_word(uint32_t value) {
  thread_local char buf[8];
  *put_hex(buf, value, 4) = 0;
  return buf;
}

const char* format_hex_dword(uint32_t value, bool dot) {
  thread_local char buf[12];
  char* out = put_hex(buf, value >> 16, 4);
  if (dot) *out++ = '.';
  *put_hex(out, value, 4) = 0;
  return buf;
}
