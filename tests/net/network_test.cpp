// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of network access: route tables toward the session's hosts, the choice dialog with its stored
// "csel" and its two error boxes, and ensure_network binding to a chosen interface (or not asking).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/network.h"
#include "net/session.h"
#include "net/network_dialog.h"
#include "frontends/headless/headless.h"
#include "platform/platform.h"
#include "temp_folder.h"
#include "util/registry.h"
#include "util/text.h"

namespace {

constexpr const char* NETWORK_KEY = "SOFTWARE\\Qobline\\ZeltCE\\Network";
constexpr const char* ROUTE_HEADER =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
// 192.168.1.0/24 on eth0 and a default route through 192.168.1.1, as the kernel prints them.
constexpr const char* LAN_ROUTE = "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
// Addresses are the hex of a network-order word read on a little-endian machine, so the bytes run
// backwards: 0101A8C0 is C0.A8.01.01, or 192.168.1.1. Flags 0003 are "up" (1) plus "gateway" (2).
constexpr const char* DEFAULT_ROUTE = "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
// The same route with flags 0002: the "up" bit is missing, so it must not count as a way out.
constexpr const char* DEFAULT_ROUTE_DOWN = "eth0\t00000000\t0101A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n";

TEST(Routes, ReachTable) {
  std::string with_default = std::string(ROUTE_HEADER) + LAN_ROUTE + DEFAULT_ROUTE;
  std::string lan_only = std::string(ROUTE_HEADER) + LAN_ROUTE;
  std::string down = std::string(ROUTE_HEADER) + DEFAULT_ROUTE_DOWN;
  struct Row {
    std::string table;
    std::vector<const char*> hosts;
    int expected;
  } rows[] = {
      {with_default, {}, 1},
      {with_default, {"203.0.113.7"}, 1},
      {lan_only, {}, 0},
      {lan_only, {"192.168.001.020"}, 1},  // leading zeros as stored addresses have them
      {lan_only, {"10.0.0.1"}, 0},
      {lan_only, {"10.0.0.1", "192.168.1.9"}, 1},  // any one host reachable is enough
      {lan_only, {"192.168.2.1"}, 0},
      {lan_only, {"gw.example"}, 0},  // not an address: only a default route would do
      {with_default, {"gw.example"}, 1},
      {lan_only, {"192.168.1.256"}, 0},
      {down, {}, 0},
      {ROUTE_HEADER, {}, 0},
      {"", {}, 0},
      {std::string(ROUTE_HEADER) + "garbage\n\n\t\n", {}, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.table + (r.hosts.empty() ? "" : r.hosts[0]));
    EXPECT_EQ(routes_reach(r.table.c_str(), r.hosts.data(), static_cast<int>(r.hosts.size())), r.expected);
  }
}

// The networks the tests offer instead of the machine's own.
std::vector<NetworkEntry> offered;

// Address must be a valid dotted IPv4 text, since the result of inet_pton is not checked; it is
// stored in network byte order.
NetworkEntry entry(const char* name, const char* address) {
  NetworkEntry e = {};
  std::snprintf(e.name, sizeof e.name, "%s", name);
  inet_pton(AF_INET, address, &e.address);
  std::snprintf(e.description, sizeof e.description, "%s (%s)", name, address);
  return e;
}

// Returns the number of entries copied, never more than capacity. The global list is read afresh
// on each call, so a change made while the dialog is open shows up the next time the networks are
// listed.
int offered_networks(NetworkEntry* out, int capacity) {
  int n = 0;
  for (const NetworkEntry& e : offered)
    if (n < capacity) out[n++] = e;
  return n;
}

// What the dialog was shown with, and what the test's "user" does in it.
struct DialogSeen {
  int shown = 0;
  // -2 means the dialog was never shown; -1 is a real value, the preset when the stored index lies
  // past the list.
  int preselected = -2;
  int count = -1;
  std::string caption, title, first;
  int choose = -1;                             // index to select, -1 to keep the preset
  bool confirm = true;                         // "Menu" rather than "Anuluj"
  std::vector<NetworkEntry> offered_after;     // the list as it is when "Menu" is pressed
  bool change_list = false;
};
DialogSeen seen;

// Records what it was given before touching the selection, so the preset can be checked apart from
// the choice. Returns 1 to confirm and 0 to cancel.
int test_dialog(NetworkDialog* d) {
  ++seen.shown;
  seen.preselected = d->selected;
  seen.count = d->count;
  seen.caption = d->caption;
  seen.title = d->title;
  seen.first = d->count > 0 ? d->entries[0].description : "";
  if (seen.choose >= 0) d->selected = seen.choose;
  // Swaps the list after the caller has filled the dialog, as if an interface went away while the
  // user was choosing.
  if (seen.change_list) offered = seen.offered_after;
  return seen.confirm ? 1 : 0;
}

class Network : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.empty());
    ASSERT_EQ(registry_open(home_.c_str()), 0);
    offered = {entry("eth0", "192.168.1.20"), entry("wlan0", "10.1.2.3"), entry("usb0", "172.16.0.9")};
    seen = DialogSeen();
    network_set_source(offered_networks);
    // Static because the hooks are handed over by pointer and used after SetUp has returned.
    static const SessionHooks hooks = {.choose_network = test_dialog};
    set_session_hooks(&hooks);
    headless::set_output(nullptr);
    headless::clear_boxes();
  }
  void TearDown() override {
    network_set_source(nullptr);
    set_session_hooks(nullptr);
    network_set_route_file(nullptr);
    headless::clear_boxes();
    registry_close();
  }
  // The file is closed before its path is handed over, so the whole text is on disk when it is
  // read. The path is a member, which keeps the pointer valid through the test.
  void use_routes(const std::string& text) {
    route_path_ = home_ + "/route";
    FILE* f = std::fopen(route_path_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
    network_set_route_file(route_path_.c_str());
  }
  // Reads the file itself rather than asking read_setting, which shows that the choice reached the
  // disk. Gives an empty text when the file cannot be opened.
  std::string registry_text() {
    std::string text;
    FILE* f = std::fopen((home_ + "/registry.reg").c_str(), "r");
    if (!f) return text;
    char chunk[512];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, f)) text.append(chunk, n);
    std::fclose(f);
    return text;
  }
  // Must stay declared before home_, whose initializer calls scratch_.path().
  TempFolder scratch_{"network"};
  std::string home_ = scratch_.path(), route_path_;
};

