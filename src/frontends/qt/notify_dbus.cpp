// SPDX-License-Identifier: GPL-3.0-or-later
// Notifications of price alerts and server messages over org.freedesktop.Notifications; see
// notify_dbus.h.
#include "frontends/qt/notify_dbus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

#include <deque>
#include <mutex>

#include "market/alerts.h"
#include "market/server_messages.h"
#include "frontends/qt/qt_host.h"
#include "frontends/qt/qt_ui_queue.h"

namespace {

constexpr const char* SERVICE = "org.freedesktop.Notifications";
constexpr const char* PATH = "/org/freedesktop/Notifications";
// A notification service answers at once; the answer (the notification's id) is not needed.
constexpr int CALL_TIMEOUT_MS = 1000;
// Notifications waiting for the user-interface thread; a flood beyond this (a replay crossing
// hundreds of levels at once) drops the oldest, the status line still tells the newest.
constexpr size_t QUEUE_LIMIT = 64;

// One notification: its summary and body (made on the network thread, where the event is).
struct Note {
  QString summary;
  QString body;
};

// The notifications on their way from the network thread to the user-interface thread. They
// travel under this lock rather than inside Qt's event, so ThreadSanitizer sees the hand-over;
// Qt's event only says "look at the queue".
struct NotifyQueue {
  std::mutex lock;
  std::deque<Note> events;  // oldest first
  bool drain_posted = false;      // a drain is queued to the user-interface thread
  bool installed = false;         // a notifier lives; fires outside its life are not queued
  int sent = 0;                   // UI thread only
};
NotifyQueue g_notify;

void send_notification(const Note& note) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;  // no bus: the status line has told it
  QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(SERVICE), QString::fromLatin1(PATH),
                                                  QString::fromLatin1(SERVICE), QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(TARVIK_APP_ID));
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(1)));  // normal
  // A notification service is started on demand like any session service, so it stays on auto-start.
  m << QString::fromLatin1(NOTIFY_APPLICATION) << 0u << QString::fromLatin1(TARVIK_APP_ID) << note.summary
    << note.body << QStringList() << hints << -1;
  bus.asyncCall(m, CALL_TIMEOUT_MS);  // an error (no service) is not told
  ++g_notify.sent;
}

void drain_notifications() {
  std::deque<Note> now;
  {
    std::lock_guard<std::mutex> guard(g_notify.lock);
    now.swap(g_notify.events);
    g_notify.drain_posted = false;
  }
  for (const Note& n : now) send_notification(n);
}

// NET: the notification goes out from the user-interface thread.
void queue_notification(Note note) {
  bool post;
  {
    std::lock_guard<std::mutex> guard(g_notify.lock);
    if (!g_notify.installed) return;
    if (g_notify.events.size() >= QUEUE_LIMIT) g_notify.events.pop_front();
    g_notify.events.push_back(std::move(note));
    post = !g_notify.drain_posted;
    g_notify.drain_posted = true;
  }
  if (post) qt_ui_queue_post(drain_notifications);
}

}  // namespace

void dbus_alert_fired(const AlertEvent& event) {
  char summary[128], body[160];
  alert_event_texts(event, summary, sizeof summary, body, sizeof body);
  queue_notification(Note{qt_text(summary), qt_text(body)});
}

void dbus_server_message(const ServerMessage& message) {
  // The caption without its colon, which a notification's title does not want; the text's lines as
  // the notification's own.
  QString summary = qt_text(message.caption);
  while (summary.endsWith(QLatin1Char(':'))) summary.chop(1);
  QString body = qt_text(message.text);
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  while (body.endsWith(QLatin1Char('\n'))) body.chop(1);
  queue_notification(Note{summary, body});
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
