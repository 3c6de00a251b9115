// SPDX-License-Identifier: GPL-3.0-or-later
// "sserver.nfo": load, save, the defaults applied before every start, and the account's password,
// which lives in the credential store and never in the file.
#include "net/server_settings.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "net/credentials.h"
#include "net/session.h"
#include "util/file.h"
#include "util/text.h"

ServerSettings g_server;

namespace {

inline constexpr int PASSWORD_CAP = sizeof(ServerSettings::password);  // 31 characters and a NUL

char g_settings_folder[PATH_CAPACITY] = "";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void set_server_settings_folder(const char* folder) {
  copy_text(g_settings_folder, sizeof g_settings_folder, folder ? folder : "");
}

int load_server_settings() {
  std::memset(&g_server, 0, sizeof g_server);
  uint32_t n = 0, size = 0;
  FileState state = FileState::missing;
  if (g_settings_folder[0]) {
    state = check_file(g_settings_folder, SERVER_SETTINGS_FILE, &size);
    if (state == FileState::regular) n = read_file(&g_server, g_settings_folder, SERVER_SETTINGS_FILE, 0, sizeof g_server);
  }
  // A file of another size (an empty one holds nothing to lose) is kept before the first save.
  const bool damaged = state == FileState::unreadable ||
                       (state == FileState::regular && size != 0 && (size != sizeof g_server || n != size));
  // The file is outside input: every text field ends inside its own bytes.
  g_server.server_port[sizeof g_server.server_port - 1] = 0;
  g_server.user_name[sizeof g_server.user_name - 1] = 0;
  g_server.server_address[sizeof g_server.server_address - 1] = 0;
  g_server.gateway1_address[sizeof g_server.gateway1_address - 1] = 0;
  g_server.gateway2_address[sizeof g_server.gateway2_address - 1] = 0;
  apply_server_defaults();
  bool had_password = false;
  for (char c : g_server.password) had_password |= c != 0;
  if (damaged && had_password) {
    // The kept copy must not carry the clear text either: it is written from what was read, with
    // the password field zeroed, and the file itself is rewritten below.
    ServerSettings copy;
    std::memcpy(&copy, &g_server, sizeof copy);
    std::memset(copy.password, 0, sizeof copy.password);
    char bad[PATH_CAPACITY];
    std::snprintf(bad, sizeof bad, "%s.bad", SERVER_SETTINGS_FILE);
    WriteOutcome outcome;
    const int result = write_file(&copy, g_settings_folder, bad, n, &outcome);
    explicit_bzero(&copy, sizeof copy);
    outcome.kept_damaged = result == 0;
    if (result != 0) mark_file_damaged(g_settings_folder, SERVER_SETTINGS_FILE);
    report_file_write(SERVER_SETTINGS_FILE, 0, outcome);
  } else if (damaged) {
    mark_file_damaged(g_settings_folder, SERVER_SETTINGS_FILE);
  }
  if (had_password) {
    // A password written into the file by hand (or by an older copy) moves to the credential store,
    // and the file is rewritten at once so the clear text does not wait on the disk until exit.
    char password[PASSWORD_CAP];
    copy_text(password, sizeof password, g_server.password);
    explicit_bzero(g_server.password, sizeof g_server.password);
    // Refused only for a missing or overlong user name or server: then there is no account the
    // password could belong to, and the login dialog asks for both.
    if (password[0]) (void)store_session_password(password);
    explicit_bzero(password, sizeof password);
    (void)save_server_settings();  // a failed write has been told, and the exit saves again
  }
  return n == sizeof g_server ? 0 : -1;
}

int save_server_settings() {
  if (!g_settings_folder[0]) return -1;
  ServerSettings image;
  std::memcpy(&image, &g_server, sizeof image);
  std::memset(image.password, 0, sizeof image.password);
  WriteOutcome outcome;
  const int result = write_file(&image, g_settings_folder, SERVER_SETTINGS_FILE, sizeof image, &outcome);
  report_file_write(SERVER_SETTINGS_FILE, result, outcome);
  return result;
}

void apply_server_defaults() {
  if (!g_server.server_port[0]) copy_text(g_server.server_port, sizeof g_server.server_port, "710");
  if (!g_server.server_address[0])
    copy_text(g_server.server_address, sizeof g_server.server_address, g_session_config.default_server_address);
  if (!is_digit(g_server.gateway1_address[0]))
    copy_text(g_server.gateway1_address, sizeof g_server.gateway1_address,
              g_session_config.default_gateway1_address);
  if (!is_digit(g_server.gateway2_address[0]))
    copy_text(g_server.gateway2_address, sizeof g_server.gateway2_address,
              g_session_config.default_gateway2_address);
}

int lookup_session_password(char* out, int capacity) {
  return lookup_password(g_server.user_name, g_server.server_address, out, capacity);
}

int store_session_password(const char* password) {
  return store_password(g_server.user_name, g_server.server_address, password) < 0 ? -1 : 0;
}

char* normalize_ip(const char* text, char* out) {
  int o = 0;
  bool part_start = true;  // the next output character would begin a part
  for (int i = 0; text && text[i] && o < 17; ++i) {
    char c = text[i];
    // A zero that leads a part goes, unless it is the part's last digit ("0" alone stays "0"; so
    // does a final part of zeros, which would otherwise vanish and leave "1.2.3.").
    if (c == '0' && part_start && text[i + 1] != '.' && text[i + 1] != 0) continue;
    out[o++] = c;
    part_start = c == '.';
  }
  out[o] = 0;
  return out;
}
