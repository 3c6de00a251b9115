// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of the built tarvik: each option's effect, --help and --version, and the bad
// command lines that end it with code 2 and one line on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.h"

// Starts the built program as a child process for each command line and compares its exit code and
// captured streams with the expected text. Each test goes through run(), which writes the input to
// a file, hands the child a filtered environment, waits for it to end and reads both output files
// back. Those stream files sit in one scratch folder and are overwritten by each call, so runs
// must follow one another. What has to last between runs, such as a home folder, lives under other
// names in the same folder.
extern char** environ;

namespace {

struct Outcome {
  int exit_code = -1;  // -1 when it did not exit by itself
  std::string out;     // standard output
  std::string err;     // standard error
};

class CommandLine : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body; with an empty path, run() would build its file names
  // at the root, as in "/stdin".
  void SetUp() override { ASSERT_FALSE(scratch_.empty()); }

  // Runs the built program with args, input on its standard input, and TARVIK_HOME set to
  // tarvik_home (unset when empty); no display and no Secret Service are reachable.
  Outcome run(const std::vector<std::string>& args, const std::string& input = "",
              const std::string& tarvik_home = "") {
    const std::string binary = std::string(TARVIK_BINARY_DIR) + "/tarvik";
    const std::string in_path = scratch_ + "/stdin", out_path = scratch_ + "/stdout",
                      err_path = scratch_ + "/stderr";
    // Written even for empty input: the child needs the file to open, and "wb" clears what the
    // previous run left.
    if (FILE* f = std::fopen(in_path.c_str(), "wb")) {
      std::fputs(input.c_str(), f);
      std::fclose(f);
    }
    std::vector<std::string> env;
    // The lengths count the '=', so only the whole name matches: 8 for "DISPLAY=" leaves a name
    // such as DISPLAY_X alone. Dropping the inherited entries first keeps the ones added below
    // from becoming duplicates.
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "DBUS_SESSION_BUS_ADDRESS=", 25) != 0 && std::strncmp(*e, "DISPLAY=", 8) != 0 &&
          std::strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0 && std::strncmp(*e, "TARVIK_HOME=", 12) != 0 &&
          std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
        env.emplace_back(*e);
    // Set to a dead path rather than left out, because a D-Bus client without an address may look
    // for a bus elsewhere.
    env.emplace_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tarvik-options-test");
    env.emplace_back("XDG_RUNTIME_DIR=" + scratch_);
    if (!tarvik_home.empty()) env.emplace_back("TARVIK_HOME=" + tarvik_home);
    // Pointers are taken only once env is complete, since growing the vector moves its strings.
    // execve needs both arrays to end in a null pointer.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // Both arrays are built before the fork, which leaves the child with plain system calls and no
    // allocation.
    pid_t pid = fork();
    if (pid == 0) {
      int in = open(in_path.c_str(), O_RDONLY);
      // O_TRUNC keeps the tail of a longer earlier output out of this result.
      int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // _exit leaves the stdio buffers and exit handlers copied from the test process alone. 126
      // (a stream did not open) and 127 (execve failed) differ from the codes 0, 1 and 2 the tests
      // expect.
      if (in < 0 || out < 0 || err < 0) _exit(126);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      execve(binary.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    Outcome o;
    int status = 0;
    // A failed fork or a child ended by a signal leaves -1. The wait also comes before the reads
    // so that the output files are complete.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) o.exit_code = WEXITSTATUS(status);
    o.out = read_whole(out_path);
    o.err = read_whole(err_path);
    return o;
  }

  // Must stay ahead of scratch_: members are initialised in declaration order, and scratch_ takes
  // its path from this one.
  TempFolder folder_{"options"};
  std::string scratch_ = folder_.path();
};

TEST_F(CommandLine, BadCommandLinesEndWithCodeTwoAndOneLineNamingTheFault) {
  struct Row {
    std::vector<std::string> args;
    const char* message;
  } rows[] = {
      {{"--bogus"}, "tarvik: unknown option --bogus (see --help)\n"},
      {{"--bogus=1"}, "tarvik: unknown option --bogus (see --help)\n"},
      {{"--head"}, "tarvik: unknown option --head (see --help)\n"},  // no abbreviations
      {{"-x"}, "tarvik: unknown option -x (see --help)\n"},
      {{"-headless"}, "tarvik: unknown option -headless (see --help)\n"},
      {{"--"}, "tarvik: unknown option -- (see --help)\n"},
      {{"--headless", "--home"}, "tarvik: option --home needs a value (see --help)\n"},
      {{"--home="}, "tarvik: option --home needs a value (see --help)\n"},
      {{"--home", ""}, "tarvik: option --home needs a value (see --help)\n"},
      {{"--headless=yes"}, "tarvik: option --headless takes no value (see --help)\n"},
      {{"--version=2"}, "tarvik: option --version takes no value (see --help)\n"},
      {{"--headless", "extra"}, "tarvik: unexpected argument extra (see --help)\n"},
      {{"-"}, "tarvik: unexpected argument - (see --help)\n"},
      {{"--replay", "r.rec", "--speed", "fast"}, "tarvik: option --speed needs a number of 0 or more (see --help)\n"},
      {{"--replay", "r.rec", "--speed=-1"}, "tarvik: option --speed needs a number of 0 or more (see --help)\n"},
      {{"--replay", "r.rec", "--speed", "nan"}, "tarvik: option --speed needs a number of 0 or more (see --help)\n"},
      {{"--speed", "2"}, "tarvik: option --speed needs --replay (see --help)\n"},
      {{"--record"}, "tarvik: option --record needs a value (see --help)\n"},
      {{"--snapshot-dir"}, "tarvik: option --snapshot-dir needs a value (see --help)\n"},
      {{"--import-daily", "KGHM"}, "tarvik: option --import-daily needs a code and a file (see --help)\n"},
      {{"--import-daily"}, "tarvik: option --import-daily needs a value (see --help)\n"},
      {{"--headless", "--snapshot-dir", "shots"},
       "tarvik: option --snapshot-dir needs the window, not --headless (see --help)\n"},
      // The first fault ends the reading: a later --help does not turn it into success.
      {{"--bogus", "--help"}, "tarvik: unknown option --bogus (see --help)\n"},
  };
  for (const Row& r : rows) {
    // Reads args[0] unchecked, so each row needs at least one argument.
    SCOPED_TRACE(r.args[0] + (r.args.size() > 1 ? " " + r.args[1] : ""));
    Outcome o = run(r.args);
    EXPECT_EQ(o.exit_code, 2);
    EXPECT_EQ(o.err, r.message);
    EXPECT_EQ(o.out, "") << "nothing starts";
  }
}

TEST_F(CommandLine, HelpListsEveryOptionOnOneLineAndVersionNamesTheRelease) {
  for (const char* help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    Outcome o = run({"--headless", help});  // answered before anything starts
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.err, "");
    // rfind from position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(o.out.rfind("usage: tarvik [options]\n", 0), 0u) << o.out;
    // The leading newline ties each option to the start of a line.
    for (const char* line : {"\n  --headless ", "\n  --home DIR ", "\n  --snapshot-dir DIR\n                 SIGUSR1 ",
                             "\n  -h, --help ", "\n  --version "})
      EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
    size_t start = 0;
    // end - start leaves out the newline, so a line of exactly 80 bytes passes.
    for (size_t end; (end = o.out.find('\n', start)) != std::string::npos; start = end + 1)
      EXPECT_LE(end - start, 80u) << "fits a terminal: " << o.out.substr(start, end - start);
  }
  Outcome v = run({"--version"});
  EXPECT_EQ(v.exit_code, 0);
  EXPECT_EQ(v.out, "Tarvik 2.15\n");
  EXPECT_EQ(v.err, "");
}

