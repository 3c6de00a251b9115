// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the socket and system error texts: the Polish table at its edges, errno and getaddrinfo
// mapped by meaning, a real refused loopback connect, and the system text with its code.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "net/socket_errors.h"
#include "frontends/headless/headless.h"
#include "platform/platform.h"
#include "util/text.h"

namespace {

TEST(SocketErrorText, Table) {
  struct Row {
    int code;
    const char* expected;
  } rows[] = {
      {10004, "Przerwane wywołanie funkcji."_pl},  // first of the table
      {10022, "Zły parametru."_pl},
      {10035, "Operacja odłożona."_pl},
      {10048, "Zajęty adres."_pl},
      {10049, "Nieosiągalny adres."_pl},
      {10054, "Brak połączenia."_pl},
      {10060, "Przekroczony limit czasu."_pl},
      {10061, "Odmowa połączenia."_pl},
      {10065, "Brak trasy do serwera."_pl},
      {10101, "Uzgodnione zakończenie transmisji."_pl},
      {11001, "Host nie znaleziony."_pl},  // last of the table
      {10045, "Błąd: 10045"_pl},           // a Winsock number without a text
      {10003, "Błąd: 10003"_pl},
      {11002, "Błąd: 11002"_pl},
      {0, "Błąd: 0"_pl},
      {-5, "Błąd: -5"_pl},
      {111, "Błąd: 111"_pl},  // an errno that was not mapped first
  };
  for (const Row& r : rows) EXPECT_STREQ(socket_error_text(r.code), r.expected) << r.code;
}

TEST(SocketErrorText, ErrnoByMeaning) {
  struct Row {
    int error;
    int wsa;
  } rows[] = {
      {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},  {EHOSTUNREACH, 10065}, {ENETUNREACH, 10051},
      {ECONNRESET, 10054},   {EPIPE, 10054},      {ENOTCONN, 10057},     {ECONNABORTED, 10053},
      {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049}, {EINTR, 10004},     {EAGAIN, 10035},
      {EWOULDBLOCK, 10035},  {EINPROGRESS, 10036}, {EALREADY, 10037},    {ENOTSOCK, 10038},
      {EMSGSIZE, 10040},     {ENETDOWN, 10050},   {EINVAL, 10022},       {EAFNOSUPPORT, 10047},
      {EACCES, 10013},       {EMFILE, 10024},     {ENOBUFS, 10055},      {EISCONN, 10056},
      {EHOSTDOWN, 10064},    {EOPNOTSUPP, 10045}, {ENOENT, ENOENT},      {0, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(wsa_code_of_errno(r.error), r.wsa) << std::strerror(r.error);
}

// A connect to a loopback port nobody listens on fails with the refused text.
TEST(SocketErrorText, RefusedLoopbackConnect) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
  close(listener);  // the port is now free and closed

  int s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  ASSERT_NE(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  int code = last_socket_error();
  close(s);
  EXPECT_EQ(code, 10061);
  EXPECT_STREQ(socket_error_text(code), "Odmowa połączenia."_pl);
}

TEST(SystemErrorText, TextAndCode) {
  headless::set_output(nullptr);
  headless::clear_boxes();
  // The system's wording is its own; what follows it is fixed.
  std::string refused = system_error_text("Internet", false, ECONNREFUSED);
  std::string expected_tail = " (0000.006F)";
  ASSERT_GT(refused.size(), expected_tail.size() + 1);
  EXPECT_EQ(refused.substr(refused.size() - expected_tail.size()), expected_tail);
  EXPECT_EQ(refused.find("System cannot"), std::string::npos);

  EXPECT_STREQ(system_error_text("Internet", false, 0x8007274Cu),
               "System cannot find message text. (8007.274C)");
  EXPECT_STREQ(system_error_text("Internet", false, 9999), "System cannot find message text. (0000.270F)");
  EXPECT_EQ(headless::box_count(), 0);

  std::string shown = system_error_text("Internet", true, EHOSTUNREACH);
  ASSERT_EQ(headless::box_count(), 1);
  EXPECT_EQ(std::string(headless::box_at(0)), "Internet: " + shown);
  EXPECT_EQ(headless::box_flags_at(0), static_cast<unsigned>(MB_ICONASTERISK | MB_TOPMOST));
  headless::clear_boxes();
}

}  // namespace
