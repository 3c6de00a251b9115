// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop notifications through org.freedesktop.Notifications on the session bus: of a price alert
// (the summary is the instrument's code and price, the body the level reached and the time) and of
// a server message (the summary its caption, the body its text). Without a session bus or without
// a notification service nothing is shown and nothing is told; the status line, the quote table's
// mark and the list of server messages do not depend on it.
//
// Each carries the program's icon as its picture (the compiled-in one, so a build tree or a
// user-local install shows it too) and a default action: a click on the notification raises the
// window with the alert's instrument selected in the quote table, or with the page "Komunikaty".
//
// Both come on the network thread; the notification is queued to the user-interface thread and
// sent from there without waiting for the answer.
#pragma once

// The notifier's run: notifications are sent while one lives, one on the stack of the windowed program's
// run, made before start-up on the user-interface thread, ended after shutdown (when no handler
// runs any more). The alerts reach it through the front-end's alert hooks (qt_install.h).
class DbusAlertNotifier {
 public:
  DbusAlertNotifier();
  ~DbusAlertNotifier();
  DbusAlertNotifier(const DbusAlertNotifier&) = delete;
  DbusAlertNotifier& operator=(const DbusAlertNotifier&) = delete;

  // Notifications sent to the bus so far (tests). UI thread.
  int sent() const;
};

struct AlertEvent;
struct ServerMessage;
// The alert hook: queues the notification of a fire to the user-interface thread while a notifier
// lives, else nothing. NET.
void dbus_alert_fired(const AlertEvent& event);
// The same for a server message that arrived (the server-message hook). NET.
void dbus_server_message(const ServerMessage& message);

// The application name given with every notification.
inline constexpr const char* NOTIFY_APPLICATION = "Tarvik";
