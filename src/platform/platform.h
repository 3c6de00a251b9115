// SPDX-License-Identifier: GPL-3.0-or-later
// The services the core asks of its host: message boxes, the status line, the wait cursor, the
// transmission icon, repaints, scroll bars, showing the painted surface, clocks and sleep. A
// front-end (the Qt window, the headless front-end of tests and --headless) implements them by
// filling in one PlatformHost; nothing here names either front-end.
//
// All texts are CP1250 and valid only during the call. Flags and results keep the Windows values
// the core was written against.
//
// ---- Every host and hook struct of the program, on one page ----
//
// What a front-end provides (src/frontends/NAME/). Each installs all of its own in one function:
// qt_install_hosts (qt/qt_install.cpp) and install_headless_hosts (headless/headless_program.cpp);
// test programs install the headless window alone with headless::install (headless/headless.h).
//
// | struct        | setter             | Qt front-end (qt/)            | headless front-end (headless/)  | threads      |
// |---------------|--------------------|-------------------------------|---------------------------------|--------------|
// | PlatformHost  | platform_set_host  | qt_host.cpp                   | headless_host.cpp,              | UI, NET, TICK|
// |  (here)       |                    |                               |  headless_records.cpp           |  per member  |
// | ShellHost     | shell_set_host     | qt_install.cpp; its screen    | headless_host.cpp (popups),     | UI           |
// |  (shell/main_window.h)             |  saver members power_dbus.cpp |  headless_program.cpp (pages)   |              |
// | DialogHost    | dialogs_set_host   | qt_install.cpp (pages)        | headless_program.cpp (scripted) | UI           |
// |  (dialogs/dialogs.h)               |                               |                                 |              |
// | SessionHooks  | set_session_hooks  | qt_install.cpp; the network   | headless_program.cpp (scripted  | UI (login),  |
// |  (net/session.h)                   |  choice dialog_network.cpp    |  login; the network by script)  |  NET (network)|
// | AlertHooks    | set_alert_hooks    | notify_dbus.cpp               | headless_program.cpp (printed)  | NET          |
// |  (market/alerts.h)                 |  (desktop notifications)      |                                 |              |
// | ServerMessage-| set_server_message_| qt_install.cpp (the soft key's| headless_program.cpp (printed)  | NET          |
// |  Hooks        |  hooks             |  count), notify_dbus.cpp      |                                 |              |
// |  (market/server_messages.h)        |  (desktop notifications)      |                                 |              |
//
// What the core's own layers give one another (installed by the shell or the transport at start):
//
// | struct        | setter             | installed by                  | threads                                        |
// |---------------|--------------------|-------------------------------|------------------------------------------------|
// | FileHooks     | set_file_hooks     | shell/app.cpp (a box)         | the thread that saved the file (UI)            |
// | MarketHooks   | set_market_hooks   | shell/app.cpp                 | NET and UI; the selection UI only              |
// | MarketLink    | set_market_link    | net/frame.cpp (session_init)  | NET and UI                                     |
// | TickerHooks   | graphics_init      | shell/app.cpp                 | TICK                                           |
//
// MarketHooks and MarketLink serve the same caller but are kept apart: the transport owns the link
// (it sends and tells the status line), the shell owns the rest (selection, session state, clock).
//
// A host is a const struct of plain function pointers. The one who provides it keeps it alive for
// the rest of the run (a static const) and installs it with a single call taking a pointer, its
// setter above. nullptr installs the defaults; a null member means that member's default. The
// defaults of PlatformHost are the platform's own (host.cpp): the system's clocks and sleep, and a
// window that shows nothing, whose boxes answer at once as by their default button.
// Install on the user-interface thread before the threads that call the host start (the ticker,
// the network thread) and leave it in place while they run; tests install theirs in set-up. The
// installed pointer is read atomically, so an install never tears a call in two. InstalledHost
// (platform/installed_host.h) is the one place that keeps such a pointer.
//
// Threads. The program has three: the user-interface thread (UI: the event loop, commands, the
// 100 ms main tick, every paint), the network thread (NET: connect, login, the receive loop and
// every message handler) and the ticker thread (TICK: every 100 ms the flash decay, every second
// the clock). Every member below says which threads call it. A member called from NET or TICK must
// not touch widgets there: the Qt front-end queues the work to its UI thread. Only message_box makes
// its caller wait for the UI thread (for the answer); every other member returns without waiting
// for it. NET and TICK never call message_box while data flows: a person may be away from the
// screen, and a thread that waited for them would stop the data (NET tells through notice_box).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/installed_host.h"

// What ends a sleep early: the sleeper's owner raises it (stop_signal_raise) from any thread.
struct StopSignal {
  std::mutex lock;
  std::condition_variable raised_cv;
  bool raised = false;  // under lock
};
void stop_signal_raise(StopSignal* signal);
void stop_signal_lower(StopSignal* signal);
bool stop_signal_raised(StopSignal* signal);

// Message-box flags (combinable) and results.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_ICONHAND = 0x10,         // error
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,  // warning
  MB_ICONASTERISK = 0x40,     // information
  MB_SETFOREGROUND = 0x10000,
  MB_TOPMOST = 0x40000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// The main window's scroll bars and their commands, as the Windows values.
enum : int { SB_HORZ = 0, SB_VERT = 1 };
enum : int {
  SB_LINEUP = 0,
  SB_LINEDOWN = 1,
  SB_PAGEUP = 2,
  SB_PAGEDOWN = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
};

