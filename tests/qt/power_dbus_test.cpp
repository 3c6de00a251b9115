// SPDX-License-Identifier: GPL-3.0-or-later
// Continuous backlight against a screen saver on a private session bus: each test runs itself
// again under dbus-run-session (or with no bus at all), registers its own
// org.freedesktop.ScreenSaver there and watches the program's calls arrive.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frontends/qt/power_dbus.h"
#include "qt/private_bus.h"
#include "shell/app.h"
#include "shell/main_window.h"
#include "shell/power.h"
#include "temp_folder.h"
#include "util/settings.h"
#include "util/text.h"

namespace {

using private_bus::pump_until;

struct Call {
  std::string member;
  std::string path;
  std::vector<std::string> texts;  // the text arguments
  uint32_t cookie = 0;             // given by Inhibit, taken by UnInhibit
};

// A screen saver of our own on the bus, answering on its own thread.
class ScreenSaver : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.freedesktop.ScreenSaver\">"
        "<method name=\"Inhibit\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
        "<arg type=\"u\" direction=\"out\"/></method>"
        "<method name=\"UnInhibit\"><arg type=\"u\" direction=\"in\"/></method>"
        "<method name=\"SimulateActivity\"/></interface>");
  }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
    if (m.interface() != QLatin1String("org.freedesktop.ScreenSaver")) return false;
    Call call;
    call.member = m.member().toStdString();
    call.path = m.path().toStdString();
    QDBusMessage reply = m.createReply();
    for (const QVariant& a : m.arguments())
      if (a.typeId() == QMetaType::QString) call.texts.push_back(a.toString().toStdString());
    if (call.member == "Inhibit") {
      std::lock_guard<std::mutex> guard(lock_);
      call.cookie = next_cookie_++;
      reply << call.cookie;
    } else if (call.member == "UnInhibit" && !m.arguments().isEmpty()) {
      call.cookie = m.arguments().first().toUInt();
    }
    // Recorded before the reply leaves: a caller that waited for the reply must find its call.
    {
      std::lock_guard<std::mutex> guard(lock_);
      calls_.push_back(call);
    }
    connection.send(reply);
    return true;
  }
  std::vector<Call> calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }

 private:
  std::mutex lock_;
  std::vector<Call> calls_;
  uint32_t next_cookie_ = 4242;
};

// The service on the private bus, on a connection and thread apart from the program's, at the
// interface's own path or (an older screen saver) at another.
class ScreenSaverOnBus {
 public:
  explicit ScreenSaverOnBus(const char* path = "/org/freedesktop/ScreenSaver")
      : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("saver"))),
        path_(QString::fromLatin1(path)) {
    service_.moveToThread(&thread_);
    thread_.start();
    registered_ = bus_.isConnected() && bus_.registerService(QStringLiteral("org.freedesktop.ScreenSaver")) &&
                  bus_.registerVirtualObject(path_, &service_);
  }
  ~ScreenSaverOnBus() {
    bus_.unregisterObject(path_);
    thread_.quit();
    thread_.wait();
    QDBusConnection::disconnectFromBus(QStringLiteral("saver"));
  }
  bool registered() const { return registered_; }
  std::vector<Call> calls() { return service_.calls(); }

 private:
  QDBusConnection bus_;
  QString path_;
  ScreenSaver service_;
  QThread thread_;
  bool registered_ = false;
};

std::string members(const std::vector<Call>& calls) {
  std::string out;
  for (const Call& c : calls) out += c.member + "(" + std::to_string(c.cookie) + ") ";
  return out;
}

void backlight(bool on) {
  g_settings.bBacklight = on ? 1 : 0;
  apply_backlight();
}

// The shell's power members as the window front-end gives them, without a window.
const ShellHost dbus_power_members = {.backlight_changed = dbus_backlight_changed, .keep_awake = dbus_keep_awake};

class DbusPower : public ::testing::Test {
 protected:
  void SetUp() override {
    g_power = PowerState{};
    g_settings.bBacklight = 1;
    shell_set_host(&dbus_power_members);
  }
  void TearDown() override {
    shell_set_host(nullptr);
    g_power = PowerState{};
    g_settings.bBacklight = 1;
  }
};

