// SPDX-License-Identifier: GPL-3.0-or-later
// The quote-sim command's options, run as the built program: unknown options, missing and bad values
// end it with exit code 2 and a message naming the option; good ones start the simulator.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Outcome {
  int exit_code;       // -1 when the program did not exit by itself
  std::string output;  // standard output and standard error, interleaved
};

Outcome run_quote_sim(const std::vector<std::string>& args) {
  const std::string binary = std::string(TARVIK_BINARY_DIR) + "/tools/quote-sim/quote-sim";
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return {-1, "pipe failed"};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  Outcome result{-1, ""};
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

TEST(QuoteSimCommand, RefusesUnknownOptionsAndMissingOrBadValues) {
  const std::string secret(40, 's');  // longer than a password may be
  struct Row {
    std::vector<std::string> args;
    const char* message;
  } rows[] = {
      {{"--bogus"}, "quote-sim: unknown option --bogus (see --help)\n"},
      {{"--bogus=1"}, "quote-sim: unknown option --bogus (see --help)\n"},
      {{"-x"}, "quote-sim: unknown option -x (see --help)\n"},
      {{"--duration", "1", "--seed"}, "quote-sim: option --seed needs a value (see --help)\n"},
      {{"--compression"}, "quote-sim: option --compression needs a value (see --help)\n"},
      {{"--seed", "abc"}, "quote-sim: bad value for --seed (see --help)\n"},
      {{"--server-port=65536"}, "quote-sim: bad value for --server-port (see --help)\n"},
      {{"--gateway1", "maybe"}, "quote-sim: bad value for --gateway1 (see --help)\n"},
      {{"--password", secret}, "quote-sim: bad value for --password (see --help)\n"},
      {{"--flood=yes"}, "quote-sim: option --flood takes no value (see --help)\n"},
      {{"--seed", "1", "extra"}, "quote-sim: unexpected argument extra (see --help)\n"},
  };
  for (const Row& r : rows) {
    Outcome o = run_quote_sim(r.args);
    EXPECT_EQ(o.exit_code, 2) << r.args[0];
    EXPECT_EQ(o.output, r.message) << r.args[0];
  }
}

TEST(QuoteSimCommand, HelpAndGoodOptionsInBothSpellings) {
  for (const char* help : {"--help", "-h"}) {
    Outcome o = run_quote_sim({help});
    EXPECT_EQ(o.exit_code, 0) << help;
    EXPECT_EQ(o.output.rfind("usage: quote-sim [options]\n", 0), 0u) << help;
  }
  // Ports 0: the system picks free ones, so the run collides with nothing on the machine.
  Outcome o = run_quote_sim({"--seed=7", "--duration", "1", "--server-port", "0", "--gateway-port=0",
                             "--gateway2", "off", "--date=20080111"});
  EXPECT_EQ(o.exit_code, 0) << o.output;
  EXPECT_NE(o.output.find("quote-sim: seed 7, date 20080111,"), std::string::npos) << o.output;
  EXPECT_NE(o.output.find("gateway #1 127.0.0.1:"), std::string::npos) << o.output;
  EXPECT_NE(o.output.find(" off\n"), std::string::npos) << o.output;
  EXPECT_NE(o.output.find("quote-sim: stopped;"), std::string::npos) << o.output;
}

}  // namespace
