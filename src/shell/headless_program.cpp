// The headless program: a command reader thread feeding the user-interface loop, which runs the
// 100 ms main tick and the commands in order; see headless_program.h.
#include "shell/headless_program.h"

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
#include "market/instruments.h"
#include "market/lock.h"
#include "net/session.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "shell/app.h"
#include "shell/csv_export.h"
#include "shell/main_window.h"
#include "shell/view_switch.h"
#include "util/text.h"

namespace {

inline constexpr unsigned TICK_MS = 100;
inline constexpr double LONGEST_WAIT_S = 86400.0;

// Lines from the reader thread to the user-interface loop.
struct CommandQueue {
  std::mutex lock;
  std::condition_variable wake;    // a line arrived or the input ended
  std::deque<std::string> lines;   // complete lines, oldest first, without line ends
  bool ended = false;              // end of input (or a read error): quit once the lines are done
};

// The user dialog's scripted values from "login"; the user-interface thread writes and reads them.
struct LoginScript {
  bool given = false;
  char user[32] = {};
  char password[32] = {};  // wiped as soon as the dialog took it
};

CommandQueue g_queue;
LoginScript g_login;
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
  if (!g_login.given) {
    answer("dialog: user: cancelled (no login given)");
    return 0;
  }
  copy_text(user, static_cast<size_t>(user_cap), g_login.user);
  copy_text(password, static_cast<size_t>(pw_cap), g_login.password);
  explicit_bzero(&g_login, sizeof g_login);
  return 1;
}

