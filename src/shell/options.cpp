// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of tarvik: the option table, its reader and the --help and --version texts.
#include "shell/options.h"

#include <cstdlib>
#include <cstring>

#include "util/version.h"

namespace {

enum class OptionId { headless, home, record, replay, speed, snapshot_dir, import_daily, help, version };

struct OptionSpec {
  OptionId id;
  const char* name;   // without the leading "--"
  const char* value;  // the value's name in the help, nullptr for an option without one
  const char* help;   // one line of --help
};

// The help lists the options in this order; a new option is one row here and one case below.
constexpr OptionSpec OPTIONS[] = {
    {OptionId::headless, "headless", nullptr, "run without a window; commands on standard input, one a line"},
    {OptionId::home, "home", "DIR",
     "home folder (default $TARVIK_HOME, else $XDG_DATA_HOME/tarvik)"},
    {OptionId::record, "record", "FILE", "record every frame the server sends to FILE"},
    {OptionId::replay, "replay", "FILE", "play a recorded session from FILE instead of connecting"},
    {OptionId::speed, "speed", "N", "with --replay: N times the recorded pace, 0 as fast as possible"},
    {OptionId::snapshot_dir, "snapshot-dir", "DIR",
     "SIGUSR1 writes the window's surface to DIR/surface-N.png"},
    {OptionId::import_daily, "import-daily", "CODE FILE",
     "merge the daily bars of CSV FILE into CODE's history and exit"},
    {OptionId::help, "help", nullptr, "show this help and exit"},
    {OptionId::version, "version", nullptr, "show the version and exit"},
};

const OptionSpec* option_named(const char* name, size_t length) {
  for (const OptionSpec& o : OPTIONS)
    if (std::strlen(o.name) == length && std::strncmp(o.name, name, length) == 0) return &o;
  return nullptr;
}

// One line naming the argument at fault: "tarvik: BEFORE NAME AFTER (see --help)".
OptionsVerdict usage_error(FILE* err, const char* before, const char* name, size_t length, const char* after) {
  std::fprintf(err, "tarvik: %s%.*s%s (see --help)\n", before, static_cast<int>(length), name, after);
  return OptionsVerdict::exit_usage;
}

}  // namespace

void print_program_usage(FILE* out) {
  std::fprintf(out,
               "usage: tarvik [options]\n"
               "A real-time stock-quote client; its window and messages are in Polish.\n"
               "Without --headless it opens the window.\n\n");
  for (const OptionSpec& o : OPTIONS) {
    char left[32];
    std::snprintf(left, sizeof left, "%s--%s%s%s", o.id == OptionId::help ? "-h, " : "", o.name,
                  o.value ? " " : "", o.value ? o.value : "");
    // A name too long for the column has its help on the next line, in the column.
    if (std::strlen(left) > 14)
      std::fprintf(out, "  %s\n  %-14s %s\n", left, "", o.help);
    else
      std::fprintf(out, "  %-14s %s\n", left, o.help);
  }
}

OptionsVerdict parse_program_options(int argc, char* const* argv, ProgramOptions* options, FILE* out, FILE* err) {
  *options = ProgramOptions{};
  bool speed_given = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "-h") == 0) {
      print_program_usage(out);
      return OptionsVerdict::exit_success;
    }
    if (std::strncmp(arg, "--", 2) != 0 || arg[2] == '\0') {
      if (arg[0] == '-' && arg[1] != '\0') return usage_error(err, "unknown option ", arg, std::strlen(arg), "");
      return usage_error(err, "unexpected argument ", arg, std::strlen(arg), "");
    }
    const char* name = arg + 2;
    const char* equals = std::strchr(name, '=');
    const size_t length = equals ? static_cast<size_t>(equals - name) : std::strlen(name);
    const OptionSpec* spec = option_named(name, length);
    if (!spec) return usage_error(err, "unknown option --", name, length, "");
    const char* value = nullptr;
    if (spec->value) {
      if (equals)
        value = equals + 1;
      else if (i + 1 < argc)
        value = argv[++i];
      // An empty folder name would silently mean the current folder.
      if (!value || value[0] == '\0') return usage_error(err, "option --", name, length, " needs a value");
    } else if (equals) {
      return usage_error(err, "option --", name, length, " takes no value");
    }
    switch (spec->id) {
      case OptionId::headless:
        options->headless = true;
        break;
      case OptionId::home:
        options->home = value;
        break;
      case OptionId::record:
        options->record = value;
        break;
      case OptionId::replay:
        options->replay = value;
        break;
      case OptionId::speed: {
        char* end = nullptr;
        const double speed = std::strtod(value, &end);
        if (*end || !(speed >= 0.0) || speed > 1000000.0)
          return usage_error(err, "option --", name, length, " needs a number of 0 or more");
        options->speed = speed;
        speed_given = true;
        break;
      }
      case OptionId::snapshot_dir:
        options->snapshot_dir = value;
        break;
      case OptionId::import_daily:
        // The only option of two values: the code, then the file.
        if (i + 1 >= argc || argv[i + 1][0] == '\0')
          return usage_error(err, "option --", name, length, " needs a code and a file");
        options->import_code = value;
        options->import_file = argv[++i];
        break;
      case OptionId::help:
        print_program_usage(out);
        return OptionsVerdict::exit_success;
      case OptionId::version:
        std::fprintf(out, "%s\n", VERSION_ANSWER);
        return OptionsVerdict::exit_success;
    }
  }
  if (speed_given && !options->replay) {
    std::fprintf(err, "tarvik: option --speed needs --replay (see --help)\n");
    return OptionsVerdict::exit_usage;
  }
  // The headless program writes its surface by its own command "snapshot FILE.png".
  if (options->snapshot_dir && options->headless) {
    std::fprintf(err, "tarvik: option --snapshot-dir needs the window, not --headless (see --help)\n");
    return OptionsVerdict::exit_usage;
  }
  return OptionsVerdict::run;
}
