// SPDX-License-Identifier: GPL-3.0-or-later
// Tests against services on a private session bus: a test runs itself again in a new process of
// its executable under dbus-run-session (a bus of its own) or with a bus address that leads
// nowhere, registers the services it wants there and pumps the event loop while it waits.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace private_bus {

inline constexpr const char* INNER = "TARVIK_TEST_BUS_INNER";

inline bool inner_run() { return std::getenv(INNER) != nullptr; }

// Runs this test alone in a new process of this executable: under dbus-run-session (a private
// session bus of its own), or with a session bus address that leads nowhere. Its exit code; the
// output in *output.
inline int run_self(bool on_private_bus, std::string* output) {
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string("--gtest_filter=") + t->test_suite_name() + "." + t->name();
  char exe[4096] = {};
  if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return -1;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DBUS_SESSION_BUS_ADDRESS=", 25) != 0) env.emplace_back(*e);
  env.emplace_back(std::string(INNER) + "=1");
  if (!on_private_bus) env.emplace_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tarvik-no-bus");
  std::vector<std::string> args;
  if (on_private_bus) args = {"dbus-run-session", "--"};
  args.push_back(exe);
  args.push_back(filter);
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // A group of its own, so that a run out of time goes whole: dbus-run-session, its bus and the
    // test under it.
    setpgid(0, 0);
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  setpgid(pid, pid);  // as the child does: whichever comes first
  close(pipe_fds[1]);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buffer[4096];
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) {
      kill(-pid, SIGKILL);
      break;
    }
    ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    output->append(buffer, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The outer run of a test: the inner run must pass (a skipped or missing inner test fails too).
#define RUN_INNER(on_private_bus)                                                    \
  if (!private_bus::inner_run()) {                                                   \
    std::string output;                                                              \
    EXPECT_EQ(private_bus::run_self(on_private_bus, &output), 0) << output;          \
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;      \
    return;                                                                          \
  }

// Runs the event loop until done() or the time is up.
inline bool pump_until(const std::function<bool()>& done, int ms = 5000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace private_bus
