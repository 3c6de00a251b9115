// SPDX-License-Identifier: GPL-3.0-or-later
// The single instance with the window: a second copy's request reaches the window's main tick, which
// raises the window; two real processes of the built program on one home folder.
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "qt/child_process.h"
#include "qt/qt_fixture.h"
#include "shell/instance.h"

namespace {

using namespace qt_test;
using QtSecondCopy = QtProgram;

std::string read_whole(const std::string& path) {
  std::ifstream f(path);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The request is served by the window's own timer, and the window comes back from the task bar.
TEST_F(QtSecondCopy, RequestOnTheSocketRaisesTheMinimisedWindow) {
  window_->showMinimized();
  ASSERT_TRUE(wait_until([&] { return window_->isMinimized(); }));
  std::atomic<int> asked{-1};
  std::thread second([&] { asked = instance_ask_to_raise(home_.c_str(), static_cast<uint32_t>(::getpid()), 2000); });
  EXPECT_TRUE(wait_until([&] { return asked.load() != -1; }));
  second.join();
  EXPECT_EQ(asked.load(), 1) << "the running window answered";
  EXPECT_TRUE(wait_until([&] { return !window_->isMinimized() && window_->isVisible(); }));
  EXPECT_TRUE(wait_until([&] { return window_->isActiveWindow(); }));
}

// The built program: the first copy opens its window (offscreen) and answers requests on its
// socket; a second copy on the same home asks it to raise and ends with 0 leaving the registry as it
// was; SIGTERM ends the first in order with "hWnd" 0.
TEST(QtTwoCopies, SecondCopyAsksTheWindowToRaiseAndEndsWithZero) {
  char pattern[] = "/tmp/tarvik-copies-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string home = std::string(pattern) + "/";
  {
    std::ofstream reg(home + "registry.reg");
    reg << "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]\n\"bAutonet\"=dword:00000000\n";
  }
  const std::string binary = std::string(TARVIK_BINARY_DIR) + "/tarvik";
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tarvik-qt-test"};
  const std::vector<std::string> drop = {"TARVIK_HOME=", "DISPLAY=", "WAYLAND_DISPLAY="};
  ChildProcess first;
  ASSERT_TRUE(first.start(binary, {"--home", home}, env, drop));
  char pid_line[64];
  std::snprintf(pid_line, sizeof pid_line, "\"hWnd\"=dword:%08x\n", static_cast<unsigned>(first.pid));
  char socket[108] = "";
  ASSERT_EQ(instance_socket_path(home.c_str(), socket, sizeof socket), 0);
  struct stat st;
  EXPECT_TRUE(wait_until([&] {
    first.read_output(0);
    return read_whole(home + "registry.reg").find(pid_line) != std::string::npos && ::lstat(socket, &st) == 0;
  }, 10000)) << first.output;
  // An answer comes from the window's main tick, so start-up (and its writes) is over.
  EXPECT_EQ(instance_ask_to_raise(home.c_str(), static_cast<uint32_t>(first.pid), 3000), 1)
      << "the window's tick serves the requests";
  const std::string registry = read_whole(home + "registry.reg");

  ChildProcess second;
  ASSERT_TRUE(second.start(binary, {"--home", home}, env, drop));
  EXPECT_EQ(second.finish(5000), 0) << second.output;
  EXPECT_EQ(read_whole(home + "registry.reg"), registry) << "the second copy wrote nothing";
  EXPECT_EQ(instance_ask_to_raise(home.c_str(), static_cast<uint32_t>(first.pid), 3000), 1) << "and still does";

  ::kill(first.pid, SIGTERM);
  EXPECT_EQ(first.finish(10000), 0) << first.output;
  EXPECT_NE(read_whole(home + "registry.reg").find("\"hWnd\"=dword:00000000"), std::string::npos);
  EXPECT_NE(::lstat(socket, &st), 0) << "the socket goes at exit";
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
}

}  // namespace
