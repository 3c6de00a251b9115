// SPDX-License-Identifier: GPL-3.0-or-later
// Continuous backlight over org.freedesktop.ScreenSaver; see power_dbus.h.
#include "frontends/qt/power_dbus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QList>
#include <QString>

#include <cstdint>


namespace {

constexpr const char* SERVICE = "org.freedesktop.ScreenSaver";
constexpr const char* PATH = "/org/freedesktop/ScreenSaver";
constexpr const char* INTERFACE = "org.freedesktop.ScreenSaver";
// A screen saver answers at once; one that does not is not waited for longer than this.
constexpr int CALL_TIMEOUT_MS = 1000;

// The inhibition as this run holds it. One owner: the user-interface thread.
struct Inhibition {
  bool running = false;       // a DbusPowerRun lives: the backlight's word has an effect
  bool wanted = false;        // the backlight's last word: the screen must stay lit
  bool held = false;          // the screen saver gave us cookie
  uint32_t cookie = 0;
  QDBusPendingCallWatcher* asking = nullptr;  // an Inhibit sent and not yet answered
  QList<QDBusPendingCall> releases;           // UnInhibit calls not yet answered, for the end
};

Inhibition g_inhibition;

QDBusMessage screen_saver_call(const char* member) {
  QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(SERVICE), QString::fromLatin1(PATH),
                                                  QString::fromLatin1(INTERFACE), QString::fromLatin1(member));
  // Only a screen saver that already runs has a screen to keep lit; none is started for us.
  m.setAutoStartService(false);
  return m;
}

void release(uint32_t cookie) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;  // no bus, no effect
  QDBusMessage m = screen_saver_call("UnInhibit");
  m << cookie;
  QList<QDBusPendingCall> open;
  for (const QDBusPendingCall& c : g_inhibition.releases)
    if (!c.isFinished()) open.append(c);
  open.append(bus.asyncCall(m, CALL_TIMEOUT_MS));
  g_inhibition.releases = open;
}

// The answer to Inhibit: the cookie is held, or given back at once when the backlight went off
// meanwhile. An error (no such service, a refusal) leaves nothing held and is not told. From the
// watcher's own signal the watcher goes later; at the end of the run, at once.
void inhibit_answered(bool in_signal) {
  QDBusPendingCallWatcher* watcher = g_inhibition.asking;
  if (!watcher) return;
  g_inhibition.asking = nullptr;
  QDBusPendingReply<uint32_t> reply = *watcher;
  if (in_signal)
    watcher->deleteLater();
  else
    delete watcher;
  if (reply.isError()) return;
  g_inhibition.cookie = reply.value();
  g_inhibition.held = true;
  if (!g_inhibition.wanted) {
    g_inhibition.held = false;
    release(g_inhibition.cookie);
  }
}

void ask_to_inhibit() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;  // no bus, no effect
  QDBusMessage m = screen_saver_call("Inhibit");
  m << QString::fromLatin1(INHIBIT_APPLICATION) << QString::fromUtf8(INHIBIT_REASON);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(m, CALL_TIMEOUT_MS));
  g_inhibition.asking = watcher;
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher](QDBusPendingCallWatcher*) {
    if (g_inhibition.asking == watcher) inhibit_answered(true);
  });
}

}  // namespace

void dbus_backlight_changed(bool on) {
  if (!g_inhibition.running) return;
  g_inhibition.wanted = on;
  if (on) {
    if (!g_inhibition.held && !g_inhibition.asking) ask_to_inhibit();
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
  bus.send(screen_saver_call("SimulateActivity"));
}

DbusPowerRun::DbusPowerRun() {
  g_inhibition = Inhibition{};
  g_inhibition.running = true;
}

DbusPowerRun::~DbusPowerRun() {
  // The program ends: nothing it asked for may outlive it, whatever the backlight's last word.
  g_inhibition.running = false;
  g_inhibition.wanted = false;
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
}

bool DbusPowerRun::holding() const { return g_inhibition.held; }
