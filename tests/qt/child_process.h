// SPDX-License-Identifier: GPL-3.0-or-later
// A program of the build run as a child of the test: its arguments, its environment (the test's,
// less what the test takes away, plus what it adds), its output collected, its end awaited.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace qt_test {

struct ChildProcess {
  pid_t pid = -1;
  int out = -1;  // the child's standard output and error
  std::string output;
  // Set before start(): standard input stays open after the input given there, for send(), until
  // close_input(); a test then answers what the child says instead of guessing how long it takes.
  bool keep_input = false;
  int in = -1;
  // Set before start(): the child is killed when the test's process ends, even by a crash that
  // runs no destructor, so a server the test started never outlives it.
  bool end_with_test = false;

  // Starts binary with args; variables named in drop ("NAME=") are left out of the environment and
  // add ("NAME=value") put in; input is its whole standard input. False when it could not be started.
  bool start(const std::string& binary, const std::vector<std::string>& args,
             const std::vector<std::string>& add = {}, const std::vector<std::string>& drop = {},
             const std::string& input = "") {
    int from_child[2], to_child[2];
    if (pipe2(from_child, O_CLOEXEC) != 0) return false;
    if (pipe2(to_child, O_CLOEXEC) != 0) return false;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      bool keep = true;
      for (const std::string& d : drop) keep = keep && std::strncmp(*e, d.c_str(), d.size()) != 0;
      for (const std::string& a : add) keep = keep && std::strncmp(*e, a.c_str(), a.find('=') + 1) != 0;
      if (keep) env.emplace_back(*e);
    }
    for (const std::string& a : add) env.push_back(a);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> all = {binary};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      if (end_with_test && (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)) _exit(127);
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      dup2(from_child[1], 2);
      execve(binary.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(from_child[1]);
    close(to_child[0]);
    out = from_child[0];
    in = to_child[1];
    const bool written = send(input);
    if (!keep_input) close_input();
    return written;
  }

  // Small enough for the pipe's buffer, so this never waits on the child.
  bool send(const std::string& text) {
    return text.empty() || (in >= 0 && write(in, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
  }
  void close_input() {
    if (in >= 0) close(in);
    in = -1;
  }

  // Reads what the child has written, waiting up to ms for more.
  void read_output(int ms) {
    if (out < 0) return;
    pollfd p{out, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buf[4096];
    const ssize_t n = read(out, buf, sizeof buf);
    if (n > 0) {
      output.append(buf, static_cast<size_t>(n));
    } else {
      close(out);
      out = -1;
    }
  }

  // Reads output until it holds text (true), or until ms have passed or the output ended (false).
  bool wait_for_output(const std::string& text, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (output.find(text) == std::string::npos) {
      if (out < 0 || std::chrono::steady_clock::now() > until) return false;
      read_output(50);
    }
    return true;
  }

  // The exit code once it ended within ms; -1 after killing it when it did not, or on a signal.
  int finish(int ms = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        status = -1;
        break;
      }
      read_output(5);
    }
    while (out >= 0) read_output(100);
    pid = -1;
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  ~ChildProcess() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
    close_input();
  }
};

// The program of that name on $PATH, or "" when there is none.
inline std::string on_path(const char* name) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= all.size();) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    const std::string candidate = all.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Runs a tool to its end; its exit code, its output in *output.
inline int run_tool(const std::string& tool, const std::vector<std::string>& args, std::string* output = nullptr,
                    const std::string& input = "", const std::vector<std::string>& add = {},
                    const std::vector<std::string>& drop = {}) {
  ChildProcess p;
  if (!p.start(tool, args, add, drop, input)) return -1;
  const int code = p.finish(60000);
  if (output) *output = p.output;
  return code;
}

// Starts Xvfb (the program at xvfb) on a display number it picks itself: ":N", or "" when none
// came within 20 s. The number is the line of digits alone: Xvfb may warn before it, as when other
// X servers start at the same moment.
inline std::string start_x_server(ChildProcess* x, const std::string& xvfb, const std::string& screen) {
  if (!x->start(xvfb, {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"})) return "";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (size_t start = 0; std::chrono::steady_clock::now() < until && x->out >= 0;) {
    for (size_t end; (end = x->output.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = x->output.substr(start, end - start);
      if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) return ":" + line;
    }
    x->read_output(50);
  }
  return "";
}

}  // namespace qt_test
