// SPDX-License-Identifier: GPL-3.0-or-later
// The connection session: toggle/start/stop, the network thread and the session tick.
// Start reading at start_transmission and network_thread_main; session_tick is the UI side.
#include "net/session.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "market/alerts.h"
#include "market/dispatch.h"
#include "market/instruments.h"
#include "market/lock.h"
#include "market/quotes.h"
#include "market/server_messages.h"
#include "market/trades.h"
#include "net/credentials.h"
#include "net/frame.h"
#include "net/network.h"
#include "net/session_socket.h"
#include "net/session_state.h"
#include "net/socket_errors.h"
#include "net/status.h"
#include "platform/platform.h"
#include "util/convert.h"
#include "util/format.h"
#include "util/text.h"
#include "util/version.h"

SessionConfig g_session_config;

namespace {

inline constexpr int GATEWAY_ANSWER_SIZE = 15;  // the gateway names the server in exactly 15 bytes
inline constexpr int RECONNECT_TICKS = 100;     // 10 s of session ticks before a reconnect
inline constexpr int PASSWORD_CAP = sizeof(ServerSettings::password);  // 31 characters and a NUL
// While a stop waits for the network thread to end, it closes the boxes that thread may have
// opened again this often.
inline constexpr int STOP_RECLOSE_MS = 20;

// The silence watchdog counts session ticks (100 ms each) without a byte from the server and looks
// at the count on every 11th tick only, so a threshold is met on the first refresh at or past it.
// "HBS" asks the server for a sign of life when a refresh meets a silence of exactly 12 s, 22 s,
// ... (2 s past a whole 10 s, from 11.9 s on); a refresh every 1.1 s meets those counts only
// when the two line up.
inline constexpr int HBS_MIN_SILENCE_TICKS = 119;  // 11.9 s; below it a new "HBS" may go again
inline constexpr int HBS_PERIOD_TICKS = 100;       // 10 s
inline constexpr int HBS_PHASE_TICKS = 20;         // 2 s past the period
// Past 12 s of silence the status line says "Połączony... "; at 69 s the session is dropped and a
// reconnect armed.
inline constexpr int SILENCE_SHOWN_TICKS = 120;  // 12 s
inline constexpr int SILENCE_DROP_TICKS = 690;   // 69 s

inline constexpr const char* NO_SOCKET_TEXT = "Sieć niedostępna [socket()]..."_pl;
inline constexpr const char* NO_CONNECT_TEXT = "Host niedostępny (connect)..."_pl;

// What the network thread connects with: copied from g_server and the config when it is started,
// so the user-interface thread may edit the settings meanwhile. Owned by the network thread.
struct ConnectPlan {
  char gateway[2][sizeof(ServerSettings::gateway1_address)];  // the two gateway addresses
  int gateway_port[2];                                        // their port
  int gateway_server_port;                                    // server port after a gateway answer
  char server_address[sizeof(ServerSettings::server_address)];  // fallback server without a gateway
  char server_port[sizeof(ServerSettings::server_port)];        // its port, decimal text
  char user_name[sizeof(ServerSettings::user_name)];            // account of the login
};

// The network thread. Its gateway and server sockets are pending sockets (session_socket.h) until
// the connect succeeds.
struct NetThread {
  std::thread thread;                // the running or ended thread; touched by the UI thread only
  std::atomic<bool> running{false};  // set before the thread starts, cleared as its very last act
  std::mutex end_lock;               // with end_wake: the stop waits here for running to clear
  std::condition_variable end_wake;
  ConnectPlan plan;                  // written before the thread starts, then the thread's own
  // The session socket the thread let go when it ended by itself. It is shut down already; the
  // user-interface thread closes it after the join, so no send of that thread can meet a reused fd.
  std::atomic<int> retired_fd{-1};
};

NetThread g_net;

int no_login_dialog(char*, int, char*, int) { return 0; }
const SessionHooks default_hooks = {.login_dialog = no_login_dialog,
                                    .choose_network = network_scripted_dialog};

unsigned scaled(unsigned ms) {
  int percent = g_session_config.wait_percent.load();
  if (percent < 0) percent = 0;
  return static_cast<unsigned>(static_cast<uint64_t>(ms) * static_cast<unsigned>(percent) / 100u);
}

bool stopping() { return g_session.stop_requested.load(); }

// A pause of the network thread; a stop request ends it early. false when a stop came.
bool net_wait(unsigned ms) { return pause_unless_stopped(scaled(ms)); }

// ---- the network thread ----

// A connect that failed: the socket goes and, unless a stop caused the failure, the status line
// says so for a second.
void report_connect_failure() {
  close_pending_socket();
  if (stopping()) return;
  set_status_text(NO_CONNECT_TEXT);
  net_wait(1000);
  platform_wait_cursor(false);
}

// Asks one gateway (0 or 1) for the quote server. 1 with host filled (15 bytes and a NUL), 0 when
// it gave no address, -1 when no socket could be had (the thread then ends).
int ask_gateway(int which, char* host) {
  static const char* const connecting[2] = {"Łączy z bramą #1"_pl, "Łączy z bramą #2"_pl};
  static const char* const ok[2] = {"Brama #1 Ok", "Brama #2 Ok"};
  const ConnectPlan& plan = g_net.plan;
  int fd = open_pending_socket();
  if (fd < 0) return -1;
  set_status_text(connecting[which]);
  if (connect_to(fd, plan.gateway[which], plan.gateway_port[which]) != 0) {
    report_connect_failure();
    return 0;
  }
  char answer[GATEWAY_ANSWER_SIZE + 1] = {};
  ssize_t n;
  do {
    n = ::recv(fd, answer, GATEWAY_ANSWER_SIZE, 0);
  } while (n < 0 && errno == EINTR && !stopping());
  close_pending_socket();
  if (n != GATEWAY_ANSWER_SIZE || stopping()) return 0;
  std::memcpy(host, answer, sizeof answer);
  set_status_text(ok[which]);
  net_wait(500);
  return 1;
}

// Sends "AH" with the account and its password from the credential store, then receives until the
// connection ends. The login text and the password are wiped as soon as they are sent.
void login_and_receive() {
  const ConnectPlan& plan = g_net.plan;
  char password[PASSWORD_CAP] = "";
  // Without one the login goes with an empty password, and the server's refusal says so.
  (void)lookup_password(plan.user_name, plan.server_address, password, sizeof password);
  char login[MESSAGE_TEXT_MAX + 1];
  std::snprintf(login, sizeof login, "AH,%s,%s,215,MBS", plan.user_name, password);
  int sent = send_message(login);
  explicit_bzero(login, sizeof login);
  explicit_bzero(password, sizeof password);
  if (sent <= 0) {
    set_status_text(socket_error_text(last_socket_error()));
    return;
  }
  set_status_text("Czeka na autoryzację..."_pl);
  g_session.session_active.store(1);
  receive_loop();
}

// Finds the quote server (gateway #1, then #2, else the configured server), connects, logs in and
// receives until the connection ends or a stop comes. Each way out has left its reason on the
// status line.
void connect_and_login() {
  const ConnectPlan& plan = g_net.plan;
  char host[sizeof(ServerSettings::server_address)] = "";
  int port = plan.gateway_server_port;

  int found = 0;
  for (int which = 0; which < 2 && found == 0 && !stopping(); ++which) found = ask_gateway(which, host);
  if (found < 0) {
    set_status_text(NO_SOCKET_TEXT);
    return;
  }
  if (stopping()) return;
  if (found == 0) {
    copy_text(host, sizeof host, plan.server_address);
    port = parse_int(plan.server_port);
  }

  int fd = open_pending_socket();
  if (fd < 0) {
    set_status_text(NO_SOCKET_TEXT);
    return;
  }
  char text[STATUS_TEXT_MAX + 1];
  std::snprintf(text, sizeof text, "%s%s", "Łączy z: "_pl, host);
  set_status_text(text);
  if (connect_to(fd, host, port) != 0) {
    report_connect_failure();
    return;
  }
  publish_pending_socket();
  platform_wait_cursor(false);
  set_transmission_icon(ICON_RECEIVING);
  g_session.reconnect_countdown.store(RECONNECT_TICKS);
  set_status_text("Autoryzacja...");
  if (net_wait(500)) login_and_receive();
}

// Common first steps of start and stop.
void common_reset() {
  g_session.stop_requested.store(true);
  g_session.session_active.store(0);
  g_list_marks.complete.store(false);
  g_list_marks.loading.store(false);
  g_session.silence_ticks.store(0);
  g_session.blink_ticks.store(0);
  clear_history_marks();
}

// The stop procedure as the network thread runs it on its own way out: everything but the join.
void stop_from_network_thread() {
  common_reset();
  g_session.net_thread_active.store(false);
  g_session.stop_requested.store(true);
  platform_sleep_ms(scaled(200));
  int fd = g_session.socket.exchange(-1);
  if (fd >= 0) {
    ::shutdown(fd, SHUT_RDWR);
    int old = g_net.retired_fd.exchange(fd);
    if (old >= 0) ::close(old);  // cannot happen: one thread, one socket; never leak it
  }
  set_status_text("Rozłączony"_pl);
  platform_repaint();
}

void network_thread_main() {
  {
    MarketGuard guard(market_lock());
    clear_ticker_event();
  }
  g_session.logged_in.store(false);
  set_status_text("Inicjalizuje sieć..."_pl);
  g_session.reconnect_countdown.store(0);

  const ConnectPlan& plan = g_net.plan;
  {
    const char* hosts[3] = {plan.gateway[0], plan.gateway[1], plan.server_address};
    char normalized[3][18];
    for (int i = 0; i < 3; ++i) hosts[i] = normalize_ip(hosts[i], normalized[i]);
    ensure_network(hosts, 3);
  }

  platform_wait_cursor(true);
  g_session.net_thread_active.store(true);
  g_session.reconnect_countdown.store(0);
  connect_and_login();

  platform_wait_cursor(false);
  if (!stopping()) {
    set_transmission_icon(ICON_DISCONNECTED);
    g_session.net_thread_active.store(false);
    set_status_text("Rozłączono."_pl);
    stop_from_network_thread();
  } else {
    g_session.net_thread_active.store(false);
  }
  g_session.session_active.store(0);
  release_frame_source(FrameSource::socket);
  {
    std::lock_guard<std::mutex> guard(g_net.end_lock);
    g_net.running.store(false);
  }
  g_net.end_wake.notify_all();
}

// Joins a network thread that ended by itself and closes the socket it let go.
void reap_network_thread() {
  if (g_net.running.load() || !g_net.thread.joinable()) return;
  g_net.thread.join();
  int fd = g_net.retired_fd.exchange(-1);
  if (fd >= 0) ::close(fd);
}

// "AH": F1 "1" accepted (F2 the welcome), else refused (F2 the reason). Registered without the
// market lock: it waits; it takes the lock itself to clear the quotes.
void on_login_answer() {
  char reason[FIELD_MAX_CHARS + 1];
  copy_text(reason, sizeof reason, message_field(2));
  if (std::strcmp(message_field(1), "1") == 0) {
    set_status_text(reason);
    net_wait(500);
    {
      MarketGuard guard(market_lock());
      clear_all_quotes();
    }
    platform_repaint();
    g_session.logged_in.store(true);
  } else {
    // Told without waiting: the session stays as it is, only the reconnect is given up.
    g_session.reconnect_countdown.store(0);
    platform_notice_box(reason, "Błąd logowania."_pl, MB_ICONEXCLAMATION | MB_TOPMOST);
  }
}

// The status text of a connected session without silence (step 10 of the tick); empty for none.
void compose_connected_text(char* text, size_t cap) {
  text[0] = 0;
  if (g_list_marks.loading.load()) return;
  MarketGuard guard(market_lock());
  // An alert that fired stays on the line for a while, ahead of the history and the last trade;
  // so does a server message.
  const uint64_t now = platform_tick_ms();
  if (alert_status_text(now, text, cap)) return;
  if (server_message_status_text(now, text, cap)) return;
  if (g_history.active && g_history.expected > 0) {
    std::snprintf(text, cap, "Synchronizacja %s %s", g_history.target,
                  format_percent_of(static_cast<uint32_t>(g_history.expected),
                                    static_cast<uint32_t>(g_history.received)));
    return;
  }
  if (g_list_marks.session_closed.load()) {
    copy_text(text, cap, "Sesja gpw zamknięta."_pl);
    return;
  }
  if (!ticker_event_present()) {
    copy_text(text, cap, "Połączony."_pl);
    return;
  }
  const TickerEvent& e = g_ticker_event;
  bool four = price_decimals_of(e.short_name, e.full_name) == 4;
  char clock[32];
  copy_text(clock, sizeof clock, format_datetime(e.time, false, true, false));
  std::snprintf(text, cap, "%s %s %s%s%s", clock,
                platform_wide_screen() ? e.full_name : e.short_name, e.bracketed ? "[" : "",
                format_price4(e.value, false, four ? e.extra : NO_EXTRA_DIGITS), e.bracketed ? "]" : "");
}

}  // namespace

