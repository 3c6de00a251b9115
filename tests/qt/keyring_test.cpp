// SPDX-License-Identifier: GPL-3.0-or-later
// The window and the real gnome-keyring on a private session bus: the keyring's prompts never stop
// the window, and the password is found again after the keyring's daemon restarts.
#include <gtest/gtest.h>

#include <QDBusMetaType>
#include <QMap>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "frontends/qt/dialog_pages.h"
#include "net/credentials.h"
#include "net/server_settings.h"
#include "net/session.h"
#include "net/session_state.h"
#include "net/status.h"
#include "qt/child_process.h"
#include "qt/keyring_daemon.h"
#include "qt/qt_fixture.h"
#include "util/text.h"

using namespace qt_test;
using namespace keyring_test;

namespace {

class QtKeyring : public QtProgram {
 protected:
  // The login page runs its own event loop inside the tick: it is answered from a watch, with the
  // password a person types.
  void answer_login_pages() {
    pages_ = 0;
    QObject::connect(&page_watch_, &QTimer::timeout, [this] {
      auto* page = qobject_cast<UserPage*>(window_->page);
      if (!page) return;
      ++pages_;
      QTest::keyClicks(page->password, "wpisane");
      page->ok->click();
    });
    page_watch_.start(10);
  }
  // Something to paint all the time, as quotes coming in would be.
  void keep_repainting() {
    QObject::connect(&repaints_, &QTimer::timeout, [this] { window_->request_repaint(); });
    repaints_.start(50);
  }
  // A second of the window while the keyring's prompt is up: it ticks, paints and says why it waits.
  void expect_window_going(const char* how) {
    const int ticks = window_->main_ticks;
    const int paints = window_->client->paints();
    QTest::qWait(1000);
    EXPECT_GE(window_->main_ticks - ticks, 7) << how << ": the ticks stopped while the prompt was up";
    EXPECT_GE(window_->client->paints() - paints, 5) << how << ": the paints stopped while the prompt was up";
    EXPECT_EQ(status(), "Czeka na pęk kluczy...") << how;
    EXPECT_EQ(pages_, 0) << how;
  }
  // The login page came and its password started the transmission, which the test then ends.
  void expect_login_once(const char* how) {
    ASSERT_TRUE(wait_until([&] { return pages_ > 0; }, 6000)) << how;
    ASSERT_TRUE(wait_until([] { return network_thread_running(); })) << how;
    end_transmission();
    QTest::qWait(300);
    EXPECT_EQ(pages_, 1) << how;
    char found[64];
    ASSERT_EQ(lookup_session_password(found, sizeof found), 0) << how;
    EXPECT_STREQ(found, "wpisane") << how << ": the password typed serves the run";
  }

  int pages_ = 0;
  QTimer page_watch_, repaints_;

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

  keep_repainting();
  answer_login_pages();
  for (const PromptCase& c : {PromptCase{"dismissed", 1500, 0}, PromptCase{"outlasting the wait", 5000, 2500}}) {
    credentials_reset();
    set_keyring_prompt_wait_ms(c.wait_ms);
    ASSERT_TRUE(lock_default_collection()) << c.how;
    use_account();
    prompter.prompter().hold(c.hold_ms);
    pages_ = 0;
    g_session.reconnect_countdown.store(12);  // the tick counts down and connects again

    ASSERT_TRUE(wait_until([&] { return prompter.prompter().requests() == 1 || pages_; }, 5000)) << c.how;
    ASSERT_EQ(pages_, 0) << c.how << ": the login page came before the keyring's prompt";
    expect_window_going(c.how);
    expect_login_once(c.how);
    EXPECT_EQ(prompter.prompter().requests(), 1) << c.how << ": a second prompt for the same login";
  }
  credentials_reset();
}

// The services the bus starts on demand (the desktop's prompter) show their windows on display.
bool set_activation_display(const std::string& display) {
  qDBusRegisterMetaType<QMap<QString, QString>>();
  QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                  QStringLiteral("org.freedesktop.DBus"),
                                                  QStringLiteral("UpdateActivationEnvironment"));
  m << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("DISPLAY"), QString::fromStdString(display)}});
  return QDBusConnection::sessionBus().call(m, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

constexpr const char* PROMPTER = "/usr/libexec/gcr-prompter";

// The same with the desktop's own prompter, on an X server of the test: its window is up while the
// program's window goes on, and Escape there (a person cancelling) brings the login page once.
TEST_F(QtKeyring, RealPromptCancelledByAPerson) {
  const std::string xvfb = on_path("Xvfb"), xdotool = on_path("xdotool");
  if (!private_bus::inner_run() &&
      (!daemon_installed() || xvfb.empty() || xdotool.empty() || ::access(PROMPTER, X_OK) != 0))
    GTEST_SKIP() << "needs gnome-keyring-daemon, gcr-prompter, Xvfb and xdotool";
  RUN_INNER(true);
  ChildProcess x_server;
  x_server.end_with_test = true;
  const std::string display = start_x_server(&x_server, xvfb, "800x600x24");
  ASSERT_FALSE(display.empty()) << x_server.output;
  ASSERT_TRUE(set_activation_display(display));
  KeyringDaemon daemon(home_ + "keyring");
  ASSERT_TRUE(daemon.start());
  credentials_reset();
  ASSERT_EQ(store_password("demo", "127.0.0.1", "sekret"), PASSWORD_IN_KEYRING);
  ASSERT_TRUE(lock_default_collection());
  use_account();
  keep_repainting();
  answer_login_pages();
  const std::vector<std::string> on_display = {"DISPLAY=" + display};
  auto prompt_shown = [&] {
    std::string found;
    return run_tool(xdotool, {"search", "--onlyvisible", "--classname", "gcr-prompter"}, &found, "", on_display) ==
               0 &&
           !found.empty();
  };
  g_session.reconnect_countdown.store(12);
  ASSERT_TRUE(wait_until([&] { return prompt_shown() || pages_; }, 20000)) << "the prompter's window";
  ASSERT_EQ(pages_, 0) << "the login page came before the keyring's prompt";
  expect_window_going("the real prompt");
  ASSERT_EQ(run_tool(xdotool, {"key", "Escape"}, nullptr, "", on_display), 0);
  expect_login_once("the real prompt");
  EXPECT_FALSE(prompt_shown()) << "a second prompt for the same login";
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
