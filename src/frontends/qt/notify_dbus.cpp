// SPDX-License-Identifier: GPL-3.0-or-later
// Notifications of price alerts and server messages over org.freedesktop.Notifications; see
// notify_dbus.h.
#include "frontends/qt/notify_dbus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <cstring>
#include <deque>
#include <mutex>

#include "market/alerts.h"
#include "market/server_messages.h"
#include "frontends/qt/notify_actions.h"
#include "frontends/qt/qt_host.h"
#include "frontends/qt/qt_ui_queue.h"
#include "shell/main_window.h"
#include "util/text.h"

// The picture of a notification as the notification service takes it over the bus: (iiibiiay).
struct NotifyImage {
  int width = 0;
  int height = 0;
  int rowstride = 0;
  bool alpha = true;
  int bits_per_sample = 8;
  int channels = 4;
  QByteArray data;
};
Q_DECLARE_METATYPE(NotifyImage)

QDBusArgument& operator<<(QDBusArgument& a, const NotifyImage& i) {
  a.beginStructure();
  a << i.width << i.height << i.rowstride << i.alpha << i.bits_per_sample << i.channels << i.data;
  a.endStructure();
  return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, NotifyImage& i) {
  a.beginStructure();
  a >> i.width >> i.height >> i.rowstride >> i.alpha >> i.bits_per_sample >> i.channels >> i.data;
  a.endStructure();
  return a;
}

namespace {

constexpr const char* SERVICE = "org.freedesktop.Notifications";
constexpr const char* PATH = "/org/freedesktop/Notifications";
// A notification service answers at once; the answer (the notification's id) is not needed.
constexpr int CALL_TIMEOUT_MS = 1000;
// Notifications waiting for the user-interface thread; a flood beyond this (a replay crossing
// hundreds of levels at once) drops the oldest, the status line still tells the newest.
constexpr size_t QUEUE_LIMIT = 64;

// What a click on a notification brings up.
enum class NoteKind { alert, message };

// One notification: its summary and body (made on the network thread, where the event is), and
// what its default action shows.
struct Note {
  QString summary;
  QString body;
  NoteKind kind = NoteKind::message;
  char code[sizeof(AlertEvent::code)] = {};  // the alert's instrument
};

// A notification the service showed, by the id it gave: the last few are kept for their action.
struct ShownNote {
  uint32_t id;  // 0: the slot is free
  NoteKind kind;
  char code[sizeof(AlertEvent::code)];
};
constexpr int SHOWN_SLOTS = 32;

// The notifications on their way from the network thread to the user-interface thread. They
// travel under this lock rather than inside Qt's event, so ThreadSanitizer sees the hand-over;
// Qt's event only says "look at the queue".
struct NotifyQueue {
  std::mutex lock;
  std::deque<Note> events;  // oldest first
  bool drain_posted = false;      // a drain is queued to the user-interface thread
  bool installed = false;         // a notifier lives; fires outside its life are not queued
  int sent = 0;                   // UI thread only
  ShownNote shown[SHOWN_SLOTS] = {};  // UI thread only
  int next_shown = 0;                 // UI thread only: the slot the next id takes
  QObject* actions = nullptr;         // UI thread only: takes the service's ActionInvoked
};
NotifyQueue g_notify;

// The program's icon, compiled in, as the picture of every notification: a theme name alone shows
// nothing where the icon is not installed in the theme (a build tree, a user-local install).
const QVariant& icon_image() {
  static const QVariant image = [] {
    QImage icon(QStringLiteral(":/tarvik/" TARVIK_APP_ID "-48.png"));
    if (icon.isNull()) return QVariant();
    icon = icon.convertToFormat(QImage::Format_RGBA8888);
    NotifyImage i;
    i.width = icon.width();
    i.height = icon.height();
    i.rowstride = static_cast<int>(icon.bytesPerLine());
    i.data = QByteArray(reinterpret_cast<const char*>(icon.constBits()), static_cast<int>(icon.sizeInBytes()));
    qDBusRegisterMetaType<NotifyImage>();
    return QVariant::fromValue(i);
  }();
  return image;
}

void remember_shown(uint32_t id, const Note& note) {
  ShownNote& s = g_notify.shown[g_notify.next_shown];
  g_notify.next_shown = (g_notify.next_shown + 1) % SHOWN_SLOTS;
  s.id = id;
  s.kind = note.kind;
  copy_text(s.code, sizeof s.code, note.code);
}

}  // namespace

