// SPDX-License-Identifier: GPL-3.0-or-later
// A raw protocol client for the simulator's tests: plain loopback sockets, client messages with their
// four-digit length, server frames cut by their six-byte header and inflated with zlib.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quote_sim.h"

// A short simulated day on a manual clock, the start of most simulator tests.
inline SimConfig short_day_config() {
  SimConfig c;
  c.manual_clock = true;
  c.pre_open_s = 2;
  c.opening_s = 1;
  c.session_s = 30;
  c.closing_s = 2;
  c.trade_rate = 5;
  return c;
}

// A running simulator for the length of a test.
struct Sim {
  QuoteSim* p = nullptr;
  explicit Sim(const SimConfig& c) {
    char error[160] = {};
    EXPECT_EQ(quote_sim_start(&c, &p, error, sizeof error), 0) << error;
  }
  ~Sim() { quote_sim_stop(p); }
  void stop() {
    quote_sim_stop(p);
    p = nullptr;
  }
};

struct RawFrame {
  char kind;         // as on the wire
  std::string body;  // as on the wire (compressed for kinds "2" and "3")
};

struct RawClient {
  int fd = -1;
  std::string pending;                // bytes not yet a whole frame
  std::string bytes;                  // every byte received
  std::vector<RawFrame> frames;       // every whole frame
  std::vector<std::string> messages;  // every message body, inflated
  bool eof = false;                   // the server closed the connection
  bool bad_inflate = false;           // a kind "2" or "3" frame did not inflate
  ~RawClient() {
    if (fd >= 0) close(fd);
  }
};

// Connects to 127.0.0.1:port; the socket, or -1 with errno set.
inline int raw_connect(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

inline bool raw_send(RawClient& c, const std::string& text) {
  char head[8];
  std::snprintf(head, sizeof head, "%04zu", text.size());
  std::string wire = std::string(head) + text;
  return send(c.fd, wire.data(), wire.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(wire.size());
}

inline bool raw_inflate(const std::string& packed, std::string* out) {
  std::vector<unsigned char> buf(32768);
  uLongf size = buf.size();
  if (uncompress(buf.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), packed.size()) != Z_OK)
    return false;
  out->assign(reinterpret_cast<char*>(buf.data()), size);
  return true;
}

inline void raw_take_frame(RawClient& c, char kind, const std::string& body) {
  c.frames.push_back({kind, body});
  std::string data;
  if (kind == '1') {
    c.messages.push_back(body);
  } else if (kind == '2') {
    if (raw_inflate(body, &data)) c.messages.push_back(data);
    else c.bad_inflate = true;
  } else if (kind == '3') {
    if (!raw_inflate(body, &data)) {
      c.bad_inflate = true;
      return;
    }
    size_t at = 0;
    while (data.size() - at >= 8) {
      size_t n = std::stoul(data.substr(at + 1, 5));
      if (at + 6 + n > data.size()) break;
      c.messages.push_back(data.substr(at + 6, n));
      at += 6 + n;
    }
  }
}

// Reads until nothing arrives for `idle_ms`, the connection ends, or `max_ms` have passed (a flood
// never goes idle).
inline void raw_pump(RawClient& c, int idle_ms = 30, int max_ms = 10000) {
  char chunk[65536];
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
  while (!c.eof && std::chrono::steady_clock::now() < until) {
    pollfd p{c.fd, POLLIN, 0};
    if (poll(&p, 1, idle_ms) <= 0) return;
    ssize_t n = recv(c.fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      c.eof = true;
      return;
    }
    c.bytes.append(chunk, static_cast<size_t>(n));
    c.pending.append(chunk, static_cast<size_t>(n));
    while (c.pending.size() >= 6) {
      size_t length = std::stoul(c.pending.substr(1, 5));
      if (c.pending.size() < 6 + length) break;
      raw_take_frame(c, c.pending[0], c.pending.substr(6, length));
      c.pending.erase(0, 6 + length);
    }
  }
}

inline std::vector<std::string> fields_of(const std::string& body) {
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    size_t comma = body.find(',', start);
    f.push_back(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return f;
    start = comma + 1;
  }
}

inline bool starts(const std::string& body, const char* prefix) { return body.rfind(prefix, 0) == 0; }

// Index of the first message from `from` on that `match` accepts, or -1.
inline int find_message(const RawClient& c, size_t from, const std::function<bool(const std::string&)>& match) {
  for (size_t i = from; i < c.messages.size(); ++i)
    if (match(c.messages[i])) return static_cast<int>(i);
  return -1;
}

// Reads until a message from `from` on matches; its index, or -1. With `steps` the manual clock is
// advanced by that many steps whenever nothing matches, up to `max_steps`; without, it waits up to 5 s.
inline int wait_message(QuoteSim* sim, RawClient& c, size_t from, const std::function<bool(const std::string&)>& match,
                        uint32_t steps = 0, uint32_t max_steps = 0) {
  uint32_t done = 0;
  for (int rounds = 0;; ++rounds) {
    raw_pump(c, steps ? 20 : 5);
    int i = find_message(c, from, match);
    if (i >= 0 || c.eof) return i;
    if (steps == 0) {
      if (rounds >= 1000) return -1;
      continue;
    }
    if (done >= max_steps) return -1;
    quote_sim_advance(sim, steps);
    done += steps;
  }
}

// Connects to the quote server, logs in and reads the list; false when the list did not end.
inline bool raw_login(QuoteSim* sim, RawClient& c, const char* user = "demo", const char* password = "secret") {
  c.fd = raw_connect(quote_sim_port(sim, SimPort::server));
  if (c.fd < 0) return false;
  raw_send(c, std::string("AH,") + user + "," + password + ",215,MBS");
  return wait_message(sim, c, 0, [](const std::string& m) { return m == "LE" || starts(m, "AH,0"); }) >= 0 &&
         find_message(c, 0, [](const std::string& m) { return m == "LE"; }) >= 0;
}
