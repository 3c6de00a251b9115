// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of tarvik: the options, then the windowed program or the headless one.
#include <unistd.h>

#include <cstdio>

#include "shell/app.h"
#include "frontends/headless/headless_program.h"
#include "shell/options.h"
#if TARVIK_WINDOW
#include "frontends/qt/qt_program.h"
#endif

int main(int argc, char** argv) {
  ProgramOptions options;
  switch (parse_program_options(argc, argv, &options, stdout, stderr)) {
    case OptionsVerdict::run:
      break;
    case OptionsVerdict::exit_success:
      return 0;
    case OptionsVerdict::exit_usage:
      return EXIT_USAGE;
  }
  if (options.import_code) return app_import_daily(options.home, options.import_code, options.import_file, stdout, stderr);
  app_set_session_files(options.record, options.replay, options.speed);
  if (!options.headless) {
#if TARVIK_WINDOW
    // Qt sees only the program's name: every option above is ours.
    int qt_argc = 1;
    qt_program_set_snapshot_dir(options.snapshot_dir);
    return run_window_program(options.home, qt_argc, argv);
#else
    std::fprintf(stderr, "tarvik: this build has no window; run with --headless\n");
    return EXIT_USAGE;
#endif
  }
  return run_headless(options.home, STDIN_FILENO, stdout);
}