// A read-only page is printed, one field a line, and ends as by its "OK" at once.
void print_page(InfoPage* page) {
  for (int i = 0; i < page->count; ++i) {
    char text[3 * sizeof page->fields[i].text];
    cp1250_to_utf8(page->fields[i].text, text, sizeof text);
    std::fprintf(g_out, "dialog: %s: %d %s\n", page->name, page->fields[i].control, text);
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

// A second copy asked for the window; there is none, so the request is shown.
void print_raise() { answer("raise"); }

const ShellHost headless_program_host = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, print_page, print_raise};

// Dialogs without a person: the user dialog takes the values of "login" (as the login prompt
// does); every other dialog ends as by "Anuluj" and says so.
template <const char* Name, typename State>
int cancelled_dialog(State*) {
  std::fprintf(g_out, "dialog: %s: cancelled\n", Name);
  std::fflush(g_out);
  return IDCANCEL;
}

int scripted_user_dialog(UserDialog* dialog) {
  if (!g_login.given) {
    answer("dialog: user: cancelled (no login given)");
    return user_dialog_soft_key(dialog, IDCANCEL);
  }
  user_dialog_set_text(dialog, USER_CONTROL_NAME, g_login.user);
  user_dialog_set_text(dialog, USER_CONTROL_PASSWORD, g_login.password);
  explicit_bzero(&g_login, sizeof g_login);
  return user_dialog_soft_key(dialog, IDOK);
}

constexpr char GROUP_NAME[] = "group", SERVER_NAME[] = "server", CHART_NAME[] = "chart", ALERT_NAME[] = "alert";
const DialogHost headless_dialogs = {cancelled_dialog<GROUP_NAME, AddInstrument>, nullptr,
                                     cancelled_dialog<SERVER_NAME, ServerDialog>, scripted_user_dialog,
                                     cancelled_dialog<CHART_NAME, ChartSettingsDialog>,
                                     cancelled_dialog<ALERT_NAME, PriceAlertDialog>};

// Splits off the next word of line at *pos (spaces and tabs between words).
std::string next_word(const std::string& line, size_t* pos) {
  size_t b = line.find_first_not_of(" \t", *pos);
  if (b == std::string::npos) {
    *pos = line.size();
    return {};
  }
  size_t e = line.find_first_of(" \t", b);
  if (e == std::string::npos) e = line.size();
  *pos = e;
  return line.substr(b, e - b);
}

std::string cp1250_of(const std::string& utf8) {
  std::string out(utf8.size() + 1, '\0');
  out.resize(utf8_to_cp1250(utf8.c_str(), out.data(), out.size()));
  return out;
}

void watch_command(const std::string& code_utf8) {
  std::string code = cp1250_of(code_utf8);
  char full_name[64] = "";
  bool known = false;
  {
    MarketGuard guard(market_lock());
    if (const InstrumentRecord* r = find_instrument(code.c_str())) {
      known = true;
      copy_text(full_name, sizeof full_name, r->full_name);
    }
  }
  if (!known) {
    answer("error: unknown instrument");
    return;
  }
  add_watch_entry(code.c_str(), full_name);
}

// Runs one command line. Returns false for quit; *wait_ms receives a pause before the next command.
bool execute(std::string& line, uint64_t* wait_ms) {
  size_t pos = 0;
  std::string verb = next_word(line, &pos);
  if (verb.empty() || verb[0] == '#') return true;
  if (verb == "quit") return false;
  if (verb == "wait") {
    std::string arg = next_word(line, &pos);
    char* end = nullptr;
    double seconds = std::strtod(arg.c_str(), &end);
    if (arg.empty() || *end || !(seconds >= 0.0) || seconds > LONGEST_WAIT_S) {
      answer("error: wait SECONDS");
      return true;
    }
    *wait_ms = static_cast<uint64_t>(seconds * 1000.0);
    return true;
  }
  if (verb == "toggle") {
    cancel_reconnect();
    return true;
  }
  if (verb == "watch") {
    std::string code = next_word(line, &pos);
    if (code.empty())
      answer("error: watch CODE");
    else
      watch_command(code);
    return true;
  }
  if (verb == "alert") {
    // alert CODE UPPER|- LOWER|-: the levels the price-alert dialog would set ("- -" removes).
    std::string code = cp1250_of(next_word(line, &pos));
    std::string upper = next_word(line, &pos), lower = next_word(line, &pos);
    AlertLevel u = upper == "-" ? 0 : parse_alert_level(upper.c_str());
    AlertLevel l = lower == "-" ? 0 : parse_alert_level(lower.c_str());
    if (code.empty() || (upper != "-" && !u) || (lower != "-" && !l) || !next_word(line, &pos).empty())
      answer("error: alert CODE UPPER|- LOWER|-");
    else if (!set_price_alert(code.c_str(), u, l))
      answer("error: not watched");
    return true;
  }
  if (verb == "export") {
    // export table|trades|intervals FILE: what the "Eksport CSV" items write, to FILE (UTF-8).
    const std::string kind = next_word(line, &pos);
    const size_t start = line.find_first_not_of(" \t", pos);
    std::string file = start == std::string::npos ? std::string() : line.substr(start);
    while (!file.empty() && (file.back() == ' ' || file.back() == '\t')) file.pop_back();
    CsvExport what = CsvExport::table;
    if (kind == "trades")
      what = CsvExport::trades;
    else if (kind == "intervals")
      what = CsvExport::intervals;
    if ((kind != "table" && kind != "trades" && kind != "intervals") || file.empty()) {
      answer("error: export table|trades|intervals FILE");
      return true;
    }
    const int done = export_csv(what, file.c_str());
    if (done == CSV_NO_SELECTION) answer("error: no instrument selected");
    if (done == CSV_BAD_PATH) answer("error: export FILE: not a usable file name");
    return true;
  }
  if (verb == "answer") {
    std::string arg = next_word(line, &pos);
    if (arg == "yes")
      headless::push_answer(IDYES);
    else if (arg == "no")
      headless::push_answer(IDNO);
    else if (arg == "ok")
      headless::push_answer(IDOK);
    else
      answer("error: answer yes|no|ok");
    return true;
  }
  if (verb == "login") {
    std::string user = cp1250_of(next_word(line, &pos));
    std::string password = cp1250_of(next_word(line, &pos));
    explicit_bzero(line.data(), line.size());
    if (user.empty() || password.empty() || user.size() >= sizeof g_login.user ||
        password.size() >= sizeof g_login.password) {
      answer("error: login USER PASSWORD");
    } else {
      g_login.given = true;
      copy_text(g_login.user, sizeof g_login.user, user.c_str());
      copy_text(g_login.password, sizeof g_login.password, password.c_str());
    }
    explicit_bzero(password.data(), password.size());
    return true;
  }
  if (verb == "select" || verb == "view" || verb == "key" || verb == "snapshot") {
    if (const char* error = run_view_command(verb.c_str(), next_word(line, &pos).c_str())) answer(error);
    return true;
  }
  if (verb == "command") {
    std::string arg = next_word(line, &pos);
    char* end = nullptr;
    long id = std::strtol(arg.c_str(), &end, 0);
    if (arg.empty() || *end || id <= 0 || id > 0xFFFF) {
      answer("error: command ID");
      return true;
    }
    const int done = main_command(static_cast<int>(id));
    if (done == COMMAND_NOT_BUILT) answer("error: not available");
    if (done == COMMAND_UNKNOWN) answer("error: unknown command");
    return !g_main_window.quit_requested;
  }
  answer("error: unknown command");
  return true;
}

uint64_t now_ms() { return platform_tick_ms(); }

}  // namespace

int run_headless(const char* home_option, int input_fd, FILE* out) {
  g_out = out ? out : stdout;
  headless::set_output(g_out);
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  static const SessionHooks session = {.login_dialog = scripted_login};
  static const AlertHooks alerts = {print_alert};
  set_alert_hooks(&alerts);
  set_session_hooks(&session);
  shell_set_host(&headless_program_host);
  dialogs_set_host(&headless_dialogs);
  AppStart started = app_start(home_option);
  if (started != AppStart::running) return 0;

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
      running = execute(line, &pause);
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
