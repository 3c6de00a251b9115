// SPDX-License-Identifier: GPL-3.0-or-later
// The window front-end's PlatformHost: message boxes from any thread, the status line, the wait
// cursor, the transmission icon, repaints and the scroll bars, each taken to the user-interface
// thread (the thread that attached the window) and to the main window there. The window shows the
// surface itself after a paint, so nothing is presented through the host.
#pragma once

#include <QString>
#include <functional>

#include "platform/platform.h"

class QtMainWindow;

// The host; qt_install_hosts installs it (qt_install.h).
const PlatformHost* qt_platform_host();
// The window the host serves (nullptr: none; boxes answer at once as by their default button,
// and nothing is shown). UI thread, before the threads that call the host start; the window stays
// alive until qt_host_attach(nullptr), which also closes every box a thread waits in.
void qt_host_attach(QtMainWindow* window);
// The window attached now, or nullptr: the one window pointer of the front-end. UI thread.
QtMainWindow* qt_window();

// The program is ending while something may wait in a box (told to end during start-up): every box
// open now, on any thread, closes as a stop closes it (No, Cancel, else OK), and every later one is
// answered so without being shown, until qt_host_attach(nullptr). UI thread.
void qt_end_every_box();

// The display is gone and the process is ending (Qt's exit() on a lost display connection): every
// box and network choice a thread waits in is answered as a stop answers it, and every later box so
// without being shown, touching no widget. UI thread; qt_host_attach(nullptr) may follow.
void qt_host_display_lost();

// Whether the network thread's data-changed cues reach the window: only live refresh paints on
// them, so in the default refresh they are dropped where they are made instead of waking the
// user-interface thread for nothing. UI thread; read by any thread.
void qt_take_data_cues(bool take);

// The transmission icon's state last asked for (any thread), which the window shows at its main
// tick; -1 before the first.
int qt_wanted_transmission_icon();

// CP1250 to and from Qt's UTF-16. Any thread.
QString qt_text(const char* cp1250);
void qt_narrow(const QString& text, char* out, int capacity);

// Queues work to the user-interface thread (qt_ui_queue.h), run there in the order asked; false
// (nothing queued) when no window is attached. Any thread.
bool qt_post_to_ui(std::function<void()> work);

// Message boxes: the flags' buttons and icon as QMessageBox shows them. A notice box of another
// thread waits while a page, a menu or another box is up, and comes one at a time. Tests find open boxes
// through QApplication::topLevelWidgets; these count what the host did.
int qt_boxes_waiting();  // boxes another thread waits in now; any thread
// Notice boxes told by other threads and not shown yet (the window was busy); any thread. The one
// shown now is the visible QMessageBox whose property "tarvik_notice" is true.
int qt_notices_pending();
