// SPDX-License-Identifier: GPL-3.0-or-later
// Polish texts of socket errors and of system error codes, for the status line and message boxes.
//
// The texts are keyed by the Windows Sockets error numbers the program was written against; POSIX
// errno values are first mapped to those numbers by meaning. Every result is CP1250.
#pragma once

#include <cstdint>

// Windows Sockets error numbers that have a text of their own (and a few more that errno maps to).
enum : int {
  WSAEINTR = 10004,
  WSAEBADF = 10009,
  WSAEACCES = 10013,
  WSAEFAULT = 10014,
  WSAEINVAL = 10022,
  WSAEMFILE = 10024,
  WSAEWOULDBLOCK = 10035,
  WSAEINPROGRESS = 10036,
  WSAEALREADY = 10037,
  WSAENOTSOCK = 10038,
  WSAEDESTADDRREQ = 10039,
  WSAEMSGSIZE = 10040,
  WSAEPROTOTYPE = 10041,
  WSAENOPROTOOPT = 10042,
  WSAEPROTONOSUPPORT = 10043,
  WSAESOCKTNOSUPPORT = 10044,
  WSAEOPNOTSUPP = 10045,
  WSAEPFNOSUPPORT = 10046,
  WSAEAFNOSUPPORT = 10047,
  WSAEADDRINUSE = 10048,
  WSAEADDRNOTAVAIL = 10049,
  WSAENETDOWN = 10050,
  WSAENETUNREACH = 10051,
  WSAENETRESET = 10052,
  WSAECONNABORTED = 10053,
  WSAECONNRESET = 10054,
  WSAENOBUFS = 10055,
  WSAEISCONN = 10056,
  WSAENOTCONN = 10057,
  WSAESHUTDOWN = 10058,
  WSAETOOMANYREFS = 10059,
  WSAETIMEDOUT = 10060,
  WSAECONNREFUSED = 10061,
  WSAELOOP = 10062,
  WSAENAMETOOLONG = 10063,
  WSAEHOSTDOWN = 10064,
  WSAEHOSTUNREACH = 10065,
  WSAEPROCLIM = 10067,
  WSASYSNOTREADY = 10091,
  WSAVERNOTSUPPORTED = 10092,
  WSANOTINITIALISED = 10093,
  WSAEDISCON = 10101,
  WSAHOST_NOT_FOUND = 11001,
  WSATRY_AGAIN = 11002,
  WSANO_RECOVERY = 11003,
  WSANO_DATA = 11004,
};

// The text of a Windows Sockets error number; any number without a text of its own gives
// "Błąd: " and the number in decimal, in a buffer of the calling thread valid until its next call.
const char* socket_error_text(int wsa_code);

// The Windows Sockets number of the same meaning as an errno value. An errno without a counterpart
// is returned unchanged (errno values stay far below 10000, so they never alias a socket number).
int wsa_code_of_errno(int e);

// wsa_code_of_errno(errno): the error of the socket call that just failed.
int last_socket_error();

// The system's text of an error code (an errno value here) followed by " (" the code as
// "XXXX.XXXX" in hexadecimal ")". A code the system has no text for gives
// "System cannot find message text." with the code. When show is set the text is also told in a
// top-most information box with the given caption (a notice box: the network thread, its caller,
// goes on). The result lives in a buffer of the calling thread, valid until its next call.
const char* system_error_text(const char* caption, bool show, uint32_t code);
