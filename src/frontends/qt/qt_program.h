// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed program: a Qt application around the shell's start-up, main window and shutdown.
// This header names no Qt type, so the program's main can pick the back-end without seeing Qt.
#pragma once

// Runs the program in a window with its home folder from home_option (nullptr: the default
// rules); argc and argv go to Qt (its own options such as -platform). Returns the exit code.
int run_window_program(const char* home_option, int argc, char** argv);

// Before run_window_program: the folder (UTF-8) where SIGUSR1 makes the window write the surface it
// shows last as surface-N.png; nullptr (the default) keeps SIGUSR1's usual meaning.
void qt_program_set_snapshot_dir(const char* folder);