// ---- hooks and init ----

InstalledHost<SessionHooks> session_hooks{default_hooks};

void set_session_hooks(const SessionHooks* hooks) { session_hooks.install(hooks); }

void session_init() {
  frame_link_init();
  register_handler("AH", on_login_answer, HandlerLock::none);
  frame_set_end_pause_ms(scaled(1000));
}

bool network_thread_running() { return g_net.running.load(); }

void session_reset() {
  end_transmission();
  session_state_reset();
  status_reset();
  SessionConfig& c = g_session_config;
  const SessionConfig defaults;
  copy_text(c.default_server_address, sizeof c.default_server_address, defaults.default_server_address);
  copy_text(c.default_gateway1_address, sizeof c.default_gateway1_address, defaults.default_gateway1_address);
  copy_text(c.default_gateway2_address, sizeof c.default_gateway2_address, defaults.default_gateway2_address);
  c.gateway1_port.store(defaults.gateway1_port.load());
  c.gateway2_port.store(defaults.gateway2_port.load());
  c.gateway_server_port.store(defaults.gateway_server_port.load());
  c.wait_percent.store(defaults.wait_percent.load());
  std::memset(&g_server, 0, sizeof g_server);
  set_server_settings_folder("");
  session_hooks.install(nullptr);
  frame_set_end_pause_ms(scaled(1000));
}

