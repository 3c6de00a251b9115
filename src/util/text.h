// SPDX-License-Identifier: GPL-3.0-or-later
// CP1250 texts: the program's 8-bit code page, its literals, and the conversions to and from UTF-8.
//
// Inside the program every text is CP1250, as on the wire. Sources are UTF-8, so Polish literals are
// written "Walor już jest na liście."_pl and become CP1250 bytes at compile time; a character that
// CP1250 cannot hold is a compile error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace cp1250 {

// Unicode code point of each byte 0x80..0xFF. The five bytes the code page leaves undefined map to
// the C1 control of the same value, so every byte survives a round trip.
inline constexpr char16_t upper_half[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

constexpr char16_t to_unicode(unsigned char c) { return c < 0x80 ? c : upper_half[c - 0x80]; }

// The CP1250 byte of a code point, or -1 when the code page has none.
constexpr int from_unicode(char32_t u) {
  if (u < 0x80) return static_cast<int>(u);
  for (int i = 0; i < 128; ++i)
    if (upper_half[i] == u) return 0x80 + i;
  return -1;
}

// Decodes one UTF-8 sequence at s[*i] (advancing *i); malformed input yields U+FFFD.
constexpr char32_t decode_utf8(const char* s, std::size_t n, std::size_t* i) {
  unsigned char c = static_cast<unsigned char>(s[*i]);
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  ++*i;
  if (extra < 0) return 0xFFFD;
  char32_t u = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
  for (int k = 0; k < extra; ++k) {
    if (*i >= n || (static_cast<unsigned char>(s[*i]) >> 6) != 2) return 0xFFFD;
    u = (u << 6) | (static_cast<unsigned char>(s[*i]) & 0x3F);
    ++*i;
  }
  return u;
}

template <std::size_t N>
struct Utf8Literal {
  char text[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

template <std::size_t N>
struct Narrow {
  char text[N]{};
};


template <Utf8Literal L>
consteval auto narrow_literal() {
  Narrow<sizeof(L.text)> out{};
  std::size_t i = 0, o = 0, n = sizeof(L.text) - 1;
  while (i < n) {
    int b = from_unicode(decode_utf8(L.text, n, &i));
    if (b < 0) throw "character not in CP1250";  // a compile error in a consteval context
    out.text[o++] = static_cast<char>(b);
  }
  out.text[o] = 0;
  return out;
}

template <Utf8Literal L>
inline constexpr auto literal_storage = narrow_literal<L>();

}  // namespace cp1250

// "Łączy z: "_pl — the CP1250 bytes of a UTF-8 literal, in static storage.
template <cp1250::Utf8Literal L>
constexpr const char* operator""_pl() {
  return cp1250::literal_storage<L>.text;
}

// Copies text into out (cap bytes), cut to cap - 1 bytes, always terminated when cap > 0; a null
// text copies as empty. Returns the bytes copied, the terminator not counted. Inline so that the
// quote simulator, which links nothing of the program, has it too.
inline std::size_t copy_text(char* out, std::size_t cap, const char* text) {
  if (cap == 0) return 0;
  std::size_t n = text ? strnlen(text, cap - 1) : 0;
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
  return n;
}

// Appends text to the terminated text in out (cap bytes), cut so that out keeps its terminator
// within cap; a null text appends nothing and a zero capacity writes nothing. Returns the length
// of out afterwards.
inline std::size_t append_text(char* out, std::size_t cap, const char* text) {
  if (cap == 0) return 0;
  std::size_t n = strnlen(out, cap - 1);
  if (text)
    while (*text && n + 1 < cap) out[n++] = *text++;
  out[n] = 0;
  return n;
}

// Copies a text into a fixed-size field of a record, or such a field out into a text: at most
// text_size bytes of text are read (a field that fills its size has no terminator), cut to
// cap - 1 bytes, and the rest of out is zeroed, so a record written out whole carries no stale
// bytes. A null text copies as empty; a zero capacity writes nothing. Returns the bytes copied.
inline std::size_t copy_field(char* out, std::size_t cap, const char* text, std::size_t text_size) {
  if (cap == 0) return 0;
  const std::size_t limit = text_size < cap - 1 ? text_size : cap - 1;
  const std::size_t n = text ? strnlen(text, limit) : 0;
  if (n) std::memcpy(out, text, n);
  std::memset(out + n, 0, cap - n);
  return n;
}

// CP1250 → UTF-8 into out (capacity cap, always terminated); returns the bytes written.
std::size_t cp1250_to_utf8(const char* text, char* out, std::size_t cap);
// The whole text as UTF-8, for files and the terminal; a null text gives the empty one. Paths
// never take this road: they are UTF-8 from the start.
std::string utf8_of(const char* text);

// The next line of a text file's contents from *at on, without its "\n" and a "\r" before it,
// into *line, *at moved past it: 1 a line, 0 at the end, -1 when the text ends inside a line (a
// file cut short).
int next_text_line(const std::string& text, size_t* at, std::string* line);
// UTF-8 → CP1250 into out; characters the code page lacks become '?'. Returns the bytes written.
std::size_t utf8_to_cp1250(const char* text, char* out, std::size_t cap);