// The whole life: Inhibit with our name and reason when the backlight goes on, SimulateActivity
// at every keep-awake, UnInhibit with that cookie when it goes off, and again with the second
// cookie at the exit step.
TEST_F(DbusPower, InhibitHeldWhileLitReleasedWithItsCookie) {
  RUN_INNER(true);
  ScreenSaverOnBus saver;
  ASSERT_TRUE(saver.registered());
  DbusPowerRun run;
  backlight(true);
  ASSERT_TRUE(pump_until([&] { return run.holding(); })) << members(saver.calls());
  keep_awake();
  keep_awake();
  ASSERT_TRUE(pump_until([&] { return saver.calls().size() == 3; })) << members(saver.calls());
  backlight(false);
  EXPECT_FALSE(run.holding());
  ASSERT_TRUE(pump_until([&] { return saver.calls().size() == 4; })) << members(saver.calls());
  backlight(true);
  ASSERT_TRUE(pump_until([&] { return run.holding(); })) << members(saver.calls());
  restore_backlight_at_exit();
  EXPECT_FALSE(run.holding());
  ASSERT_TRUE(pump_until([&] { return saver.calls().size() == 6; })) << members(saver.calls());

  const std::vector<Call> calls = saver.calls();
  EXPECT_EQ(members(calls),
            "Inhibit(4242) SimulateActivity(0) SimulateActivity(0) UnInhibit(4242) Inhibit(4243) UnInhibit(4243) ");
  ASSERT_EQ(calls[0].texts.size(), 2u);
  EXPECT_EQ(calls[0].texts[0], INHIBIT_APPLICATION);
  EXPECT_EQ(calls[0].texts[1], reinterpret_cast<const char*>(INHIBIT_REASON));
}

// The program's own start on a fresh home folder holds no inhibition: a desktop left alone with it
// open still locks. "Podświetlenie ciągłe" switches it on (stored, marked in the menu and named to
// the screen saver with the program's reason), and the next start takes the stored choice.
TEST_F(DbusPower, NoInhibitOnAFirstStartUntilSwitchedOn) {
  RUN_INNER(true);
  ScreenSaverOnBus saver;
  ASSERT_TRUE(saver.registered());
  TempFolder home{"power"};
  ASSERT_FALSE(home.path().empty());
  const std::string folder = home.path() + "/";
  settings_reset();
  g_power = PowerState{};
  DbusPowerRun run;
  ASSERT_EQ(app_start(folder.c_str()), AppStart::running);
  for (int i = 0; i < 100; ++i) main_tick();  // ten seconds of ticks: no keep-awake either
  pump_until([] { return false; }, 300);
  EXPECT_EQ(members(saver.calls()), "") << "the first start inhibited the screen saver";
  EXPECT_FALSE(run.holding());
  const Menu menu = main_popup_menu();
  ASSERT_LE(menu.count, 128);
  auto backlight_marked = [&] {
    bool checked[128] = {};
    main_popup_marks(checked);
    for (int i = 0; i < menu.count; ++i)
      if (menu.items[i].command == CMD_BACKLIGHT) return checked[i];
    return false;
  };
  EXPECT_FALSE(backlight_marked());

  main_command(CMD_BACKLIGHT);
  ASSERT_TRUE(pump_until([&] { return run.holding(); })) << members(saver.calls());
  EXPECT_TRUE(backlight_marked());
  const std::vector<Call> calls = saver.calls();
  ASSERT_EQ(calls.size(), 1u) << members(calls);
  EXPECT_EQ(calls[0].member, "Inhibit");
  ASSERT_EQ(calls[0].texts.size(), 2u);
  EXPECT_EQ(calls[0].texts[0], "Tarvik");
  EXPECT_EQ(calls[0].texts[1], "Tarvik: podświetlenie stałe");
  app_shutdown();
  EXPECT_FALSE(run.holding());
  EXPECT_TRUE(pump_until([&] { return saver.calls().size() == 2; })) << members(saver.calls());

  settings_reset();
  g_power = PowerState{};
  ASSERT_EQ(app_start(folder.c_str()), AppStart::running);
  EXPECT_EQ(g_settings.bBacklight, 1u) << "the stored choice";
  EXPECT_TRUE(pump_until([&] { return run.holding(); })) << members(saver.calls());
  app_shutdown();
  EXPECT_TRUE(pump_until([&] { return saver.calls().size() == 4; })) << members(saver.calls());
  settings_reset();
}

// The end of the run gives back what it holds and what it still waits to be given, and returns
// only once the release is on the screen saver's side: the backlight left on (a start-up that
// failed after switching it on), a cookie not yet answered, a switch off before the answer.
TEST_F(DbusPower, EndOfRunReleasesHeldAndUnansweredInhibitions) {
  RUN_INNER(true);
  ScreenSaverOnBus saver;
  ASSERT_TRUE(saver.registered());
  {
    DbusPowerRun run;
    backlight(true);
    ASSERT_TRUE(pump_until([&] { return run.holding(); }));
  }
  EXPECT_EQ(members(saver.calls()), "Inhibit(4242) UnInhibit(4242) ") << "held, left on";
  {
    DbusPowerRun run;
    backlight(true);  // no event is handled before the end: the answer is still on its way
  }
  EXPECT_EQ(members(saver.calls()), "Inhibit(4242) UnInhibit(4242) Inhibit(4243) UnInhibit(4243) ")
      << "unanswered at the end";
  {
    DbusPowerRun run;
    backlight(true);
    backlight(false);  // before the answer: the answer gives the cookie back
    ASSERT_TRUE(pump_until([&] { return saver.calls().size() == 6; })) << members(saver.calls());
    EXPECT_FALSE(run.holding());
  }
  EXPECT_EQ(members(saver.calls()),
            "Inhibit(4242) UnInhibit(4242) Inhibit(4243) UnInhibit(4243) Inhibit(4244) UnInhibit(4244) ");
}

