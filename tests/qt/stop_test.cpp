// SPDX-License-Identifier: GPL-3.0-or-later
// The user stops the transmission while a box of the real network thread is on the screen (a refused
// login, a server message in a box): nobody waits in it, the stop ends within a quarter of a second
// and the box stays for the person to read, with the window and the quote simulator on loopback.
#include <QElapsedTimer>
#include <cstring>

#include "net/credentials.h"
#include "net/server_settings.h"
#include "net/session.h"
#include "net/session_state.h"
#include "frontends/qt/qt_host.h"
#include "qt/qt_fixture.h"
#include "quote_sim.h"
#include "util/text.h"

namespace {

using namespace qt_test;
using QtStop = QtProgram;

// The stop's own pause for the thread's last send is 200 ms; sanitizers slow every step down.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int STOP_LIMIT_MS = 500;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int STOP_LIMIT_MS = 500;
#else
constexpr int STOP_LIMIT_MS = 250;
#endif
#else
constexpr int STOP_LIMIT_MS = 250;
#endif

QString utf8(const char* cp1250) { return qt_text(cp1250); }

// The visible box with this caption, or nullptr.
QMessageBox* box_captioned(const QString& caption) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->windowTitle() == caption)
      return box;
  return nullptr;
}

TEST_F(QtStop, StopWhileABoxOfTheNetworkThreadIsOpenEndsAtOnce) {
  struct Row {
    const char* what;
    bool refuse_login;
    const char* caption;  // CP1250, of the box the network thread told
  };
  const Row rows[] = {
      {"refused login", true, "Błąd logowania."_pl},
      {"server message", false, "Komunikat:"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    SimConfig c;
    c.gateway1 = SimGateway::off;
    c.gateway2 = SimGateway::off;
    c.faults.refuse_login = r.refuse_login;
    c.message_every_s = 0;
    QuoteSim* sim = nullptr;
    char error[256] = "";
    ASSERT_EQ(quote_sim_start(&c, &sim, error, sizeof error), 0) << error;
    // The gateways refuse, so the session goes to the server of the settings.
    g_session_config.gateway1_port.store(quote_sim_port(sim, SimPort::gateway1));
    g_session_config.gateway2_port.store(quote_sim_port(sim, SimPort::gateway2));
    std::snprintf(g_server.server_port, sizeof g_server.server_port, "%u", quote_sim_port(sim, SimPort::server));
    std::strcpy(g_server.server_address, "127.0.0.1");
    std::strcpy(g_server.gateway1_address, "127.0.0.1");
    std::strcpy(g_server.gateway2_address, "127.0.0.1");
    std::strcpy(g_server.user_name, "demo");
    ASSERT_GE(store_session_password("Haslo-Testu-7"), 0);

    g_settings.bMsgBoxes = r.refuse_login ? 0 : 1;
    main_command(CMD_TRANSMISSION);
    if (!r.refuse_login) {
      ASSERT_TRUE(wait_until([] { return g_session.logged_in.load(); }, 5000));
      ASSERT_EQ(quote_sim_post_message(sim, "Przerwa techniczna"), 0);
    }
    ASSERT_TRUE(wait_until([&] { return box_captioned(utf8(r.caption)) != nullptr; }, 5000));
    EXPECT_EQ(qt_boxes_waiting(), 0) << "the network thread waits in the box";

    // "Transmisja" again: its question on the UI thread, over the box of the network thread.
    QElapsedTimer since_yes;
    QTimer yes;
    QObject::connect(&yes, &QTimer::timeout, [&] {
      QMessageBox* question = box_captioned(QStringLiteral("Qel v2.15"));
      if (!question || question->text() != utf8("Wyłączyć transmisję?"_pl)) return;
      yes.stop();
      for (QAbstractButton* b : question->buttons())
        if (b->text() == QStringLiteral("Tak")) {
          since_yes.start();
          b->click();
        }
    });
    yes.start(5);
    main_command(CMD_TRANSMISSION);
    ASSERT_TRUE(since_yes.isValid()) << "the question was answered";
    EXPECT_LT(since_yes.elapsed(), STOP_LIMIT_MS);
    EXPECT_FALSE(network_thread_running());
    QMessageBox* told = box_captioned(utf8(r.caption));
    ASSERT_NE(told, nullptr) << "the box stays for the person to read";
    told->buttons().first()->click();  // its one button, "OK"
    EXPECT_TRUE(wait_until([&] { return box_captioned(utf8(r.caption)) == nullptr; }, 1000));
    EXPECT_TRUE(wait_until([&] { return window_->status_line->text() == utf8("Rozłączony"_pl); }));
    quote_sim_stop(sim);
    g_settings.bMsgBoxes = 0;
  }
}

}  // namespace
