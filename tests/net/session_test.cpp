// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the connection session against the quote simulator over loopback TCP: gateways and the
// fallback server, login and its refusal, server drop and reconnect countdown, silence watchdog and
// client heartbeat, the status line by state, "sserver.nfo" and the password, connect/drop cycles.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frontends/headless/headless.h"
#include "market/instruments.h"
#include "market/lock.h"
#include "market/quotes.h"
#include "market/trades.h"
#include "net/credentials.h"
#include "net/frame.h"
#include "net/session.h"
#include "net/session_state.h"
#include "net/status.h"
#include "platform/platform.h"
#include "quote_sim.h"
#include "temp_folder.h"
#include "util/file.h"
#include "util/text.h"

namespace {

constexpr const char* PASSWORD = "tajne-Haslo-42";
constexpr const char* USER = "tester";

// Every status text and message box of a test, in order, as the platform received them.
struct Recorder {
  std::mutex lock;
  std::vector<std::string> statuses;
  std::vector<std::string> boxes;  // "CAPTION: TEXT"
  std::vector<std::string> notices;  // "CAPTION: TEXT" of the boxes nobody waits for
  std::deque<int> answers;         // answers of the next boxes; then yes / ok
};
Recorder g_rec;

int record_box(const char* text, const char* caption, unsigned flags) {
  std::lock_guard<std::mutex> guard(g_rec.lock);
  g_rec.boxes.push_back(std::string(caption) + ": " + text);
  int answer = (flags & 0xF) == MB_YESNO ? IDYES : IDOK;
  if (!g_rec.answers.empty()) {
    answer = g_rec.answers.front();
    g_rec.answers.pop_front();
  }
  return answer;
}
void record_notice(const char* text, const char* caption, unsigned) {
  std::lock_guard<std::mutex> guard(g_rec.lock);
  g_rec.notices.push_back(std::string(caption) + ": " + text);
}
void record_status(const char* text) {
  std::lock_guard<std::mutex> guard(g_rec.lock);
  g_rec.statuses.emplace_back(text);
}
void no_cursor(bool) {}
const PlatformHost recorder_host = {
    .message_box = record_box, .notice_box = record_notice, .status_line = record_status, .wait_cursor = no_cursor};

std::vector<std::string> statuses() {
  std::lock_guard<std::mutex> guard(g_rec.lock);
  return g_rec.statuses;
}
std::vector<std::string> boxes() {
  std::lock_guard<std::mutex> guard(g_rec.lock);
  return g_rec.boxes;
}
std::vector<std::string> notices() {
  std::lock_guard<std::mutex> guard(g_rec.lock);
  return g_rec.notices;
}

// Position of the first status equal to text at or after from; -1 when none.
int find_status(const std::vector<std::string>& all, const std::string& text, int from = 0) {
  for (int i = from; i < static_cast<int>(all.size()); ++i)
    if (all[i] == text) return i;
  return -1;
}

// The texts appear in this order (others may lie between them).
void expect_in_order(const std::vector<std::string>& expected) {
  std::vector<std::string> all = statuses();
  int at = 0;
  for (const std::string& text : expected) {
    int found = find_status(all, text, at);
    ASSERT_GE(found, 0) << "status \"" << text << "\" missing after position " << at;
    at = found + 1;
  }
}

bool wait_for(const std::function<bool()>& done, int ms = 5000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

bool logged_in_with_list() { return g_session.logged_in.load() && g_list_marks.complete.load(); }

SimStats stats_of(QuoteSim* sim) {
  SimStats s{};
  quote_sim_stats(sim, &s);
  return s;
}

// A gateway of its own: accepts one connection, sends the given bytes and closes.
struct TextGateway {
  int fd = -1;
  int port = 0;
  std::thread thread;
  std::string text;

  void start(const std::string& answer) {
    text = answer;
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    thread = std::thread([this] {
      int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) return;
      (void)!::send(c, text.data(), text.size(), MSG_NOSIGNAL);
      ::close(c);
    });
  }
  void stop() {
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    if (thread.joinable()) thread.join();
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Open sockets of the process (other descriptors belong to libraries that open and close their own).
int open_socket_count() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) {
      char target[64] = "";
      std::string path = std::string("/proc/self/fd/") + e->d_name;
      ssize_t k = readlink(path.c_str(), target, sizeof target - 1);
      if (k > 0 && std::strncmp(target, "socket:", 7) == 0) ++n;
    }
    closedir(d);
  }
  return n;
}

class SessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The password must stay in this process: no Secret Service of the machine is touched.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvik-session-test", 1);
    unsetenv("DISPLAY");
    platform_set_host(&recorder_host);
    ASSERT_EQ(frame_buffer_init(), 0);
    ASSERT_EQ(load_lists(), 0);
    register_market_handlers();
    session_init();
    static const MarketHooks hooks = {.session_ready = session_ready};
    set_market_hooks(&hooks);
  }
  static void TearDownTestSuite() {
    close_lists();
    frame_buffer_free();
    platform_set_host(headless::platform_host());
  }

  void SetUp() override {
    {
      std::lock_guard<std::mutex> guard(g_rec.lock);
      g_rec.statuses.clear();
      g_rec.boxes.clear();
      g_rec.notices.clear();
      g_rec.answers.clear();
    }
    session_reset();
    credentials_reset();
    ASSERT_FALSE(scratch_.path().empty());
    set_server_settings_folder(folder_.c_str());
    std::strcpy(g_server.user_name, USER);
    std::strcpy(g_server.server_address, "127.0.0.1");
    std::strcpy(g_server.gateway1_address, "127.0.0.1");
    std::strcpy(g_server.gateway2_address, "127.0.0.2");
    ASSERT_GE(store_session_password(PASSWORD), 0);
    g_session_config.wait_percent.store(0);
  }

  void TearDown() override {
    end_transmission();
    for (QuoteSim* sim : sims_) quote_sim_stop(sim);
    // The password never reached the status line or a box, whatever the test did.
    for (const std::string& s : statuses()) EXPECT_EQ(s.find(PASSWORD), std::string::npos) << s;
    for (const std::string& b : boxes()) EXPECT_EQ(b.find(PASSWORD), std::string::npos) << b;
    for (const std::string& b : notices()) EXPECT_EQ(b.find(PASSWORD), std::string::npos) << b;
  }

  // A simulator with the test's account; the gateways refuse unless the config says otherwise.
  QuoteSim* start_sim(SimConfig config) {
    std::strcpy(config.user, USER);
    std::strcpy(config.password, PASSWORD);
    config.step_ms = 10;
    QuoteSim* sim = nullptr;
    char error[256] = "";
    if (quote_sim_start(&config, &sim, error, sizeof error) != 0) {
      ADD_FAILURE() << "quote-sim did not start: " << error;
      return nullptr;
    }
    sims_.push_back(sim);
    return sim;
  }

  static SimConfig refusing_gateways() {
    SimConfig c;
    c.gateway1 = SimGateway::off;
    c.gateway2 = SimGateway::off;
    c.gateway2_port = 0;
    return c;
  }

  // Points the session at the simulator: its gateway ports and the fallback server's port.
  void aim_at(QuoteSim* sim) {
    g_session_config.gateway1_port.store(quote_sim_port(sim, SimPort::gateway1));
    g_session_config.gateway2_port.store(quote_sim_port(sim, SimPort::gateway2));
    std::snprintf(g_server.server_port, sizeof g_server.server_port, "%u", quote_sim_port(sim, SimPort::server));
  }

  void tick(int n) {
    for (int i = 0; i < n; ++i) session_tick();
  }

  TempFolder scratch_{"session"};
  std::string folder_ = scratch_.path() + "/";
  std::vector<QuoteSim*> sims_;
};

TEST(NormalizeIp, LeadingZerosOfEachPartGo) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {
      {"192.168.001.020", "192.168.1.20"},
      {"010.000.001.005", "10.0.1.5"},
      {"127.000.000.001", "127.0.0.1"},
      {"127.0.0.1", "127.0.0.1"},
      {"100.200.010.000", "100.200.10.0"},  // a last part of zeros keeps one
      {"0.0.0.0", "0.0.0.0"},
      {"", ""},
      {"abc.def", "abc.def"},
      {"255.255.255.255.255.255", "255.255.255.255.2"},  // at most 17 characters
  };
  for (const Row& r : rows) {
    char out[18];
    EXPECT_STREQ(normalize_ip(r.in, out), r.out) << r.in;
  }
}

