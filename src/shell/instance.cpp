// SPDX-License-Identifier: GPL-3.0-or-later
// The single instance's socket: the running copy's listener and the second copy's request; see
// instance.h.
#include "shell/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The one request there is, and its answer.
constexpr char RAISE_REQUEST[] = "raise\n";
constexpr char RAISE_ANSWER[] = "ok\n";
constexpr size_t REQUEST_LENGTH = sizeof RAISE_REQUEST - 1;
constexpr size_t ANSWER_LENGTH = sizeof RAISE_ANSWER - 1;

// A second copy writes its request right after connecting, so it is nearly always there by the
// next tick; one that says nothing for this many serves (a second at the main tick) is dropped.
constexpr int PENDING_SERVES = 10;
// Connections read at once; more waiting at the same moment are closed unread.
constexpr int PENDING_CAPACITY = 4;
// Connections taken from the queue by one serve, so a flood cannot hold the tick.
constexpr int ACCEPTS_PER_SERVE = 16;

struct PendingRequest {
  int fd = -1;
  int serves = 0;                    // serves since it was accepted
  size_t got = 0;                    // bytes of the request read so far
  char request[REQUEST_LENGTH] = {};
};

struct Listener {
  int fd = -1;
  char path[sizeof(sockaddr_un::sun_path)] = {};
  PendingRequest pending[PENDING_CAPACITY];
};

Listener g_listener;

void close_pending(PendingRequest* p) {
  if (p->fd >= 0) ::close(p->fd);
  *p = PendingRequest{};
}

// Only this user's processes talk to each other here, whatever the modes of the folders say.
bool peer_is_this_user(int fd, ucred* cred) {
  socklen_t length = sizeof *cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, cred, &length) == 0 && length == sizeof *cred &&
         cred->uid == ::geteuid();
}

bool socket_address(const char* home_utf8, sockaddr_un* address) {
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  return instance_socket_path(home_utf8, address->sun_path, sizeof address->sun_path) == 0;
}

// Reads what a pending connection has sent. 1 complete request (answered), 0 still waiting,
// -1 ended (closed, wrong bytes, too slow).
int read_request(PendingRequest* p) {
  for (;;) {
    const ssize_t n = ::recv(p->fd, p->request + p->got, REQUEST_LENGTH - p->got, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ++p->serves >= PENDING_SERVES ? -1 : 0;
    if (n <= 0) return -1;
    p->got += static_cast<size_t>(n);
    if (std::memcmp(p->request, RAISE_REQUEST, p->got) != 0) return -1;
    if (p->got < REQUEST_LENGTH) continue;
    // The answer fits any socket buffer; when it cannot go, the asker simply sees no answer.
    (void)::send(p->fd, RAISE_ANSWER, ANSWER_LENGTH, MSG_DONTWAIT | MSG_NOSIGNAL);
    return 1;
  }
}

}  // namespace

int instance_socket_path(const char* home_utf8, char* out, size_t capacity) {
  if (!home_utf8 || !*home_utf8 || !out || capacity == 0) return -1;
  out[0] = 0;
  struct stat home;
  if (::stat(home_utf8, &home) != 0 || !S_ISDIR(home.st_mode)) return -1;
  // A relative runtime folder is not one (the base-directory rules want it absolute).
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* folder = runtime && runtime[0] == '/' ? runtime : home_utf8;
  const size_t length = std::strlen(folder);
  const char* separator = length && folder[length - 1] == '/' ? "" : "/";
  const int n = std::snprintf(out, capacity, "%s%starvik-%llx-%llx.sock", folder, separator,
                              static_cast<unsigned long long>(home.st_dev),
                              static_cast<unsigned long long>(home.st_ino));
  if (n < 0 || static_cast<size_t>(n) >= capacity || static_cast<size_t>(n) >= sizeof(sockaddr_un::sun_path)) {
    out[0] = 0;
    return -1;
  }
  return 0;
}

int instance_listen(const char* home_utf8) {
  if (g_listener.fd >= 0) return 0;
  sockaddr_un address;
  if (!socket_address(home_utf8, &address)) return -1;
  // We hold the home folder's lock, so a socket at our name is a killed copy's: it goes. Anything
  // else there is not ours to remove.
  struct stat existing;
  if (::lstat(address.sun_path, &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode) || ::unlink(address.sun_path) != 0) return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // The socket file takes the socket's mode at bind: 0600 from the first moment, whatever the umask.
  (void)::fchmod(fd, 0600);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  if (::chmod(address.sun_path, 0600) != 0 || ::listen(fd, 8) != 0) {
    ::unlink(address.sun_path);
    ::close(fd);
    return -1;
  }
  g_listener.fd = fd;
  std::memcpy(g_listener.path, address.sun_path, sizeof g_listener.path);
  return 0;
}

int instance_serve() {
  if (g_listener.fd < 0) return 0;
  // Asked first, because an accept with nobody waiting still makes and destroys a socket in the
  // kernel, ten times a second; a poll only looks at the queue.
  pollfd waiting{g_listener.fd, POLLIN, 0};
  const bool knocked = ::poll(&waiting, 1, 0) > 0;
  for (int i = 0; knocked && i < ACCEPTS_PER_SERVE; ++i) {
    const int fd = ::accept4(g_listener.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;  // nothing waiting (or the listener is in trouble: the next tick tries again)
    }
    ucred cred;
    PendingRequest* slot = nullptr;
    for (PendingRequest& p : g_listener.pending)
      if (!slot && p.fd < 0) slot = &p;
    if (!peer_is_this_user(fd, &cred) || !slot) {
      ::close(fd);
      continue;
    }
    slot->fd = fd;
  }
  int raised = 0;
  for (PendingRequest& p : g_listener.pending) {
    if (p.fd < 0) continue;
    const int state = read_request(&p);
    if (state == 0) continue;
    if (state == 1) ++raised;
    close_pending(&p);
  }
  return raised;
}

void instance_close() {
  for (PendingRequest& p : g_listener.pending) close_pending(&p);
  if (g_listener.fd < 0) return;
  ::close(g_listener.fd);
  ::unlink(g_listener.path);
  g_listener = Listener{};
}

int instance_ask_to_raise(const char* home_utf8, uint32_t pid, int timeout_ms) {
  // 0 is "no window"; a value beyond the pid range would mean a process group to kill().
  if (pid == 0 || pid > static_cast<uint32_t>(INT_MAX)) return 0;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return 0;
  sockaddr_un address;
  if (!socket_address(home_utf8, &address)) return 0;
  // Non-blocking, so a full queue of a stuck listener ends the attempt instead of this copy.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return 0;
  int answered = 0;
  ucred cred;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      peer_is_this_user(fd, &cred) && static_cast<uint32_t>(cred.pid) == pid &&
      ::send(fd, RAISE_REQUEST, REQUEST_LENGTH, MSG_NOSIGNAL) == static_cast<ssize_t>(REQUEST_LENGTH)) {
    char answer[ANSWER_LENGTH] = {};
    size_t got = 0;
    pollfd p{fd, POLLIN, 0};
    while (got < ANSWER_LENGTH) {
      const int ready = ::poll(&p, 1, timeout_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      const ssize_t n = ::recv(fd, answer + got, ANSWER_LENGTH - got, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    answered = got == ANSWER_LENGTH && std::memcmp(answer, RAISE_ANSWER, ANSWER_LENGTH) == 0;
  }
  ::close(fd);
  return answered;
}
