// SPDX-License-Identifier: GPL-3.0-or-later
// A notification service of a test's own on the session bus (a private one, private_bus.h): it takes
// org.freedesktop.Notifications and keeps every Notify call it is sent, answering on its own thread.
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
  uint32_t replaces = 99;
  int actions = -1;
  int timeout = 0;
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
      n.actions = static_cast<int>(a[5].toStringList().size());
      const QVariantMap hints = qdbus_cast<QVariantMap>(a[6]);
      n.desktop_entry = hints.value(QStringLiteral("desktop-entry")).toString().toStdString();
      n.timeout = a[7].toInt();
    }
    QDBusMessage reply = m.createReply();
    reply << 7u;
    {
      std::lock_guard<std::mutex> guard(lock_);
      received_.push_back(n);
    }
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

 private:
  QDBusConnection bus_;
  NotificationService service_;
  QThread thread_;
  bool registered_ = false;
};

}  // namespace notification_test
