// SPDX-License-Identifier: GPL-3.0-or-later
// Network access: whether the system routes to the session's hosts, the interface choice dialog's
// logic with its stored "csel", and the address the sockets bind to. Start at ensure_network.
#include "net/network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "net/session.h"
#include "net/socket_errors.h"
#include "platform/platform.h"
#include "util/registry.h"
#include "util/text.h"
#include "util/version.h"

namespace {

constexpr const char* NETWORK_KEY = "SOFTWARE\\Qobline\\ZeltCE\\Network";
constexpr const char* CHOICE_VALUE = "csel";
constexpr const char* SYSTEM_ROUTE_FILE = "/proc/net/route";
// The main routing table of a busy host is a few hundred lines; the rest would not change the answer
// often enough to be worth reading.
constexpr size_t ROUTE_TEXT_LIMIT = 256 * 1024;
constexpr unsigned ROUTE_UP = 0x1;  // RTF_UP in the flags column

// Scripted dialog answers for a back-end without widgets. Guarded by lock.
struct Script {
  std::mutex lock;
  int choices[16];
  int count = 0;
};

Script& script() {
  static Script s;
  return s;
}

std::atomic<NetworkSource> network_source{nullptr};
std::atomic<uint32_t> bind_address{0};
std::atomic<const char*> route_file{nullptr};
// The network the last select_network chose; written and read on the network thread only.
NetworkEntry chosen_network;

}  // namespace

int network_scripted_dialog(NetworkDialog* dialog) {
  Script& s = script();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.count == 0) return 0;
  int choice = s.choices[0];
  std::memmove(s.choices, s.choices + 1, sizeof(int) * static_cast<size_t>(--s.count));
  if (choice == NETWORK_CHOICE_CANCEL) return 0;
  if (choice >= 0) dialog->selected = choice;
  return 1;
}

namespace {

int gather_networks(NetworkEntry* out, int capacity) {
  NetworkSource source = network_source.load();
  int n = source ? source(out, capacity) : list_networks(out, capacity);
  return n < 0 ? 0 : n > capacity ? capacity : n;
}

// Dotted IPv4 text into a network-order address. Parts are decimal even with leading zeros, as the
// program's stored addresses have them ("192.168.001.020").
bool parse_ipv4(const char* text, uint32_t* address) {
  if (!text) return false;
  unsigned char bytes[4];
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && *p++ != '.') return false;
    unsigned value = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
      value = value * 10 + static_cast<unsigned>(*p - '0');
      if (value > 255 || digits > 3) return false;
    }
    if (digits == 0) return false;
    bytes[part] = static_cast<unsigned char>(value);
  }
  if (*p != 0) return false;
  std::memcpy(address, bytes, 4);
  return true;
}

bool is_loopback(uint32_t address) { return (reinterpret_cast<const unsigned char*>(&address))[0] == 127; }

// The whole route table, or false when the system does not offer it.
bool read_route_table(std::string* text) {
  const char* path = route_file.load();
  int fd = open(path ? path : SYSTEM_ROUTE_FILE, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[4096];
  ssize_t n;
  while (text->size() < ROUTE_TEXT_LIMIT && (n = read(fd, chunk, sizeof chunk)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      return false;
    }
    text->append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return !text->empty();
}

// Whether a socket can be bound to the address: the stand-in for asking the system to bring the
// chosen network up. 0, or the errno of the failure.
int check_bindable(uint32_t address) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = address;
  int result = bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 ? 0 : errno;
  close(fd);
  return result;
}

// Told without waiting: the network thread goes on to try the connection.
void choice_error(const char* text) {
  platform_notice_box(text, MAIN_CAPTION, MB_ICONHAND | MB_TOPMOST);
}

}  // namespace


void network_script_choice(int choice) {
  Script& s = script();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.count < static_cast<int>(sizeof s.choices / sizeof s.choices[0])) s.choices[s.count++] = choice;
}

void network_set_source(NetworkSource source) { network_source.store(source); }

