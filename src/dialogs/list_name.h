// SPDX-License-Identifier: GPL-3.0-or-later
// The name of a list ("Nowa lista:", "Nazwa listy:"): one line of text with "OK" and "Anuluj". "OK"
// takes only a name the lists accept (market/watch_lists.h): not empty, not another list's, short
// enough; a refused one is told in a box and the page stays. A state machine without widgets;
// dialogs.h runs it.
//
// User-interface thread only. The entry points take the market lock themselves.
#pragma once

#include "market/watch_lists.h"

struct ListNameDialog {
  const char* caption;             // the page's caption, CP1250
  char typed[LIST_NAME_BYTES + 1];  // the line's text, CP1250
  int index;                       // the list being renamed, -1 for a new one
  bool closing;                    // a soft key ended the page: a deactivation then cancels nothing
};

// The page for list index (-1: a new list), the line holding name.
void list_name_open(ListNameDialog* dialog, const char* caption, const char* name, int index);
// The line's text changed (CP1250).
void list_name_typed(ListNameDialog* dialog, const char* text);
// Soft key 1 "OK": IDOK for a name the lists accept, else the refusal's box and 0 (the page stays);
// 2 "Anuluj": IDCANCEL.
int list_name_soft_key(ListNameDialog* dialog, int key);
// The program lost activation: IDCANCEL unless a soft key already ended it, then 0.
int list_name_deactivated(ListNameDialog* dialog);
