// SPDX-License-Identifier: GPL-3.0-or-later
// The server settings file "sserver.nfo": its record, the copy kept in memory, the defaults applied
// before every start, and the account's password in the credential store.
#pragma once

#include <cstddef>

inline constexpr const char* SERVER_SETTINGS_FILE = "sserver.nfo";
inline constexpr int SERVER_SETTINGS_SIZE = 1472;

// "sserver.nfo": kept in memory from start to exit and written back whole. Texts are CP1250 and
// NUL-terminated. The user-interface thread writes it (load, defaults, dialogs); the network thread
// reads it only while it connects, after start_transmission applied the defaults.
#pragma pack(push, 1)
struct ServerSettings {
  char reserved0[128];         // unknown use; written back as read
  char server_port[32];        // port of the quote server used without a gateway, decimal text
  char user_name[32];          // account name, at most 31 characters
  char password[32];           // always zeros in memory and on disk: the password is in the credential store
  char reserved1[864];         // unknown use; written back as read
  char server_address[128];    // dotted IPv4 of the quote server used without a gateway
  char gateway1_address[128];  // dotted IPv4 of gateway #1
  char gateway2_address[128];  // dotted IPv4 of gateway #2
};
#pragma pack(pop)
static_assert(sizeof(ServerSettings) == SERVER_SETTINGS_SIZE);
static_assert(offsetof(ServerSettings, reserved0) == 0);
static_assert(offsetof(ServerSettings, server_port) == 128);
static_assert(offsetof(ServerSettings, user_name) == 160);
static_assert(offsetof(ServerSettings, password) == 192);
static_assert(offsetof(ServerSettings, reserved1) == 224);
static_assert(offsetof(ServerSettings, server_address) == 1088);
static_assert(offsetof(ServerSettings, gateway1_address) == 1216);
static_assert(offsetof(ServerSettings, gateway2_address) == 1344);

extern ServerSettings g_server;

// The data folder of "sserver.nfo" (home + "QEL data/"); without one nothing is read or written.
void set_server_settings_folder(const char* folder);
// Reads "sserver.nfo" (missing or short: the rest zero), applies the defaults, and moves a password
// found in the file into the credential store (the file is then rewritten without it). 0 when all
// 1472 bytes were read, -1 when defaults filled in. A file of another size is kept as
// "sserver.nfo.bad" before it is replaced (with a password in it, at once and without the password).
[[nodiscard]] int load_server_settings();
// Writes g_server to "sserver.nfo" with the password field zeroed; a failure is told
// (report_file_write). 0 or -1.
[[nodiscard]] int save_server_settings();
// The defaults of the settings block: port "710", the default addresses. Before every start, too.
void apply_server_defaults();
// The credential store's key of the current account: user_name at server_address.
[[nodiscard]] int lookup_session_password(char* out, int capacity);
[[nodiscard]] int store_session_password(const char* password);

// The address without leading zeros in each part: «010.000.001.005» -> «10.0.1.5». At most 17
// characters are written, then the terminator (out holds 18 bytes). Returns out.
char* normalize_ip(const char* text, char* out);
