// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog commands: each prepares its state, lets the installed host show the page until it
// ends, and cleans up after it.
#include "dialogs/dialogs.h"

#include <string.h>  // explicit_bzero

#include "platform/platform.h"
#include "util/text.h"

namespace {

// Runs each dialog as one blocking call: the open function fills a state, the host's member
// receives a pointer to it, and the outcome is read from it after the host returns. Most states
// are locals of these functions, so a host must not keep the pointer. A host result other than
// IDOK counts as a cancel.
template <typename State>
int cancel_at_once(State*) {
  return IDCANCEL;
}

// The entries are matched to the members of DialogHost by position; a member added there needs its
// entry at the same place here.
const DialogHost default_host = {cancel_at_once<AddInstrument>, cancel_at_once<AddInstrument>,
                                 cancel_at_once<ServerDialog>, cancel_at_once<UserDialog>,
                                 cancel_at_once<ChartSettingsDialog>, cancel_at_once<PriceAlertDialog>,
                                 cancel_at_once<FindWatched>, cancel_at_once<ListNameDialog>,
                                 cancel_at_once<AddTransactionDialog>, cancel_at_once<TransactionListDialog>};
InstalledHost<DialogHost> dialog_host(default_host);

// The add dialog's list sits below the combo box and the two labels; the back-end lays it out.
constexpr int LIST_WIDTH = 236, LIST_HEIGHT = 200;

}  // namespace

void dialogs_set_host(const DialogHost* host) { dialog_host.install(host); }

int run_add_instrument() {
  static AddInstrument state;  // large for a stack; one command runs at a time
  // Being static, the state starts zero-filled and later holds what the previous run left, the two
  // cases this call accepts.
  group_dialog_open(&state);
  int result = dialog_host(&DialogHost::group_dialog)(&state);
  if (result == IDOK) {
    // The chosen group travels through the settings: the group dialog's OK stores "cselCbWW",
    // which this call reads back.
    add_dialog_open(&state, LIST_WIDTH, LIST_HEIGHT);
    result = dialog_host(&DialogHost::add_dialog)(&state);
  }
  // Reached on cancel too; it nulls the bitmap pointer, so the release at the start of the next
  // run frees nothing twice.
  add_instrument_end(&state);
  return result == IDOK ? IDOK : IDCANCEL;
}

int run_server_dialog() {
  ServerDialog dialog;
  server_dialog_open(&dialog);
  return dialog_host(&DialogHost::server_dialog)(&dialog) == IDOK ? IDOK : IDCANCEL;
}

int run_user_dialog() {
  UserDialog dialog;
  user_dialog_open(&dialog);
  const int result = dialog_host(&DialogHost::user_dialog)(&dialog);
  // The result is held in a variable so that the wipe runs after a confirmation and a cancel
  // alike.
  user_dialog_wipe(&dialog);
  return result == IDOK ? IDOK : IDCANCEL;
}

int run_chart_settings(int* type, bool* black_white) {
  ChartSettingsDialog dialog;
  chart_settings_open(&dialog, *type, *black_white);
  // On a cancel the caller's values stay as they were, although the dialog's black_white may
  // already have been toggled.
  if (dialog_host(&DialogHost::chart_dialog)(&dialog) != IDOK) return IDCANCEL;
  *type = dialog.type;
  *black_white = dialog.black_white;
  return IDOK;
}

int run_price_alert(const char* code) {
  PriceAlertDialog dialog;
  // When the open function refuses the code, no page is shown and the caller sees a cancel.
  if (!price_alert_open(&dialog, code)) return IDCANCEL;
  return dialog_host(&DialogHost::price_alert_dialog)(&dialog) == IDOK ? IDOK : IDCANCEL;
}

int run_add_transaction(const char* code) {
  AddTransactionDialog dialog;
  if (!add_transaction_open(&dialog, code)) return IDCANCEL;
  return dialog_host(&DialogHost::transaction_dialog)(&dialog) == IDOK ? IDOK : IDCANCEL;
}

int run_transaction_list() {
  TransactionListDialog dialog;
  transaction_list_open(&dialog);
  return dialog_host(&DialogHost::transaction_list_dialog)(&dialog) == IDOK ? IDOK : IDCANCEL;
}

int run_find_watched(int* slot) {
  FindWatched find;
  find_watched_open(&find);
  // IDOK alone is not enough: with a negative slot the command still reports IDCANCEL and -1.
  const bool found = dialog_host(&DialogHost::find_dialog)(&find) == IDOK && find.slot >= 0;
  *slot = found ? find.slot : -1;
  return found ? IDOK : IDCANCEL;
}

int run_list_name(const char* caption, int index, char* out, size_t cap) {
  ListNameDialog dialog;
  // Starts empty, so a new list (index -1) opens with an empty line.
  char name[LIST_NAME_BYTES + 1] = "";
  if (index >= 0) (void)watch_list_name(index, name, sizeof name);
  list_name_open(&dialog, caption, name, index);
  const bool named = dialog_host(&DialogHost::list_name_dialog)(&dialog) == IDOK;
  // A cancel empties out as well, so whatever the caller had there is lost.
  copy_text(out, cap, named ? dialog.typed : "");
  return named ? IDOK : IDCANCEL;
}

int login_dialog(char* user, int user_cap, char* password, int password_cap) {
  UserDialog dialog;
  // user is read here before it is written, so it must hold a terminated string on entry; a cancel
  // leaves both buffers untouched.
  user_dialog_open_for_login(&dialog, user);
  const int result = dialog_host(&DialogHost::user_dialog)(&dialog);
  if (result == IDOK) {
    copy_text(user, static_cast<size_t>(user_cap), dialog.user);
    copy_text(password, static_cast<size_t>(password_cap), dialog.password);
  }
  // Must follow the copies above, which read the boxes from the state being wiped.
  user_dialog_wipe(&dialog);
  // IDCANCEL is 2 and would test as true, hence the translation to 1 and 0.
  return result == IDOK ? 1 : 0;
}