// The 1472-byte block: offsets, reserved bytes kept, defaults, and a password found in the file
// moved to the credential store with the file rewritten at once.
TEST_F(SessionTest, ServerSettingsFileKeepsLayoutAndNeverThePassword) {
  unsigned char image[SERVER_SETTINGS_SIZE] = {};
  for (int i = 0; i < 128; ++i) image[i] = static_cast<unsigned char>(i + 1);
  for (int i = 224; i < 1088; ++i) image[i] = static_cast<unsigned char>(i * 7);
  std::memcpy(image + 160, "jan", 3);
  std::memcpy(image + 192, "z-pliku-77", 10);
  std::memcpy(image + 1088, "10.1.2.3", 8);
  std::memcpy(image + 1216, "x.y", 3);  // not an address: the default replaces it
  std::memcpy(image + 1344, "010.000.001.005", 15);
  ASSERT_EQ(write_file(image, folder_.c_str(), SERVER_SETTINGS_FILE, sizeof image), 0);

  ASSERT_EQ(load_server_settings(), 0);
  EXPECT_STREQ(g_server.server_port, "710");
  EXPECT_STREQ(g_server.user_name, "jan");
  EXPECT_STREQ(g_server.server_address, "10.1.2.3");
  EXPECT_STREQ(g_server.gateway1_address, "127.0.0.1");
  EXPECT_STREQ(g_server.gateway2_address, "010.000.001.005");
  char pw[32];
  ASSERT_EQ(lookup_session_password(pw, sizeof pw), 0);
  EXPECT_STREQ(pw, "z-pliku-77");

  // Already rewritten on load: the field is zero, everything else as it was or defaulted.
  std::string disk = read_whole(folder_ + SERVER_SETTINGS_FILE);
  ASSERT_EQ(disk.size(), static_cast<size_t>(SERVER_SETTINGS_SIZE));
  EXPECT_EQ(disk.find("z-pliku-77"), std::string::npos);
  for (int i = 192; i < 224; ++i) EXPECT_EQ(disk[i], 0) << i;
  EXPECT_EQ(std::memcmp(disk.data(), image, 128), 0);
  EXPECT_EQ(std::memcmp(disk.data() + 224, image + 224, 864), 0);
  EXPECT_STREQ(disk.data() + 128, "710");
  EXPECT_STREQ(disk.data() + 1216, "127.0.0.1");

  // A short file: defaults, -1.
  ASSERT_EQ(write_file(image, folder_.c_str(), SERVER_SETTINGS_FILE, 100), 0);
  EXPECT_EQ(load_server_settings(), -1);
  EXPECT_STREQ(g_server.server_address, "127.0.0.1");
  EXPECT_STREQ(g_server.user_name, "");
}

TEST_F(SessionTest, BothGatewaysRefusedConnectsToTheServerSettings) {
  QuoteSim* sim = start_sim(refusing_gateways());
  ASSERT_NE(sim, nullptr);
  aim_at(sim);
  ASSERT_EQ(toggle_transmission(), 1);
  ASSERT_TRUE(wait_for(logged_in_with_list));
  expect_in_order({"Inicjalizuje sieć..."_pl, "Łączy z bramą #1"_pl, "Host niedostępny (connect)..."_pl,
                   "Łączy z bramą #2"_pl, "Host niedostępny (connect)..."_pl, "Łączy z: 127.0.0.1"_pl,
                   "Autoryzacja...", "Czeka na autoryzację..."_pl, "Witaj", "Inicjalizacja danych..."});
  EXPECT_EQ(find_status(statuses(), "Brama #1 Ok"), -1);
  EXPECT_EQ(g_session.reconnect_countdown.load(), 100) << "a connected session reconnects after a loss";
  EXPECT_EQ(g_session.icon_state.load() == ICON_RECEIVING || g_session.icon_state.load() == ICON_CONNECTED, true);
}