TEST_F(Network, StoredChoicePreselectsAndTheNewChoiceIsStored) {
  write_setting(HKEY_CURRENT_USER, NETWORK_KEY, "csel", 1);
  seen.choose = 2;
  EXPECT_EQ(select_network(), 1);
  EXPECT_EQ(seen.shown, 1);
  EXPECT_EQ(seen.preselected, 1);
  EXPECT_EQ(seen.count, 3);
  EXPECT_EQ(seen.caption, "Wybierz sieć"_pl);
  EXPECT_EQ(seen.title, "Dostęp do sieci"_pl);
  EXPECT_EQ(seen.first, "eth0 (192.168.1.20)");
  EXPECT_NE(registry_text().find("[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\ZeltCE\\Network]\n\"csel\"=dword:00000002\n"),
            std::string::npos)
      << registry_text();
  EXPECT_EQ(headless::box_count(), 0);
}

TEST_F(Network, DialogOutcomes) {
  // #1 is confirming with nothing validly selected; #2 is a selection that no longer matches the
  // list once it is read again.
  const std::string no_selection = std::string("Qel v2.15: ") + "Błąd wyboru sieci (#1)."_pl;
  const std::string lost_choice = std::string("Qel v2.15: ") + "Błąd wyboru sieci (#2)."_pl;
  struct Row {
    const char* what;
    int stored;  // "csel" before, -1 missing
    int choose;
    bool confirm;
    std::vector<NetworkEntry> offered_after;  // empty: unchanged
    int result;
    int preselected;
    std::string box;
    uint32_t csel_after;
  } rows[] = {
      {"missing csel reads as 0", -1, -1, true, {}, 1, 0, "", 0},
      {"cancel keeps the stored choice", 1, 2, false, {}, 0, 1, "", 1},
      {"stored index past the list", 5, -1, true, {}, 0, -1, no_selection, 5},
      {"list shrank meanwhile", 0, 2, true, {entry("eth0", "192.168.1.20")}, 0, 0, lost_choice, 0},
      {"another interface at that place",
       0, 1, true, {entry("eth0", "192.168.1.20"), entry("ppp0", "10.9.9.9")}, 0, 0, lost_choice, 0},
      {"same interface, new address",
       0, 1, true, {entry("eth0", "192.168.1.20"), entry("wlan0", "10.1.2.99")}, 1, 0, "", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Removes the file before opening the registry again, so no "csel" of an earlier row remains
    // for a row that expects it missing.
    std::remove((home_ + "/registry.reg").c_str());
    ASSERT_EQ(registry_open(home_.c_str()), 0);
    if (r.stored >= 0) write_setting(HKEY_CURRENT_USER, NETWORK_KEY, "csel", static_cast<uint32_t>(r.stored));
    offered = {entry("eth0", "192.168.1.20"), entry("wlan0", "10.1.2.3"), entry("usb0", "172.16.0.9")};
    seen = DialogSeen();
    seen.choose = r.choose;
    seen.confirm = r.confirm;
    seen.change_list = !r.offered_after.empty();
    seen.offered_after = r.offered_after;
    headless::clear_boxes();

    EXPECT_EQ(select_network(), r.result);
    EXPECT_EQ(seen.preselected, r.preselected);
    if (r.box.empty()) {
      EXPECT_EQ(headless::box_count(), 0);
    } else {
      ASSERT_EQ(headless::box_count(), 1);
      EXPECT_EQ(headless::box_at(0), r.box);
      EXPECT_EQ(headless::box_flags_at(0), static_cast<unsigned>(MB_ICONHAND | MB_TOPMOST));
    }
    // The default 77 is no row's expected value, so a missing "csel" fails. The first row thus
    // proves that a confirmed preset of 0 is really written.
    EXPECT_EQ(read_setting(HKEY_CURRENT_USER, NETWORK_KEY, "csel", 77), r.csel_after);
  }
}

TEST_F(Network, EmptyListConfirmedIsNoSelection) {
  offered.clear();
  EXPECT_EQ(select_network(), 0);
  EXPECT_EQ(seen.count, 0);
  ASSERT_EQ(headless::box_count(), 1);
  EXPECT_EQ(headless::box_at(0), std::string("Qel v2.15: ") + "Błąd wyboru sieci (#1)."_pl);
}

TEST_F(Network, ScriptedChoiceWithoutABackEnd) {
  set_session_hooks(nullptr);
  // Scripted choices are used up in the order they were added, one per select_network call, giving
  // 1, 0, 1 and then 0 below.
  network_script_choice(2);
  network_script_choice(NETWORK_CHOICE_CANCEL);
  network_script_choice(NETWORK_CHOICE_KEEP);
  EXPECT_EQ(select_network(), 1);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, NETWORK_KEY, "csel", 0), 2u);
  EXPECT_EQ(select_network(), 0);
  EXPECT_EQ(select_network(), 1);  // keeps the preset 2
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, NETWORK_KEY, "csel", 0), 2u);
  EXPECT_EQ(select_network(), 0);  // nothing scripted: cancelled
}

