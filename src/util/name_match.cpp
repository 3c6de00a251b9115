// SPDX-License-Identifier: GPL-3.0-or-later
// Name comparison and search over CP1250 names: letter classes by alphabet and by phone key,
// Polish letters folded to their base letters.
#include "util/name_match.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "util/text.h"

namespace {

// find_name_match does not look into longer names.
constexpr int MATCH_TEXT_LIMIT = 200;

// Both match tables map a byte to its class; bytes outside every class map to 0 and so match
// each other.
using MatchTable = std::array<uint8_t, 256>;

constexpr void put_class(MatchTable& t, const char* letters, uint8_t code) {
  for (const char* p = letters; *p; ++p) t[static_cast<unsigned char>(*p)] = code;
}

constexpr void put_common(MatchTable& t) {
  t[' '] = 1;
  for (int d = 0; d < 10; ++d) t['0' + d] = static_cast<uint8_t>(2 + d);
}

// Every letter of the Polish alphabet, in both cases, has its own class 12..46.
constexpr MatchTable alphabet_table = [] {
  MatchTable t{};
  put_common(t);
  const char* upper = "AĄBCĆDEĘFGHIJKLŁMNŃOÓPQRSŚTUVWXYZŹŻ"_pl;
  const char* lower = "aąbcćdeęfghijklłmnńoópqrsśtuvwxyzźż"_pl;
  for (int i = 0; upper[i]; ++i) {
    t[static_cast<unsigned char>(upper[i])] = static_cast<uint8_t>(12 + i);
    t[static_cast<unsigned char>(lower[i])] = static_cast<uint8_t>(12 + i);
  }
  return t;
}();
static_assert(alphabet_table['Z'] == 44 && alphabet_table['z'] == 44);

// A letter takes the class of the phone key that carries it (the class of digit 2 is 4, ...).
constexpr MatchTable keypad_table = [] {
  MatchTable t{};
  put_common(t);
  put_class(t, "ABCĄĆabcąć"_pl, 4);
  put_class(t, "DEFĘdefę"_pl, 5);
  put_class(t, "GHIghi", 6);
  put_class(t, "JKLŁjklł"_pl, 7);
  put_class(t, "MNOŃÓmnońó"_pl, 8);
  put_class(t, "PQRSŚpqrsś"_pl, 9);
  put_class(t, "TUVtuv", 10);
  put_class(t, "WXYZŹŻwxyzźż"_pl, 11);
  return t;
}();
static_assert(keypad_table['2'] == 4 && keypad_table['w'] == 11);

// Polish letters to their base letters; every other byte to itself.
constexpr std::array<uint8_t, 256> base_letter = [] {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
  const char* polish = "ĄąĆćĘęŁłŃńÓóŚśŹźŻż"_pl;
  const char* plain = "AaCcEeLlNnOoSsZzZz";
  for (int i = 0; polish[i]; ++i) t[static_cast<unsigned char>(polish[i])] = static_cast<uint8_t>(plain[i]);
  return t;
}();

}  // namespace

int equal_nocase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : 1;
  if (std::strlen(a) != std::strlen(b)) return 1;
  for (; *a; ++a, ++b) {
    if (*a == *b) continue;
    // Only ASCII letters compare without case; setting bit 0x20 lowers them.
    const char la = static_cast<char>(*a | 0x20), lb = static_cast<char>(*b | 0x20);
    if (la < 'a' || la > 'z' || la != lb) return 1;
  }
  return 0;
}

void fold_polish_lower(char* text) {
  if (text == nullptr) return;
  for (; *text; ++text) *text = static_cast<char>(base_letter[static_cast<unsigned char>(*text)] | 0x20);
}

int polish_letter_key(unsigned char letter) {
  const uint8_t base = base_letter[letter];
  return base == letter ? 0 : base & ~0x20;
}

int find_name_match(const char* pattern, int pattern_length, const char* text, bool keypad) {
  if (pattern == nullptr || text == nullptr || pattern_length <= 0) return -1;
  const int length = static_cast<int>(strnlen(text, MATCH_TEXT_LIMIT + 1));
  if (length > MATCH_TEXT_LIMIT || length < pattern_length) return -1;
  char folded[MATCH_TEXT_LIMIT + 1];
  std::memcpy(folded, text, static_cast<size_t>(length) + 1);
  fold_polish_lower(folded);
  // The pattern is folded the same way: the alphabet table tells "Ą" from "A", and a folded text
  // holds only the base letter, so a Polish letter typed as such would never match.
  const MatchTable& table = keypad ? keypad_table : alphabet_table;
  uint8_t key[MATCH_TEXT_LIMIT];
  for (int k = 0; k < pattern_length; ++k)
    key[k] = table[static_cast<unsigned char>(base_letter[static_cast<unsigned char>(pattern[k])] | 0x20)];
  for (int start = 0; start <= length - pattern_length; ++start) {
    int k = 0;
    while (k < pattern_length && key[k] == table[static_cast<unsigned char>(folded[start + k])]) ++k;
    if (k == pattern_length) return start;
  }
  return -1;
}

int compare_names(const char* a, const char* b) {
  if (a == nullptr || a[0] == 0) return 1;
  if (b == nullptr || b[0] == 0) return -1;
  const size_t la = std::strlen(a), lb = std::strlen(b);
  const size_t n = la < lb ? la : lb;
  for (size_t i = 0; i < n; ++i) {
    // Signed bytes: the Polish letters (0x80 up) are negative and sort before all of ASCII.
    int ca = static_cast<signed char>(a[i]);
    int cb = static_cast<signed char>(b[i]);
    if (ca >= 0x61) ca -= 0x20;
    if (cb >= 0x61) cb -= 0x20;
    if (ca != cb) return ca < cb ? 1 : -1;
  }
  if (la == lb) return 0;
  return la < lb ? 1 : -1;
}
