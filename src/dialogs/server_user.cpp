// SPDX-License-Identifier: GPL-3.0-or-later
// The server and user dialogs: the boxes filled from the server settings block, stored back on
// "OK", the password handed to the credential store and wiped from every buffer that held it.
#include "dialogs/server_user.h"

#include <string.h>  // explicit_bzero

#include <cstring>

#include "net/credentials.h"
#include "net/server_settings.h"
#include "platform/platform.h"
#include "util/text.h"

namespace {

// Copies text into a box of capacity bytes, cut to the box's length.
void fill(char* box, int capacity, const char* text) { copy_text(box, static_cast<size_t>(capacity), text); }

// The whole field is cleared first, so nothing of a longer old text stays behind the new one.
void store_field(char* field, size_t size, const char* text, int longest) {
  std::memset(field, 0, size);
  const size_t cap = static_cast<size_t>(longest) + 1 < size ? static_cast<size_t>(longest) + 1 : size;
  copy_text(field, cap, text);
}

}  // namespace

char* server_dialog_field(ServerDialog* d, int control, int* capacity) {
  switch (control) {
    case SERVER_CONTROL_ADDRESS: *capacity = sizeof d->address; return d->address;
    case SERVER_CONTROL_PORT: *capacity = sizeof d->port; return d->port;
    case SERVER_CONTROL_GATEWAY1: *capacity = sizeof d->gateway1; return d->gateway1;
    case SERVER_CONTROL_GATEWAY2: *capacity = sizeof d->gateway2; return d->gateway2;
    default: *capacity = 0; return nullptr;
  }
}

char* user_dialog_field(UserDialog* d, int control, int* capacity) {
  switch (control) {
    case USER_CONTROL_NAME: *capacity = sizeof d->user; return d->user;
    case USER_CONTROL_PASSWORD: *capacity = sizeof d->password; return d->password;
    default: *capacity = 0; return nullptr;
  }
}

int server_dialog_set_text(ServerDialog* d, int control, const char* text) {
  int capacity;
  char* box = server_dialog_field(d, control, &capacity);
  if (!box) return -1;
  fill(box, capacity, text);
  return 0;
}

int user_dialog_set_text(UserDialog* d, int control, const char* text) {
  int capacity;
  char* box = user_dialog_field(d, control, &capacity);
  if (!box) return -1;
  if (control == USER_CONTROL_PASSWORD) explicit_bzero(box, static_cast<size_t>(capacity));
  fill(box, capacity, text);
  return 0;
}

void server_dialog_open(ServerDialog* d) {
  std::memset(d, 0, sizeof *d);
  apply_server_defaults();
  fill(d->address, sizeof d->address, g_server.server_address);
  fill(d->port, sizeof d->port, g_server.server_port);
  fill(d->gateway1, sizeof d->gateway1, g_server.gateway1_address);
  fill(d->gateway2, sizeof d->gateway2, g_server.gateway2_address);
}

int server_dialog_soft_key(ServerDialog* d, int key) {
  if (key == IDCANCEL) {
    d->closing = true;
    return IDCANCEL;
  }
  if (key != IDOK) return 0;
  // No check of the contents: a bad address or port shows when the session connects.
  store_field(g_server.server_address, sizeof g_server.server_address, d->address, SERVER_ADDRESS_MAX);
  store_field(g_server.server_port, sizeof g_server.server_port, d->port, SERVER_PORT_MAX);
  store_field(g_server.gateway1_address, sizeof g_server.gateway1_address, d->gateway1, SERVER_ADDRESS_MAX);
  store_field(g_server.gateway2_address, sizeof g_server.gateway2_address, d->gateway2, SERVER_ADDRESS_MAX);
  d->closing = true;
  return IDOK;
}

int server_dialog_deactivated(ServerDialog* d) {
  if (d->closing) return 0;
  d->closing = true;
  return IDCANCEL;
}

void user_dialog_wipe(UserDialog* d) { explicit_bzero(d, sizeof *d); }

void user_dialog_open(UserDialog* d) {
  user_dialog_wipe(d);
  fill(d->user, sizeof d->user, g_server.user_name);
  char stored[64] = "";
  // The dialog opens at once: a keyring that would put up its prompt first leaves the field empty.
  if (lookup_password_nowait(g_server.user_name, g_server.server_address, stored, sizeof stored) == PASSWORD_FOUND)
    fill(d->password, sizeof d->password, stored);
  explicit_bzero(stored, sizeof stored);
}

void user_dialog_open_for_login(UserDialog* d, const char* user) {
  user_dialog_wipe(d);
  fill(d->user, sizeof d->user, user);
  d->login_prompt = true;
}

int user_dialog_soft_key(UserDialog* d, int key) {
  if (key == IDCANCEL) {
    explicit_bzero(d->password, sizeof d->password);
    d->closing = true;
    return IDCANCEL;
  }
  if (key != IDOK) return 0;
  d->closing = true;
  if (d->login_prompt) return IDOK;  // the prompt's caller takes both boxes and wipes them
  store_field(g_server.user_name, sizeof g_server.user_name, d->user, USER_TEXT_MAX);
  // Refused only without a user name or server, or for an overlong text: there is then no account
  // the password could belong to, and the login prompt asks for both before the next start.
  if (d->password[0])
    (void)store_session_password(d->password);
  else
    (void)clear_password(g_server.user_name, g_server.server_address);
  explicit_bzero(d->password, sizeof d->password);
  d->closing = true;
  return IDOK;
}

int user_dialog_deactivated(UserDialog* d) {
  if (d->closing) return 0;
  explicit_bzero(d->password, sizeof d->password);
  d->closing = true;
  return IDCANCEL;
}