// Gateway #1 refuses, #2 names the server as «127.000.000.001»; the server port after a gateway is
// a setting, so this runs without the privileged port 710.
TEST_F(SessionTest, SecondGatewayNamesTheServer) {
  SimConfig c;
  c.gateway1 = SimGateway::off;
  c.gateway2 = SimGateway::answer;
  std::strcpy(c.gateway2_address, "127.0.0.2");
  QuoteSim* sim = start_sim(c);
  ASSERT_NE(sim, nullptr);
  aim_at(sim);
  std::strcpy(g_server.server_port, "1");  // the fallback would fail: only the gateway's answer works
  g_session_config.gateway_server_port.store(quote_sim_port(sim, SimPort::server));
  ASSERT_EQ(toggle_transmission(), 1);
  ASSERT_TRUE(wait_for(logged_in_with_list));
  expect_in_order({"Łączy z bramą #1"_pl, "Host niedostępny (connect)..."_pl, "Łączy z bramą #2"_pl, "Brama #2 Ok",
                   "Łączy z: 127.000.000.001"_pl, "Autoryzacja...", "Witaj"});
  EXPECT_EQ(stats_of(sim).gateway_hits, 1u);
}

TEST_F(SessionTest, GatewayAnswerLeadsToPort710) {
  SimConfig c;
  c.gateway1 = SimGateway::off;
  c.gateway2 = SimGateway::answer;
  std::strcpy(c.gateway2_address, "127.0.0.2");
  c.server_port = 710;
  std::strcpy(c.user, USER);
  std::strcpy(c.password, PASSWORD);
  QuoteSim* sim = nullptr;
  char error[256] = "";
  if (quote_sim_start(&c, &sim, error, sizeof error) != 0)
    GTEST_SKIP() << "port 710 cannot be bound here (needs root): " << error;
  sims_.push_back(sim);
  aim_at(sim);
  std::strcpy(g_server.server_port, "1");
  ASSERT_EQ(toggle_transmission(), 1);
  ASSERT_TRUE(wait_for(logged_in_with_list));
  expect_in_order({"Łączy z bramą #2"_pl, "Brama #2 Ok", "Łączy z: 127.000.000.001"_pl, "Witaj"});
}

// An answer of 15 bytes that is no dotted address is never looked up as a host name: its connect
// fails, and a connection that never got to the login arms no reconnect.
TEST_F(SessionTest, GatewayAnswerThatIsNoAddressFailsTheConnect) {
  TextGateway gateway;
  gateway.start("localhost.local");
  g_session_config.gateway1_port.store(gateway.port);
  std::strcpy(g_server.gateway1_address, "127.0.0.1");
  ASSERT_EQ(toggle_transmission(), 1);
  ASSERT_TRUE(wait_for([] { return !network_thread_running(); }));
  gateway.stop();
  expect_in_order({"Łączy z bramą #1"_pl, "Brama #1 Ok", "Łączy z: localhost.local"_pl,
                   "Host niedostępny (connect)..."_pl, "Rozłączono."_pl, "Rozłączony"_pl});
  EXPECT_EQ(g_session.reconnect_countdown.load(), 0);
  EXPECT_EQ(find_status(statuses(), "Autoryzacja..."), -1);
}

// The refusal is told in a box nobody waits for: the network thread goes on reading.
TEST_F(SessionTest, RefusedLoginIsToldWithoutWaitingAndCancelsTheReconnect) {
  SimConfig c = refusing_gateways();
  c.faults.refuse_login = true;
  QuoteSim* sim = start_sim(c);
  ASSERT_NE(sim, nullptr);
  aim_at(sim);
  ASSERT_EQ(toggle_transmission(), 1);
  ASSERT_TRUE(wait_for([] { return !notices().empty(); }));
  EXPECT_EQ(notices()[0], std::string("Błąd logowania.: "_pl) + c.refusal);
  EXPECT_TRUE(boxes().empty()) << "the network thread waited for an answer";
  EXPECT_FALSE(g_session.logged_in.load());
  EXPECT_TRUE(network_thread_running()) << "the session stays connected without a login";
  EXPECT_EQ(g_session.reconnect_countdown.load(), 0);
  quote_sim_inject(sim, SimInject::drop);  // the drop does nothing: the server never logged it in
  ASSERT_EQ(toggle_transmission(), 1);     // the user stops it ("Wyłączyć transmisję?" answered yes)
  tick(150);
  EXPECT_FALSE(network_thread_running());
  EXPECT_EQ(stats_of(sim).connections, 1u) << "nothing reconnected";
  EXPECT_EQ(g_session.icon_state.load(), ICON_DISCONNECTED);
}

