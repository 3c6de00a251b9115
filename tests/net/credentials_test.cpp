// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the password store: against a real gnome-keyring in a private D-Bus session (the test
// runs itself again inside dbus-run-session), and without any Secret Service (memory for the run).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/credentials.h"
#include "net/status.h"
#include "temp_folder.h"
#include "util/text.h"

namespace {

constexpr const char* CHILD_ENV = "TARVIK_KEYRING_CHILD";

bool in_keyring_child() { return std::getenv(CHILD_ENV) != nullptr; }

std::string lookup(const char* user, const char* server, int capacity = 64) {
  char out[256];
  std::memset(out, 'x', sizeof out);
  if (lookup_password(user, server, out, capacity) != 0) {
    EXPECT_EQ(out[0], 0) << "a failed lookup leaves an empty text";
    return "<none>";
  }
  return out;
}

// The behaviour both stores share, whichever took the password.
void check_store(int expected_kind) {
  const char* polish = "zażółć1"_pl;
  ASSERT_EQ(store_password("jan", "127.0.0.1", "pierwsze"), expected_kind);
  EXPECT_EQ(lookup("jan", "127.0.0.1"), "pierwsze");
  EXPECT_EQ(store_password("jan", "127.0.0.1", polish), expected_kind);  // replaces
  EXPECT_EQ(lookup("jan", "127.0.0.1"), polish);
  EXPECT_EQ(lookup("jan", "127.0.0.2"), "<none>");  // another server
  EXPECT_EQ(lookup("ewa", "127.0.0.1"), "<none>");  // another account
  EXPECT_EQ(lookup("jan", "127.0.0.1", 7), "<none>") << "7 bytes cannot hold 7 characters and the end";
  EXPECT_EQ(lookup("jan", "127.0.0.1", 8), polish);
  EXPECT_EQ(clear_password("jan", "127.0.0.1"), 0);
  EXPECT_EQ(lookup("jan", "127.0.0.1"), "<none>");

  std::string longest(CREDENTIAL_TEXT_MAX, 'p');
  EXPECT_EQ(store_password("jan", "127.0.0.1", longest.c_str()), expected_kind);
  EXPECT_EQ(lookup("jan", "127.0.0.1", CREDENTIAL_TEXT_MAX + 1), longest);
  EXPECT_EQ(clear_password("jan", "127.0.0.1"), 0);
}

TEST(Credentials, RejectsMissingAndOverlongTexts) {
  std::string too_long(CREDENTIAL_TEXT_MAX + 1, 'a');
  EXPECT_EQ(store_password(nullptr, "h", "p"), -1);
  EXPECT_EQ(store_password("u", nullptr, "p"), -1);
  EXPECT_EQ(store_password("u", "h", nullptr), -1);
  EXPECT_EQ(store_password("u", "h", too_long.c_str()), -1);
  EXPECT_EQ(store_password(too_long.c_str(), "h", "p"), -1);
  char out[8];
  EXPECT_EQ(lookup_password("u", "h", out, 0), -1);
  EXPECT_EQ(lookup_password("u", "h", nullptr, 8), -1);
}

// A bus address that leads nowhere: every call falls back to memory at once.
TEST(Credentials, WithoutSecretServiceHeldInMemory) {
  if (in_keyring_child()) GTEST_SKIP() << "runs outside the keyring session";
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvik-no-bus", 1);
  unsetenv("DISPLAY");
  credentials_reset();  // other tests of the run may have left passwords in memory
  status_reset();
  check_store(PASSWORD_IN_MEMORY);
  // Said on the status line, once a run: the next start asks again.
  char said[STATUS_TEXT_MAX + 1];
  status_text(said, sizeof said);
  EXPECT_STREQ(said, "Hasło zapamiętane tylko do zamknięcia programu"_pl);
  status_reset();
  EXPECT_EQ(store_password("jan", "127.0.0.1", "drugie"), PASSWORD_IN_MEMORY);
  status_text(said, sizeof said);
  EXPECT_STREQ(said, "");
}

TEST(Credentials, GnomeKeyring) {
  if (in_keyring_child()) {
    int kind = store_password("probe", "127.0.0.1", "probe");
    EXPECT_EQ(clear_password("probe", "127.0.0.1"), 0);
    if (kind != PASSWORD_IN_KEYRING) GTEST_SKIP() << "gnome-keyring did not take the password";
    check_store(PASSWORD_IN_KEYRING);
    return;
  }
  if (std::system("command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null") != 0)
    GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";

  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  TempFolder home("keyring");
  ASSERT_FALSE(home.path().empty());
  // The daemon runs in the foreground so that it is ended by its process id once the test is done;
  // its control socket shows that it is up.
  const char* keyring_script =
      "printf throwaway | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 & "
      "k=$!; i=0; "
      "while [ ! -S \"$XDG_RUNTIME_DIR/keyring/control\" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done; "
      "\"$0\" --gtest_filter=Credentials.GnomeKeyring; r=$?; kill $k; wait $k; exit $r";
  // A private home, data and runtime folder, so no keyring of the machine's user is touched; the
  // keyring is created and unlocked with a throw-away password and ends with its D-Bus session.
  const std::string& h = home.path();
  std::string command = "mkdir -p " + h + "/run && chmod 700 " + h + "/run && env -u DISPLAY HOME=" + h +
                        " XDG_DATA_HOME=" + h + "/data XDG_CONFIG_HOME=" + h + "/config XDG_RUNTIME_DIR=" + h +
                        "/run " + CHILD_ENV + "=1 timeout 60 dbus-run-session -- sh -c '" + keyring_script +
                        "' '" + self + "' 2>&1";
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  char chunk[512];
  while (size_t got = std::fread(chunk, 1, sizeof chunk, child)) output.append(chunk, got);
  int status = pclose(child);

  if (output.find("[  SKIPPED ] 1 test") != std::string::npos)
    GTEST_SKIP() << "the keyring session could not be started:\n" << output;
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