// No screen saver on the bus, or no bus at all: nothing is held (the menu item and the log say so,
// with the screen-saver tests below), and the end of the run does not linger.
void silent_without_screen_saver() {
  auto start = std::chrono::steady_clock::now();
  {
    DbusPowerRun run;
    backlight(true);
    keep_awake();
    pump_until([] { return false; }, 300);
    EXPECT_FALSE(run.holding());
    backlight(false);
    backlight(true);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
}

// The caption of the backlight's item in the popup "Menu", UTF-8.
std::string backlight_caption() {
  const Menu menu = main_popup_menu();
  for (int i = 0; i < menu.count; ++i)
    if (menu.items[i].command == CMD_BACKLIGHT) {
      char utf8[128];
      cp1250_to_utf8(menu.items[i].text, utf8, sizeof utf8);
      return utf8;
    }
  return "";
}

// What the program writes to its standard error while one lives.
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()), saved_(dup(2)) {
    std::fflush(stderr);
    dup2(fileno(file_), 2);
  }
  ~StderrCapture() {
    restore();
    std::fclose(file_);
  }
  std::string text() {
    restore();
    std::string out;
    std::rewind(file_);
    char chunk[512];
    while (size_t got = std::fread(chunk, 1, sizeof chunk, file_)) out.append(chunk, got);
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  FILE* file_;
  int saved_;
};

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The screen saver starts after the program, then ends and starts again (an update, a crash):
// every owner of its name gets the inhibition while the setting is on. While none is there the
// backlight's item says so, and the log once.
TEST_F(DbusPower, InhibitFollowsTheScreenSaverAsItComesAndGoes) {
  RUN_INNER(true);
  StderrCapture log;
  DbusPowerRun run;
  backlight(true);
  ASSERT_TRUE(pump_until([] { return g_power.service_missing; }));
  EXPECT_EQ(backlight_caption(), "Podświetlenie ciągłe (brak usługi)");
  for (const char* start : {"a screen saver after the program", "the same after its restart"}) {
    ScreenSaverOnBus saver;
    ASSERT_TRUE(saver.registered()) << start;
    ASSERT_TRUE(pump_until([&] { return run.holding() && !saver.calls().empty(); })) << start;
    EXPECT_EQ(members(saver.calls()), "Inhibit(4242) ") << start;
    EXPECT_EQ(backlight_caption(), "Podświetlenie ciągłe") << start;
  }
  ASSERT_TRUE(pump_until([&] { return !run.holding() && g_power.service_missing; })) << "the screen saver ended";
  EXPECT_EQ(count_of(log.text(), "no screen saver answers"), 1) << log.text();
}

// An older screen saver serves the interface only at "/ScreenSaver": the inhibition, the activity
// and the release all go there.
TEST_F(DbusPower, OlderScreenSaverAtTheShortPath) {
  RUN_INNER(true);
  ScreenSaverOnBus saver("/ScreenSaver");
  ASSERT_TRUE(saver.registered());
  DbusPowerRun run;
  backlight(true);
  ASSERT_TRUE(pump_until([&] { return run.holding(); })) << members(saver.calls());
  keep_awake();
  backlight(false);
  ASSERT_TRUE(pump_until([&] { return saver.calls().size() == 3; })) << members(saver.calls());
  EXPECT_EQ(members(saver.calls()), "Inhibit(4242) SimulateActivity(0) UnInhibit(4242) ");
  for (const Call& c : saver.calls()) EXPECT_EQ(c.path, "/ScreenSaver") << c.member;
  EXPECT_FALSE(g_power.service_missing);
}

// Switched off before the first path's refusal came back: nothing is wanted any more, so the older
// path is not asked and the menu does not say the service is missing.
TEST_F(DbusPower, SwitchedOffBeforeTheFirstPathRefusedAsksNoMore) {
  RUN_INNER(true);
  ScreenSaverOnBus saver("/ScreenSaver");
  ASSERT_TRUE(saver.registered());
  DbusPowerRun run;
  backlight(true);
  backlight(false);  // before the answer
  pump_until([] { return false; }, 300);
  EXPECT_EQ(members(saver.calls()), "") << "the short path was not asked";
  EXPECT_FALSE(g_power.service_missing);
  EXPECT_EQ(backlight_caption().find("brak"), std::string::npos) << backlight_caption();
}

TEST_F(DbusPower, SilentWithoutAScreenSaver) {
  RUN_INNER(true);
  silent_without_screen_saver();
}

TEST_F(DbusPower, SilentWithoutASessionBus) {
  RUN_INNER(false);
  ASSERT_FALSE(QDBusConnection::sessionBus().isConnected());
  silent_without_screen_saver();
}

}  // namespace
