// SPDX-License-Identifier: GPL-3.0-or-later
// The window and the real gnome-keyring on a private session bus: the keyring's prompts never stop
// the window, and the password is found again after the keyring's daemon restarts.
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <string>

#include "frontends/qt/dialog_pages.h"
#include "net/credentials.h"
#include "net/server_settings.h"
#include "net/session.h"
#include "net/session_state.h"
#include "net/status.h"
#include "qt/keyring_daemon.h"
#include "qt/qt_fixture.h"
#include "util/text.h"

using namespace qt_test;
using namespace keyring_test;

namespace {

class QtKeyring : public QtProgram {
 protected:
  void use_account() {
    copy_text(g_server.user_name, sizeof g_server.user_name, "demo");
    copy_text(g_server.server_address, sizeof g_server.server_address, "127.0.0.1");
  }
  std::string status() {
    char text[STATUS_TEXT_MAX + 1];
    status_text(text, sizeof text);
    char utf8[3 * sizeof text];
    cp1250_to_utf8(text, utf8, sizeof utf8);
    return utf8;
  }
};

struct PromptCase {
  const char* how;
  int hold_ms;  // the prompt is up this long, then dismissed
  int wait_ms;  // the program's bound on the wait (0: its own)
};

// The login keyring is locked when a reconnect comes: the keyring puts up its unlock prompt. While
// it is up the window goes on ticking and painting; when it is dismissed, or outlasts the program's
// wait, the login page asks once, and the password typed serves this run without a second prompt.
TEST_F(QtKeyring, LockedKeyringDuringAReconnectLeavesTheWindowGoing) {
  if (!private_bus::inner_run() && !daemon_installed()) GTEST_SKIP() << "gnome-keyring-daemon is not installed";
  RUN_INNER(true);
  KeyringDaemon daemon(home_ + "keyring");
  ASSERT_TRUE(daemon.start());
  PrompterOnBus prompter;
  ASSERT_TRUE(prompter.registered());
  credentials_reset();
  ASSERT_EQ(store_password("demo", "127.0.0.1", "sekret"), PASSWORD_IN_KEYRING);

  QTimer repaints;  // something to paint all the time, as quotes coming in would be
  QObject::connect(&repaints, &QTimer::timeout, [this] { window_->request_repaint(); });
  repaints.start(50);
  for (const PromptCase& c : {PromptCase{"dismissed", 1500, 0}, PromptCase{"outlasting the wait", 5000, 2500}}) {
    credentials_reset();
    set_keyring_prompt_wait_ms(c.wait_ms);
    ASSERT_TRUE(lock_default_collection()) << c.how;
    use_account();
    prompter.prompter().hold_ms = c.hold_ms;
    prompter.prompter().requests = 0;
    g_session.reconnect_countdown.store(12);  // the tick counts down and connects again

    // The login page runs its own event loop inside the tick: it is answered from a watch.
    int pages = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* page = qobject_cast<UserPage*>(window_->page);
      if (!page) return;
      ++pages;
      QTest::keyClicks(page->password, "wpisane");
      page->ok->click();
    });
    watch.start(10);
    ASSERT_TRUE(wait_until([&] { return prompter.prompter().requests.load() == 1 || pages; }, 5000)) << c.how;
    ASSERT_EQ(pages, 0) << c.how << ": the login page came before the keyring's prompt";
    const int ticks = window_->main_ticks;
    const int paints = window_->client->paints();
    QTest::qWait(1000);
    EXPECT_GE(window_->main_ticks - ticks, 7) << c.how << ": the ticks stopped while the prompt was up";
    EXPECT_GE(window_->client->paints() - paints, 5) << c.how << ": the paints stopped while the prompt was up";
    EXPECT_EQ(status(), "Czeka na pęk kluczy...") << c.how;
    EXPECT_EQ(pages, 0) << c.how;

    ASSERT_TRUE(wait_until([&] { return pages > 0; }, 6000)) << c.how;
    ASSERT_TRUE(wait_until([] { return network_thread_running(); })) << c.how;
    end_transmission();
    QTest::qWait(300);
    EXPECT_EQ(prompter.prompter().requests.load(), 1) << c.how << ": a second prompt for the same login";
    EXPECT_EQ(pages, 1) << c.how;
    char found[64];
    ASSERT_EQ(lookup_session_password(found, sizeof found), 0) << c.how;
    EXPECT_STREQ(found, "wpisane") << c.how << ": the password typed serves the run";
  }
  credentials_reset();
}

// The keyring's daemon ends and starts again (an update, a crash, a new desktop session) while the
// program runs: the next login finds the password the keyring holds without asking, and a password
// stored after the next restart is in the keyring, not in memory.
TEST_F(QtKeyring, DaemonRestartedBetweenTwoLogins) {
  if (!private_bus::inner_run() && !daemon_installed()) GTEST_SKIP() << "gnome-keyring-daemon is not installed";
  RUN_INNER(true);
  KeyringDaemon daemon(home_ + "keyring");
  ASSERT_TRUE(daemon.start());
  credentials_reset();
  use_account();
  ASSERT_EQ(store_session_password("sekret"), 0);
  ASSERT_EQ(check_login_data(), 1) << "the first login";

  daemon.stop();
  ASSERT_TRUE(daemon.start());
  int pages = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* page = qobject_cast<UserPage*>(window_->page)) {
      ++pages;
      page->cancel->click();
    }
  });
  watch.start(10);
  g_session.reconnect_countdown.store(12);
  ASSERT_TRUE(wait_until([&] { return network_thread_running() || pages; }, 5000));
  EXPECT_EQ(pages, 0) << "the login page asked for a password the keyring holds";
  end_transmission();

  daemon.stop();
  ASSERT_TRUE(daemon.start());
  EXPECT_EQ(store_password("demo", "127.0.0.1", "nowe"), PASSWORD_IN_KEYRING);
  credentials_reset();  // nothing in memory: the keyring alone has to answer
  char found[64];
  ASSERT_EQ(lookup_session_password(found, sizeof found), 0);
  EXPECT_STREQ(found, "nowe");
}

}  // namespace