int session_ready() {
  return g_session.socket.load() >= 0 && g_session.net_thread_active.load() && g_session.logged_in.load();
}

// ---- start, stop, toggle ----

int check_login_data() {
  for (;;) {
    char password[PASSWORD_CAP] = "";
    int answer = PASSWORD_NONE;
    if (g_server.user_name[0])
      answer = lookup_password_nowait(g_server.user_name, g_server.server_address, password, sizeof password);
    bool have = answer == PASSWORD_FOUND && password[0];
    explicit_bzero(password, sizeof password);
    if (have) {
      g_session.login_waiting.store(false);
      return 1;
    }
    if (answer == PASSWORD_PENDING) {
      // The keyring puts up its prompt: the window goes on, and the tick asks again.
      if (!g_session.login_waiting.exchange(true)) set_status_text("Czeka na pęk kluczy..."_pl);
      return 0;
    }
    g_session.login_waiting.store(false);
    char user[sizeof g_server.user_name];
    copy_text(user, sizeof user, g_server.user_name);
    int confirmed = session_hooks(&SessionHooks::login_dialog)(user, sizeof user, password, sizeof password);
    if (confirmed) {
      copy_text(g_server.user_name, sizeof g_server.user_name, user);
      // Refused only for a missing server or an overlong text; the lookup above then finds nothing
      // and the dialog asks again.
      if (g_server.user_name[0] && password[0]) (void)store_session_password(password);
    }
    explicit_bzero(password, sizeof password);
    if (!confirmed) return 0;
  }
}

