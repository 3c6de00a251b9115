// SPDX-License-Identifier: GPL-3.0-or-later
// The headless program: a command reader thread feeding the user-interface loop, which runs the
// 100 ms main tick and the commands in order; see headless_program.h.
#include "frontends/headless/headless_program.h"

#include <poll.h>
#include <string.h>  // explicit_bzero
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "dialogs/dialogs.h"
#include "market/alerts.h"
#include "market/lock.h"
#include "market/portfolio.h"
#include "market/server_messages.h"
#include "net/session.h"
#include "frontends/headless/headless.h"
#include "frontends/headless/headless_commands.h"
#include "platform/platform.h"
#include "shell/app.h"
#include "shell/main_window.h"
#include "util/text.h"

namespace {

inline constexpr unsigned TICK_MS = 100;

// Lines from the reader thread to the user-interface loop.
struct CommandQueue {
  std::mutex lock;
  std::condition_variable wake;    // a line arrived or the input ended
  std::deque<std::string> lines;   // complete lines, oldest first, without line ends
  bool ended = false;              // end of input (or a read error): quit once the lines are done
};

CommandQueue g_queue;
std::atomic<bool> g_reader_stop{false};
volatile std::sig_atomic_t g_signalled = 0;
FILE* g_out = stdout;

void on_signal(int) { g_signalled = 1; }

void push_line(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::lock_guard<std::mutex> guard(g_queue.lock);
  g_queue.lines.push_back(std::move(line));
  g_queue.wake.notify_one();
}

// Reads the input in pieces and cuts lines; polls so that the loop can stop it at exit.
void reader_main(int fd) {
  std::string pending;
  char buffer[4096];
  while (!g_reader_stop.load()) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) continue;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    size_t start = 0, end;
    while ((end = pending.find('\n', start)) != std::string::npos) {
      push_line(pending.substr(start, end - start));
      start = end + 1;
    }
    pending.erase(0, start);
  }
  if (!pending.empty() && !g_reader_stop.load()) push_line(pending);
  explicit_bzero(pending.data(), pending.size());
  explicit_bzero(buffer, sizeof buffer);
  std::lock_guard<std::mutex> guard(g_queue.lock);
  g_queue.ended = true;
  g_queue.wake.notify_one();
}

void answer(const char* text) {
  std::fprintf(g_out, "%s\n", text);
  std::fflush(g_out);
}

int scripted_login(char* user, int user_cap, char* password, int pw_cap) {
  if (headless_take_login(user, user_cap, password, pw_cap)) return 1;
  answer("dialog: user: cancelled (no login given)");
  return 0;
}

// The save-file dialog takes the path of "file", once.
int scripted_file_name(const char*, const char*, char* out, int cap) {
  if (headless_take_file_name(out, cap)) return 1;
  answer("dialog: file: cancelled (no file given)");
  return 0;
}

// The open-file dialog takes the path of "file" as the save dialog does.
int scripted_open_file_name(const char* caption, char* out, int cap) { return scripted_file_name(caption, "", out, cap); }

// The page "Historia" is printed and ends as by "OK", the days unchanged.
int print_history_settings(uint32_t* days, const char* size_text) {
  std::fprintf(g_out, "dialog: history: %u days; %s\n", static_cast<unsigned>(*days), utf8_of(size_text).c_str());
  std::fflush(g_out);
  return 1;
}

// A read-only page is printed, one field a line, and ends as by its "OK" at once.
void print_page(InfoPage* page) {
  for (int i = 0; i < page->count; ++i) {
    std::fprintf(g_out, "dialog: %s: %d %s\n", page->name, page->fields[i].control,
                 utf8_of(page->fields[i].text).c_str());
  }
  std::fflush(g_out);
  page_soft_key(page, 1);
}

// An alert that fired: "alert: KGHM 131,50: Kurs osiągnął górny poziom 130,00 o 10:15:02".
void print_alert(const AlertEvent& event) {
  char summary[128], body[160], line[300];
  alert_event_texts(event, summary, sizeof summary, body, sizeof body);
  std::snprintf(line, sizeof line, "%s: %s", summary, body);
  headless::print_text("alert: ", line);
}

// A server message that arrived: "message: 3 10:15:02 Komunikat: Przerwa\ntechniczna", what the
// window's desktop notification tells.
void print_server_message(const ServerMessage& message) { headless_print_server_message("message: ", message); }

// The page "Komunikaty": "dialog: messages: N" with the count, then each message as it arrived,
// newest first; it ends as by its "OK" at once, having been seen whole.
void print_messages_page(InfoPage* page) {
  const int count = server_message_count();
  std::fprintf(g_out, "dialog: %s: %d\n", page->name, count);
  std::fflush(g_out);
  ServerMessage m;
  for (int i = 0; i < count && server_message_at(i, &m); ++i) headless_print_server_message("dialog: messages: ", m);
  page_soft_key(page, 1);
}

// The page "Portfel": "dialog: portfolio: N" with the positions held, then as the command
// "portfolio" prints them; it ends as by its "OK" at once.
void print_portfolio_page(InfoPage* page) {
  int held = 0;
  {
    MarketGuard guard(market_lock());
    for (int i = 0; i < portfolio_position_count(); ++i) held += portfolio_position_at(i)->quantity > 0;
  }
  std::fprintf(g_out, "dialog: %s: %d\n", page->name, held);
  std::fflush(g_out);
  std::string line = "portfolio";
  uint64_t no_wait = 0;
  (void)headless_execute(line, &no_wait);
  page_soft_key(page, 1);
}