void network_set_route_file(const char* path) { route_file.store(path); }

int list_networks(NetworkEntry* out, int capacity) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  int n = 0;
  for (const ifaddrs* a = list; a && n < capacity; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name) continue;
    if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
    NetworkEntry& e = out[n++];
    std::memset(&e, 0, sizeof e);
    copy_text(e.name, sizeof e.name, a->ifa_name);
    e.address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
    char dotted[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &e.address, dotted, sizeof dotted);
    std::snprintf(e.description, sizeof e.description, "%s (%s)", e.name, dotted);
  }
  freeifaddrs(list);
  return n;
}

int routes_reach(const char* route_table, const char* const* hosts, int count) {
  // Hosts that are not dotted addresses leave the question to the default route.
  uint32_t targets[8];
  int target_count = 0;
  for (int i = 0; i < count && target_count < 8; ++i)
    if (parse_ipv4(hosts[i], &targets[target_count])) ++target_count;
  // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the addresses are the
  // network-order words printed in hexadecimal, so they compare with s_addr as they stand.
  const char* line = route_table ? std::strchr(route_table, '\n') : nullptr;
  while (line && *++line) {
    char iface[32];
    unsigned destination, gateway, flags, mask;
    if (std::sscanf(line, "%31s %x %x %x %*s %*s %*s %x", iface, &destination, &gateway, &flags, &mask) == 5 &&
        (flags & ROUTE_UP)) {
      if (target_count == 0 && destination == 0 && mask == 0) return 1;
      for (int i = 0; i < target_count; ++i)
        if ((targets[i] & mask) == destination) return 1;
    }
    line = std::strchr(line, '\n');
  }
  return 0;
}

void ensure_network(const char* const* hosts, int count) {
  bind_address.store(0);
  for (int i = 0; i < count; ++i) {
    uint32_t address;
    if (parse_ipv4(hosts[i], &address) && is_loopback(address)) return;
  }
  std::string routes;
  if (read_route_table(&routes)) {
    if (routes_reach(routes.c_str(), hosts, count)) return;
  } else {
    // No route table to look at: an interface that is up is the best sign of a network.
    NetworkEntry any[NETWORK_ENTRY_MAX];
    if (gather_networks(any, NETWORK_ENTRY_MAX) > 0) return;
  }
  if (!select_network()) return;
  if (int error = check_bindable(chosen_network.address)) {
    system_error_text("Internet", true, static_cast<uint32_t>(error));
    return;
  }
  bind_address.store(chosen_network.address);
}

int select_network() {
  NetworkDialog dialog = {};
  dialog.caption = "Wybierz sieć"_pl;
  dialog.title = "Dostęp do sieci"_pl;
  uint32_t stored = read_setting(HKEY_CURRENT_USER, NETWORK_KEY, CHOICE_VALUE, 0);
  dialog.count = gather_networks(dialog.entries, NETWORK_ENTRY_MAX);
  dialog.selected = stored < static_cast<uint32_t>(dialog.count) ? static_cast<int>(stored) : -1;

  if (!session_hooks(&SessionHooks::choose_network)(&dialog)) return 0;

  int index = dialog.selected;
  if (index < 0 || index >= dialog.count) {
    choice_error("Błąd wyboru sieci (#1)."_pl);
    return 0;
  }
  // The list may have changed while the dialog was open: the choice holds only if the same
  // interface is still at that place.
  NetworkEntry fresh[NETWORK_ENTRY_MAX];
  int fresh_count = gather_networks(fresh, NETWORK_ENTRY_MAX);
  if (index >= fresh_count || std::strcmp(fresh[index].name, dialog.entries[index].name) != 0) {
    choice_error("Błąd wyboru sieci (#2)."_pl);
    return 0;
  }
  chosen_network = fresh[index];
  write_setting(HKEY_CURRENT_USER, NETWORK_KEY, CHOICE_VALUE, static_cast<uint32_t>(index));
  return 1;
}

uint32_t network_bind_address() { return bind_address.load(); }