// What a front-end provides. A null member is answered by the platform's default (host.cpp).
struct PlatformHost {
  // --- called from any thread (UI, NET, TICK); from NET or TICK the front-end queues the work ---

  // Shows a top-most message box and blocks the calling thread, and only it, until the box is
  // answered; returns IDOK, IDYES, IDNO or IDCANCEL. From the UI thread the box is modal there;
  // from NET the front-end queues it to the UI thread and the network thread waits for the answer.
  // Boxes from two threads may be open at once.
  int (*message_box)(const char* text, const char* caption, unsigned flags) = nullptr;
  // A box that tells and asks nothing (an OK box: an error, a server message). From the UI thread it
  // is shown and waited for as message_box. From NET or TICK nobody waits: the caller goes on at
  // once, and the front-end shows the box on the UI thread when the window is free (no page, no
  // open menu, no other box), one at a time in the order told, answered there.
  void (*notice_box)(const char* text, const char* caption, unsigned flags) = nullptr;
  // UI only, before the transmission joins the network thread: every box that a thread other than
  // the UI thread is waiting in closes at once as No, as Cancel, or as OK when that is its only
  // button, so a stop never waits on a person; so does the network choice dialog the network
  // thread waits in, as cancelled. Returns without waiting for those threads.
  void (*close_waiting_boxes)() = nullptr;
  // The main window's status line now reads text. NET sends every connect step; the front-end may
  // show only the latest text when several arrive between two paints, but in their order. Called
  // with the status text's lock held, so it must not call back into the core.
  void (*status_line)(const char* text) = nullptr;
  // The wait cursor is shown (on) or taken away: NET while it connects, UI while a list loads.
  void (*wait_cursor)(bool on) = nullptr;
  // The transmission icon of the bottom bar (command 225) shows state: 2 connected, 3 receiving,
  // 7 disconnected. Called on a change only; NET calls it for every receive burst.
  void (*transmission_icon)(int state) = nullptr;
  // The drawing client window should be painted again soon. UI (commands, the session tick every
  // 1.1 s) and NET (a login accepted, a history download, a lost connection). The front-end
  // coalesces the requests and paints on the UI thread.
  void (*repaint)() = nullptr;
  // The market model changed while a receive (or a replayed chunk) was handled: NET, once per
  // receive that changed it. A window that paints data as it arrives takes this as its cue; the
  // views' own cadence (the session tick's repaint) does not depend on it.
  void (*data_changed)() = nullptr;
  // Milliseconds of a monotonic clock: for intervals, never for dates.
  uint64_t (*tick_ms)() = nullptr;
  // Blocks the calling thread for ms milliseconds: UI (the stop procedure's 200 ms) and NET (its
  // pauses), each in steps of at most 20 ms so that a stop ends them.
  void (*sleep_ms)(unsigned ms) = nullptr;
  // Blocks the calling thread for ms milliseconds or until stop is raised, whichever comes first:
  // TICK, whose 100 ms would otherwise cost it a wake-up every 20 ms to look for a stop.
  void (*sleep_unless_stopped)(unsigned ms, StopSignal* stop) = nullptr;
  // Seconds since 1970-01-01 00:00 UTC of the system clock. TICK every second; UI and NET too.
  uint32_t (*utc_seconds)() = nullptr;

  // --- user-interface thread only ---

  // The range and position of a scroll bar (SB_HORZ, SB_VERT); redraw: show the new position now.
  void (*set_scroll_range)(int bar, int min, int max) = nullptr;
  void (*set_scroll_pos)(int bar, int pos, bool redraw) = nullptr;
  // A view reveals or hides a bar; the front-end lays the main window out again.
  void (*show_scroll_bar)(int bar, bool show) = nullptr;
  // A finished paint, for a front-end that keeps what was painted (the headless front-end's copy);
  // a window shows the surface itself once the paint returns and needs no copy. pixels holds
  // height rows of width 32-bit pixels (0xFFRRGGBB), the top row first, width pixels apart; valid
  // during the call only.
  void (*present_surface)(const uint32_t* pixels, int width, int height) = nullptr;
};

// Installs the front-end's host (see the top of this file); nullptr: the defaults answer all.
void platform_set_host(const PlatformHost* host);

// The core's calls; each goes to the installed host's member, or to the default's.
// Threads as at the member.
int platform_message_box(const char* text, const char* caption, unsigned flags);
void platform_notice_box(const char* text, const char* caption, unsigned flags);
void platform_close_waiting_boxes();
void platform_status_line(const char* text);
void platform_wait_cursor(bool on);
void platform_transmission_icon(int state);
void platform_repaint();
void platform_data_changed();
uint64_t platform_tick_ms();
void platform_sleep_ms(unsigned ms);
void platform_sleep_unless_stopped(unsigned ms, StopSignal* stop);
uint32_t platform_utc_seconds();
void platform_set_scroll_range(int bar, int min, int max);
void platform_set_scroll_pos(int bar, int pos, bool redraw);
void platform_show_scroll_bar(int bar, bool show);
void platform_present_surface(const uint32_t* pixels, int width, int height);

// The screen size in pixels, and the main window's wide-screen flag (set by the shell while the
// screen is wider than 240 pixels); the quote table and the transaction list lay out by the flag,
// and the status line names the ticker's event by its full name while it is set.
// Set by the UI thread; read by any thread. Kept by the platform layer, not by the front-end.
void platform_set_screen(int width, int height);
int platform_screen_width();
int platform_screen_height();
void platform_set_wide_screen(bool wide);
bool platform_wide_screen();