TEST_F(Network, EnsureNetworkAsksOnlyWithoutARoute) {
  const char* remote[] = {"203.0.113.7", "203.0.113.8"};
  const char* local[] = {"127.000.000.001", "203.0.113.8"};
  // In network byte order, the form in which network_bind_address is compared.
  in_addr_t loopback = htonl(INADDR_LOOPBACK);

  use_routes(std::string(ROUTE_HEADER) + DEFAULT_ROUTE);
  ensure_network(remote, 2);
  EXPECT_EQ(seen.shown, 0) << "a default route reaches everything";

  // A table with only its header is readable but has no routes, unlike the missing file of the
  // next test.
  use_routes(ROUTE_HEADER);
  ensure_network(local, 2);
  EXPECT_EQ(seen.shown, 0) << "a loopback host needs no network";

  // No route: the dialog opens; an interface whose address the machine has gets the sockets bound.
  offered = {entry("lo-test", "127.0.0.1")};
  ensure_network(remote, 2);
  EXPECT_EQ(seen.shown, 1);
  EXPECT_EQ(network_bind_address(), loopback);
  EXPECT_EQ(headless::box_count(), 0);

  // The next attempt starts afresh: cancelling leaves the sockets unbound.
  seen.confirm = false;
  ensure_network(remote, 2);
  EXPECT_EQ(seen.shown, 2);
  EXPECT_EQ(network_bind_address(), 0u);

  // An address the machine does not have cannot take a socket: the system's text, titled "Internet".
  seen.confirm = true;
  offered = {entry("gone0", "192.0.2.1")};
  ensure_network(remote, 2);
  EXPECT_EQ(seen.shown, 3);
  EXPECT_EQ(network_bind_address(), 0u);
  ASSERT_EQ(headless::box_count(), 1);
  std::string box = headless::box_at(0);
  EXPECT_EQ(box.rfind("Internet: ", 0), 0u) << box;
  // The suffix is 12 characters long, and hex 63 is 99, the Linux value of EADDRNOTAVAIL.
  EXPECT_EQ(box.substr(box.size() - 12), " (0000.0063)") << box;  // EADDRNOTAVAIL
}

