// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, single instance, main tick and the orderly shutdown of the program; see app.h.
#include "shell/app.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gfx/graphics.h"
#include "history/daily_csv.h"
#include "history/history.h"
#include "market/alerts.h"
#include "market/portfolio.h"
#include "market/instruments.h"
#include "market/quotes.h"
#include "market/trades.h"
#include "market/watch_lists.h"
#include "net/frame.h"
#include "net/recording.h"
#include "net/replay.h"
#include "net/session.h"
#include "net/session_state.h"
#include "net/status.h"
#include "platform/platform.h"
#include "util/registry.h"
#include "shell/about.h"
#include "shell/instance.h"
#include "shell/main_window.h"
#include "shell/power.h"
#include "shell/settings_store.h"
#include "shell/view_switch.h"
#include "util/settings.h"
#include "util/text.h"
#include "util/version.h"
#include "views/quote_table.h"

AppFolders g_folders;

namespace {

inline constexpr const char* START_CAPTION = "Qel";
// How long a second copy waits for the running one to answer its request: the running copy reads
// it on its next main tick.
inline constexpr int RAISE_ANSWER_MS = 1000;

struct AppState {
  int lock_fd = -1;                     // the flock'd instance lock, held from start to exit
  std::atomic<uint32_t> utc_clock{0};   // the ticker's clock, seconds since 1970; 0 before its first second
  bool started = false;                 // app_start got to the end
  bool stop_starting = false;           // app_stop_starting during app_start
  const char* record = nullptr;         // --record FILE, --replay FILE and --speed
  const char* replay = nullptr;
  double speed = 1.0;
};

AppState g_app;

// Creates every missing level of a path; -1 with errno at the first level that cannot be made.
int make_folders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return -1;
  }
  return 0;
}

// The single instance: an exclusive flock on the lock file in the home folder. 1 held, 0 when
// another copy holds it, -1 when the file cannot be had.
int take_instance_lock() {
  std::string path = std::string(g_folders.home) + INSTANCE_LOCK_FILE;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return errno == EWOULDBLOCK ? 0 : -1;
  }
  g_app.lock_fd = fd;
  return 1;
}

void release_instance_lock() {
  instance_close();
  if (g_app.lock_fd >= 0) ::close(g_app.lock_fd);
  g_app.lock_fd = -1;
}

// The second copy: "hWnd" names the running copy's process; when that process is the one
// listening for this home folder, it is asked to raise its window. Nothing is shown either way,
// and the registry file stays the running copy's: it is read, never written.
void ask_running_copy() {
  const uint32_t pid =
      registry_open_read_only(g_folders.home) == 0 ? read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "hWnd", 0) : 0;
  instance_ask_to_raise(g_folders.home, pid, RAISE_ANSWER_MS);
  registry_close();
}

// Trouble with a data file while running: the caption and icons of every error box. A notice box,
// so the network thread that saved the lists or the alerts does not wait for the person.
void file_notice(const char* text, bool error) {
  platform_notice_box(text, MAIN_CAPTION, (error ? MB_ICONHAND : MB_ICONEXCLAMATION) | MB_TOPMOST);
}

void start_failure(const char* text) {
  platform_message_box(text, START_CAPTION, MB_OK | MB_TOPMOST);
}

void home_failure(HomeFolder why) {
  if (why == HomeFolder::too_long) {
    char text[160];
    std::snprintf(text, sizeof text, "%s%d B, nazwa folderu %d B).",
                  "Ścieżka folderu programu jest za długa (najwyżej "_pl, HOME_PATH_LIMIT, NAME_MAX);
    start_failure(text);
  } else {
    start_failure("Brak folderu programu."_pl);
  }
}

// A folder name longer than the system takes anywhere in path.
bool has_overlong_name(const std::string& path) {
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end - start > static_cast<size_t>(NAME_MAX)) return true;
    start = end + 1;
  }
  return false;
}

void ticker_every_tick() { decay_flashes(); }
void ticker_every_second(uint32_t utc) { g_app.utc_clock.store(utc); }
uint32_t program_utc_clock() {
  uint32_t t = g_app.utc_clock.load();
  return t ? t : platform_utc_seconds();
}

// The session's network values that the registry may override: the gateways' port, the quote
// server's port after a gateway answer, and the three default addresses (left alone when absent).
void load_session_config() {
  uint32_t gateway = read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "GatewayPort", 19011);
  uint32_t server = read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "GatewayServerPort", 710);
  if (gateway > 0 && gateway < 65536) {
    g_session_config.gateway1_port.store(static_cast<int>(gateway));
    g_session_config.gateway2_port.store(static_cast<int>(gateway));
  }
  if (server > 0 && server < 65536) g_session_config.gateway_server_port.store(static_cast<int>(server));
  char text[128];
  if (read_text_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "DefaultServer", sizeof text, text) == 0 && text[0])
    copy_text(g_session_config.default_server_address, sizeof g_session_config.default_server_address, text);
  if (read_text_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "DefaultGateway1", sizeof text, text) == 0 && text[0])
    copy_text(g_session_config.default_gateway1_address, sizeof g_session_config.default_gateway1_address, text);
  if (read_text_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "DefaultGateway2", sizeof text, text) == 0 && text[0])
    copy_text(g_session_config.default_gateway2_address, sizeof g_session_config.default_gateway2_address, text);
}

}  // namespace

