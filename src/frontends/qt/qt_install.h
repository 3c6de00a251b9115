// SPDX-License-Identifier: GPL-3.0-or-later
// The window front-end's hosts, installed in one call: the platform host (qt_host.cpp), the shell
// host with the screen saver's members (power_dbus.cpp), the dialog host (each dialog a page), the
// session hooks (the login prompt and the network choice, dialog_network.cpp), the alert hooks and
// the server-message hooks (desktop notifications, notify_dbus.cpp). The table of every host is at the top of
// platform/platform.h.
#pragma once

class QtMainWindow;

// Installs every host of the window front-end for window; nullptr puts every one back to the core's
// defaults and closes the boxes threads wait in. UI thread, before the threads that call the hosts
// start; the window stays alive until qt_install_hosts(nullptr). Tests drive a window of their own
// through it, as the program does.
void qt_install_hosts(QtMainWindow* window);
