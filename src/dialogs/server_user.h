// SPDX-License-Identifier: GPL-3.0-or-later
// The server dialog ("Serwer notowań:") and the user dialog ("Uzytkownik serwera:") as state
// machines without widgets: they edit the server settings block in memory (written at exit); the
// password goes to the credential store only. A back-end shows the edit boxes with the texts
// below, writes back what the person typed, and calls the soft keys and the deactivation.
//
// User-interface thread only.
#pragma once

// Controls and the longest text each edit box takes.
enum : int {
  SERVER_CONTROL_ADDRESS = 100,
  SERVER_CONTROL_PORT = 101,
  SERVER_CONTROL_GATEWAY1 = 500,
  SERVER_CONTROL_GATEWAY2 = 501,
  USER_CONTROL_NAME = 102,
  USER_CONTROL_PASSWORD = 103,
};
inline constexpr int SERVER_ADDRESS_MAX = 126;  // the three addresses
inline constexpr int SERVER_PORT_MAX = 30;
inline constexpr int USER_TEXT_MAX = 30;        // user name and password

struct ServerDialog {
  char address[SERVER_ADDRESS_MAX + 1];   // box 100, CP1250
  char port[SERVER_PORT_MAX + 1];         // box 101
  char gateway1[SERVER_ADDRESS_MAX + 1];  // box 500
  char gateway2[SERVER_ADDRESS_MAX + 1];  // box 501
  bool closing;                           // a soft key ended it
};

struct UserDialog {
  char user[USER_TEXT_MAX + 1];      // box 102, CP1250
  char password[USER_TEXT_MAX + 1];  // box 103, shown masked; wiped when the dialog ends
  bool closing;
  bool login_prompt;                 // opened by the login prompt: "OK" stores nothing itself
};

// One field of the dialog's boxes by control id, and its capacity; nullptr for another id.
char* server_dialog_field(ServerDialog* dialog, int control, int* capacity);
char* user_dialog_field(UserDialog* dialog, int control, int* capacity);
// The back-end writes what a box holds (CP1250), cut to what the box takes. 0, -1 for another id.
int server_dialog_set_text(ServerDialog* dialog, int control, const char* text);
int user_dialog_set_text(UserDialog* dialog, int control, const char* text);

// Server dialog: open applies the block's defaults and fills the boxes. soft_key 1 ("OK") stores
// the four boxes into the block and returns IDOK, 2 ("Anuluj") returns IDCANCEL and changes nothing,
// another key 0. deactivated: IDCANCEL unless a soft key ended it (then 0).
void server_dialog_open(ServerDialog* dialog);
int server_dialog_soft_key(ServerDialog* dialog, int key);
int server_dialog_deactivated(ServerDialog* dialog);

// User dialog: open fills the boxes from the block's user name and the stored password. soft_key 1
// stores the user name and hands the password to the credential store (an empty one forgets the
// stored one), returns IDOK; 2 returns IDCANCEL. Either way the password box is wiped.
void user_dialog_open(UserDialog* dialog);
int user_dialog_soft_key(UserDialog* dialog, int key);
int user_dialog_deactivated(UserDialog* dialog);
// The dialog as the login prompt uses it: given user name, empty password, nothing stored; the
// soft keys and deactivation only end it. soft_key 1 returns IDOK with the boxes as typed.
void user_dialog_open_for_login(UserDialog* dialog, const char* user);
// Wipes what the dialog holds.
void user_dialog_wipe(UserDialog* dialog);
