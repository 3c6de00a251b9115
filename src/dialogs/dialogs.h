// SPDX-License-Identifier: GPL-3.0-or-later
// Running the dialogs: the host a back-end provides to show each one as a full-window page until
// it ends, and the commands that open them. The state machines are in add_instrument.h,
// server_user.h and chart/chart_settings.h.
//
// User-interface thread only.
#pragma once

#include <cstddef>

#include "chart/chart_settings.h"
#include "dialogs/add_instrument.h"
#include "dialogs/find_watched.h"
#include "dialogs/list_name.h"
#include "dialogs/portfolio_dialogs.h"
#include "dialogs/price_alert.h"
#include "dialogs/server_user.h"

// How the dialogs are shown, installed as platform.h describes (nullptr or a null member: the
// dialog ends at once as by "Anuluj", changing nothing). Each member shows its page with the soft
// keys "OK" (1) and "Anuluj" (2) in place of the main bar, drives the state's entry points and
// returns only when the page has ended, with the result the entry point gave (IDOK or IDCANCEL).
struct DialogHost {
  int (*group_dialog)(AddInstrument* state) = nullptr;
  int (*add_dialog)(AddInstrument* state) = nullptr;
  int (*server_dialog)(ServerDialog* dialog) = nullptr;
  int (*user_dialog)(UserDialog* dialog) = nullptr;
  int (*chart_dialog)(ChartSettingsDialog* dialog) = nullptr;
  int (*price_alert_dialog)(PriceAlertDialog* dialog) = nullptr;
  int (*find_dialog)(FindWatched* find) = nullptr;
  int (*list_name_dialog)(ListNameDialog* dialog) = nullptr;
  int (*transaction_dialog)(AddTransactionDialog* dialog) = nullptr;
  int (*transaction_list_dialog)(TransactionListDialog* dialog) = nullptr;
};
void dialogs_set_host(const DialogHost* host);

// Command 294: the group dialog, then on "OK" the add dialog; the state is released afterwards.
// IDOK when an instrument was chosen (its addition may still have been refused by its own box).
int run_add_instrument();
// Command 273.
int run_server_dialog();
// Command 326.
int run_user_dialog();
// Command 386 with the chart's current type and flag; on IDOK *type and *black_white are the new
// current ones.
int run_chart_settings(int* type, bool* black_white);
// Command 391 for a watched instrument: IDOK when the levels were set (or the alert removed).
int run_price_alert(const char* code);
// "Portfel ▸ Dodaj transakcję..." for an instrument: IDOK when a transaction was added.
int run_add_transaction(const char* code);
// "Portfel ▸ Lista transakcji...": IDOK when one was deleted.
int run_transaction_list();
// "Znajdź walor:": IDOK with the watch slot found in *slot, else IDCANCEL (*slot -1).
int run_find_watched(int* slot);
// A list's name asked for (caption CP1250; index -1 for a new list, else the list renamed, whose
// name the line starts with): IDOK with a name the lists accept in out, else IDCANCEL.
int run_list_name(const char* caption, int index, char* out, size_t cap);
// The login prompt's dialog (the session's login_dialog hook): shows user and an empty password;
// 1 when confirmed with both boxes copied out (at most 30 characters each), 0 when cancelled.
int login_dialog(char* user, int user_cap, char* password, int password_cap);