// A back-end whose boxes wait for a person who never comes: only close_waiting_boxes ends them.
struct WaitingBoxes {
  std::mutex lock;
  std::condition_variable wake;
  int opened = 0;       // boxes shown
  bool closed = false;  // close_waiting_boxes was called
};
WaitingBoxes g_waiting;

int wait_in_box(const char*, const char*, unsigned) {
  std::unique_lock<std::mutex> guard(g_waiting.lock);
  ++g_waiting.opened;
  g_waiting.wake.wait(guard, [] { return g_waiting.closed; });
  return IDNO;
}
void close_boxes() {
  std::lock_guard<std::mutex> guard(g_waiting.lock);
  g_waiting.closed = true;
  g_waiting.wake.notify_all();
}
int boxes_opened() {
  std::lock_guard<std::mutex> guard(g_waiting.lock);
  return g_waiting.opened;
}

// A front-end whose boxes nobody answers: the refused login's box never holds the network thread,
// and the stop returns at once instead of waiting on the join.
TEST_F(SessionTest, StopEndsAtOnceWhileTheRefusedLoginIsOnTheScreen) {
  {
    std::lock_guard<std::mutex> guard(g_waiting.lock);
    g_waiting.opened = 0;
    g_waiting.closed = false;
  }
  static const PlatformHost waiting_host = {.message_box = wait_in_box,
                                            .notice_box = record_notice,
                                            .close_waiting_boxes = close_boxes,
                                            .status_line = record_status};
  SimConfig c = refusing_gateways();
  c.faults.refuse_login = true;
  QuoteSim* sim = start_sim(c);
  ASSERT_NE(sim, nullptr);
  aim_at(sim);
  platform_set_host(&waiting_host);
  ASSERT_EQ(start_transmission(), 1);
  bool shown = wait_for([] { return !notices().empty(); });
  EXPECT_EQ(boxes_opened(), 0) << "the network thread waits in a box";
  auto stop = std::async(std::launch::async, stop_transmission);
  bool stopped = stop.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!stopped) close_boxes();  // let the stuck stop end so the other tests can run
  stop.wait();
  platform_set_host(&recorder_host);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(stopped) << "the stop waited for an answer nobody gives";
  EXPECT_FALSE(network_thread_running());
}

// A server that drops a logged-in session: the end texts, then the countdown once a second from 10 s,
// then a new session; "Transmisja" during a second count cancels it and empties the status line.
TEST_F(SessionTest, ServerDropCountsDownAndReconnects) {
  QuoteSim* sim = start_sim(refusing_gateways());
  ASSERT_NE(sim, nullptr);
  aim_at(sim);
  ASSERT_EQ(toggle_transmission(), 1);
  ASSERT_TRUE(wait_for(logged_in_with_list));
  int before = static_cast<int>(statuses().size());
  quote_sim_inject(sim, SimInject::drop);
  ASSERT_TRUE(wait_for([] { return !network_thread_running(); }));
  std::vector<std::string> all = statuses();
  int a = find_status(all, "Serwer zerwał połączenie"_pl, before);
  int b = find_status(all, "Rozłączono."_pl, a + 1);
  int c = find_status(all, "Rozłączony"_pl, b + 1);
  ASSERT_TRUE(a >= 0 && b > a && c > b) << a << " " << b << " " << c;
  EXPECT_EQ(g_session.icon_state.load(), ICON_DISCONNECTED);

  int counted = static_cast<int>(statuses().size());
  int ticks = 0;
  while (!network_thread_running() && ticks < 200) {
    session_tick();
    ++ticks;
  }
  EXPECT_EQ(ticks, 99) << "started again about 10 s after the loss";
  all = statuses();
  std::vector<std::string> count(all.begin() + counted, all.end());
  std::vector<std::string> expected;
  for (int s = 10; s >= 1; --s) expected.push_back("Ponowne łączenie za "_pl + std::to_string(s) + "s...");
  std::vector<std::string> shown;
  for (const std::string& s : count)
    if (s.rfind("Ponowne"_pl, 0) == 0) shown.push_back(s);
  EXPECT_EQ(shown, expected);
  ASSERT_TRUE(wait_for(logged_in_with_list));
  EXPECT_EQ(stats_of(sim).connections, 2u);

  // Lost again; this time the user presses "Transmisja" while the count runs.
  quote_sim_inject(sim, SimInject::drop);
  ASSERT_TRUE(wait_for([] { return !network_thread_running(); }));
  tick(20);
  EXPECT_TRUE(g_session.countdown_shown.load());
  cancel_reconnect();
  char text[256];
  status_text(text, sizeof text);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(g_session.reconnect_countdown.load(), 0);
  tick(150);
  EXPECT_FALSE(network_thread_running());
  EXPECT_EQ(stats_of(sim).connections, 2u);
}

