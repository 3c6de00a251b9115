// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the single instance's socket in one process: where it lives, who may use it, and that
// the listener's serve never waits on a peer that says nothing. The two-process behaviour (the
// built program as first and second copy) is in headless_test.cpp.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "shell/instance.h"
#include "temp_folder.h"

namespace {

class InstanceSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.empty());
    home_ = root_ + "/home/";
    runtime_ = root_ + "/run";
    ASSERT_EQ(mkdir(home_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    instance_close();
    unsetenv("XDG_RUNTIME_DIR");
  }

  std::string path_of(const std::string& home) {
    char path[sizeof(sockaddr_un::sun_path)];
    if (instance_socket_path(home.c_str(), path, sizeof path) != 0) return "";
    return path;
  }

  // Asks from another thread while this one serves, as the second copy and the main tick do.
  // Returns the ask's result; *raised the serves' count of requests.
  int ask_while_serving(uint32_t pid, int* raised) {
    std::atomic<int> asked{-1};  // written by the asker, polled here
    std::thread asker([&] { asked = instance_ask_to_raise(home_.c_str(), pid, 2000); });
    *raised = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (asked < 0 && std::chrono::steady_clock::now() < until) {
      *raised += instance_serve();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    asker.join();
    *raised += instance_serve();
    return asked.load();
  }

  // A client that connects and sends bytes of its own.
  int connect_raw() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path_of(home_).c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  TempFolder scratch_{"instance"};
  std::string root_ = scratch_.path(), home_, runtime_;
};

// The name follows the folder itself: two homes differ, a second spelling of one home (a symbolic
// link) is the same socket; without a usable runtime folder it lives in the home folder; a path
// beyond a socket address is refused rather than cut.
TEST_F(InstanceSocket, PathFollowsTheHomeFolderAndTheRuntimeFolder) {
  const std::string other = root_ + "/other";
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  ASSERT_EQ(symlink(home_.c_str(), (root_ + "/link").c_str()), 0);
  const std::string mine = path_of(home_);
  EXPECT_EQ(mine.rfind(runtime_ + "/tarvik-", 0), 0u) << mine;
  EXPECT_NE(path_of(other), mine);
  EXPECT_NE(path_of(other), "");
  EXPECT_EQ(path_of(root_ + "/link"), mine);
  EXPECT_EQ(path_of(root_ + "/missing"), "");

  for (const char* runtime : {"", "relative/run"}) {
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    EXPECT_EQ(path_of(home_).rfind(home_ + "tarvik-", 0), 0u) << "'" << runtime << "': " << path_of(home_);
  }
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(path_of(home_).rfind(home_ + "tarvik-", 0), 0u) << path_of(home_);

  std::string deep = root_;
  while (deep.size() < 120) deep += "/deeper";
  ASSERT_EQ(std::system(("mkdir -p '" + deep + "'").c_str()), 0);
  EXPECT_EQ(path_of(deep), "");
  EXPECT_EQ(instance_listen(deep.c_str()), -1);
}

// The running side answers a request of the process that "hWnd" names; the socket is this user's
// only, and it goes with instance_close.
TEST_F(InstanceSocket, AskedByTheRightPidRaisesAndIsAnswered) {
  ASSERT_EQ(instance_listen(home_.c_str()), 0);
  const std::string path = path_of(home_);
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  int raised = 0;
  EXPECT_EQ(ask_while_serving(static_cast<uint32_t>(getpid()), &raised), 1);
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(ask_while_serving(static_cast<uint32_t>(getpid()), &raised), 1) << "and again";
  EXPECT_EQ(raised, 1);

  instance_close();
  EXPECT_NE(lstat(path.c_str(), &st), 0) << "the socket is removed";
  EXPECT_EQ(instance_ask_to_raise(home_.c_str(), static_cast<uint32_t>(getpid()), 200), 0);
}

// A stale "hWnd" asks nobody: 0, a dead process, a live process that is not the listener (the
// listener here is this process), a value beyond the pid range. Nothing reaches the listener.
TEST_F(InstanceSocket, StaleHandleAsksNobody) {
  ASSERT_EQ(instance_listen(home_.c_str()), 0);
  pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const uint32_t cases[] = {0u, static_cast<uint32_t>(dead), static_cast<uint32_t>(getppid()), 1u,
                            0x80000000u, 0xFFFFFFFFu};
  for (uint32_t pid : cases) {
    int raised = 0;
    EXPECT_EQ(ask_while_serving(pid, &raised), 0) << pid;
    EXPECT_EQ(raised, 0) << pid;
  }
}

// A socket left by a killed copy is replaced; anything else at the name is left alone and there
// is no listener.
TEST_F(InstanceSocket, LeftoverSocketIsReplacedOtherFilesAreKept) {
  const std::string path = path_of(home_);
  {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);  // the file stays, as after a kill
  }
  ASSERT_EQ(instance_listen(home_.c_str()), 0);
  int raised = 0;
  EXPECT_EQ(ask_while_serving(static_cast<uint32_t>(getpid()), &raised), 1);
  instance_close();

  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("not a socket", f);
  std::fclose(f);
  EXPECT_EQ(instance_listen(home_.c_str()), -1);
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(instance_serve(), 0);
}

// Peers that say nothing, say something else, or crowd in never make a serve wait and never
// count as requests; a real request behind them is still answered.
TEST_F(InstanceSocket, SilentWrongAndCrowdingPeersDoNotHoldTheServe) {
  ASSERT_EQ(instance_listen(home_.c_str()), 0);
  int silent[6];
  for (int& fd : silent) ASSERT_GE(fd = connect_raw(), 0);
  int wrong = connect_raw();
  ASSERT_GE(wrong, 0);
  ASSERT_EQ(write(wrong, "rise\n", 5), 5);

  auto start = std::chrono::steady_clock::now();
  int raised = 0;
  for (int i = 0; i < 12; ++i) raised += instance_serve();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_EQ(raised, 0);
  // By now every one of them was closed by the listener: the silent ones after their serves, the
  // crowd beyond the pending slots at once, the wrong one on its first bytes.
  for (int fd : silent) {
    char c;
    EXPECT_EQ(read(fd, &c, 1), 0) << "closed by the listener";
    close(fd);
  }
  char c;
  EXPECT_LE(read(wrong, &c, 1), 0);
  close(wrong);

  EXPECT_EQ(ask_while_serving(static_cast<uint32_t>(getpid()), &raised), 1);
  EXPECT_EQ(raised, 1);
}

}  // namespace
