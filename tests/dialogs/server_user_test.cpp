// SPDX-License-Identifier: GPL-3.0-or-later
// The server and user dialogs over the real settings block and credential store (held in memory:
// no Secret Service is reached), and the login prompt's repetition through the dialog host.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dialogs/dialogs.h"
#include "net/credentials.h"
#include "net/server_settings.h"
#include "net/session.h"
#include "platform/platform.h"
#include "temp_folder.h"
#include "util/text.h"

namespace {

// Runs the server and user dialogs against the global settings block and the credential store,
// with the settings file in a temporary folder. A test opens a dialog, sets its texts, ends it
// with a key or by deactivation, then reads the globals, the store or the file. The login test
// goes one level higher: the session's hook calls the login prompt, which reaches a scripted user
// through the dialog host. The settings, host and hooks are global, so each test sets them up and
// detaches them again.
struct ServerUserTest : ::testing::Test {
  TempFolder scratch{"dialogs"};
  // Built from the folder above, which must therefore be declared first. The slash at the end is
  // needed because file names are appended directly.
  std::string folder = scratch.path() + "/";

  // Runs once, before any test can touch the credential store. The last argument 1 replaces a bus
  // address already in the environment, so the desktop's own keyring is not reached.
  static void SetUpTestSuite() {
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvik-dialogs-test", 1);
  }
  // The settings block outlives a test, so it is zeroed here. The three defaults differ from each
  // other, so a value that lands in the wrong field shows.
  void SetUp() override {
    ASSERT_FALSE(scratch.path().empty());
    set_server_settings_folder(folder.c_str());
    std::memset(&g_server, 0, sizeof g_server);
    copy_text(g_session_config.default_server_address, sizeof g_session_config.default_server_address, "127.0.0.5");
    copy_text(g_session_config.default_gateway1_address, sizeof g_session_config.default_gateway1_address, "127.0.0.6");
    copy_text(g_session_config.default_gateway2_address, sizeof g_session_config.default_gateway2_address, "127.0.0.7");
  }
  // The results of the clearing are ignored, because many tests leave no password for these
  // addresses.
  void TearDown() override {
    dialogs_set_host(nullptr);
    set_session_hooks(nullptr);
    set_server_settings_folder("");
    for (const char* c : {"127.0.0.1", "127.0.0.5"}) (void)clear_password(g_server.user_name, c);
  }
  // A file that cannot be opened reads as an empty string, so callers should check the size before
  // they search the bytes.
  std::string file_bytes(const char* name) {
    std::ifstream in(folder + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(ServerUserTest, ServerDialogShowsTheDefaultsAndStoresWhatIsConfirmed) {
  ServerDialog d;
  server_dialog_open(&d);
  EXPECT_STREQ(d.address, "127.0.0.5");
  EXPECT_STREQ(d.port, "710");
  EXPECT_STREQ(d.gateway1, "127.0.0.6");
  EXPECT_STREQ(d.gateway2, "127.0.0.7");
  EXPECT_EQ(server_dialog_set_text(&d, SERVER_CONTROL_GATEWAY1, ""), 0);  // cleared by the person
  // Texts that are too long are accepted with 0 and cut: of 40 characters the port keeps 30, and
  // of 200 the address keeps 126. Only an unknown control gives -1.
  EXPECT_EQ(server_dialog_set_text(&d, SERVER_CONTROL_PORT, std::string(40, '7').c_str()), 0);
  EXPECT_EQ(server_dialog_set_text(&d, SERVER_CONTROL_ADDRESS, std::string(200, '1').c_str()), 0);
  EXPECT_EQ(server_dialog_set_text(&d, 999, "x"), -1);
  EXPECT_EQ(server_dialog_soft_key(&d, IDOK), IDOK);
  // After "OK" the deactivation must not count as a cancel, so it gives 0 here and not IDCANCEL.
  EXPECT_EQ(server_dialog_deactivated(&d), 0);
  EXPECT_STREQ(g_server.gateway1_address, "");  // stays empty until the next start fills it
  EXPECT_EQ(std::string(g_server.server_port), std::string(30, '7'));
  EXPECT_EQ(std::string(g_server.server_address), std::string(126, '1'));
  EXPECT_STREQ(g_server.gateway2_address, "127.0.0.7");
  apply_server_defaults();
  EXPECT_STREQ(g_server.gateway1_address, "127.0.0.6");
}

TEST_F(ServerUserTest, CancelAndDeactivationChangeNothing) {
  copy_text(g_server.server_address, sizeof g_server.server_address, "10.0.0.1");
  copy_text(g_server.user_name, sizeof g_server.user_name, "jan");
  ASSERT_EQ(store_session_password("tajne"), 0);
  apply_server_defaults();  // as every open of the server dialog does
  // The comparison at the end covers the whole block byte by byte, so the defaults have to be
  // filled in before this copy is taken.
  const ServerSettings before = g_server;
  // One round leaves both dialogs by the cancel key, the other by deactivation; both must give
  // IDCANCEL.
  for (bool by_key : {true, false}) {
    ServerDialog s;
    server_dialog_open(&s);
    server_dialog_set_text(&s, SERVER_CONTROL_ADDRESS, "10.9.9.9");
    EXPECT_EQ(by_key ? server_dialog_soft_key(&s, IDCANCEL) : server_dialog_deactivated(&s), IDCANCEL);
    UserDialog u;
    user_dialog_open(&u);
    user_dialog_set_text(&u, USER_CONTROL_NAME, "ktos");
    user_dialog_set_text(&u, USER_CONTROL_PASSWORD, "inne");
    EXPECT_EQ(by_key ? user_dialog_soft_key(&u, IDCANCEL) : user_dialog_deactivated(&u), IDCANCEL);
    // Leaving without "OK" wipes the typed password from the dialog too.
    EXPECT_STREQ(u.password, "");
  }
  EXPECT_EQ(std::memcmp(&g_server, &before, sizeof g_server), 0);
  char password[32];
  ASSERT_EQ(lookup_session_password(password, sizeof password), 0);
  EXPECT_STREQ(password, "tajne");
}

TEST_F(ServerUserTest, UserDialogCutsToThirtyAndKeepsThePasswordOutOfTheFile) {
  copy_text(g_server.server_address, sizeof g_server.server_address, "127.0.0.1");
  UserDialog u;
  user_dialog_open(&u);
  EXPECT_STREQ(u.user, "");
  EXPECT_STREQ(u.password, "");
  // One character more than the 30 that are kept.
  const std::string name(31, 'u');
  user_dialog_set_text(&u, USER_CONTROL_NAME, name.c_str());
  user_dialog_set_text(&u, USER_CONTROL_PASSWORD, "Sekret-123");
  EXPECT_EQ(user_dialog_soft_key(&u, IDOK), IDOK);
  EXPECT_STREQ(u.password, "");  // wiped at once
  EXPECT_EQ(std::string(g_server.user_name), name.substr(0, 30));
  char password[32];
  ASSERT_EQ(lookup_session_password(password, sizeof password), 0);
  EXPECT_STREQ(password, "Sekret-123");
  // Opened again it shows the stored password (masked by the back-end).
  user_dialog_open(&u);
  EXPECT_STREQ(u.password, "Sekret-123");
  user_dialog_wipe(&u);
  ASSERT_EQ(save_server_settings(), 0);
  const std::string bytes = file_bytes(SERVER_SETTINGS_FILE);
  // Checked before the search: a missing file would read as empty and hold no password either.
  EXPECT_EQ(bytes.size(), static_cast<size_t>(SERVER_SETTINGS_SIZE));
  EXPECT_EQ(bytes.find("Sekret"), std::string::npos);
  // An empty password box forgets the stored one.
  user_dialog_open(&u);
  user_dialog_set_text(&u, USER_CONTROL_PASSWORD, "");
  user_dialog_soft_key(&u, IDOK);
  EXPECT_EQ(lookup_session_password(password, sizeof password), -1);
}

// A host that answers the user dialog from a script of (user, password, key) rows.
struct LoginScript {
  struct Row {
    const char* user;
    const char* password;
    // The soft key that ends this showing of the dialog.
    int key;
  };
  std::vector<Row> rows;
  size_t next = 0;
  std::vector<std::string> shown_users;
};
// Global because the host's callback receives only the dialog and has no argument for a script.
LoginScript g_script;

// Plays one row for each showing of the dialog. When the rows run out it cancels, so a prompt that
// repeats too often ends in a failed check and not in an endless loop.
int scripted_user(UserDialog* d) {
  // Recorded before the row overwrites it, so the list holds what the prompt itself filled in.
  g_script.shown_users.emplace_back(d->user);
  EXPECT_STREQ(d->password, "");  // the prompt never shows a password
  if (g_script.next >= g_script.rows.size()) return user_dialog_soft_key(d, IDCANCEL);
  const LoginScript::Row& r = g_script.rows[g_script.next++];
  user_dialog_set_text(d, USER_CONTROL_NAME, r.user);
  user_dialog_set_text(d, USER_CONTROL_PASSWORD, r.password);
  return user_dialog_soft_key(d, r.key);
}

TEST_F(ServerUserTest, LoginPromptRepeatsWhileAFieldIsEmpty) {
  // Both tables are registered by address; being static, they stay valid until the tear-down
  // detaches them.
  static const DialogHost host = {.user_dialog = scripted_user};
  static const SessionHooks hooks = {.login_dialog = login_dialog};
  dialogs_set_host(&host);
  set_session_hooks(&hooks);
  copy_text(g_server.server_address, sizeof g_server.server_address, "127.0.0.1");
  g_script = {};
  // The first row lacks the password and the second the name, so each brings the prompt back; the
  // third has both and ends it.
  g_script.rows = {{"jan", "", IDOK}, {"", "haslo", IDOK}, {"jan", "haslo", IDOK}};
  EXPECT_EQ(check_login_data(), 1);
  EXPECT_EQ(g_script.next, 3u);
  // Each showing starts with the name confirmed in the one before: none at first, then "jan", then
  // the empty name of the second row.
  EXPECT_EQ(g_script.shown_users, (std::vector<std::string>{"", "jan", ""}));
  EXPECT_STREQ(g_server.user_name, "jan");
  EXPECT_EQ(check_login_data(), 1);  // both known: no dialog
  EXPECT_EQ(g_script.next, 3u);
  // Cancelled: 0, and the transmission would not start.
  copy_text(g_server.user_name, sizeof g_server.user_name, "ewa");
  // Three rows are used up, so this fourth one answers the next prompt. It is asked because the
  // password was stored for "jan", not for "ewa".
  g_script.rows.push_back({"ewa", "", IDCANCEL});
  EXPECT_EQ(check_login_data(), 0);
  EXPECT_STREQ(g_server.user_name, "ewa");
}

}  // namespace