// The count of a reconnect ends and the login page is cancelled (no password for this account):
// the transmission stays off and the line says so, not the count's last second, and "Transmisja"
// right after asks again rather than only clearing a count that no longer runs.
TEST_F(SessionTest, CancelledLoginAtTheReconnectSaysDisconnected) {
  static int prompts;
  prompts = 0;
  static const SessionHooks hooks = {.login_dialog = [](char*, int, char*, int) {
    ++prompts;
    return 0;
  }};
  set_session_hooks(&hooks);
  credentials_reset();
  g_session.reconnect_countdown.store(12);
  tick(11);
  ASSERT_EQ(prompts, 1) << "the count ended in the login page";
  EXPECT_FALSE(network_thread_running());
  char text[256];
  status_text(text, sizeof text);
  EXPECT_STREQ(text, "Rozłączony"_pl);
  tick(20);
  status_text(text, sizeof text);
  EXPECT_STREQ(text, "Rozłączony"_pl);
  g_session.reconnect_countdown.store(12);
  tick(11);
  cancel_reconnect();  // "Transmisja" at once
  EXPECT_EQ(prompts, 3);
}

// No data: "HBS" only when an 11th tick meets a silence of 120, 220, ... 620; "Połączony... " past
// 120; the session ends at 69 s of silence and a reconnect is armed. The test drives the ticks.
TEST_F(SessionTest, SilenceSendsOneHeartbeatAndEndsTheSession) {
  SimConfig c = refusing_gateways();
  c.faults.silent_after_s = 0;
  c.heartbeat_s = 100000;
  QuoteSim* sim = start_sim(c);
  ASSERT_NE(sim, nullptr);
  aim_at(sim);
  ASSERT_EQ(toggle_transmission(), 1);
  ASSERT_TRUE(wait_for(logged_in_with_list));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  uint64_t received = stats_of(sim).messages_received;

  g_session.silence_ticks.store(109);
  g_session.tick11.store(0);
  tick(11);  // silence 120 on an 11th tick
  ASSERT_TRUE(wait_for([&] { return stats_of(sim).messages_received == received + 1; }));
  int ticks = 11;
  while (network_thread_running() && ticks < 1000) {
    session_tick();
    ++ticks;
  }
  EXPECT_EQ(ticks, 11 + 52 * 11) << "dropped at the first refresh at or past 69 s (silence 692)";
  EXPECT_EQ(stats_of(sim).messages_received, received + 1) << "no second HBS: 131, 142, ... never meet 220..620";
  EXPECT_GE(find_status(statuses(), "Połączony... "_pl), 0);
  // The stop's "Rozłączony" comes first; the line then keeps "Połączony... " until the countdown's
  // first text, five ticks later.
  const std::vector<std::string> shown = statuses();
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[shown.size() - 2], "Rozłączony"_pl);
  EXPECT_EQ(shown.back(), "Połączony... "_pl);
  EXPECT_EQ(g_session.reconnect_countdown.load(), 100);
  EXPECT_EQ(g_session.icon_state.load(), ICON_DISCONNECTED);
  char text[256];
  tick(4);
  status_text(text, sizeof text);
  EXPECT_STREQ(text, "Połączony... "_pl);
  tick(1);
  status_text(text, sizeof text);
  EXPECT_EQ(std::string(text), "Ponowne łączenie za "_pl + std::string("10s..."));
}