int start_transmission() {
  reap_network_thread();
  // A replay feeds the frame cutter: nothing of the transmission may start beside it.
  if (frame_source() == FrameSource::replay) return 0;
  common_reset();
  g_session.reconnect_countdown.store(0);
  g_session.stop_requested.store(false);
  frame_set_end_pause_ms(scaled(1000));
  bool created = true;
  if (!g_net.running.load() && !g_net.thread.joinable()) {
    ConnectPlan& plan = g_net.plan;
    copy_text(plan.gateway[0], sizeof plan.gateway[0], g_server.gateway1_address);
    copy_text(plan.gateway[1], sizeof plan.gateway[1], g_server.gateway2_address);
    plan.gateway_port[0] = g_session_config.gateway1_port.load();
    plan.gateway_port[1] = g_session_config.gateway2_port.load();
    plan.gateway_server_port = g_session_config.gateway_server_port.load();
    copy_text(plan.server_address, sizeof plan.server_address, g_server.server_address);
    copy_text(plan.server_port, sizeof plan.server_port, g_server.server_port);
    copy_text(plan.user_name, sizeof plan.user_name, g_server.user_name);
    // Armed before the thread runs: the thread disarms it in its first steps, so a connection that
    // fails early never leaves it armed, however fast it fails.
    g_session.reconnect_countdown.store(RECONNECT_TICKS);
    if (!claim_frame_source(FrameSource::socket)) {
      created = false;
    } else {
      g_net.running.store(true);
      try {
        g_net.thread = std::thread(network_thread_main);
      } catch (...) {
        g_net.running.store(false);
        release_frame_source(FrameSource::socket);
        created = false;
      }
    }
  } else {
    g_session.reconnect_countdown.store(RECONNECT_TICKS);
  }
  if (!created) return 0;
  platform_repaint();
  return 1;
}

