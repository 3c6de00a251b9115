// Desktop notifications of price alerts through org.freedesktop.Notifications on the session
// bus: the summary is the instrument's code and price, the body the level reached and the time.
// Without a session bus or without a notification service nothing is shown and nothing is told;
// the status line and the quote table's mark do not depend on it.
//
// The alerts fire on the network thread; the notification is queued to the user-interface thread
// and sent from there without waiting for the answer.
#pragma once

// Installs the notifier as the alerts' hook for as long as it lives: one on the stack of the
// windowed program's run, made before start-up on the user-interface thread, ended after
// shutdown (when no handler runs any more).
class DbusAlertNotifier {
 public:
  DbusAlertNotifier();
  ~DbusAlertNotifier();
  DbusAlertNotifier(const DbusAlertNotifier&) = delete;
  DbusAlertNotifier& operator=(const DbusAlertNotifier&) = delete;

  // Notifications sent to the bus so far (tests). UI thread.
  int sent() const;
};

// The application name given with every notification.
inline constexpr const char* NOTIFY_APPLICATION = "Tarvik";