// The status line of a session by its state, one refresh (11th tick) per row.
TEST_F(SessionTest, StatusLineByState) {
  struct Row {
    const char* what;
    bool loading, history, closed, event, wide, bracketed;
    const char* code;
    const char* full;
    int32_t value;
    uint8_t extra;
    int silence;
    const char* expected;  // nullptr: the line keeps its text
  } rows[] = {
      {"connected, no event", false, false, false, false, false, false, "", "", 0, 0, 0, "Połączony."_pl},
      {"list loading", true, true, true, true, false, false, "WIG20", "WIG 20", 100, 255, 0, nullptr},
      {"history download", false, true, true, true, false, false, "WIG20", "WIG 20", 100, 255, 0,
       "Synchronizacja KGHM 25%"},
      {"session closed", false, false, true, true, false, false, "WIG20", "WIG 20", 100, 255, 0,
       "Sesja gpw zamknięta."_pl},
      {"event, short name", false, false, false, true, false, false, "WIG20", "WIG 20", 247621, 255, 0,
       "09:05:07 WIG20 2476,21"},
      {"event, wide screen", false, false, false, true, true, false, "WIG20", "WIG 20", 247621, 255, 0,
       "09:05:07 WIG 20 2476,21"},
      {"theoretical price", false, false, false, true, false, true, "KGHM", "KGHM SA", 10250, 255, 0,
       "09:05:07 KGHM [102,50]"},
      {"currency pair keeps its extra digits", false, false, false, true, false, false, "EURPLN", "EUR/PLN", 365, 12,
       0, "09:05:07 EURPLN 3,6512"},
      {"share drops extra digits", false, false, false, true, false, false, "KGHM", "KGHM SA", 365, 12, 0,
       "09:05:07 KGHM 3,65"},
      {"silence past 12 s", false, false, false, true, false, false, "WIG20", "WIG 20", 100, 255, 121,
       "Połączony... "_pl},
  };
  for (const Row& r : rows) {
    {
      MarketGuard guard(market_lock());
      g_history.active = r.history;
      std::strcpy(g_history.target, "KGHM");
      g_history.expected = 200;
      g_history.received = 50;
      clear_ticker_event();
      if (r.event) {
        g_ticker_event.time = CalendarTime{2008, 1, 0, 11, 9, 5, 7, 0};
        std::strcpy(g_ticker_event.short_name, r.code);
        std::strcpy(g_ticker_event.full_name, r.full);
        g_ticker_event.value = r.value;
        g_ticker_event.extra = r.extra;
        g_ticker_event.bracketed = r.bracketed;
      }
    }
    g_list_marks.loading.store(r.loading);
    g_list_marks.session_closed.store(r.closed);
    platform_set_wide_screen(r.wide);
    g_session.session_active.store(1);
    g_session.silence_ticks.store(r.silence);
    g_session.tick11.store(10);
    set_status_text("before");
    session_tick();
    char text[256];
    status_text(text, sizeof text);
    EXPECT_STREQ(text, r.expected ? r.expected : "before") << r.what;
  }
  MarketGuard guard(market_lock());
  g_history = HistoryState{};
  clear_ticker_event();
  g_list_marks.loading.store(false);
  g_list_marks.session_closed.store(false);
  platform_set_wide_screen(false);
  g_session.session_active.store(0);
  g_session.silence_ticks.store(0);
}

TEST_F(SessionTest, ToggleAsksBeforeStopping) {
  QuoteSim* sim = start_sim(refusing_gateways());
  ASSERT_NE(sim, nullptr);
  aim_at(sim);
  ASSERT_EQ(toggle_transmission(), 1);
  ASSERT_TRUE(wait_for(logged_in_with_list));
  {
    std::lock_guard<std::mutex> guard(g_rec.lock);
    g_rec.answers.push_back(IDNO);
  }
  EXPECT_EQ(toggle_transmission(), 0);
  EXPECT_TRUE(network_thread_running());
  EXPECT_EQ(toggle_transmission(), 1);  // yes
  EXPECT_FALSE(network_thread_running());
  EXPECT_EQ(g_session.socket.load(), -1);
  std::vector<std::string> b = boxes();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0], "Qel v2.15: Wyłączyć transmisję?"_pl);
  char text[256];
  status_text(text, sizeof text);
  EXPECT_STREQ(text, "Rozłączony"_pl);
  EXPECT_EQ(g_session.icon_state.load(), ICON_DISCONNECTED);
}

