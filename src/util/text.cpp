// SPDX-License-Identifier: GPL-3.0-or-later
// CP1250 conversions to and from UTF-8: files, the terminal and the window system.
#include "util/text.h"

std::size_t cp1250_to_utf8(const char* text, char* out, std::size_t cap) {
  if (cap == 0) return 0;
  std::size_t o = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    char16_t u = cp1250::to_unicode(*p);
    if (u < 0x80) {
      if (o + 1 >= cap) break;
      out[o++] = static_cast<char>(u);
    } else if (u < 0x800) {
      // A character that does not fit whole, with room left for the terminator, ends the copy, so
      // no sequence is cut in half.
      if (o + 2 >= cap) break;
      // U+0142 becomes C5 82: 0x142 >> 6 is 5 and the low six bits are 2.
      out[o++] = static_cast<char>(0xC0 | (u >> 6));
      out[o++] = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      if (o + 3 >= cap) break;
      out[o++] = static_cast<char>(0xE0 | (u >> 12));
      out[o++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out[o++] = static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  out[o] = 0;
  return o;
}

std::string utf8_of(const char* text) {
  if (!text) return {};
  // Every CP1250 character takes at most three bytes of UTF-8.
  std::string out(std::strlen(text) * 3 + 1, '\0');
  // The size passed includes the terminator's byte; resizing to the returned length drops it and
  // the unused tail.
  out.resize(cp1250_to_utf8(text, out.data(), out.size()));
  return out;
}

std::size_t utf8_to_cp1250(const char* text, char* out, std::size_t cap) {
  if (cap == 0) return 0;
  std::size_t n = 0;
  while (text[n]) ++n;
  std::size_t i = 0, o = 0;
  while (i < n && o + 1 < cap) {
    // Decoding moves i at least one byte even on malformed input, so the loop ends; the resulting
    // U+FFFD has no CP1250 byte and becomes '?'.
    int b = cp1250::from_unicode(cp1250::decode_utf8(text, n, &i));
    out[o++] = static_cast<char>(b < 0 ? '?' : b);
  }
  out[o] = 0;
  return o;
}

int next_text_line(const std::string& text, size_t* at, std::string* line) {
  if (*at >= text.size()) return 0;
  const size_t end = text.find('\n', *at);
  // *at and *line are still unchanged here, so the unfinished tail starts at *at.
  if (end == std::string::npos) return -1;
  line->assign(text, *at, end - *at);
  *at = end + 1;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return 1;
}
