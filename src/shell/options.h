// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of tarvik: one table of options read before any back-end starts, so the windowed
// and the headless program take the same options with the same meaning.
#pragma once

#include <cstdio>

// What the command line asks for.
struct ProgramOptions {
  bool headless = false;       // --headless: no window; commands come on standard input
  const char* home = nullptr;  // --home DIR (points into argv); nullptr: the default rules
  const char* record = nullptr;  // --record FILE: the server's frames are recorded there
  const char* replay = nullptr;  // --replay FILE: a recording is played instead of the network
  double speed = 1.0;            // --speed N with --replay: N times the recorded pace, 0 at once
  const char* snapshot_dir = nullptr;  // --snapshot-dir DIR: the window writes what it shows there
  const char* import_code = nullptr;   // --import-daily CODE FILE: daily bars of FILE into the history
  const char* import_file = nullptr;   // of CODE, then the program ends
};

enum class OptionsVerdict {
  run,           // start the program with the options read
  exit_success,  // --help or --version was answered on out: end with code 0
  exit_usage,    // a bad command line was reported on err: end with code 2
};

// The exit code of a bad command line, as other Linux tools use it.
inline constexpr int EXIT_USAGE = 2;

// Reads argv[1 .. argc-1]. Options are "--name", "--name VALUE" or "--name=VALUE"; "-h" is --help.
// An unknown option, a missing or empty value, a value given to an option that takes none and any
// argument that is not an option are reported on err in one line naming it.
OptionsVerdict parse_program_options(int argc, char* const* argv, ProgramOptions* options, FILE* out, FILE* err);

// The --help text: every option, one line each.
void print_program_usage(FILE* out);
