// SPDX-License-Identifier: GPL-3.0-or-later
// The portfolio's dialogs as state machines without widgets: "Dodaj transakcję" (date, buy or
// sell, quantity, price, commission and the instrument's multiplier, the current price offered)
// and "Transakcje" (the list of every transaction, one deleted at a time). A back-end shows the
// boxes and the list, fills them from the state after open and tells each change.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "market/portfolio.h"

enum : int {
  TRANSACTION_CONTROL_DATE = 520,
  TRANSACTION_CONTROL_SIDE = 521,  // the choice "Kupno" / "Sprzedaż"
  TRANSACTION_CONTROL_QUANTITY = 522,
  TRANSACTION_CONTROL_PRICE = 523,
  TRANSACTION_CONTROL_COMMISSION = 524,
  TRANSACTION_CONTROL_MULTIPLIER = 525,
  TRANSACTION_LIST_CONTROL = 530,
  TRANSACTION_LIST_DELETE = 531,
};

struct AddTransactionDialog {
  char code[sizeof(PortfolioTransaction::code) + 1];  // the instrument, CP1250
  char title[96];              // "Dodaj transakcję: KGHM", CP1250
  int decimals;                // places the price box takes: 4 currency pairs, 0 whole-point futures, else 2
  bool sell;                   // "Sprzedaż" chosen (else "Kupno")
  char date_text[16];          // "2026-12-24" (YYYYMMDD is taken too)
  char quantity_text[16];
  char price_text[24];         // starts as the current price, when there is one
  char commission_text[24];    // zł, "0" to start
  char multiplier_text[12];    // the instrument's multiplier in use
  char hint[64];               // "Posiadane: 100" (CP1250) while a position is held, else empty
  char error[96];              // why "OK" was refused (CP1250), empty when it was not
  bool closing;
};

// Opens for an instrument: today's date, the current price (the last, else the theoretical
// opening price), no commission, the multiplier in use for the code. Always 1.
int add_transaction_open(AddTransactionDialog* dialog, const char* code);
// A box holds text (control TRANSACTION_CONTROL_DATE … _MULTIPLIER).
void add_transaction_set_text(AddTransactionDialog* dialog, int control, const char* text);
void add_transaction_set_sell(AddTransactionDialog* dialog, bool sell);
// 1 "OK": the boxes read and the transaction added, IDOK; a box that is no value, or a sell beyond
// what is held, refuses with a box (and dialog->error) and 0. 2 "Anuluj": IDCANCEL. Other keys 0.
int add_transaction_soft_key(AddTransactionDialog* dialog, int key);
int add_transaction_deactivated(AddTransactionDialog* dialog);

inline constexpr int TRANSACTION_ROW_CAP = 96;
struct TransactionListDialog {
  int count;                   // rows, the portfolio's transactions in date order
  int selected;                // row chosen, -1 none
  bool changed;                // a transaction was deleted
  bool closing;
};
void transaction_list_open(TransactionListDialog* dialog);
// Row i as "2026-12-24  K  KGHM  100 × 131,50  prow. 19,00" (CP1250) into out.
const char* transaction_list_row(int index, char* out, int cap);
void transaction_list_select(TransactionListDialog* dialog, int row);
// "Usuń": asks, then deletes the selected transaction; refused with a box when a later sell then
// sells more than is held. 1 deleted, else 0.
int transaction_list_delete(TransactionListDialog* dialog);
// 1 "OK" and 2 "Anuluj" both end it: IDOK when something was deleted, else IDCANCEL.
int transaction_list_soft_key(TransactionListDialog* dialog, int key);
int transaction_list_deactivated(TransactionListDialog* dialog);
