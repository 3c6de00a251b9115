// SPDX-License-Identifier: GPL-3.0-or-later
// Socket and system error texts: the Polish table keyed by Windows Sockets numbers, the mapping of
// errno and getaddrinfo results onto those numbers, and the system's own texts with the code appended.
#include "net/socket_errors.h"


#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "util/format.h"
#include "util/text.h"

namespace {

struct ErrorText {
  int code;          // Windows Sockets error number
  const char* text;  // CP1250
};

const ErrorText socket_texts[] = {
    {WSAEINTR, "Przerwane wywołanie funkcji."_pl},
    {WSAEBADF, "Brak dostępu. (RS)"_pl},
    {WSAEACCES, "Wymagana opcja SO_BROADCAST."_pl},
    {WSAEFAULT, "Błąd pamięci."_pl},
    {WSAEINVAL, "Zły parametru."_pl},
    {WSAEMFILE, "Zbyt dużo gniazd."_pl},
    {WSAEWOULDBLOCK, "Operacja odłożona."_pl},
    {WSAEINPROGRESS, "Operacja blokująca w toku."_pl},
    {WSAEALREADY, "Operacja nieblokująca w toku."_pl},
    {WSAENOTSOCK, "Brak gniazda."_pl},
    {WSAEDESTADDRREQ, "Brak adresu docelowego."_pl},
    {WSAEMSGSIZE, "Za mały bufor."_pl},
    {WSAENOPROTOOPT, "Nieprawidłowa opcja protokołu."_pl},
    {WSAEPROTONOSUPPORT, "Protokół nie obsługiwany."_pl},
    {WSAESOCKTNOSUPPORT, "Gniazdo nie obsługiwane."_pl},
    {WSAEAFNOSUPPORT, "Niezaimplementowany typ adresu."_pl},
    {WSAEADDRINUSE, "Zajęty adres."_pl},
    {WSAEADDRNOTAVAIL, "Nieosiągalny adres."_pl},
    {WSAENETDOWN, "Awaria sieci."_pl},
    {WSAENETUNREACH, "Trasa sieciowa nieosiągalna."_pl},
    {WSAENETRESET, "Sieć zerwała połączenie."_pl},
    {WSAECONNABORTED, "Program anulował połączenie."_pl},
    {WSAECONNRESET, "Brak połączenia."_pl},
    {WSAENOBUFS, "Brak buforów."_pl},
    {WSAEISCONN, "Połączenie już istnieje."_pl},
    {WSAENOTCONN, "Gniazdo nie połączone."_pl},
    {WSAESHUTDOWN, "Transmisja zakończona."_pl},
    {WSAETIMEDOUT, "Przekroczony limit czasu."_pl},
    {WSAECONNREFUSED, "Odmowa połączenia."_pl},
    {WSAEHOSTDOWN, "Host nie działa."_pl},
    {WSAEHOSTUNREACH, "Brak trasy do serwera."_pl},
    {WSAEPROCLIM, "Za dużo procesów."_pl},
    {WSASYSNOTREADY, "Sieć niedostępna."_pl},
    {WSAVERNOTSUPPORTED, "Zła wersja winsock."_pl},
    {WSANOTINITIALISED, "Nie zainicjowana sieć."_pl},
    {WSAEDISCON, "Uzgodnione zakończenie transmisji."_pl},
    {WSAHOST_NOT_FOUND, "Host nie znaleziony."_pl},
};

struct ErrnoCode {
  int error;     // errno value
  int wsa_code;  // Windows Sockets number of the same meaning
};

// Winsock numbers are the BSD errno numbers plus 10000, so most pairs are one-to-one. The few that
// differ: EPIPE is what Linux reports for a send after the peer reset the connection, which Winsock
// reports as a reset; ENFILE and ENOMEM are the system-wide forms of "too many sockets" and "no
// buffers"; EPERM is a connect refused by local policy, Winsock's access error.
const ErrnoCode errno_codes[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAEBADF},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EWOULDBLOCK, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETOOMANYREFS, WSAETOOMANYREFS},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {ELOOP, WSAELOOP},
    {ENAMETOOLONG, WSAENAMETOOLONG},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

// System texts longer than 1000 characters are cut to 999, as the program always did.
constexpr size_t MESSAGE_LIMIT = 1000;

}  // namespace

const char* socket_error_text(int wsa_code) {
  for (const ErrorText& e : socket_texts)
    if (e.code == wsa_code) return e.text;
  thread_local char other[32];
  std::snprintf(other, sizeof other, "%s%s", "Błąd: "_pl, format_int(wsa_code, 0, false));
  return other;
}

int wsa_code_of_errno(int e) {
  for (const ErrnoCode& m : errno_codes)
    if (m.error == e) return m.wsa_code;
  return e;
}

int last_socket_error() { return wsa_code_of_errno(errno); }

const char* system_error_text(const char* caption, bool show, uint32_t code) {
  thread_local char result[MESSAGE_LIMIT * 2 + 64];
  // The system's texts follow the process locale and may be UTF-8; the program's texts are CP1250.
  // Codes above INT_MAX are never errno values; strerrorname_np knows every errno glibc has.
  const int as_errno = code <= 0x7FFFFFFFu ? static_cast<int>(code) : -1;
  char message[MESSAGE_LIMIT * 2 + 1];
  if (as_errno >= 0 && strerrorname_np(as_errno) != nullptr) {
    char system_text[512];
    const char* utf8 = strerror_r(as_errno, system_text, sizeof system_text);
    utf8_to_cp1250(utf8, message, sizeof message);
  } else {
    copy_text(message, sizeof message, "System cannot find message text.");
  }
  if (std::strlen(message) > MESSAGE_LIMIT) message[MESSAGE_LIMIT - 1] = 0;
  std::snprintf(result, sizeof result, "%s (%s)", message, format_hex_dword(code, true));
  if (show) platform_notice_box(result, caption ? caption : "", MB_ICONASTERISK | MB_TOPMOST);
  return result;
}
