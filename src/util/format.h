// SPDX-License-Identifier: GPL-3.0-or-later
// Display texts: numbers, prices, volumes, times, trading phases and hexadecimal codes. All CP1250.
//
// Each operation returns a buffer of its own, per thread, valid until that thread's next call of the
// same operation: copy or draw the text at once.
#pragma once

#include <cstdint>

#include "util/convert.h"

const char* format_int(int32_t value, int width, bool group);
// Empty for 0, -1000 and -10 (no value).
const char* format_uint(uint32_t value, int width, bool group);
const char* format_price(int32_t price, bool group);
const char* format_price4(int32_t price, bool group, uint8_t extra);
const char* format_price4_or_blank(int32_t price, bool group, uint8_t extra);
const char* format_quote_price(int32_t price, bool decimals, bool group, uint8_t extra);
const char* format_fixed2(int32_t hundredths);
// Hundredths of a percent of difference / base (single precision); base 0 gives 0.
int32_t percent_change(float difference, float base);
const char* format_volume_short(uint32_t value, int width, bool group);
void dots_to_spaces(char* text);
const char* format_datetime(const CalendarTime& t, bool show_date, bool show_time, bool month_names);
const char* format_unix_datetime(int64_t seconds, bool local, bool show_date, bool show_time,
                                 bool month_names);
const char* format_clock(const CalendarTime& t, bool hours, bool minutes, bool seconds, bool blank_midnight);
const char* format_clock_seconds(int32_t secs, bool hours, bool minutes, bool seconds);
const char* format_percent_of(uint32_t total, uint32_t part);
const char* trading_status_text(unsigned code, bool short_form);
const char* format_hex_word(uint32_t value);
const char* format_hex_dword(uint32_t value, bool dot);