// A second copy asked for the window; there is none, so the request is shown.
void print_raise() { answer("raise"); }

// Dialogs without a person: the user dialog takes the values of "login" (as the login prompt
// does); every other dialog ends as by "Anuluj" and says so.
template <const char* Name, typename State>
int cancelled_dialog(State*) {
  std::fprintf(g_out, "dialog: %s: cancelled\n", Name);
  std::fflush(g_out);
  return IDCANCEL;
}

int scripted_user_dialog(UserDialog* dialog) {
  char user[32], password[32];
  if (!headless_take_login(user, sizeof user, password, sizeof password)) {
    answer("dialog: user: cancelled (no login given)");
    return user_dialog_soft_key(dialog, IDCANCEL);
  }
  user_dialog_set_text(dialog, USER_CONTROL_NAME, user);
  user_dialog_set_text(dialog, USER_CONTROL_PASSWORD, password);
  explicit_bzero(password, sizeof password);
  return user_dialog_soft_key(dialog, IDOK);
}

constexpr char GROUP_NAME[] = "group", SERVER_NAME[] = "server", CHART_NAME[] = "chart", ALERT_NAME[] = "alert",
               TRANSACTION_NAME[] = "transaction", TRANSACTIONS_NAME[] = "transactions";
const DialogHost headless_dialogs = {cancelled_dialog<GROUP_NAME, AddInstrument>, nullptr,
                                     cancelled_dialog<SERVER_NAME, ServerDialog>, scripted_user_dialog,
                                     cancelled_dialog<CHART_NAME, ChartSettingsDialog>,
                                     cancelled_dialog<ALERT_NAME, PriceAlertDialog>,
                                     nullptr, nullptr,
                                     cancelled_dialog<TRANSACTION_NAME, AddTransactionDialog>,
                                     cancelled_dialog<TRANSACTIONS_NAME, TransactionListDialog>};

uint64_t now_ms() { return platform_tick_ms(); }

// Every host of the headless program, in one place: the headless back-end's window, the shell's
// pages and raise request printed, the login prompt and the dialogs answered from the script, fired
// alerts and server messages printed.
void install_headless_hosts() {
  static const ShellHost shell = {
      .show_page = print_page, .raise_main_window = print_raise, .save_file_name = scripted_file_name,
      .show_messages = print_messages_page, .open_file_name = scripted_open_file_name,
      .history_settings = print_history_settings, .show_portfolio = print_portfolio_page};
  static const SessionHooks session = {.login_dialog = scripted_login};
  static const AlertHooks alerts = {print_alert};
  static const ServerMessageHooks messages = {print_server_message};
  platform_set_host(headless::platform_host());
  shell_set_host(&shell);
  set_session_hooks(&session);
  set_alert_hooks(&alerts);
  set_server_message_hooks(&messages);
  dialogs_set_host(&headless_dialogs);
}

}  // namespace

int run_headless(const char* home_option, int input_fd, FILE* out) {
  g_out = out ? out : stdout;
  headless::set_output(g_out);
  headless_commands_set_output(g_out);
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  install_headless_hosts();
  AppStart started = app_start(home_option);
  if (started != AppStart::running) return started == AppStart::no_home ? EXIT_NO_HOME : 0;

  g_reader_stop.store(false);
  std::thread reader(reader_main, input_fd);
  uint64_t next_tick = now_ms() + TICK_MS;
  uint64_t resume_at = 0;  // commands wait until then ("wait")
  bool running = true;
  while (running && !g_signalled) {
    while (running && now_ms() >= resume_at) {
      std::string line;
      bool have = false, ended = false;
      {
        std::lock_guard<std::mutex> guard(g_queue.lock);
        if (!g_queue.lines.empty()) {
          line = std::move(g_queue.lines.front());
          g_queue.lines.pop_front();
          have = true;
        } else {
          ended = g_queue.ended;
        }
      }
      if (!have) {
        if (ended) running = false;
        break;
      }
      uint64_t pause = 0;
      running = headless_execute(line, &pause);
      explicit_bzero(line.data(), line.size());
      if (pause) resume_at = now_ms() + pause;
    }
    if (!running) break;
    uint64_t now = now_ms();
    if (now < next_tick) {
      std::unique_lock<std::mutex> guard(g_queue.lock);
      bool commands_wanted = now >= resume_at;
      g_queue.wake.wait_for(guard, std::chrono::milliseconds(next_tick - now), [&] {
        return commands_wanted && (!g_queue.lines.empty() || g_queue.ended);
      });
      now = now_ms();
    }
    if (now >= next_tick) {
      app_main_tick();
      next_tick += TICK_MS;
      if (now > next_tick + 10 * TICK_MS) next_tick = now + TICK_MS;  // fell far behind: do not race
    }
  }
  g_reader_stop.store(true);
  reader.join();
  app_shutdown();
  {
    std::lock_guard<std::mutex> guard(g_queue.lock);
    g_queue.lines.clear();
    g_queue.ended = false;
  }
  return 0;
}
