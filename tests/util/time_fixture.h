// SPDX-License-Identifier: GPL-3.0-or-later
// A calendar time from its six fields, for the conversion and formatting tables.
#pragma once

#include <cstdint>

#include "util/convert.h"

inline CalendarTime make_time(int y, int mo, int d, int h, int mi, int s) {
  CalendarTime t{};
  t.year = static_cast<uint16_t>(y);
  t.month = static_cast<uint16_t>(mo);
  t.day = static_cast<uint16_t>(d);
  t.hour = static_cast<uint16_t>(h);
  t.minute = static_cast<uint16_t>(mi);
  t.second = static_cast<uint16_t>(s);
  return t;
}
