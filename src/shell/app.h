// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start-up and shutdown: folders, the single-instance lock, every stored setting and
// data file, the drawing toolkit, the transmission; and the 100 ms main tick. Everything here runs
// on the user-interface thread.
#pragma once

#include <cstdio>

#include "util/file.h"

// The folders of this run, each ending in "/": the file system's bytes (UTF-8) as given, never
// converted, since a converted path names another folder. The pages show them in CP1250. Written
// once by app_start.
struct AppFolders {
  char home[PATH_CAPACITY];   // the program folder: settings, lock file, data and trace folders
  char data[PATH_CAPACITY];   // home + "QEL data/": "QELset.cfg", "sserver.nfo", the list files
  char trace[PATH_CAPACITY];  // home + "DEBUG/"
  char run_path[PATH_CAPACITY];  // the executable's full path, stored as "RunPath"
};
extern AppFolders g_folders;

inline constexpr const char* INSTANCE_LOCK_FILE = "tarvik.lock";
inline constexpr const char* DATA_FOLDER_NAME = "QEL data/";
inline constexpr const char* TRACE_FOLDER_NAME = "DEBUG/";
// Room under the data and trace folders for the longest name the program puts there (a save's
// temporary ".tarvik-PID-N.tmp" is 33 bytes, "registry-skipped.log" 20), with some to spare.
inline constexpr int FOLDER_NAME_ROOM = 64;
// The longest home folder, its trailing "/" included: every path under it then fits PATH_MAX.
inline constexpr int HOME_PATH_LIMIT = PATH_CAPACITY - 1 - 9 - FOLDER_NAME_ROOM;
static_assert(sizeof "QEL data/" - 1 == 9 && sizeof "DEBUG/" <= sizeof "QEL data/");

enum class HomeFolder {
  found,
  unknown,   // no option and no variable names one
  too_long,  // longer than HOME_PATH_LIMIT, or a folder name in it longer than NAME_MAX
};

// The home folder: option (--home), else $TARVIK_HOME, else $XDG_DATA_HOME/tarvik/, else
// $HOME/.local/share/tarvik/, into out (PATH_CAPACITY bytes) with a trailing "/", byte for byte.
[[nodiscard]] HomeFolder resolve_home_folder(const char* option, char* out);

enum class AppStart {
  running,        // every step done; the loop may run
  second_copy,    // another copy holds the home folder: end at once with code 0, nothing saved
  failed,         // a start-up step failed after its message: end with code 0, nothing saved
  stopped,        // asked to stop while it waited (app_stop_starting): shut down in order, end with 0
  no_home,        // no usable home folder, said in a box: end with EXIT_NO_HOME, nothing read or saved
};

// The exit code when the program has no home folder it can use: nothing of the person's was read,
// and a script that started it must not take that for a normal end.
inline constexpr int EXIT_NO_HOME = 1;

// What app_start does with the transmission beyond the settings: record (a file, UTF-8) the
// server's frames, and replay (a file) instead of connecting, at speed (see --speed). Before
// app_start; nullptr for none.
void app_set_session_files(const char* record, const char* replay, double speed);
// Start-up in the fixed order. home_option is the --home value or nullptr.
AppStart app_start(const char* home_option);
// Asks the app_start in progress to give up (the program was told to end while start-up waits in a
// box or the login prompt); the caller also closes what start-up waits in. Start-up then skips the
// automatic connect and, having taken everything by then, ends with app_shutdown and returns
// stopped. A box that fails a start-up step returns failed as before.
void app_stop_starting();
// The main window's 100 ms timer (main_tick of the main window).
void app_main_tick();
// The orderly shutdown: stops the transmission, then saves and releases in the fixed order.
void app_shutdown();
// `tarvik --import-daily CODE FILE`: the daily bars of FILE (CSV, UTF-8 path) merged into the
// history of CODE, with no window and no connection, the summary printed on out (UTF-8). Holds
// the home folder as the program does, so never beside a running copy. 0 when the file was read
// (refused lines are in the summary), 1 when nothing could be imported.
int app_import_daily(const char* home_option, const char* code, const char* file, FILE* out, FILE* err);
