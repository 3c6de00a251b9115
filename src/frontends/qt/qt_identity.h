// SPDX-License-Identifier: GPL-3.0-or-later
// How the desktop knows the window: the application's name, the desktop entry it belongs to and the
// window icon, the same pictures the install puts in the icon theme; and Qt's own texts (the save
// dialog's, the standard buttons') in the program's language.
#pragma once

// Sets them on the running QApplication; UI thread, after the application object exists.
void qt_set_program_identity();
// Qt's own translations for Polish (qtbase_pl from Qt's translations folder), installed on the
// running application: true when they were found. Without them Qt's own dialogs stay in English.
// UI thread, after the application object exists; the translator lives until qt_unload_translations.
bool qt_load_translations();
void qt_unload_translations();
