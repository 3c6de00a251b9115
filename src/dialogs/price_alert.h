// SPDX-License-Identifier: GPL-3.0-or-later
// The price-alert dialog ("Alarm cenowy") as a state machine without widgets: the upper and the
// lower level of one watched instrument, each box a price with the instrument's decimals or empty
// (no level), a button that clears both, and the current price as a hint beside them. A back-end
// shows the two boxes, their labels, the hint and the button, fills them from the state after open
// and tells each change.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "market/alerts.h"

enum : int {
  ALERT_CONTROL_UPPER = 510,
  ALERT_CONTROL_LOWER = 511,
  ALERT_CONTROL_CLEAR = 512,
  ALERT_CONTROL_LOSS = 513,  // the position's loss in percent
};

struct PriceAlertDialog {
  char code[sizeof(PriceAlert::code) + 1];  // the instrument, CP1250
  char title[160];       // "Alarm cenowy: KGHM", CP1250
  int decimals;          // 2, or 4 for the currency pairs: the boxes' format and the most they take
  char upper_text[24];   // what the upper box shows, CP1250; empty = no level
  char lower_text[24];   // the lower box
  char loss_text[24];    // the loss box: percent with at most two places, empty = none
  char hint[48];         // "Kurs: 131,50" (CP1250): the current price, empty when there is none
  bool upper_fired;      // the upper box still shows the stored level, which fired and is disarmed
  bool lower_fired;      // the same for the lower box
  bool loss_fired;       // and for the loss box
  char error[96];        // why "OK" was refused (CP1250), empty when it was not
  bool closing;          // a soft key ended it
};

// Opens for a watched instrument: levels already set are shown, a fired one marked so; a box
// without one starts empty, so that "OK" sets nothing the person did not type. The hint is the
// current price (the last, else the theoretical opening price). 1, or 0 when the instrument is not
// watched.
int price_alert_open(PriceAlertDialog* dialog, const char* code);
// The label of box ALERT_CONTROL_UPPER, ALERT_CONTROL_LOWER or ALERT_CONTROL_LOSS (CP1250): "Górny
// poziom:", or "Górny poziom (wyzwolony):" while it shows a level that fired; "Strata pozycji (%):".
const char* price_alert_label(const PriceAlertDialog* dialog, int control);
// A box now holds text (typed by the person). A text other than the box had is a new level: a
// fired mark goes, and "OK" arms it.
void price_alert_set_text(PriceAlertDialog* dialog, int control, const char* text);
// The "Wyczyść" button: every box empty, so "OK" removes the alert.
void price_alert_clear(PriceAlertDialog* dialog);
// 1 "OK": both boxes read (empty = no level) and the alert set, IDOK, every level armed but a fired
// one left as it was shown; a box that is not a price
// with at most the instrument's decimals refuses, 0, with dialog->error saying which. 2 "Anuluj":
// nothing changes, IDCANCEL. Another key 0.
int price_alert_soft_key(PriceAlertDialog* dialog, int key);
// Lost activation: IDCANCEL unless a soft key ended it (then 0).
int price_alert_deactivated(PriceAlertDialog* dialog);
