// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: the protocol parsers and the name search on arbitrary bytes, and the formatting
// operations on arbitrary values, so no input reads or writes outside its buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "util/convert.h"
#include "util/format.h"
#include "util/name_match.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Parsers see the input as one NUL-terminated field, as the field splitter hands them.
  char text[512];
  const size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
  std::memcpy(text, data, n);
  text[n] = 0;

  uint8_t extra = 0;
  const int32_t price = parse_price(text, &extra);
  const int32_t number = parse_int(text);
  const char* half = text + std::strlen(text) / 2;
  const CalendarTime t = parse_exchange_time(text, half);
  const uint32_t seconds = to_epoch_seconds(t, (number & 1) != 0);
  from_epoch_seconds(static_cast<int64_t>(number) * 7919, true);
  utc_to_warsaw(static_cast<uint32_t>(number));

  const int pattern_length = static_cast<int>(std::strlen(half));
  find_name_match(half, pattern_length, text, true);
  find_name_match(text, static_cast<int>(std::strlen(text)) / 3, half, false);
  compare_names(text, half);
  equal_nocase(text, half);

  format_int(number, number % 13, (number & 2) != 0);
  format_uint(static_cast<uint32_t>(price), price % 12, true);
  format_price4(price, true, extra);
  format_quote_price(number, (price & 1) != 0, true, extra);
  format_fixed2(price);
  format_volume_short(static_cast<uint32_t>(number), static_cast<int>(extra % 12), true);
  format_datetime(t, true, true, (number & 4) != 0);
  format_unix_datetime(seconds, true, true, true, true);
  format_clock(t, true, true, true, false);
  format_clock_seconds(number, true, true, true);
  format_percent_of(static_cast<uint32_t>(price), static_cast<uint32_t>(number));
  percent_change(static_cast<float>(price), static_cast<float>(number));
  trading_status_text(static_cast<unsigned>(number), true);
  return 0;
}
