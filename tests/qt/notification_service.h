// SPDX-License-Identifier: GPL-3.0-or-later
// A notification service of a test's own on the session bus (a private one, private_bus.h): it takes
// org.freedesktop.Notifications and keeps every Notify call it is sent, answering on its own thread,
// and clicks a notification as a person does (its ActionInvoked signal).
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace notification_test {

// One Notify call as the service received it.
struct Notification {
  std::string app, icon, summary, body, desktop_entry;
  uint32_t id = 0;  // the service's answer
  uint32_t replaces = 99;
  std::vector<std::string> actions;  // key, label, key, label...
  int timeout = 0;
  // The "image-data" hint (iiibiiay): its size and whether its bytes fill the rows it names.
  int image_width = 0, image_height = 0, image_channels = 0;
  bool image_complete = false;
};

// The service itself, answering on its own thread.
class NotificationService : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.freedesktop.Notifications\"><method name=\"Notify\">"
        "<arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
        "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"as\" direction=\"in\"/>"
        "<arg type=\"a{sv}\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/>"
        "<arg type=\"u\" direction=\"out\"/></method></interface>");
  }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
    if (m.interface() != QLatin1String("org.freedesktop.Notifications") || m.member() != QLatin1String("Notify"))
      return false;
    const QList<QVariant> a = m.arguments();
    Notification n;
    if (a.size() == 8) {
      n.app = a[0].toString().toStdString();
      n.replaces = a[1].toUInt();
      n.icon = a[2].toString().toStdString();
      n.summary = a[3].toString().toStdString();
      n.body = a[4].toString().toStdString();
      for (const QString& action : a[5].toStringList()) n.actions.push_back(action.toStdString());
      const QVariantMap hints = qdbus_cast<QVariantMap>(a[6]);
      n.desktop_entry = hints.value(QStringLiteral("desktop-entry")).toString().toStdString();
      if (hints.contains(QStringLiteral("image-data"))) {
        const QDBusArgument image = hints.value(QStringLiteral("image-data")).value<QDBusArgument>();
        int rowstride = 0, bits = 0;
        bool alpha = false;
        QByteArray data;
        image.beginStructure();
        image >> n.image_width >> n.image_height >> rowstride >> alpha >> bits >> n.image_channels >> data;
        image.endStructure();
        n.image_complete = bits == 8 && n.image_channels == 4 && alpha && rowstride >= n.image_width * 4 &&
                           data.size() >= rowstride * (n.image_height - 1) + n.image_width * 4;
      }
      n.timeout = a[7].toInt();
    }
    QDBusMessage reply = m.createReply();
    {
      std::lock_guard<std::mutex> guard(lock_);
      n.id = next_id_++;
      received_.push_back(n);
    }
    reply << n.id;
    connection.send(reply);
    return true;
  }
  std::vector<Notification> received() {
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
  }

 private:
  std::mutex lock_;
  std::vector<Notification> received_;
  uint32_t next_id_ = 7;
};

class NotificationsOnBus {
 public:
  NotificationsOnBus()
      : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notifications"))) {
    service_.moveToThread(&thread_);
    thread_.start();
    registered_ = bus_.isConnected() && bus_.registerService(QStringLiteral("org.freedesktop.Notifications")) &&
                  bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &service_);
  }
  ~NotificationsOnBus() {
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    thread_.quit();
    thread_.wait();
    QDBusConnection::disconnectFromBus(QStringLiteral("notifications"));
  }
  bool registered() const { return registered_; }
  std::vector<Notification> received() { return service_.received(); }
  // A person clicks the notification of this id (the action "default") or one of its buttons.
  void invoke(uint32_t id, const char* action) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    signal << id << QString::fromLatin1(action);
    bus_.send(signal);
  }

 private:
  QDBusConnection bus_;
  NotificationService service_;
  QThread thread_;
  bool registered_ = false;
};

}  // namespace notification_test
