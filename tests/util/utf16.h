// SPDX-License-Identifier: GPL-3.0-or-later
// CP1250 to and from UTF-16 by the code page's own table, for tests that check the table against
// what the compiler makes of UTF-16 literals; the program itself converts through UTF-8 only.
#pragma once

#include <string>

#include "util/text.h"

inline std::u16string utf16_of(const char* cp1250) {
  std::u16string out;
  if (cp1250)
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(cp1250); *p; ++p)
      out += cp1250::to_unicode(*p);
  return out;
}

// Characters the code page lacks become '?'.
inline std::string cp1250_of(const std::u16string& text) {
  std::string out;
  for (char16_t u : text) {
    const int b = cp1250::from_unicode(u);
    out += static_cast<char>(b < 0 ? '?' : b);
  }
  return out;
}
