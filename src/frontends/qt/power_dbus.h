// SPDX-License-Identifier: GPL-3.0-or-later
// The real effect of continuous backlight on a Linux desktop: while the screen must stay lit the
// program holds an inhibition of org.freedesktop.ScreenSaver on the session bus, and the
// keep-awake step every ten seconds simulates user activity there. Without a session bus or
// without such a service everything here is silent, as the system's own backlight failures are.
//
// User-interface thread only. The calls never wait on the screen saver while the program runs;
// only the end of the run waits (at most a second a call) so that the release reaches the bus.
#pragma once

// The power run: the backlight's word reaches the screen saver while one lives, one on the stack
// of the windowed program's run, made before start-up (which may switch continuous backlight on)
// and ended after shutdown (which switches it off). Its end releases an inhibition still held and
// waits for the calls under way. The shell reaches it through the front-end's shell host
// (qt_install.h).
class DbusPowerRun {
 public:
  DbusPowerRun();
  ~DbusPowerRun();
  DbusPowerRun(const DbusPowerRun&) = delete;
  DbusPowerRun& operator=(const DbusPowerRun&) = delete;

  // An inhibition is held now (the screen saver answered Inhibit and it was not given back).
  bool holding() const;
};

// The shell host's power members: hold or release the inhibition (on: the screen must stay lit),
// and simulate user activity. Nothing outside a power run. UI thread.
void dbus_backlight_changed(bool on);
void dbus_keep_awake();

// The application name and the reason given with every inhibition (UTF-8): what the desktop
// shows a person who wonders why the screen does not lock.
inline constexpr const char* INHIBIT_APPLICATION = "Tarvik";
inline constexpr const char8_t* INHIBIT_REASON = u8"Tarvik: podświetlenie stałe";