// Without a user name or password the user dialog is asked until it is cancelled or filled in.
TEST_F(SessionTest, LoginDataComesFromTheDialog) {
  static int calls;
  static const char* answer_user;
  static const char* answer_password;
  auto dialog = [](char* user, int ucap, char* pw, int pcap) -> int {
    ++calls;
    if (!answer_user) return 0;
    std::snprintf(user, static_cast<size_t>(ucap), "%s", answer_user);
    std::snprintf(pw, static_cast<size_t>(pcap), "%s", answer_password);
    return 1;
  };
  static const SessionHooks hooks = {.login_dialog = dialog};
  set_session_hooks(&hooks);
  struct Row {
    const char* user;
    const char* dialog_user;
    const char* dialog_password;
    int result, calls;
  } rows[] = {
      {USER, nullptr, nullptr, 1, 0},    // known: no dialog
      {"nowy", nullptr, nullptr, 0, 1},  // no password for this account: dialog, cancelled
      {"", "ewa", "haslo-ewy", 1, 1},    // filled in and confirmed
  };
  for (const Row& r : rows) {
    calls = 0;
    answer_user = r.dialog_user;
    answer_password = r.dialog_password;
    std::strcpy(g_server.user_name, r.user);
    EXPECT_EQ(check_login_data(), r.result) << r.user;
    EXPECT_EQ(calls, r.calls) << r.user;
  }
  EXPECT_STREQ(g_server.user_name, "ewa");
  char pw[32];
  ASSERT_EQ(lookup_session_password(pw, sizeof pw), 0);
  EXPECT_STREQ(pw, "haslo-ewy");
}

// Connect and drop a thousand times: the server drops after a random number of bytes (before the
// login answer, inside the list, in the stream), and now and then the user stops at a random moment.
// Nothing may crash, hang or leak a socket.
TEST_F(SessionTest, ThousandConnectDropCycles) {
  int sockets_before = open_socket_count();
  uint64_t rng = 0x9E3779B97F4A7C15ull;
  auto next = [&rng] {
    rng ^= rng << 13;
    rng ^= rng >> 7;
    rng ^= rng << 17;
    return rng;
  };
  constexpr int SIMS = 16;
  QuoteSim* sim[SIMS];
  for (int k = 0; k < SIMS; ++k) {
    SimConfig c = refusing_gateways();
    c.faults.drop_after_bytes = static_cast<int64_t>(next() % 60000);
    // A quarter of them pack frames into kinds "2" and "3", so some drops fall inside a compressed batch.
    c.compression = k % 4 == 0 ? SimCompression::mixed : SimCompression::none;
    c.flood = true;  // past the list the stream flows at once, so a drop deep in it comes soon
    sim[k] = start_sim(c);
    ASSERT_NE(sim[k], nullptr);
  }
  // A few watched instruments, so that the list's end subscribes them and the stream carries them.
  std::vector<std::string> watched;
  for (int i = 0; i < quote_sim_instrument_count(sim[0]) && watched.size() < 4; i += 37) {
    SimInstrumentInfo info;
    if (quote_sim_instrument(sim[0], i, &info) == 0 && add_watch_entry(info.code, info.full_name))
      watched.push_back(info.code);
  }
  ASSERT_FALSE(watched.empty());
  for (int cycle = 0; cycle < 1000; ++cycle) {
    QuoteSim* s = sim[next() % SIMS];
    aim_at(s);
    ASSERT_EQ(start_transmission(), 1);
    uint64_t r = next() % 8;
    if (r == 0) {
      stop_transmission();  // at once, wherever the thread is
    } else if (r == 1) {
      std::this_thread::sleep_for(std::chrono::microseconds(next() % 3000));
      stop_transmission();
    } else {
      ASSERT_TRUE(wait_for([] { return !network_thread_running(); }, 10000)) << "cycle " << cycle;
      session_tick();  // joins the thread that ended by itself
    }
    ASSERT_FALSE(network_thread_running());
    g_session.reconnect_countdown.store(0);
  }
  end_transmission();
  for (const std::string& code : watched) remove_watch_entry(code.c_str());
  EXPECT_EQ(g_session.socket.load(), -1);
  for (QuoteSim* q : sims_) quote_sim_stop(q);
  sims_.clear();
  EXPECT_EQ(open_socket_count(), sockets_before) << "a socket leaked";
}

}  // namespace
