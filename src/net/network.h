// SPDX-License-Identifier: GPL-3.0-or-later
// Network access before the transmission opens its sockets. The system provides the network; this
// only steps in when the system has no route to where the session is going: it lets the user choose
// one of the interfaces that are up, and the session's sockets are then bound to that interface's
// address. Runs on the network thread; the choice dialog is modal there.
#pragma once

#include <cstdint>

// One network the user may choose: an interface that is up, not loopback, with an IPv4 address.
struct NetworkEntry {
  char name[16];         // interface name, e.g. "wlan0"
  uint32_t address;      // its IPv4 address, network byte order
  char description[48];  // the list's line, "wlan0 (192.168.1.20)", CP1250
};

// The list holds at most this many interfaces; any further ones are left out.
inline constexpr int NETWORK_ENTRY_MAX = 32;

// What the choice dialog shows and what the user picked in it.
struct NetworkDialog {
  const char* caption;                      // "Wybierz sieć"
  const char* title;                        // window title "Dostęp do sieci"
  NetworkEntry entries[NETWORK_ENTRY_MAX];  // the list, in the order the system gives
  int count;                                // entries in use
  int selected;                             // highlighted entry, -1 none; preset from "csel"
};

// The front-end shows the choice through its session hooks (SessionHooks::choose_network,
// net/session.h); without one the scripted answers below give it.

// Scripted answers of the dialog when no back-end shows it (headless), used in order; with none left
// the dialog is cancelled. An index selects that entry and confirms.
enum : int {
  NETWORK_CHOICE_CANCEL = -1,  // "Anuluj"
  NETWORK_CHOICE_KEEP = -2,    // "Menu" with the selection as preset
};
void network_script_choice(int choice);
// The default choose_network: the next scripted answer. NET.
int network_scripted_dialog(NetworkDialog* dialog);

// Where the networks come from; nullptr puts back list_networks. Lets a back-end or a test stand in
// for the system's interface list.
using NetworkSource = int (*)(NetworkEntry* out, int capacity);
void network_set_source(NetworkSource source);
// The interfaces that are up, not loopback, with an IPv4 address (one entry per address).
int list_networks(NetworkEntry* out, int capacity);

// Where the route table is read from; nullptr puts back "/proc/net/route". A file that cannot be read
// leaves the decision to whether any interface is up.
void network_set_route_file(const char* path);

// 1 when the route table text (the form of /proc/net/route) has an up route to any of the dotted
// IPv4 hosts, or, when none of them is given as such, a default route.
int routes_reach(const char* route_table, const char* const* hosts, int count);

// Makes sure the session can reach one of hosts (the gateways and the server, dotted IPv4 CP1250).
// Nothing happens when one of them is loopback or the system routes to one; otherwise the choice
// dialog opens and the chosen interface is checked and kept for network_bind_address. A failed check
// shows the system's error text in a box titled "Internet". The thread goes on whatever happens.
void ensure_network(const char* const* hosts = nullptr, int count = 0);
// The dialog: 1 with the choice kept (and its index stored as "csel"), 0 when nothing was chosen.
int select_network();
// The address the session binds its sockets to before connecting, network byte order; 0 = any.
uint32_t network_bind_address();
