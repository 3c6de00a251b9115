// SPDX-License-Identifier: GPL-3.0-or-later
// Continuous backlight over org.freedesktop.ScreenSaver; see power_dbus.h.
#include "frontends/qt/power_dbus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "shell/power.h"


namespace {

constexpr const char* SERVICE = "org.freedesktop.ScreenSaver";
// The path of the interface's own description first; older screen savers serve only the second.
constexpr const char* PATHS[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};
constexpr int PATH_COUNT = static_cast<int>(std::size(PATHS));
constexpr const char* INTERFACE = "org.freedesktop.ScreenSaver";
// A screen saver answers at once; one that does not is not waited for longer than this.
constexpr int CALL_TIMEOUT_MS = 1000;

// The inhibition as this run holds it. One owner: the user-interface thread.
struct Inhibition {
  bool running = false;       // a DbusPowerRun lives: the backlight's word has an effect
  bool wanted = false;        // the backlight's last word: the screen must stay lit
  bool held = false;          // the screen saver gave us cookie
  uint32_t cookie = 0;
  int path = 0;               // PATHS[path] answered Inhibit last: the cookie's and activity's path
  bool ask_again = false;     // a screen saver appeared while Inhibit was on its way to the old one
  bool told_missing = false;  // the log said that no screen saver answers
  QDBusPendingCallWatcher* asking = nullptr;  // an Inhibit sent and not yet answered
  int asking_path = 0;                        // the path it went to
  QList<QDBusPendingCall> releases;           // UnInhibit calls not yet answered, for the end
  QDBusServiceWatcher* owners = nullptr;      // the screen saver's name on the bus
};

Inhibition g_inhibition;

QDBusMessage screen_saver_call(const char* member, int path) {
  QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(SERVICE), QString::fromLatin1(PATHS[path]),
                                                  QString::fromLatin1(INTERFACE), QString::fromLatin1(member));
  // Only a screen saver that already runs has a screen to keep lit; none is started for us.
  m.setAutoStartService(false);
  return m;
}

void release(uint32_t cookie) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;  // no bus, no effect
  QDBusMessage m = screen_saver_call("UnInhibit", g_inhibition.path);
  m << cookie;
  QList<QDBusPendingCall> open;
  for (const QDBusPendingCall& c : g_inhibition.releases)
    if (!c.isFinished()) open.append(c);
  open.append(bus.asyncCall(m, CALL_TIMEOUT_MS));
  g_inhibition.releases = open;
}

// Nothing keeps the screen lit although the setting says so: the menu item tells it, and the log
// once a run.
void service_missing() {
  backlight_service_missing(true);
  if (g_inhibition.told_missing) return;
  g_inhibition.told_missing = true;
  std::fprintf(stderr, "tarvik: no screen saver answers on the session bus (%s): the screen may blank\n", SERVICE);
}

void ask_to_inhibit(int path);

// The answer to Inhibit: the cookie is held, or given back at once when the backlight went off
// meanwhile. An error at the first path tries the second; at the second, nothing is held. From
// the watcher's own signal the watcher goes later; at the end of the run, at once.
void inhibit_answered(bool in_signal) {
  QDBusPendingCallWatcher* watcher = g_inhibition.asking;
  if (!watcher) return;
  g_inhibition.asking = nullptr;
  QDBusPendingReply<uint32_t> reply = *watcher;
  if (in_signal)
    watcher->deleteLater();
  else
    delete watcher;
  const int path = g_inhibition.asking_path;
  if (g_inhibition.ask_again && g_inhibition.running) {
    // Whatever the screen saver that went away answered, the one now on the bus has nothing.
    g_inhibition.ask_again = false;
    if (g_inhibition.wanted) ask_to_inhibit(0);
    return;
  }
  if (reply.isError()) {
    // Switched off meanwhile: nothing is wanted, so nothing is missing either.
    if (!g_inhibition.running || !g_inhibition.wanted) return;
    if (path + 1 < PATH_COUNT)
      ask_to_inhibit(path + 1);
    else
      service_missing();
    return;
  }
  g_inhibition.cookie = reply.value();
  g_inhibition.path = path;
  g_inhibition.held = true;
  backlight_service_missing(false);
  if (!g_inhibition.wanted) {
    g_inhibition.held = false;
    release(g_inhibition.cookie);
  }
}

void ask_to_inhibit(int path) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    service_missing();
    return;
  }
  QDBusMessage m = screen_saver_call("Inhibit", path);
  m << QString::fromLatin1(INHIBIT_APPLICATION) << QString::fromUtf8(INHIBIT_REASON);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(m, CALL_TIMEOUT_MS));
  g_inhibition.asking = watcher;
  g_inhibition.asking_path = path;
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher](QDBusPendingCallWatcher*) {
    if (g_inhibition.asking == watcher) inhibit_answered(true);
  });
}

// A screen saver took the name (it started after the program, or again after it ended), or the
// name lost its owner. A cookie belongs to the process that gave it: a new owner knows none.
void owner_changed(const QString& new_owner) {
  if (!g_inhibition.running) return;
  g_inhibition.held = false;
  if (new_owner.isEmpty()) {
    if (g_inhibition.wanted && !g_inhibition.asking) service_missing();
    return;
  }
  // Something is there now; whether it takes the inhibition its answer tells.
  backlight_service_missing(false);
  if (g_inhibition.asking) {
    g_inhibition.ask_again = true;
    return;
  }
  if (g_inhibition.wanted) ask_to_inhibit(0);
}

}  // namespace

void dbus_backlight_changed(bool on) {
  if (!g_inhibition.running) return;
  g_inhibition.wanted = on;
  if (on) {
    if (!g_inhibition.held && !g_inhibition.asking) ask_to_inhibit(0);
  } else if (g_inhibition.held) {
    g_inhibition.held = false;
    release(g_inhibition.cookie);
  }
  // Off while Inhibit is unanswered: its answer gives the cookie back.
}

void dbus_keep_awake() {
  if (!g_inhibition.running) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;  // no bus, no effect
  bus.send(screen_saver_call("SimulateActivity", g_inhibition.path));
}

DbusPowerRun::DbusPowerRun() {
  g_inhibition = Inhibition{};
  g_inhibition.running = true;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    g_inhibition.owners = new QDBusServiceWatcher(QString::fromLatin1(SERVICE), bus,
                                                  QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(g_inhibition.owners, &QDBusServiceWatcher::serviceOwnerChanged,
                     [](const QString&, const QString&, const QString& new_owner) { owner_changed(new_owner); });
  }
}

DbusPowerRun::~DbusPowerRun() {
  // The program ends: nothing it asked for may outlive it, whatever the backlight's last word.
  g_inhibition.running = false;
  g_inhibition.wanted = false;
  delete g_inhibition.owners;
  g_inhibition.owners = nullptr;
  if (QDBusPendingCallWatcher* asking = g_inhibition.asking) {
    // Its answer is taken here, not by its signal, which waiting would deliver.
    QObject::disconnect(asking, nullptr, nullptr, nullptr);
    asking->waitForFinished();
    inhibit_answered(false);
  }
  if (g_inhibition.held) {
    g_inhibition.held = false;
    release(g_inhibition.cookie);
  }
  for (QDBusPendingCall& c : g_inhibition.releases) c.waitForFinished();
  g_inhibition = Inhibition{};
  backlight_service_missing(false);
}

bool DbusPowerRun::holding() const { return g_inhibition.held; }
