// The entry point of tarvik: the options, then the windowed program or the headless one.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "shell/headless_program.h"
#if TARVIK_WINDOW
#include "platform/qt/qt_program.h"
#endif

namespace {

void usage(FILE* out) {
  std::fprintf(out,
               "usage: tarvik [--headless] [--home DIR]\n"
               "  --headless   run without a display; commands on standard input, one a line\n"
               "  --home DIR   the home folder (else $TARVIK_HOME, $XDG_DATA_HOME/tarvik,\n"
               "               ~/.local/share/tarvik)\n");
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  const char* home = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc) {
      home = argv[++i];
    } else if (std::strcmp(argv[i], "--help") == 0) {
      usage(stdout);
      return 0;
    } else {
      usage(stderr);
      return 2;
    }
  }
  if (!headless) {
#if TARVIK_WINDOW
    // Qt sees only the program's name: every option above is ours.
    int qt_argc = 1;
    return run_window_program(home, qt_argc, argv);
#else
    std::fprintf(stderr, "tarvik: this build has no window; run with --headless\n");
    return 2;
#endif
  }
  return run_headless(home, STDIN_FILENO, stdout);
}