// --home in both spellings takes the home folder, before $TARVIK_HOME; without it $TARVIK_HOME
// does. --headless runs with no display and reads its commands from standard input.
TEST_F(CommandLine, HomeAndHeadlessTakeEffect) {
  const std::string env_home = scratch_ + "/env-home", option_home = scratch_ + "/option-home",
                    equals_home = scratch_ + "/equals-home";
  struct Row {
    std::vector<std::string> args;
    std::string used;  // the folder that gets the registry
  } rows[] = {
      {{"--headless", "--home", option_home}, option_home},
      {{"--home=" + equals_home, "--headless"}, equals_home},
      {{"--headless"}, env_home},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.used);
    // TARVIK_HOME is set for all three rows, so the first two show the option winning over it.
    Outcome o = run(r.args, "quit\n", env_home);
    EXPECT_EQ(o.exit_code, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("status: Rozłączony.\n"), std::string::npos) << o.out;
    EXPECT_NE(read_whole(r.used + "/registry.reg").find("REGEDIT4"), std::string::npos);
    std::error_code ec;
    std::filesystem::remove_all(r.used, ec);
  }
}

// --import-daily merges a file's days into the history of the home folder and prints the summary;
// it never runs beside a copy that holds the home folder.
TEST_F(CommandLine, ImportDailyMergesAndPrintsTheSummary) {
  const std::string home = scratch_ + "/home", file = scratch_ + "/kghm.csv";
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fputs("Date;Open;High;Low;Close;Volume\n2024-03-01;12,5;13;12;12,75;1000\nzle;1;1;1;1;1\n20240304;1;2;1;2;5\n", f);
    std::fclose(f);
  }
  Outcome o = run({"--home", home, "--import-daily", "KGHM", file});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(o.out, "Dni dodane: 2, zastąpione: 0, wiersze odrzucone: 1 (3).\n");
  // The same two days now count as replaced, which shows that the first process stored them.
  o = run({"--import-daily=KGHM", file, "--home", home});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(o.out, "Dni dodane: 0, zastąpione: 2, wiersze odrzucone: 1 (3).\n");
  // The command line is well formed and the work itself fails, hence code 1 and not 2.
  o = run({"--home", home, "--import-daily", "KGHM", scratch_ + "/none.csv"});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.err, "Nie można odczytać pliku.\n");

  // flock belongs to the open file description, so the child's own open of this file conflicts
  // with the lock held here. LOCK_NB makes a lock left by an earlier run fail the assertion
  // instead of blocking.
  int lock = open((home + "/tarvik.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  // This file imported well above, so the lock is what stops it.
  o = run({"--home", home, "--import-daily", "KGHM", file});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_NE(o.err.find("another copy of tarvik is running"), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");
  close(lock);
}

}  // namespace
