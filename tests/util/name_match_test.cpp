// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the name matching: case-blind equality, Polish folding, the search by letter and by
// keypad, and the ordering of the instrument lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util/name_match.h"
#include "util/text.h"

namespace {

TEST(EqualNocase, Table) {
  struct Row {
    const char* a;
    const char* b;
    int expected;
  } rows[] = {
      {"abc", "ABC", 0}, {"EURPLN", "eurpln", 0}, {"a1", "A1", 0},   {"", "", 0},
      {"abc", "abd", 1}, {"abc", "abcd", 1},      {"abcd", "abc", 1}, {"@", "`", 1},
      {"[", "{", 1},     {"ą"_pl, "Ą"_pl, 1},
  };
  for (const Row& r : rows) EXPECT_EQ(equal_nocase(r.a, r.b), r.expected) << r.a << " " << r.b;
}

TEST(FoldPolishLower, Letters) {
  char text[64];
  std::strcpy(text, "ĄąĆćĘęŁłŃńÓóŚśŹźŻż ABC xyz 09"_pl);
  fold_polish_lower(text);
  EXPECT_STREQ(text, "aacceellnnoosszzzz abc xyz 09");
}

TEST(FindNameMatch, Table) {
  const std::string a200(200, 'x'), a201(201, 'x');
  const std::string end200 = std::string(199, '.') + "k";
  struct Row {
    const char* pattern;
    const char* text;
    bool keypad;
    int expected;
  } rows[] = {
      {"22", "CBA", true, 0},
      {"22", "CBA", false, -1},
      {"ab", "xxAB", false, 2},
      {"AB", "xxab", false, 2},
      {"ab", "xxĄB"_pl, false, 2},  // the text is folded to base letters
      {"ĄB"_pl, "xxab", false, 2},   // and the pattern the same way, with either table
      {"ć"_pl, "Ćma"_pl, false, 0},
      {"Ż"_pl, "xz", false, 1},
      {"ĄĆ"_pl, "ac", true, 0},
      {"5", "Łódź"_pl, true, 0},
      {"ł"_pl, "łódź"_pl, true, 0},
      {"3663", "KGHM", false, -1},
      {"5446", "KGHM", true, 0},
      {"x", "ABC", false, -1},
      {".", ",", true, 0},  // punctuation is one class
      {"kgh", "kg", true, -1},
      {"x", a200.c_str(), false, 0},
      {"x", a201.c_str(), false, -1},
      {"5", end200.c_str(), true, 199},
  };
  for (const Row& r : rows)
    EXPECT_EQ(find_name_match(r.pattern, static_cast<int>(std::strlen(r.pattern)), r.text, r.keypad), r.expected)
        << r.pattern << " in " << r.text;
  EXPECT_EQ(find_name_match("ab", 0, "ab", false), -1);
  EXPECT_EQ(find_name_match("abXYZ", 2, "ab", false), 0);  // only the given length counts
}

TEST(CompareNames, Table) {
  struct Row {
    const char* a;
    const char* b;
    int expected;
  } rows[] = {
      {"abc", "ABD", 1}, {"ABC", "abc", 0}, {"AB", "ABC", 1}, {"ABC", "AB", -1}, {"", "", 1},
      {"", "A", 1},      {"A", "", -1},     {"b", "a", -1},   {"Ąb"_pl, "Ab", 1},  // Polish first
      {"PKN", "PKO", 1}, {"[", "a", -1},
  };
  for (const Row& r : rows) EXPECT_EQ(compare_names(r.a, r.b), r.expected) << r.a << " " << r.b;
}

}  // namespace
