// SPDX-License-Identifier: GPL-3.0-or-later
// How the desktop knows the window: the application's name, the desktop entry it belongs to and the
// window icon, the same pictures the install puts in the icon theme.
#pragma once

// Sets them on the running QApplication; UI thread, after the application object exists.
void qt_set_program_identity();