// The default action of a notification (a click on it): what it told of comes up. Queued, so that
// a page does not run its loop inside the bus's signal.
void notification_action_invoked(uint32_t id, const QString& key) {
  if (key != QLatin1String("default") || id == 0) return;
  for (ShownNote& s : g_notify.shown) {
    if (s.id != id) continue;
    const ShownNote note = s;
    QTimer::singleShot(0, [note] {
      if (!g_notify.installed) return;
      if (note.kind == NoteKind::alert)
        show_alert_instrument(note.code);
      else
        show_server_messages();
    });
    return;
  }
}

namespace {


void send_notification(const Note& note) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;  // no bus: the status line has told it
  QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(SERVICE), QString::fromLatin1(PATH),
                                                  QString::fromLatin1(SERVICE), QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(TARVIK_APP_ID));
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(1)));  // normal
  if (icon_image().isValid()) hints.insert(QStringLiteral("image-data"), icon_image());
  // The default action is a click on the notification; the service shows no button for it.
  const QStringList actions = {QStringLiteral("default"), qt_text("Pokaż"_pl)};
  // A notification service is started on demand like any session service, so it stays on auto-start.
  m << QString::fromLatin1(NOTIFY_APPLICATION) << 0u << QString::fromLatin1(TARVIK_APP_ID) << note.summary
    << note.body << actions << hints << -1;
  // An error (no service) is not told; the id of an answer is what a later click names.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(m, CALL_TIMEOUT_MS));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [note](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<uint32_t> reply = *w;
    if (!reply.isError() && g_notify.installed) remember_shown(reply.value(), note);
    w->deleteLater();
  });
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
  Note note{qt_text(summary), qt_text(body), NoteKind::alert, {}};
  copy_text(note.code, sizeof note.code, event.code);
  queue_notification(std::move(note));
}

void dbus_server_message(const ServerMessage& message) {
  // The caption without its colon, which a notification's title does not want; the text's lines as
  // the notification's own.
  QString summary = qt_text(message.caption);
  while (summary.endsWith(QLatin1Char(':'))) summary.chop(1);
  QString body = qt_text(message.text);
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  while (body.endsWith(QLatin1Char('\n'))) body.chop(1);
  queue_notification(Note{summary, body, NoteKind::message, {}});
}

DbusAlertNotifier::DbusAlertNotifier() {
  qt_ui_queue_open();
  {
    std::lock_guard<std::mutex> guard(g_notify.lock);
    g_notify.installed = true;
    g_notify.sent = 0;
  }
  std::memset(g_notify.shown, 0, sizeof g_notify.shown);
  g_notify.next_shown = 0;
  g_notify.actions = new NotifyActions;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected())
    bus.connect(QString::fromLatin1(SERVICE), QString::fromLatin1(PATH), QString::fromLatin1(SERVICE),
                QStringLiteral("ActionInvoked"), g_notify.actions, SLOT(invoked(uint, QString)));
}

DbusAlertNotifier::~DbusAlertNotifier() {
  {
    std::lock_guard<std::mutex> guard(g_notify.lock);
    g_notify.installed = false;
    g_notify.events.clear();
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected())
    bus.disconnect(QString::fromLatin1(SERVICE), QString::fromLatin1(PATH), QString::fromLatin1(SERVICE),
                   QStringLiteral("ActionInvoked"), g_notify.actions, SLOT(invoked(uint, QString)));
  delete g_notify.actions;
  g_notify.actions = nullptr;
}

int DbusAlertNotifier::sent() const { return g_notify.sent; }
