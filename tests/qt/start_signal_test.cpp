// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM and SIGINT while start-up waits: the built program on the offscreen platform, held in a
// box or in the login prompt, ends in order within a few seconds, with code 0, "hWnd" 0, the lock
// free and the socket gone, as after its close button.
#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "qt/child_process.h"
#include "qt/qt_fixture.h"
#include "shell/app.h"
#include "shell/instance.h"

namespace {

using namespace qt_test;

std::string read_whole(const std::string& path) {
  std::ifstream f(path);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// "hWnd" of the registry file as the program reads it: absent is 0.
unsigned long stored_hwnd(const std::string& home) {
  const std::string text = read_whole(home + "registry.reg");
  const std::string name = "\"hWnd\"=dword:";
  const size_t at = text.find(name);
  return at == std::string::npos ? 0 : std::strtoul(text.c_str() + at + name.size(), nullptr, 16);
}

TEST(QtStartSignal, SignalWhileStartUpWaitsEndsInOrder) {
  struct Row {
    const char* what;
    const char* autonet;  // the registry's bAutonet
    bool record_nowhere;  // --record into a folder that does not exist: its box
    int signal;
  };
  const Row rows[] = {
      {"SIGTERM in the box of a recording that cannot start", "00000000", true, SIGTERM},
      {"SIGINT in the login prompt of the automatic connect", "00000001", false, SIGINT},
      {"SIGTERM in the login prompt of the automatic connect", "00000001", false, SIGTERM},
  };
  const std::string binary = std::string(TARVIK_BINARY_DIR) + "/tarvik";
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tarvik-qt-test"};
  const std::vector<std::string> drop = {"TARVIK_HOME=", "DISPLAY=", "WAYLAND_DISPLAY="};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    char pattern[] = "/tmp/tarvik-start-signal-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string home = std::string(pattern) + "/";
    {
      // No user and no server: the automatic connect asks for them.
      std::ofstream reg(home + "registry.reg");
      reg << "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]\n\"bAutonet\"=dword:" << r.autonet
          << "\n";
    }
    std::vector<std::string> args = {"--home", home};
    if (r.record_nowhere) args.insert(args.end(), {"--record", home + "no-such-folder/session.rec"});
    ChildProcess child;
    ASSERT_TRUE(child.start(binary, args, env, drop));
    // "hWnd" is written just before the recording's box and the connect.
    ASSERT_TRUE(wait_until([&] {
      child.read_output(0);
      return stored_hwnd(home) == static_cast<unsigned long>(child.pid);
    }, 10000)) << child.output;
    // The window is up with its main tick before start-up may wait, so a second copy is answered
    // while nobody answers the box or the prompt that start-up waits in.
    ASSERT_EQ(instance_ask_to_raise(home.c_str(), static_cast<uint32_t>(child.pid), 2000), 1)
        << "the window answers while start-up waits in its box or prompt";

    const auto sent = std::chrono::steady_clock::now();
    ::kill(child.pid, r.signal);
    EXPECT_EQ(child.finish(10000), 0) << child.output;
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_LT(took, 5000) << "the end came without anyone answering";
    EXPECT_EQ(stored_hwnd(home), 0u);
    const int lock = ::open((home + INSTANCE_LOCK_FILE).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    EXPECT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0) << "the lock is free";
    ::close(lock);
    char socket[108] = "";
    ASSERT_EQ(instance_socket_path(home.c_str(), socket, sizeof socket), 0);
    struct stat st;
    EXPECT_NE(::lstat(socket, &st), 0) << "the socket goes";
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }
}

}  // namespace
