// SPDX-License-Identifier: GPL-3.0-or-later
// Price-alert notifications over org.freedesktop.Notifications; see notify_dbus.h.
#include "frontends/qt/notify_dbus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

#include <deque>
#include <mutex>

#include "market/alerts.h"
#include "frontends/qt/qt_host.h"
#include "frontends/qt/qt_ui_queue.h"

namespace {

constexpr const char* SERVICE = "org.freedesktop.Notifications";
constexpr const char* PATH = "/org/freedesktop/Notifications";
// A notification service answers at once; the answer (the notification's id) is not needed.
constexpr int CALL_TIMEOUT_MS = 1000;
// Fires waiting for the user-interface thread; a flood beyond this (a replay crossing hundreds of
// levels at once) drops the oldest, the status line still tells the newest.
constexpr size_t QUEUE_LIMIT = 64;

// The fires on their way from the network thread to the user-interface thread. The events travel
// under this lock rather than inside Qt's event, so ThreadSanitizer sees the hand-over; Qt's
// event only says "look at the queue".
struct NotifyQueue {
  std::mutex lock;
  std::deque<AlertEvent> events;  // oldest first
  bool drain_posted = false;      // a drain is queued to the user-interface thread
  bool installed = false;         // a notifier lives; fires outside its life are not queued
  int sent = 0;                   // UI thread only
};
NotifyQueue g_notify;

void send_notification(const AlertEvent& event) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;  // no bus: the status line has told it
  char summary[128], body[160];
  alert_event_texts(event, summary, sizeof summary, body, sizeof body);
  QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(SERVICE), QString::fromLatin1(PATH),
                                                  QString::fromLatin1(SERVICE), QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(TARVIK_APP_ID));
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(1)));  // normal
  // A notification service is started on demand like any session service, so it stays on auto-start.
  m << QString::fromLatin1(NOTIFY_APPLICATION) << 0u << QString::fromLatin1(TARVIK_APP_ID) << qt_text(summary)
    << qt_text(body) << QStringList() << hints << -1;
  bus.asyncCall(m, CALL_TIMEOUT_MS);  // an error (no service) is not told
  ++g_notify.sent;
}

void drain_notifications() {
  std::deque<AlertEvent> now;
  {
    std::lock_guard<std::mutex> guard(g_notify.lock);
    now.swap(g_notify.events);
    g_notify.drain_posted = false;
  }
  for (const AlertEvent& e : now) send_notification(e);
}

}  // namespace

// NET: the alert fired; the notification goes out from the user-interface thread.
void dbus_alert_fired(const AlertEvent& event) {
  bool post;
  {
    std::lock_guard<std::mutex> guard(g_notify.lock);
    if (!g_notify.installed) return;
    if (g_notify.events.size() >= QUEUE_LIMIT) g_notify.events.pop_front();
    g_notify.events.push_back(event);
    post = !g_notify.drain_posted;
    g_notify.drain_posted = true;
  }
  if (post) qt_ui_queue_post(drain_notifications);
}

DbusAlertNotifier::DbusAlertNotifier() {
  qt_ui_queue_open();
  std::lock_guard<std::mutex> guard(g_notify.lock);
  g_notify.installed = true;
  g_notify.sent = 0;
}

DbusAlertNotifier::~DbusAlertNotifier() {
  std::lock_guard<std::mutex> guard(g_notify.lock);
  g_notify.installed = false;
  g_notify.events.clear();
}

int DbusAlertNotifier::sent() const { return g_notify.sent; }