TEST_F(Network, WithoutARouteTableAnInterfaceThatIsUpIsEnough) {
  const char* remote[] = {"203.0.113.7"};
  network_set_route_file("/nonexistent/route");
  ensure_network(remote, 1);
  EXPECT_EQ(seen.shown, 0);
  // With no table to read, the interface list decides: three entries were enough above, and an
  // empty list opens the dialog.
  offered.clear();
  ensure_network(remote, 1);
  EXPECT_EQ(seen.shown, 1);
}

// The machine's own list never holds loopback and every entry has a name and an address.
TEST(Networks, SystemListHoldsNoLoopback) {
  NetworkEntry list[NETWORK_ENTRY_MAX];
  int n = list_networks(list, NETWORK_ENTRY_MAX);
  // Zero is accepted, as the machine running the test may have no network.
  ASSERT_GE(n, 0);
  for (int i = 0; i < n; ++i) {
    EXPECT_NE(list[i].name[0], 0);
    // The address is in network byte order, so its first byte in memory is the first part; this
    // rules out all of 127.x.x.x.
    EXPECT_NE(reinterpret_cast<const unsigned char*>(&list[i].address)[0], 127) << list[i].description;
    EXPECT_EQ(std::string(list[i].description).rfind(list[i].name, 0), 0u);
  }
  EXPECT_EQ(list_networks(list, 0), 0);
}

}  // namespace

// The choice dialog's own keys and soft keys, as a back-end's hook drives them.
TEST(NetworkDialogKeys, MoveWithinTheListAndEnd) {
  NetworkDialog d = {};
  d.count = 3;
  d.selected = -1;
  EXPECT_EQ(network_dialog_key(&d, 0x28), 1);  // nothing highlighted: the first entry
  EXPECT_EQ(d.selected, 0);
  EXPECT_EQ(network_dialog_key(&d, 0x26), 1);
  EXPECT_EQ(d.selected, 0);
  network_dialog_key(&d, 0x28);
  network_dialog_key(&d, 0x28);
  // Three presses from 0 go to 1, 2 and again 2: the selection does not wrap.
  network_dialog_key(&d, 0x28);
  EXPECT_EQ(d.selected, 2);  // stays on the last
  // 0 means the key was not handled; a handled key returns 1 even when the selection cannot move.
  EXPECT_EQ(network_dialog_key(&d, 'A'), 0);
  // An index outside 0..2 is ignored and the selection stays.
  network_dialog_pick(&d, 7);
  EXPECT_EQ(d.selected, 2);
  network_dialog_pick(&d, 1);
  EXPECT_EQ(d.selected, 1);
  // 1 and 0 are the dialog's confirm and cancel results, while -1 means that this soft key ends
  // nothing.
  EXPECT_EQ(network_dialog_soft_key(&d, 1), 1);
  EXPECT_EQ(network_dialog_soft_key(&d, 2), 0);
  EXPECT_EQ(network_dialog_soft_key(&d, 3), -1);
  EXPECT_EQ(network_dialog_deactivated(&d), 0);
  NetworkDialog none = {};
  none.selected = -1;
  // With an empty list the key still counts as handled, but there is no first entry to move to.
  EXPECT_EQ(network_dialog_key(&none, 0x28), 1);
  EXPECT_EQ(none.selected, -1);
}
