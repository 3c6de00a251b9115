// SPDX-License-Identifier: GPL-3.0-or-later
// Instrument names compared and searched: the case-blind equality of codes, the ordering of the
// instrument lists and the type-to-find search of the lists and the add-instrument dialog, by
// letter or by phone keypad. All CP1250.
#pragma once

// 0 when equal (ASCII letters compared without case), 1 when not.
int equal_nocase(const char* a, const char* b);
// Polish letters to their base letters, then every byte OR 0x20.
void fold_polish_lower(char* text);
// The letter key ('A'..'Z') of a Polish letter's base letter in either case ("Ł" and "ł" give 'L'),
// 0 for every other byte.
int polish_letter_key(unsigned char letter);
// First position where pattern matches text, or -1; keypad picks the phone-keypad classes.
int find_name_match(const char* pattern, int pattern_length, const char* text, bool keypad);
// 1 when a sorts before b, 0 when equal, -1 after; the ordering of the instrument lists.
int compare_names(const char* a, const char* b);
