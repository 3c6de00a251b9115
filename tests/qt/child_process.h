// A program of the build run as a child of the test: its arguments, its environment (the test's,
// less what the test takes away, plus what it adds), its output collected, its end awaited.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace qt_test {

struct ChildProcess {
  pid_t pid = -1;
  int out = -1;  // the child's standard output and error
  std::string output;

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
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      dup2(from_child[1], 2);
      execve(binary.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(from_child[1]);
    close(to_child[0]);
    out = from_child[0];
    // Small enough for the pipe's buffer, so this never waits on the child.
    const bool written = input.empty() || write(to_child[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
    close(to_child[1]);
    return written;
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
  }
};

}  // namespace qt_test
