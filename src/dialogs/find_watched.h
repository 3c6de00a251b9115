// SPDX-License-Identifier: GPL-3.0-or-later
// "Znajdź walor:": an instrument of the shown list found by what the person types, matched against
// its code and full name as the add list matches (by letter, or by the keypad with bQwerty clear).
// The first match in the list's order is the one shown and, on "OK", selected. A state machine
// without widgets; dialogs.h runs it.
//
// User-interface thread only. The entry points take the market lock themselves.
#pragma once

// The longest text the box takes, as the add list's type-ahead.
inline constexpr int FIND_TYPED_MAX = 30;

struct FindWatched {
  char typed[FIND_TYPED_MAX + 1];  // the box's text, CP1250
  int slot;                        // watch slot of the first match, -1 for none
  char found_text[136];            // "CODE; full name" of it, "brak wyników" for none, "" while empty
  bool closing;                    // a soft key ended the page: a deactivation then cancels nothing
};

void find_watched_open(FindWatched* find);
// The box's text changed (CP1250): the match is looked for again.
void find_watched_typed(FindWatched* find, const char* text);
// Soft key 1 "OK": IDOK with a match, 0 without one (the page stays); 2 "Anuluj": IDCANCEL.
int find_watched_soft_key(FindWatched* find, int key);
// The program lost activation: IDCANCEL unless a soft key already ended it, then 0.
int find_watched_deactivated(FindWatched* find);
