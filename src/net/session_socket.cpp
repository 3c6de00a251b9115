// SPDX-License-Identifier: GPL-3.0-or-later
// The pending socket of the network thread and the connect that a stop request ends early.
#include "net/session_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "net/network.h"
#include "net/server_settings.h"
#include "net/session_state.h"

namespace {

inline constexpr int CONNECT_SLICE_MS = 50;  // how often a connect in progress looks for a stop

// Closing the pending socket and shutting it down are done under the lock: a closed descriptor
// number may be reused by any other open at once, and the stop must never shut that one down.
struct PendingSocket {
  std::mutex lock;
  int fd = -1;  // guarded by lock
};

PendingSocket g_pending;

}  // namespace

int open_pending_socket() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  std::lock_guard<std::mutex> guard(g_pending.lock);
  g_pending.fd = fd;
  return fd;
}

void close_pending_socket() {
  std::lock_guard<std::mutex> guard(g_pending.lock);
  if (g_pending.fd >= 0) ::close(g_pending.fd);
  g_pending.fd = -1;
}

void publish_pending_socket() {
  std::lock_guard<std::mutex> guard(g_pending.lock);
  g_session.socket.store(g_pending.fd);
  g_pending.fd = -1;
}

void shutdown_pending_socket() {
  std::lock_guard<std::mutex> guard(g_pending.lock);
  if (g_pending.fd >= 0) ::shutdown(g_pending.fd, SHUT_RDWR);
}

int connect_to(int fd, const char* address, int port) {
  char ip[18];
  normalize_ip(address, ip);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  if (port <= 0 || port > 65535 || inet_pton(AF_INET, ip, &to.sin_addr) != 1) {
    errno = EHOSTUNREACH;
    return -1;
  }
  to.sin_port = htons(static_cast<uint16_t>(port));
  uint32_t bind_address = network_bind_address();
  if (bind_address != 0) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = bind_address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) return -1;
  }
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
  int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
  if (rc != 0 && errno != EINPROGRESS) return -1;
  while (rc != 0) {
    if (g_session.stop_requested.load()) {
      errno = EINTR;
      return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int ready = ::poll(&p, 1, CONNECT_SLICE_MS);
    if (ready < 0 && errno != EINTR) return -1;
    if (ready <= 0) continue;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return -1;
    if (error != 0) {
      errno = error;
      return -1;
    }
    rc = 0;
  }
  // The receive loop and the gateway's answer read blocking; a stop shuts the socket down.
  return fcntl(fd, F_SETFL, flags) == 0 ? 0 : -1;
}