HomeFolder resolve_home_folder(const char* option, char* out) {
  out[0] = 0;
  std::string home;
  const char* env;
  if (option && *option) {
    home = option;
  } else if ((env = std::getenv("TARVIK_HOME")) && *env) {
    home = env;
  } else if ((env = std::getenv("XDG_DATA_HOME")) && *env) {
    home = std::string(env) + "/tarvik";
  } else if ((env = std::getenv("HOME")) && *env) {
    home = std::string(env) + "/.local/share/tarvik";
  } else {
    return HomeFolder::unknown;
  }
  if (home.back() != '/') home += '/';
  // Refused whole rather than cut: a shorter path is another folder.
  if (home.size() > static_cast<size_t>(HOME_PATH_LIMIT) || has_overlong_name(home)) return HomeFolder::too_long;
  std::memcpy(out, home.c_str(), home.size() + 1);
  return HomeFolder::found;
}

void app_set_session_files(const char* record, const char* replay, double speed) {
  g_app.record = record;
  g_app.replay = replay;
  g_app.speed = speed;
}

void app_stop_starting() { g_app.stop_starting = true; }

AppStart app_start(const char* home_option) {
  g_app.stop_starting = false;
  // Folders: home, its trace and data folders; failures of the creations are ignored here and
  // show later as settings that do not persist, except a name the file system finds too long,
  // which no later save could get past either.
  const HomeFolder home = resolve_home_folder(home_option, g_folders.home);
  if (home != HomeFolder::found) {
    home_failure(home);
    return AppStart::no_home;
  }
  // Both fit: HOME_PATH_LIMIT leaves room for them.
  copy_text(g_folders.data, sizeof g_folders.data, g_folders.home);
  append_text(g_folders.data, sizeof g_folders.data, DATA_FOLDER_NAME);
  copy_text(g_folders.trace, sizeof g_folders.trace, g_folders.home);
  append_text(g_folders.trace, sizeof g_folders.trace, TRACE_FOLDER_NAME);
  if (make_folders(g_folders.home) != 0 && errno == ENAMETOOLONG) {
    home_failure(HomeFolder::too_long);
    return AppStart::no_home;
  }
  (void)make_folders(g_folders.trace);
  (void)make_folders(g_folders.data);
  ssize_t n = ::readlink("/proc/self/exe", g_folders.run_path, sizeof g_folders.run_path - 1);
  g_folders.run_path[n > 0 ? n : 0] = 0;

  // Single instance. The lock comes before the first registry write so that a second copy never
  // rewrites the registry file under the running one.
  const int lock = take_instance_lock();
  if (lock == 0) {
    ask_running_copy();
    return AppStart::second_copy;
  }
  // A second copy finds this one through the socket; without it (silent) it only ends.
  if (lock == 1) instance_listen(g_folders.home);
  // Failed saves and kept damaged files are told from here on, by the same boxes as every error.
  static const FileHooks file_hooks = {file_notice};
  set_file_hooks(&file_hooks);
  // Temporaries of saves cut short by a kill; only the holder of the lock sweeps, before its own
  // first write.
  remove_stale_temporaries(g_folders.home);
  remove_stale_temporaries(g_folders.data);
  // Every load below falls back to its defaults when it fails: the registry and the settings
  // silently, the data files with the notices above. Nothing of them stops the start.
  (void)registry_open(g_folders.home, g_folders.trace);
  write_path_setting(SETTINGS_KEY, "RunPath", g_folders.run_path);

  collect_platform_info();
  load_registry_settings();
  load_session_config();
  set_server_settings_folder(g_folders.data);
  (void)load_server_settings();
  (void)load_qelset(g_folders.data);
  set_data_folder(g_folders.data);
  (void)load_lists();  // an instrument list without memory stays marked unusable
  // The named lists order the watch list just read; a damaged file gives the first start's one.
  (void)load_watch_lists();
  // After the watch list: an alert of an instrument no longer watched goes. A damaged file gives no
  // alerts and a line in the trace folder.
  set_alert_folders(g_folders.data, g_folders.trace);
  (void)load_alerts();
  // The history database, before the network thread can store a trade; the lock above keeps a
  // second copy away from it. Without it the program runs on (its box said why).
  HistoryOptions history;
  history.keep_days = read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, HISTORY_DAYS_SETTING, HISTORY_DAYS_DEFAULT);
  (void)history_open(g_folders.data, history);
  // The portfolio keeps positions of instruments no longer watched: they are still held.
  set_portfolio_folders(g_folders.data, g_folders.trace);
  (void)load_portfolio();
  if (frame_buffer_init() != 0) {
    start_failure("Brak pamięci"_pl);
    history_close();
    release_instance_lock();
    return AppStart::failed;
  }

  // The selection belongs to the quote table.
  static const MarketHooks market = {session_ready, program_utc_clock, table_selection, set_table_selection};
  set_market_hooks(&market);
  register_market_handlers();
  session_init();

  // The splash banner; the main tick takes it away after three seconds.
  shell_host(&ShellHost::show_banner)();
  main_window_banner_shown();
  if (g_settings.bBacklight) apply_backlight();

  static const TickerHooks ticker = {ticker_every_tick, ticker_every_second};
  if (!graphics_init(true, &ticker)) {
    start_failure("Biblioteka ZeltE");
    history_close();
    frame_buffer_free();
    release_instance_lock();
    return AppStart::failed;
  }
  // The running copy's "window": its process id, which a second copy can find.
  write_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "hWnd", static_cast<uint32_t>(::getpid()));
  // The status line is created with this text.
  set_status_text("Rozłączony."_pl);
  // The windows are up, with their ticks, before anything below may wait for the person: the
  // banner goes after its three seconds over the login prompt too.
  shell_host(&ShellHost::show_main_window)();

  g_app.started = true;
  if (g_app.record && recording_start(g_app.record) == RECORDING_FAILED)
    platform_message_box("Nie można nagrywać sesji do tego pliku."_pl, MAIN_CAPTION, MB_ICONHAND | MB_TOPMOST);
  if (g_app.stop_starting) {
    // Told to end in the box above: no connection is started only to be ended.
  } else if (g_app.replay) {
    // The recording stands in for the network: no automatic connect.
    (void)replay_start(g_app.replay, g_app.speed);
  } else if (g_settings.bAutonet) {
    g_session.reconnect_countdown.store(0);
    toggle_transmission();  // the login prompt may wait here
  }
  if (g_app.stop_starting) {
    // Everything is taken and loaded by now, so the end is the ordinary one: what the close button
    // gives right after start-up, "hWnd" 0 and the lock released.
    app_shutdown();
    return AppStart::stopped;
  }
  return AppStart::running;
}

