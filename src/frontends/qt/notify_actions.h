// SPDX-License-Identifier: GPL-3.0-or-later
// The receiver of the notification service's ActionInvoked signal, which QtDBus hands only to a
// slot of a QObject: it passes each click on to notify_dbus.cpp. User-interface thread.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

// A notification of this id was clicked (key "default") or one of its buttons pressed.
void notification_action_invoked(uint32_t id, const QString& key);

class NotifyActions : public QObject {
  Q_OBJECT

 public Q_SLOTS:
  void invoked(uint id, const QString& key);
};