void stop_transmission() {
  common_reset();
  g_session.net_thread_active.store(false);
  g_session.stop_requested.store(true);
  platform_sleep_ms(scaled(200));
  shutdown_pending_socket();
  int fd = g_session.socket.load();
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
  // A box the network thread waits in (the network choice) would hold the join until someone
  // answered it; it is closed instead, and so is one it opens on its way out.
  platform_close_waiting_boxes();
  {
    std::unique_lock<std::mutex> guard(g_net.end_lock);
    while (!g_net.end_wake.wait_for(guard, std::chrono::milliseconds(STOP_RECLOSE_MS),
                                    [] { return !g_net.running.load(); })) {
      guard.unlock();
      platform_close_waiting_boxes();
      guard.lock();
    }
  }
  if (g_net.thread.joinable()) g_net.thread.join();
  g_net.running.store(false);
  fd = g_session.socket.exchange(-1);
  if (fd >= 0) ::close(fd);
  fd = g_net.retired_fd.exchange(-1);
  if (fd >= 0) ::close(fd);
  set_status_text("Rozłączony"_pl);
  platform_repaint();
}

int toggle_transmission() {
  reap_network_thread();
  // A replay stands in for the network: the two would feed one frame cutter.
  if (frame_source() == FrameSource::replay) {
    set_status_text("Odtwarzanie nagrania trwa"_pl);
    return 0;
  }
  if (g_net.running.load()) {
    if (platform_message_box("Wyłączyć transmisję?"_pl, MAIN_CAPTION,
                             MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
      return 0;
    stop_transmission();
    g_session.session_active.store(0);
  } else {
    apply_server_defaults();
    if (!check_login_data()) return 0;
    start_transmission();
  }
  set_transmission_icon(g_net.running.load() ? ICON_CONNECTED : ICON_DISCONNECTED);
  platform_repaint();
  return 1;
}

int restart_transmission() {
  stop_transmission();
  g_session.session_active.store(0);
  const int started = start_transmission();
  set_transmission_icon(g_net.running.load() ? ICON_CONNECTED : ICON_DISCONNECTED);
  platform_repaint();
  return started;
}

void end_transmission() {
  g_session.reconnect_countdown.store(0);
  g_session.login_waiting.store(false);
  g_session.countdown_shown.store(false);
  if (g_net.running.load() || g_net.thread.joinable()) stop_transmission();
  set_transmission_icon(ICON_DISCONNECTED);
}

void cancel_reconnect() {
  g_session.reconnect_countdown.store(0);
  if (g_session.login_waiting.exchange(false)) {
    // The start waiting for the keyring is given up; the keyring's prompt may still be answered.
    set_status_text("Rozłączony"_pl);
    return;
  }
  if (g_session.countdown_shown.exchange(false)) {
    set_status_text("");
    return;
  }
  toggle_transmission();
}

// ---- the tick ----

void session_tick() {
  reap_network_thread();
  g_session.tick11.fetch_add(1);

  if (g_session.login_waiting.load() && !g_net.running.load()) {
    // The start that waits for the keyring: it goes on once the keyring has answered.
    if (check_login_data()) {
      start_transmission();
      set_transmission_icon(g_net.running.load() ? ICON_CONNECTED : ICON_DISCONNECTED);
      platform_repaint();
    }
    return;
  }

  bool thread_exists = g_net.running.load();
  int countdown = g_session.reconnect_countdown.load();
  if (countdown > 0 && !thread_exists && g_session.socket.load() < 0) {
    g_session.countdown_shown.store(true);
    countdown -= 1;
    g_session.reconnect_countdown.store(countdown);
    char text[64];
    std::snprintf(text, sizeof text, "%s%ds...", "Ponowne łączenie za "_pl, countdown / 10 + 1);
    if (countdown == 1) {
      g_session.reconnect_countdown.store(0);
      toggle_transmission();
      if (!g_net.running.load() && !g_session.login_waiting.load() && frame_source() != FrameSource::replay) {
        // The login page was cancelled: no count runs any more and the transmission is off.
        g_session.countdown_shown.store(false);
        set_status_text("Rozłączony"_pl);
        return;
      }
    }
    if (countdown % 10 == 5) set_status_text(text);
    return;
  }
  g_session.countdown_shown.store(false);

  int blink = g_session.blink_ticks.load();
  if (blink > 0) {
    g_session.blink_ticks.store(--blink);
    if (blink == 0) set_transmission_icon(ICON_CONNECTED);
  }

  if (g_session.session_active.load() < 1) return;
  g_session.session_active.fetch_add(1);
  if (thread_exists) g_session.silence_ticks.fetch_add(1);

  if (g_session.tick11.load() < 11) return;
  g_session.tick11.store(0);
  char text[STATUS_TEXT_MAX + 1] = "";
  if (thread_exists)
    platform_repaint();
  else
    copy_text(text, sizeof text, "Rozłączony"_pl);

  int silence = g_session.silence_ticks.load();
  if (g_session.logged_in.load() && silence >= HBS_MIN_SILENCE_TICKS &&
      silence % HBS_PERIOD_TICKS == HBS_PHASE_TICKS &&
      silence != g_session.last_hbs_silence.load()) {
    g_session.last_hbs_silence.store(silence);
    (void)send_message("HBS");  // a dead connection shows in the receive loop, not here
  }
  if (silence < HBS_MIN_SILENCE_TICKS) g_session.last_hbs_silence.store(0);

  if (silence > SILENCE_SHOWN_TICKS) {
    copy_text(text, sizeof text, "Połączony... "_pl);
    if (silence >= SILENCE_DROP_TICKS) {
      // The stop shows "Rozłączony"; "Połączony... " follows it below and stays until the
      // reconnect countdown's first text replaces it.
      stop_transmission();
      g_session.reconnect_countdown.store(RECONNECT_TICKS);
      set_transmission_icon(ICON_DISCONNECTED);
    }
  } else {
    compose_connected_text(text, sizeof text);
  }
  if (text[0]) set_status_text(text);
}