void app_main_tick() {
  main_tick();
  // Selecting a row is seeing it: its fired alert mark goes.
  static int last_selected = -1;
  const int selected = table_selection();
  if (selected != last_selected && selected >= 0 && selected < WATCH_SLOTS) price_alert_seen(selected);
  last_selected = selected;
  if (instance_serve() > 0) main_window_raise();
}

void app_shutdown() {
  if (!g_app.started) return;
  // The lists are released below; the network thread (or the replay) writes them, so it ends first.
  replay_stop();
  end_transmission();
  (void)recording_stop();
  restore_backlight_at_exit();
  // With the network thread gone: the days whose session ended and the last batch, while the
  // instrument list is still there.
  history_close();
  // At exit a failed save has nothing left to fall back on; the data files' own notices tell it.
  (void)save_qelset(g_folders.data);
  (void)save_server_settings();
  (void)save_portfolio();
  (void)save_alerts();  // before the lists go, which would take the alerts with them
  (void)save_watch_lists(true);
  close_lists();
  clear_alerts();
  clear_portfolio();
  save_registry_settings();
  (void)graphics_init(false);  // stopping always succeeds
  write_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "hWnd", 0);
  release_instance_lock();
  frame_buffer_free();
  g_app.started = false;
}

int app_import_daily(const char* home_option, const char* code, const char* file, FILE* out, FILE* err) {
  const HomeFolder home = resolve_home_folder(home_option, g_folders.home);
  if (home != HomeFolder::found) {
    std::fprintf(err, "tarvik: %s\n", home == HomeFolder::too_long ? "the home folder's path is too long" : "no home folder");
    return 1;
  }
  copy_text(g_folders.data, sizeof g_folders.data, g_folders.home);
  append_text(g_folders.data, sizeof g_folders.data, DATA_FOLDER_NAME);
  (void)make_folders(g_folders.data);
  // The running copy owns the database; an import beside it waits for its end.
  const int lock = take_instance_lock();
  if (lock != 1) {
    std::fprintf(err, "tarvik: %s\n",
                 lock == 0 ? "another copy of tarvik is running with this home folder; import after it ends"
                           : "the home folder cannot be locked");
    return 1;
  }
  HistoryOptions history;
  if (registry_open_read_only(g_folders.home) == 0) {
    history.keep_days = read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, HISTORY_DAYS_SETTING, HISTORY_DAYS_DEFAULT);
    registry_close();
  }
  int code_result = 1;
  if (history_open(g_folders.data, history) == HistoryOpen::failed) {
    std::fprintf(err, "tarvik: the history database cannot be opened\n");
  } else {
    const DailyImport result = import_daily_csv(code, file);
    std::fprintf(result.imported() ? out : err, "%s\n", utf8_of(daily_import_summary(result).c_str()).c_str());
    code_result = result.imported() ? 0 : 1;
    history_close();
  }
  release_instance_lock();
  return code_result;
}
