// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's logic: command dispatch, keys, stylus, layout, menus and the main tick. Start
// with main_command; see main_window.h for what the back-end calls.
#include "shell/main_window.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>

#include "history/daily_csv.h"
#include "history/history.h"
#include "market/instruments.h"
#include "market/lock.h"
#include "market/server_messages.h"
#include "market/watch_lists.h"
#include "net/recording.h"
#include "net/session.h"
#include "net/session_state.h"
#include "platform/platform.h"
#include "shell/csv_export.h"
#include "shell/power.h"
#include "shell/view_switch.h"
#include "util/convert.h"
#include "util/file.h"
#include "util/registry.h"
#include "util/settings.h"
#include "util/text.h"
#include "util/version.h"
#include "views/quote_table.h"
#include "views/transaction_list.h"
#include "views/view.h"
#include "chart/chart.h"
#include "dialogs/dialogs.h"

MainWindowState g_main_window;

namespace {

inline constexpr int LONG_PRESS_START = 15;  // drawing-client ticks
inline constexpr int LONG_PRESS_FIRES = 10;  // five ticks after the press: half a second held
inline constexpr uint32_t BANNER_TICKS = 30;  // three seconds of main ticks
inline constexpr int REVEAL_BAR_TICKS = 25;
inline constexpr int POPUP_GAP = 4;           // pixels between the point and the context menu
inline constexpr int WHEEL_LINES = 3;         // list lines a wheel notch scrolls
// The folder the last CSV export went to (a path, the file system's bytes).
inline constexpr const char* CSV_FOLDER_VALUE = "CsvFolder";

// ---- menus ----

const MenuItem main_popup_items[] = {
    {0, 0, "Tabela notowań"_pl},
    {1, CMD_ADD, "Dodaj walor"},
    {1, CMD_FIND, "Znajdź walor..."_pl},
    {1, CMD_FILTER, "Filtruj..."},
    {1, 0, nullptr},
    {1, 0, "Pokaż nazwę"_pl},
    {2, CMD_NAME_SHORT, "Skrót"_pl},
    {2, CMD_NAME_FULL, "Pełna"_pl},
    {1, 0, "Sortuj według"_pl},
    {2, CMD_SORT_STORED, "Kolejność listy"_pl},
    {2, CMD_SORT_NAME, "Nazwa"},
    {2, CMD_SORT_PRICE, "Kurs"},
    {2, CMD_SORT_CHANGE, "Zmiana"},
    {2, CMD_SORT_CHANGE_PERCENT, "Zmiana %"},
    {2, CMD_SORT_VOLUME, "Wolumen łączny"_pl},
    {2, CMD_SORT_TURNOVER, "Obrót"_pl},
    {2, CMD_SORT_TIME, "Czas"},
    {2, CMD_SORT_ADDITIONAL, "Kolumna dodatkowa"},
    {2, 0, nullptr},
    {2, CMD_SORT_DESCENDING, "Malejąco"_pl},
    {1, 0, "Pokaż wolumen"_pl},
    {2, CMD_VOLUME_TRADES, "Transakcji"},
    {2, CMD_VOLUME_TOTAL, "Łączny"_pl},
    {1, 0, "Linie ofert"},
    {2, 284, "1 oferta"},
    {2, 285, "2 oferty"},
    {2, 286, "3 oferty"},
    {2, 287, "4 oferty"},
    {2, 288, "5 ofert"},
    {2, 283, "Brak"},
    {1, CMD_REMOVE, "Usuń walor"_pl},
    {1, CMD_PIN, "Przesuń na początek"_pl},
    {1, CMD_PRICE_ALERT, "Alarm cenowy..."},
    {0, 0, "Portfel"},
    {1, CMD_PORTFOLIO_SHOW, "Pokaż portfel"_pl},
    {1, CMD_PORTFOLIO_ADD, "Dodaj transakcję..."_pl},
    {1, CMD_PORTFOLIO_TRANSACTIONS, "Lista transakcji..."},
    {1, 0, "Kolumna dodatkowa"},
    {2, CMD_COLUMN_HIDDEN, "Brak"},
    {2, CMD_COLUMN_PROFIT, "Zysk"},
    {2, CMD_COLUMN_VALUE, "Wartość"_pl},
    {0, 0, "Wykres"},
    {1, CMD_VOLUME, "Wolumen"},
    {1, CMD_LOP, "LOP"},
    {1, CMD_REFERENCE, "Odniesienie"},
    {1, CMD_BLACK, "Czarne tło"_pl},
    {0, 0, "Widok"},
    {1, CMD_SINGLE_VIEW, "Jeden widok"},
    {1, CMD_ALL_VIEWS, "Wszystkie widoki"},
    {1, 0, nullptr},
    {1, CMD_ZOOM_1, "Powiększenie 1×"_pl},
    {1, CMD_ZOOM_1 + 1, "Powiększenie 2×"_pl},
    {1, CMD_ZOOM_1 + 2, "Powiększenie 3×"_pl},
    {1, CMD_ZOOM_4, "Powiększenie 4×"_pl},
    {1, CMD_ZOOM_IN, "Powiększ"_pl},
    {1, CMD_ZOOM_OUT, "Pomniejsz"},
    {1, CMD_ZOOM_DEFAULT, "Powiększenie domyślne"_pl},
    {0, 0, "Eksport CSV"},
    {1, CMD_EXPORT_TABLE, "Tabela notowań..."_pl},
    {1, CMD_EXPORT_TRADES, "Transakcje..."},
    {1, CMD_EXPORT_INTERVALS, "Interwały wykresu..."_pl},
    {1, CMD_EXPORT_DAILY, "Dane dzienne"},
    {1, CMD_EXPORT_PORTFOLIO, "Portfel"},
    {0, CMD_IMPORT_DAILY, "Import danych dziennych..."},
    {0, 0, nullptr},
    {0, CMD_TRANSMISSION, "Transmisja"},
    {0, CMD_RECORD, "Nagrywanie sesji"},
    {0, CMD_MESSAGES, "Komunikaty..."},
    {0, 0, "Ustawienia ogólne"_pl},
    {1, 0, "Linie ofert"},
    {2, 301, "1 oferta"},
    {2, 302, "2 oferty"},
    {2, 303, "3 oferty"},
    {2, 304, "4 oferty"},
    {2, 305, "5 ofert"},
    {2, 300, "Brak"},
    {1, 0, nullptr},
    {1, CMD_SERVER, "Serwer notowań"_pl},
    {1, CMD_USER, "Użytkownik"_pl},
    {1, CMD_BACKLIGHT, "Podświetlenie ciągłe"_pl},
    {1, CMD_AUTONET, "Automatyczne łączenie"_pl},
    {1, CMD_PALETTE, "Kolory dla daltonistów"_pl},
    {1, CMD_LIVE_REFRESH, "Odświeżanie na bieżąco"_pl},
    {1, CMD_HISTORY_SETTINGS, "Historia..."},
    {1, 0, nullptr},
    {1, CMD_SYSTEM, "System..."},
    {1, CMD_SKIP_LAST_MESSAGE, "Pomiń ost. komunikat"_pl},
    {1, CMD_MESSAGE_BOXES, "Komunikaty w okienkach"},
    {1, CMD_QWERTY, "Klawiatura Qwerty"},
    {0, 0, nullptr},
    {0, CMD_KEYS, "Klawisze..."},
    {0, CMD_ABOUT, "O programie..."},
    {0, CMD_EXIT, "&Koniec"},
};

const MenuItem table_context_items[] = {
    {0, CMD_ADD, "Dodaj walor..."},
    {0, 0, "Linie ofert"},
    {1, 284, "1 oferta"},
    {1, 285, "2 oferty"},
    {1, 286, "3 oferty"},
    {1, 287, "4 oferty"},
    {1, 288, "5 ofert"},
    {1, 283, "Brak"},
    {0, CMD_PIN, "Przesuń na początek"_pl},
    {0, CMD_PRICE_ALERT, "Alarm cenowy..."},
    {0, 0, nullptr},
    {0, CMD_REMOVE, "Usuń walor"_pl},
};

const MenuItem chart_context_items[] = {
    {0, CMD_VOLUME, "Wolumen"},
    {0, CMD_LOP, "LOP"},
    {0, CMD_REFERENCE, "Odniesienie"},
    {0, 0, nullptr},
    {0, CMD_BLACK, "Czarne tło wykresu"_pl},
    {0, CMD_CHART_TYPE, "Typ wykresu"},
    {0, 0, "Okres"},
    {1, CMD_PERIOD_TODAY, "Dziś"_pl},
    {1, CMD_PERIOD_TODAY + 1, "5 dni"},
    {1, CMD_PERIOD_TODAY + 2, "1 mies."},
    {1, CMD_PERIOD_TODAY + 3, "6 mies."},
    {1, CMD_PERIOD_TODAY + 4, "1 rok"},
    {1, CMD_PERIOD_ALL, "Wszystko"},
};

template <int N>
constexpr Menu menu_of(const MenuItem (&items)[N]) {
  return Menu{items, N};
}

// ---- the desktop's keys ----

// Beside the menus, as a desktop program has them; each runs what its menu item runs.
const Shortcut shortcuts[] = {
    {'1', 0, CMD_VIEW_TABLE, "1"},
    {'2', 0, CMD_VIEW_INFO, "2"},
    {'3', 0, CMD_VIEW_TRANSACTIONS, "3"},
    {'4', 0, CMD_VIEW_CHART, "4"},
    {VK_INSERT_KEY, 0, CMD_ADD, "Insert"},
    {'N', SHORTCUT_CTRL, CMD_ADD, "Ctrl+N"},
    {VK_DELETE_KEY, 0, CMD_REMOVE, "Delete"},
    {'F', SHORTCUT_CTRL, CMD_FILTER, "Ctrl+F"},
    {'G', SHORTCUT_CTRL, CMD_FIND, "Ctrl+G"},
    {VK_F5_KEY, 0, CMD_TRANSMISSION, "F5"},
    {'R', SHORTCUT_CTRL, CMD_TRANSMISSION, "Ctrl+R"},
    {VK_PLUS_KEY, SHORTCUT_CTRL, CMD_ZOOM_IN, "Ctrl+="},
    {VK_MINUS_KEY, SHORTCUT_CTRL, CMD_ZOOM_OUT, "Ctrl+-"},
    {'0', SHORTCUT_CTRL, CMD_ZOOM_DEFAULT, "Ctrl+0"},
    {'K', 0, CMD_MESSAGES, "K"},
    {VK_F1_KEY, 0, CMD_KEYS, "F1"},
    {'Q', SHORTCUT_CTRL, CMD_EXIT, "Ctrl+Q"},
    {'1', SHORTCUT_CTRL, CMD_LIST_FIRST, "Ctrl+1"},
    {'2', SHORTCUT_CTRL, CMD_LIST_FIRST + 1, "Ctrl+2"},
    {'3', SHORTCUT_CTRL, CMD_LIST_FIRST + 2, "Ctrl+3"},
    {'4', SHORTCUT_CTRL, CMD_LIST_FIRST + 3, "Ctrl+4"},
    {'5', SHORTCUT_CTRL, CMD_LIST_FIRST + 4, "Ctrl+5"},
    {'6', SHORTCUT_CTRL, CMD_LIST_FIRST + 5, "Ctrl+6"},
    {'7', SHORTCUT_CTRL, CMD_LIST_FIRST + 6, "Ctrl+7"},
    {'8', SHORTCUT_CTRL, CMD_LIST_FIRST + 7, "Ctrl+8"},
    {'9', SHORTCUT_CTRL, CMD_LIST_FIRST + 8, "Ctrl+9"},
};

// Whether a command is one of the items that show a list.
bool list_item(int command) { return command >= CMD_LIST_FIRST && command <= CMD_LIST_LAST; }

// What the shortcuts' commands are called on the page "Klawisze".
struct CommandName {
  int command;
  const char* name;  // CP1250
};
const CommandName command_names[] = {
    {CMD_VIEW_TABLE, "Widok: tabela notowań"_pl},
    {CMD_VIEW_INFO, "Widok: informacje o walorze"_pl},
    {CMD_VIEW_TRANSACTIONS, "Widok: transakcje"},
    {CMD_VIEW_CHART, "Widok: wykres"},
    {CMD_ADD, "Dodaj walor"},
    {CMD_REMOVE, "Usuń wybrany walor (z pytaniem)"_pl},
    {CMD_FILTER, "Filtr tabeli: kod lub nazwa zawiera tekst (Esc czyści)"_pl},
    {CMD_FIND, "Znajdź walor na liście"_pl},
    {CMD_TRANSMISSION, "Transmisja: włącz lub wyłącz"_pl},
    {CMD_ZOOM_IN, "Powiększ"_pl},
    {CMD_ZOOM_OUT, "Pomniejsz"},
    {CMD_ZOOM_DEFAULT, "Powiększenie domyślne"_pl},
    {CMD_MESSAGES, "Komunikaty serwera"},
    {CMD_KEYS, "Ta strona: klawisze"},
    {CMD_EXIT, "Koniec (z pytaniem)"},
    {CMD_LIST_FIRST, "Tabela: lista 1 … 9 z menu \"Listy\""_pl},  // the row of every list's key
};

// The rows of the page that no shortcut gives: the views' own keys, the mouse, the pages.
const KeyHelpRow view_key_rows[] = {
    {nullptr, "Widoki"},
    {"Enter, w prawo", "Następny widok"_pl},
    {"W lewo", "Poprzedni widok"},
    {"W górę, w dół"_pl, "Tabela: wybór waloru; transakcje: przewijanie; wykres: skala"_pl},
    {"PgUp, PgDn", "Tabela i transakcje: strona w górę, w dół"_pl},
    {"Kółko myszy"_pl, "Przewijanie; wykres: skala"},
    {"Prawy klik, dwuklik", "Menu podręczne tabeli i wykresu (także przytrzymanie)"_pl},
    {"Tab, Shift+Tab", "Wszystkie widoki: następny, poprzedni panel"_pl},
    {"Klik w panelu", "Wszystkie widoki: klawisze dla tego panelu"},
    {"F10, Alt", "Menu"},
};
const KeyHelpRow page_key_rows[] = {
    {nullptr, "Strony i okienka"},
    {"Enter", "OK"},
    {"Esc", "Anuluj"},
    {"Backspace", "Usuwa znak w polu tekstowym"_pl},
    {"Tab", "Następne pole"_pl},
    {nullptr, "Lista \"Dodaj walor\""},
    {"Litery, cyfry"_pl, "Szukanie w nazwach"},
    {"W górę, w dół, PgUp, PgDn"_pl, "Wybór waloru"_pl},
    {"Kółko myszy"_pl, "Przewijanie listy"},
    {"Enter, dwuklik", "Dodaje wybrany walor"},
};


// ---- the selected watch entry ----

struct SelectedNames {
  char short_name[sizeof(WatchEntry::short_name) + 1];
  char full_name[sizeof(WatchEntry::full_name) + 1];
};

// The names of the selected entry; false (with the box "Nie wybrano waloru.") when none is.
bool selected_names(SelectedNames* out) {
  bool found = false;
  {
    MarketGuard guard(market_lock());
    if (const WatchEntry* e = watch_entry_at(table_selection())) {
      copy_field(out->short_name, sizeof out->short_name, e->short_name, sizeof e->short_name);
      copy_field(out->full_name, sizeof out->full_name, e->full_name, sizeof e->full_name);
      found = true;
    }
  }
  if (!found) platform_message_box("Nie wybrano waloru."_pl, MAIN_CAPTION, MB_ICONHAND | MB_TOPMOST);
  return found;
}

// The pinned bit and offer lines of the selected entry; false when none is selected.
bool selected_state(bool* pinned, int* offer_lines) {
  MarketGuard guard(market_lock());
  const WatchEntry* e = watch_entry_at(table_selection());
  if (!e) return false;
  *pinned = (e->pin_flags & WATCH_PINNED) != 0;
  *offer_lines = e->offer_lines;
  return true;
}

void repaint_now() { platform_repaint(); }

// The sort key a "Sortuj według" item stands for; -1 for none (the additional column while hidden).
int sort_key_of(int command) {
  switch (command) {
    case CMD_SORT_STORED: return SORT_STORED;
    case CMD_SORT_NAME: return SORT_NAME;
    case CMD_SORT_PRICE: return SORT_PRICE;
    case CMD_SORT_CHANGE: return SORT_CHANGE;
    case CMD_SORT_CHANGE_PERCENT: return SORT_CHANGE_PERCENT;
    case CMD_SORT_VOLUME: return SORT_COLUMN + COLUMN_TOTAL_VOLUME;
    case CMD_SORT_TURNOVER: return SORT_COLUMN + COLUMN_TURNOVER;
    case CMD_SORT_TIME: return SORT_COLUMN + COLUMN_TIME;
    case CMD_SORT_ADDITIONAL:
      return g_settings.typKolDodatkowa == COLUMN_HIDDEN ? -1 : SORT_COLUMN + g_settings.typKolDodatkowa;
    default: return -1;
  }
}

// A "Sortuj według" item: its column ascending, the column in use reversed; "Malejąco" reverses
// whatever sort is in use.
void sort_command(int id) {
  const TableSort now = table_sort();
  if (id == CMD_SORT_DESCENDING) {
    if (now.key != SORT_STORED) set_table_sort({now.key, !now.descending});
    return;
  }
  const int key = sort_key_of(id);
  if (key < 0) return;
  set_table_sort({key, key == now.key && key != SORT_STORED && !now.descending});
}

void flip(uint32_t* flag) { *flag = *flag ? 0 : 1; }

// ---- commands ----

void remove_selected() {
  SelectedNames names;
  if (!selected_names(&names)) return;
  char question[32 + sizeof names.short_name + sizeof names.full_name];
  std::snprintf(question, sizeof question, "Czy usunąć z listy:\r\n\r\n%s\r\n%s ?"_pl, names.short_name,
                names.full_name);
  if (platform_message_box(question, MAIN_CAPTION, MB_ICONHAND | MB_YESNO | MB_TOPMOST) != IDYES) return;
  // Out of the shown list; unsubscribed only when no other list holds it. The selection goes to
  // the row that takes its place, as it did when the slots closed up.
  int position;
  {
    MarketGuard guard(market_lock());
    position = shown_position(table_selection());
  }
  if (remove_from_shown_list(names.short_name)) {
    MarketGuard guard(market_lock());
    const int count = update_shown_order();
    if (position >= count) position = count - 1;
    const int slot = position >= 0 ? shown_slot(position) : -1;
    set_table_selection(slot >= 0 ? slot : WATCH_SLOTS);
  }
  (void)save_watch_lists();
  repaint_now();
}

void offer_lines_of_selected(int lines) {
  SelectedNames names;
  if (!selected_names(&names)) return;
  set_offer_lines(names.short_name, lines);
  repaint_now();
}

void pin_selected() {
  SelectedNames names;
  if (!selected_names(&names)) return;
  {
    MarketGuard guard(market_lock());
    if (WatchEntry* e = find_watch_entry(names.short_name)) e->pin_flags ^= WATCH_PINNED;
  }
  sort_watch_list();  // keeps the same instrument selected
  repaint_now();
}

void price_alert_of_selected() {
  SelectedNames names;
  if (!selected_names(&names)) return;
  if (run_price_alert(names.short_name) == IDOK) repaint_now();
}

// The save dialog for an export named name (UTF-8), in the folder of the last export while it is
// still there, the documents folder before the first; false when nothing was chosen.
bool save_dialog_in_export_folder(const char* name, char* path, int cap) {
  char folder[PATH_CAPACITY], suggested[PATH_CAPACITY];
  struct stat st {};
  if (read_path_setting(SETTINGS_KEY, CSV_FOLDER_VALUE, sizeof folder, folder) != 0 || folder[0] != '/' ||
      ::stat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || !join_path(folder, name, suggested)[0])
    copy_text(suggested, sizeof suggested, name);
  return shell_host(&ShellHost::save_file_name)("Eksport CSV", suggested, path, cap) != 0;
}

// The folder of an export written, for the next one, in this run and the next ones.
void remember_export_folder(char* path) {
  if (char* slash = std::strrchr(path, '/'); slash && slash != path) {
    *slash = 0;
    write_path_setting(SETTINGS_KEY, CSV_FOLDER_VALUE, path);
  }
}

// "Eksport CSV": where to, then the file; the write's own failure was said by its box.
void export_command(int id) {
  const CsvExport what = id == CMD_EXPORT_TABLE       ? CsvExport::table
                         : id == CMD_EXPORT_TRADES    ? CsvExport::trades
                         : id == CMD_EXPORT_PORTFOLIO ? CsvExport::portfolio
                                                      : CsvExport::intervals;
  SelectedNames names;
  if ((what == CsvExport::trades || what == CsvExport::intervals) && !selected_names(&names)) return;
  char name[256], path[PATH_CAPACITY * 3];
  csv_default_name(what, name, sizeof name);
  if (!save_dialog_in_export_folder(name, path, sizeof path)) return;
  const int written = export_csv(what, path);
  if (written == CSV_BAD_PATH) {
    platform_message_box("Tej nazwy pliku nie można użyć; wybierz inną."_pl, MAIN_CAPTION, MB_ICONHAND | MB_TOPMOST);
    return;
  }
  if (written == CSV_WRITTEN) remember_export_folder(path);
}

// "Eksport CSV ▸ Dane dzienne": the selected instrument's stored days, in the CSV that the import
// reads.
void export_daily_command() {
  SelectedNames names;
  if (!selected_names(&names)) return;
  char path[PATH_CAPACITY * 3];
  if (!save_dialog_in_export_folder((csv_name_part(names.short_name) + "-dzienne.csv").c_str(), path, sizeof path)) return;
  const int written = export_daily_csv(names.short_name, path);
  if (written == -2) {
    char text[160];
    std::snprintf(text, sizeof text, "%s%s.", "Brak zapisanych danych dziennych waloru "_pl, names.short_name);
    platform_message_box(text, MAIN_CAPTION, MB_ICONEXCLAMATION | MB_TOPMOST);
  }
  if (written == 0) remember_export_folder(path);
}

// "Import danych dziennych...": a CSV of daily bars merged into the selected instrument's days;
// the summary says what was added, replaced and refused.
void import_daily_command() {
  SelectedNames names;
  if (!selected_names(&names)) return;
  char path[PATH_CAPACITY * 3];
  if (!shell_host(&ShellHost::open_file_name)("Import danych dziennych", path, sizeof path)) return;
  const DailyImport result = import_daily_csv(names.short_name, path);
  // The chart keeps the days it read until the instrument, the period or the day changes.
  if (result.imported()) chart_history_forget();
  platform_message_box(daily_import_summary(result).c_str(), MAIN_CAPTION,
                       (result.imported() ? MB_ICONASTERISK : MB_ICONHAND) | MB_TOPMOST);
  repaint_now();
}

// "Ustawienia ogólne ▸ Historia...": the days of trades kept; a shorter time deletes at once.
void history_settings_command() {
  uint32_t days = history_keep_days();
  const uint64_t bytes = history_disk_bytes();
  char size[96];
  if (!history_is_open())
    copy_text(size, sizeof size, "Baza historii nie jest otwarta."_pl);
  else if (bytes < 1024 * 1024)
    std::snprintf(size, sizeof size, "Rozmiar na dysku: %llu kB", static_cast<unsigned long long>((bytes + 1023) / 1024));
  else
    std::snprintf(size, sizeof size, "Rozmiar na dysku: %llu,%llu MB", static_cast<unsigned long long>(bytes >> 20),
                  static_cast<unsigned long long>((bytes & 0xFFFFF) * 10 >> 20));
  if (shell_host(&ShellHost::history_settings)(&days, size) != 1) return;
  if (days < 1 || days > HISTORY_DAYS_MAX) return;
  if (days != history_keep_days()) history_set_keep_days(days);
}

// "Nagrywanie sesji": on, into a file the person names; off, the file is closed. A recording
// begins with a connection (recording.h): switched on during one, it says so and offers the new
// connection at once; switched off before that came, it holds nothing and its file goes.
void record_command() {
  if (recording_active()) {
    if (recording_stop() == 1)
      platform_message_box("Nic nie nagrano: nie było nowego połączenia. Plik nagrania usunięto."_pl, MAIN_CAPTION,
                           MB_ICONASTERISK | MB_TOPMOST);
    return;
  }
  char suggested[64], path[PATH_CAPACITY * 3];
  const CalendarTime now = from_epoch_seconds(platform_utc_seconds(), true);
  std::snprintf(suggested, sizeof suggested, "sesja-%04u-%02u-%02u-%02u%02u.rec", now.year, now.month, now.day,
                now.hour, now.minute);
  if (!shell_host(&ShellHost::save_file_name)("Nagrywanie sesji", suggested, path, sizeof path)) return;
  const int started = recording_start(path);
  if (started == RECORDING_FAILED)
    platform_message_box("Nie można zapisać nagrania w tym pliku."_pl, MAIN_CAPTION, MB_ICONHAND | MB_TOPMOST);
  if (started != RECORDING_WAITING) return;
  if (!network_thread_running()) {  // a replay feeds the cutter: its next recorded connection
    platform_message_box("Nagrywanie zacznie się od następnego połączenia."_pl, MAIN_CAPTION,
                         MB_ICONASTERISK | MB_TOPMOST);
    return;
  }
  if (platform_message_box("Nagrywanie zacznie się od następnego połączenia, aby nagranie dało się odtworzyć. "_pl
                           "Połączyć ponownie teraz?"_pl,
                           MAIN_CAPTION, MB_ICONQUESTION | MB_YESNO | MB_TOPMOST) == IDYES)
    (void)restart_transmission();
}

void ask_exit() {
  if (platform_message_box("Zakończyć?"_pl, MAIN_CAPTION, MB_ICONQUESTION | MB_YESNO | MB_TOPMOST) != IDYES)
    return;
  g_main_window.quit_requested = true;
  shell_host(&ShellHost::close_main_window)();
}

// The chart options that views 1 and 3 each keep a flag of; the other views leave both.
void flip_view_option(uint32_t* chart_flag, uint32_t* info_flag) {
  if (g_main_view.view == VIEW_CHART)
    flip(chart_flag);
  else if (g_main_view.view == VIEW_INFO)
    flip(info_flag);
  repaint_now();
}

void show_info_page(int id) {
  InfoPage page;
  if (id == CMD_ABOUT)
    about_page(&page);
  else
    system_page(&page, g_main_window.screen_width, g_main_window.screen_height, g_main_window.dpi);
  shell_host(&ShellHost::show_page)(&page);
}

// The page "Komunikaty": what it shows counts as seen, and so does what comes while it is open; the
// left soft key's count goes with it.
void show_messages_page() {
  InfoPage page{};
  page.name = "messages";
  page.caption = "Komunikaty";
  server_messages_seen();
  shell_host(&ShellHost::show_messages)(&page);
  server_messages_seen();
  shell_host(&ShellHost::layout_changed)();
}

// The page "Portfel", drawn by the views' painter.
void show_portfolio_page() {
  InfoPage page{};
  page.name = "portfolio";
  page.caption = "Portfel";
  shell_host(&ShellHost::show_portfolio)(&page);
}

// "Dodaj transakcję...": for the selected instrument; what it changed shows at once.
void add_transaction_command() {
  SelectedNames names;
  if (!selected_names(&names)) return;
  if (run_add_transaction(names.short_name) == IDOK) repaint_now();
}

void show_view(int view) {
  switch_view(view);
  shell_host(&ShellHost::layout_changed)();
}

// "Znajdź walor...": the instrument found becomes the quote table's selection, shown in its view.
void find_watched_command() {
  int slot = -1;
  if (run_find_watched(&slot) != IDOK) return;
  set_table_selection(slot);
  if (g_main_view.view != VIEW_TABLE) show_view(VIEW_TABLE);
  ensure_selection_visible(-1);
  repaint_now();
}

// ---- lists ----

void new_list_command() {
  if (watch_list_count() >= LIST_COUNT) {
    platform_message_box(list_refusal_text(LIST_FULL), MAIN_CAPTION, MB_ICONHAND | MB_TOPMOST);
    return;
  }
  char name[LIST_NAME_BYTES + 1];
  if (run_list_name("Nowa lista:", -1, name, sizeof name) == IDOK) (void)list_new_named(name);
}

void rename_list_command() {
  char name[LIST_NAME_BYTES + 1];
  if (run_list_name("Nazwa listy:", shown_watch_list(), name, sizeof name) == IDOK) (void)list_rename_shown(name);
}

// The lists' file follows each change at once, as the settings of the menu do.
void list_changed() {
  (void)save_watch_lists();
  table_list_shown();
}

// ---- stylus ----

void open_context_menu(int client_x, int client_y) {
  const int view = g_main_view.view;
  const Menu menu = context_menu(view);
  if (!menu.items) return;
  bool checked[32] = {};
  context_menu_marks(view, checked);
  int screen_x = client_x, screen_y = client_y;
  shell_host(&ShellHost::client_to_screen)(&screen_x, &screen_y);
  const PopupPlacement where =
      context_menu_placement(client_y, view_surface(view).surface_height, screen_x, screen_y);
  const int chosen = shell_host(&ShellHost::track_popup)(menu, checked, where);
  if (chosen > 0) main_command(chosen);
}

}  // namespace

void main_window_reset() { g_main_window = MainWindowState{}; }

int list_new_named(const char* name) {
  const int index = create_watch_list(name);
  if (index < 0) {
    platform_message_box(list_refusal_text(index), MAIN_CAPTION, MB_ICONHAND | MB_TOPMOST);
    return index;
  }
  list_changed();
  return LIST_OK;
}

int list_rename_shown(const char* name) {
  const int why = rename_watch_list(name);
  if (why != LIST_OK)
    platform_message_box(list_refusal_text(why), MAIN_CAPTION, MB_ICONHAND | MB_TOPMOST);
  else
    list_changed();
  return why;
}

int list_delete_shown() {
  if (watch_list_count() <= 1) {
    platform_message_box(list_refusal_text(LIST_LAST), MAIN_CAPTION, MB_ICONHAND | MB_TOPMOST);
    return LIST_LAST;
  }
  char name[LIST_NAME_BYTES + 1];
  (void)watch_list_name(shown_watch_list(), name, sizeof name);
  char question[128 + sizeof name];
  std::snprintf(question, sizeof question,
                "Czy usunąć listę:\r\n\r\n%s ?\r\n\r\nWalory, których nie ma na innych listach, przestaną być notowane."_pl, name);
  if (platform_message_box(question, MAIN_CAPTION, MB_ICONHAND | MB_YESNO | MB_TOPMOST) != IDYES) return LIST_NONE;
  const int why = delete_watch_list();
  if (why == LIST_OK) list_changed();
  return why;
}

int list_show(int index) {
  const int why = show_watch_list(index);
  if (why == LIST_OK) table_list_shown();
  return why;
}

MainLayout main_window_layout(int width, int height, int soft_keys_height, int bar_thickness,
                              bool vertical_shown, bool horizontal_shown, int status_line_height) {
  MainLayout l{};
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (status_line_height < 0) status_line_height = 0;
  if (soft_keys_height > height) soft_keys_height = height;
  if (soft_keys_height < 0) soft_keys_height = 0;
  const int bottom = height - soft_keys_height;
  if (soft_keys_height > 0) l.soft_keys = Rect{0, bottom, width, height};
  const int status_bottom = bottom < status_line_height ? bottom : status_line_height;
  l.status_line = Rect{0, 0, width, status_line_height};
  const int reserved_right = vertical_shown ? bar_thickness : 0;
  const int reserved_bottom = horizontal_shown ? bar_thickness : 0;
  int right = width - reserved_right;
  int client_bottom = bottom - reserved_bottom;
  if (right < 0) right = 0;
  if (client_bottom < status_bottom) client_bottom = status_bottom;
  l.client = Rect{0, status_bottom, right, client_bottom};
  if (vertical_shown) l.vertical_bar = Rect{right, status_bottom, width, client_bottom};
  if (horizontal_shown) l.horizontal_bar = Rect{0, client_bottom, right, bottom};
  return l;
}

int main_command(int id) {
  if (g_main_window.creating) return COMMAND_DONE;
  if (id >= CMD_OFFERS_NONE && id <= CMD_OFFERS_5) {
    offer_lines_of_selected(id - CMD_OFFERS_NONE);
    return COMMAND_DONE;
  }
  if (id >= CMD_PERIOD_TODAY && id <= CMD_PERIOD_ALL) {
    chart_set_period(id - CMD_PERIOD_TODAY);
    repaint_now();
    return COMMAND_DONE;
  }
  if (id >= CMD_ALL_OFFERS_NONE && id <= CMD_ALL_OFFERS_5) {
    set_offer_lines_all(id - CMD_ALL_OFFERS_NONE);
    ensure_selection_visible(-1);
    repaint_now();
    return COMMAND_DONE;
  }
  switch (id) {
    case CMD_ABOUT:
    case CMD_SYSTEM: show_info_page(id); break;
    case CMD_EXIT: ask_exit(); break;
    case CMD_TRANSMISSION: cancel_reconnect(); break;
    case CMD_VIEW_TABLE: show_view(VIEW_TABLE); break;
    case CMD_VIEW_INFO: show_view(VIEW_INFO); break;
    case CMD_VIEW_TRANSACTIONS: show_view(VIEW_TRANSACTIONS); break;
    case CMD_VIEW_CHART: show_view(VIEW_CHART); break;
    case CMD_NEXT_VIEW: show_view((g_main_view.view + 1) % 4); break;
    case CMD_SERVER: run_server_dialog(); break;
    case CMD_USER: run_user_dialog(); break;
    case CMD_ADD:
      run_add_instrument();
      sort_watch_list();
      (void)save_watch_lists();  // the shown list took it
      repaint_now();
      break;
    case CMD_CHART_TYPE: {
      // The chart draws the type and flag of the first set as stored, so those are its current ones.
      int type = static_cast<int>(g_settings.typWykresu1);
      bool black_white = g_settings.WW_BWcandles1 != 0;
      run_chart_settings(&type, &black_white);
      repaint_now();
      break;
    }
    case CMD_REMOVE: remove_selected(); break;
    case CMD_VOLUME_TOTAL:
    case CMD_VOLUME_TRADES: break;  // "Pokaż wolumen" has no effect
    case CMD_NAME_SHORT:
    case CMD_NAME_FULL:
      g_settings.wNameMode = id == CMD_NAME_SHORT ? 1 : 0;
      sort_watch_list();
      sort_watch_lists_by_name();
      repaint_now();
      break;
    case CMD_VOLUME: flip_view_option(&g_settings.bWykresWolumen, &g_settings.bInfoWykresWolumen); break;
    case CMD_LOP: flip_view_option(&g_settings.bWykresLOP, &g_settings.bInfoWykresLOP); break;
    case CMD_BLACK: flip_view_option(&g_settings.bWykresBLACK, &g_settings.bInfoWykresBLACK); break;
    case CMD_REFERENCE:
      flip_view_option(&g_settings.bWykresODNIESIENIE, &g_settings.bInfoWykresODNIESIENIE);
      break;
    case CMD_BACKLIGHT:
      // Stored at once, so that a power loss keeps the choice.
      flip(&g_settings.bBacklight);
      settings_write("bBacklight", g_settings.bBacklight);
      apply_backlight();
      break;
    case CMD_AUTONET:
      flip(&g_settings.bAutonet);
      settings_write("bAutonet", g_settings.bAutonet);
      break;
    case CMD_PALETTE:
      // Stored at once like the other settings of this menu; every view takes it on the repaint.
      g_settings.Paleta = g_settings.Paleta == 1 ? 0 : 1;
      settings_write("Paleta", g_settings.Paleta);
      platform_repaint();
      break;
    case CMD_LIVE_REFRESH:
      flip(&g_settings.bLiveRefresh);
      settings_write("bLiveRefresh", g_settings.bLiveRefresh);
      break;
    case CMD_SKIP_LAST_MESSAGE: g_settings.bSkipLastMsg.store(g_settings.bSkipLastMsg.load() ? 0 : 1); break;
    case CMD_MESSAGES: show_messages_page(); break;
    case CMD_MESSAGE_BOXES:
      // Stored at once like the other settings of this menu; the next message follows it.
      g_settings.bMsgBoxes.store(g_settings.bMsgBoxes.load() ? 0 : 1);
      settings_write("bMsgBoxes", g_settings.bMsgBoxes.load());
      break;
    case CMD_QWERTY: g_settings.bQwerty = g_settings.bQwerty ? 0 : 1; break;
    case CMD_PIN: pin_selected(); break;
    case CMD_PRICE_ALERT: price_alert_of_selected(); break;
    case CMD_EXPORT_TABLE:
    case CMD_EXPORT_TRADES:
    case CMD_EXPORT_INTERVALS:
    case CMD_EXPORT_PORTFOLIO: export_command(id); break;
    case CMD_EXPORT_DAILY: export_daily_command(); break;
    case CMD_IMPORT_DAILY: import_daily_command(); break;
    case CMD_HISTORY_SETTINGS: history_settings_command(); break;
    case CMD_PORTFOLIO_SHOW: show_portfolio_page(); break;
    case CMD_COLUMN_HIDDEN:
    case CMD_COLUMN_PROFIT:
    case CMD_COLUMN_VALUE:
      // Kept in QELset.cfg with the other columns at exit; a sort by the column follows it.
      g_settings.typKolDodatkowa = static_cast<uint16_t>(id == CMD_COLUMN_HIDDEN   ? COLUMN_HIDDEN
                                                         : id == CMD_COLUMN_PROFIT ? COLUMN_PROFIT
                                                                                   : COLUMN_VALUE);
      repaint_now();
      break;
    case CMD_PORTFOLIO_ADD: add_transaction_command(); break;
    case CMD_PORTFOLIO_TRANSACTIONS:
      if (run_transaction_list() == IDOK) repaint_now();
      break;
    case CMD_RECORD: record_command(); break;
    case CMD_FIND: find_watched_command(); break;
    case CMD_FILTER:
      if (g_main_view.view != VIEW_TABLE) show_view(VIEW_TABLE);
      shell_host(&ShellHost::open_filter)();
      break;
    case CMD_KEYS: shell_host(&ShellHost::show_keys)(); break;
    case CMD_ZOOM_IN: shell_host(&ShellHost::change_zoom)(+1); break;
    case CMD_ZOOM_OUT: shell_host(&ShellHost::change_zoom)(-1); break;
    case CMD_ZOOM_DEFAULT: shell_host(&ShellHost::change_zoom)(0); break;
    case CMD_SINGLE_VIEW:
    case CMD_ALL_VIEWS:
      // Stored at once; the back-end lays the window out again in the mode asked for.
      g_settings.bPanes = id == CMD_ALL_VIEWS ? 1 : 0;
      settings_write("bPanes", g_settings.bPanes);
      shell_host(&ShellHost::layout_changed)();
      platform_repaint();
      break;
    case CMD_ZOOM_1:
    case CMD_ZOOM_1 + 1:
    case CMD_ZOOM_1 + 2:
    case CMD_ZOOM_4: shell_host(&ShellHost::set_zoom)(id - CMD_ZOOM_1 + 1); break;
    case CMD_SORT_STORED:
    case CMD_SORT_NAME:
    case CMD_SORT_PRICE:
    case CMD_SORT_CHANGE:
    case CMD_SORT_CHANGE_PERCENT:
    case CMD_SORT_VOLUME:
    case CMD_SORT_TURNOVER:
    case CMD_SORT_TIME:
    case CMD_SORT_ADDITIONAL:
    case CMD_SORT_DESCENDING: sort_command(id); break;
    case CMD_LIST_NEW: new_list_command(); break;
    case CMD_LIST_RENAME: rename_list_command(); break;
    case CMD_LIST_DELETE: (void)list_delete_shown(); break;
    default:
      if (!list_item(id)) return COMMAND_UNKNOWN;
      (void)list_show(id - CMD_LIST_FIRST);
  }
  return COMMAND_DONE;
}

bool cycle_panes(bool forward) {
  if (!g_main_view.panes) return false;
  show_view((g_main_view.view + (forward ? 1 : 3)) % 4);
  return true;
}

bool client_key_down(int vk) {
  const int before = g_main_view.view;
  if (vk == VK_TAB_KEY && cycle_panes(true)) return true;
  if (vk == VK_ESCAPE_KEY && table_filter()[0]) {
    set_table_filter("");
    return true;
  }
  if (vk == VK_MESSAGES_KEY) {
    show_messages_page();
    return true;
  }
  // Paging is the vertical bar's page step, so only the two views with a vertical bar page.
  if ((vk == VK_PRIOR_KEY || vk == VK_NEXT_KEY) && (before == VIEW_TABLE || before == VIEW_TRANSACTIONS)) {
    main_scroll(SB_VERT, vk == VK_PRIOR_KEY ? SB_PAGEUP : SB_PAGEDOWN, 0);
    return true;
  }
  const bool handled = view_key_down(vk);
  if (g_main_view.view != before) shell_host(&ShellHost::layout_changed)();
  return handled;
}

void main_scroll(int bar, int code, int position) {
  const int view = g_main_view.view;
  if (bar == SB_HORZ && view == VIEW_CHART)
    chart_zoom(code, position);
  else if (bar == SB_VERT && view == VIEW_TRANSACTIONS)
    scroll_transaction_list(code, position);
  else if (bar == SB_VERT && view == VIEW_TABLE)
    table_scroll_command(code, position);
}

void client_wheel(int notches) {
  const int view = g_main_view.view;
  const bool up = notches > 0;
  const int count = notches > 0 ? notches : -notches;
  for (int i = 0; i < count; ++i) {
    if (view == VIEW_TABLE || view == VIEW_TRANSACTIONS) {
      for (int k = 0; k < WHEEL_LINES; ++k) main_scroll(SB_VERT, up ? SB_LINEUP : SB_LINEDOWN, 0);
    } else if (view == VIEW_CHART) {
      // Up zooms in: fewer trades across the plot.
      main_scroll(SB_HORZ, up ? SB_LINEDOWN : SB_LINEUP, 0);
    }
  }
}

void main_window_screen(int screen_width, int screen_height, int bar_thickness) {
  g_main_window.screen_width = screen_width;
  g_main_window.screen_height = screen_height;
  g_main_window.bar_thickness = bar_thickness;
  platform_set_screen(screen_width, screen_height);
  platform_set_wide_screen(screen_height < screen_width);
}

void client_resized(int width, int height) {
  platform_set_wide_screen(g_main_window.screen_width > 240);
  view_surface_resize(width, height);
}

void client_laid_out() { platform_set_wide_screen(g_main_window.screen_width > 240); }

void client_button_down(int x, int y) {
  const int view = g_main_view.view;
  g_main_window.press_x = x;
  g_main_window.press_y = y;
  note_pointer_press(x, y);
  // The header sorts by the column clicked; it selects nothing and opens no menu.
  if (view == VIEW_TABLE && y >= 0 && y < ROW_HEIGHT) {
    table_header_click(x);
    return;
  }
  if (view == VIEW_TABLE) select_at(y);
  if (view == VIEW_TRANSACTIONS) return;
  if (shell_host(&ShellHost::context_gesture)(x, y)) {
    client_right_button_down(x, y);
    return;
  }
  if (view == VIEW_CHART) return;
  note_pointer_press(x, y);
  g_main_window.long_press = LONG_PRESS_START;
}

void client_button_up(int x, int y) {
  if (g_main_window.long_press <= 0) return;
  g_main_window.long_press = 0;
  g_main_window.release_x = x;
  g_main_window.release_y = y;
  if (g_main_view.view == VIEW_TABLE && x >= view_surface(VIEW_TABLE).visible_width - 5 * g_main_window.bar_thickness)
    show_table_scrollbar(REVEAL_BAR_TICKS);
}

void client_double_click(int x, int y) {
  if (g_main_view.view != VIEW_CHART) client_right_button_down(x, y);
}

void client_right_button_down(int x, int y) {
  g_main_window.press_x = x;
  g_main_window.press_y = y;
  if (g_main_view.view == VIEW_TABLE) select_at(y);
  g_main_window.long_press = 0;
  note_pointer_press(x, y);
  open_context_menu(x, y);
}

void client_tick() {
  if (g_main_window.long_press <= 0) return;
  if (--g_main_window.long_press == LONG_PRESS_FIRES) {
    g_main_window.long_press = 0;
    client_right_button_down(g_main_window.press_x, g_main_window.press_y);
  }
}

void main_window_raise() { shell_host(&ShellHost::raise_main_window)(); }

void show_alert_instrument(const char* code) {
  main_window_raise();
  // An instrument of another list than the one shown: that list is shown, so that the selection
  // is a row of the table.
  const int shown = shown_watch_list(), count = watch_list_count();
  int holding = -1;
  {
    MarketGuard guard(market_lock());
    for (int k = 0; k < count && holding < 0 && !watch_list_holds(shown, code); ++k)
      if (watch_list_holds(k, code)) holding = k;
  }
  if (holding >= 0) (void)list_show(holding);
  if (!select_instrument_by_name(code)) return;
  if (g_main_view.view != VIEW_TABLE) show_view(VIEW_TABLE);
  ensure_selection_visible(-1);
  repaint_now();
}

void show_server_messages() {
  main_window_raise();
  show_messages_page();
}

void main_window_banner_shown() {
  g_main_window.banner_shown = true;
  g_main_window.banner_ticks = 0;
}

// The banner goes once three seconds of main ticks have passed; true when it went now.
static bool banner_removal_check() {
  if (!g_main_window.banner_shown || g_main_window.banner_ticks < BANNER_TICKS) return false;
  g_main_window.banner_shown = false;
  shell_host(&ShellHost::remove_banner)();
  return true;
}

void client_painted() {
  if (banner_removal_check()) repaint_now();
}

void main_tick() {
  view_main_tick();  // the delayed repaint, the shown view's history, the quote table's bar
  ++g_main_window.backlight_ticks;
  if (g_settings.bBacklight && g_main_window.backlight_ticks % 100 == 95) keep_awake();
  if (g_main_window.banner_shown && banner_removal_check()) repaint_now();
  ++g_main_window.banner_ticks;
  session_tick();
}

const char* right_soft_key_caption() {
  static const char* const captions[4] = {"Info >", "Transakcje >", "Wykres >", "Tabela >"};
  return captions[g_main_view.view & 3];
}

const char* main_window_title() {
  static char title[sizeof MAIN_CAPTION + 96 + LIST_NAME_BYTES + 3];
  copy_text(title, sizeof title, MAIN_CAPTION);
  // The shown list's name once there is more than one to tell apart.
  if (watch_list_count() > 1) {
    char name[LIST_NAME_BYTES + 1];
    (void)watch_list_name(shown_watch_list(), name, sizeof name);
    append_text(title, sizeof title, " - ");
    append_text(title, sizeof title, name);
  }
  char filter[88];
  if (table_filter_title(filter, sizeof filter)) {
    append_text(title, sizeof title, " - ");
    append_text(title, sizeof title, filter);
  }
  return title;
}

const char* left_soft_key_caption() {
  static char caption[24];
  const int unread = server_messages_unread();
  if (unread > 0)
    std::snprintf(caption, sizeof caption, "Menu (%d)", unread);
  else
    copy_text(caption, sizeof caption, "Menu");
  return caption;
}

Shortcuts main_shortcuts() { return Shortcuts{shortcuts, static_cast<int>(sizeof shortcuts / sizeof shortcuts[0])}; }

int shortcut_command(int vk, unsigned mods) {
  for (const Shortcut& s : shortcuts)
    if (s.vk == vk && s.mods == mods) return s.command;
  return 0;
}

const Shortcut* shortcut_of(int command) {
  for (const Shortcut& s : shortcuts)
    if (s.command == command) return &s;
  return nullptr;
}

int key_help_rows(KeyHelpRow* out, int cap) {
  // The shortcuts of one command share a row: "Insert, Ctrl+N". Built once; the table is fixed.
  static char joined[sizeof command_names / sizeof command_names[0]][80];
  static bool built = false;
  if (!built) {
    for (size_t i = 0; i < sizeof command_names / sizeof command_names[0]; ++i) {
      size_t n = 0;
      for (const Shortcut& s : shortcuts) {
        const bool same = s.command == command_names[i].command ||
                          (command_names[i].command == CMD_LIST_FIRST && list_item(s.command));
        if (!same) continue;
        if (n) n += copy_text(joined[i] + n, sizeof joined[i] - n, ", ");
        n += copy_text(joined[i] + n, sizeof joined[i] - n, s.text);
      }
    }
    built = true;
  }
  int count = 0;
  auto put = [&](const char* keys, const char* action) {
    if (count < cap && out) out[count] = KeyHelpRow{keys, action};
    ++count;
  };
  put(nullptr, "Skróty"_pl);
  for (size_t i = 0; i < sizeof command_names / sizeof command_names[0]; ++i) put(joined[i], command_names[i].name);
  for (const KeyHelpRow& r : view_key_rows) put(r.keys, r.action);
  for (const KeyHelpRow& r : page_key_rows) put(r.keys, r.action);
  return count;
}

Menu main_popup_menu() {
  // "Listy" stands after "Tabela notowań", one item per list: made again at every opening, as the
  // lists and their names change while the program runs.
  constexpr int FIXED = sizeof main_popup_items / sizeof main_popup_items[0];
  static MenuItem items[FIXED + 5 + LIST_COUNT];
  static char names[LIST_COUNT][2 * LIST_NAME_BYTES + 1];  // "&" doubled: a menu text marks its key with it
  const int lists = watch_list_count();
  int n = 0;
  for (int i = 0; i < FIXED; ++i) {
    // Right after the popup "Tabela notowań", the first of the menu.
    if (i > 0 && n == i && main_popup_items[i].depth == 0 && main_popup_items[i - 1].depth > 0) {
      items[n++] = {0, 0, "Listy"};
      items[n++] = {1, CMD_LIST_NEW, "Nowa..."};
      items[n++] = {1, CMD_LIST_RENAME, "Zmień nazwę..."_pl};
      items[n++] = {1, CMD_LIST_DELETE, "Usuń..."_pl};
      items[n++] = {1, 0, nullptr};
      for (int k = 0; k < lists; ++k) {
        char name[LIST_NAME_BYTES + 1];
        (void)watch_list_name(k, name, sizeof name);
        size_t at = 0;
        for (const char* c = name; *c; ++c) {
          if (*c == '&') names[k][at++] = '&';
          names[k][at++] = *c;
        }
        names[k][at] = 0;
        items[n++] = {1, CMD_LIST_FIRST + k, names[k]};
      }
    }
    items[n++] = main_popup_items[i];
    // The backlight's item tells a person that the setting has no effect.
    if (items[n - 1].command == CMD_BACKLIGHT && g_power.service_missing)
      items[n - 1].text = "Podświetlenie ciągłe (brak usługi)"_pl;
  }
  return Menu{items, n};
}

void main_popup_marks(bool* checked) {
  bool pinned = false;
  int lines = 0;
  const bool selected = selected_state(&pinned, &lines);
  const Menu m = main_popup_menu();
  // The chart's items act on the information view's own flags there, else on the chart's.
  const bool info = g_main_view.view == VIEW_INFO;
  const uint32_t volume_hidden = info ? g_settings.bInfoWykresWolumen : g_settings.bWykresWolumen;
  const uint32_t lop_hidden = info ? g_settings.bInfoWykresLOP : g_settings.bWykresLOP;
  const uint32_t black = info ? g_settings.bInfoWykresBLACK : g_settings.bWykresBLACK;
  const uint32_t reference = info ? g_settings.bInfoWykresODNIESIENIE : g_settings.bWykresODNIESIENIE;
  // On while connected or connecting, and while a reconnect counts down, which the item cancels.
  const bool transmission = network_thread_running() || g_session.reconnect_countdown.load() > 0;
  const TableSort sort = table_sort();
  const int shown_list = CMD_LIST_FIRST + shown_watch_list();
  for (int i = 0; i < m.count; ++i) {
    const int c = m.items[i].command;
    const int lines_item = CMD_OFFERS_NONE + (lines > 5 ? 5 : lines);
    checked[i] = (c == CMD_PIN && selected && pinned) || (c == CMD_BACKLIGHT && g_settings.bBacklight) ||
                 (selected && c >= CMD_OFFERS_NONE && c <= CMD_OFFERS_5 && c == lines_item) ||
                 (c == CMD_TRANSMISSION && transmission) || (c == CMD_QWERTY && g_settings.bQwerty) ||
                 (c == CMD_VOLUME && volume_hidden == 0) || (c == CMD_LOP && lop_hidden == 0) ||
                 (c == CMD_BLACK && black == 1) || (c == CMD_REFERENCE && reference == 1) ||
                 (c == CMD_AUTONET && g_settings.bAutonet) || (c == CMD_PALETTE && g_settings.Paleta == 1) ||
                 (c == CMD_LIVE_REFRESH && g_settings.bLiveRefresh) || (c == CMD_RECORD && recording_active()) ||
                 (c == CMD_SKIP_LAST_MESSAGE && g_settings.bSkipLastMsg.load()) ||
                 (c == CMD_MESSAGE_BOXES && g_settings.bMsgBoxes.load()) ||
                 (c == CMD_SINGLE_VIEW && !g_settings.bPanes) || (c == CMD_ALL_VIEWS && g_settings.bPanes) ||
                 (c >= CMD_ZOOM_1 && c <= CMD_ZOOM_4 && c - CMD_ZOOM_1 + 1 == g_main_window.zoom) ||
                 (c >= CMD_SORT_STORED && c < CMD_SORT_DESCENDING && sort_key_of(c) == sort.key) ||
                 (c == CMD_SORT_DESCENDING && sort.key != SORT_STORED && sort.descending) ||
                 (c == CMD_NAME_SHORT && g_settings.wNameMode == 1) ||
                 (c == CMD_NAME_FULL && g_settings.wNameMode == 0) || (list_item(c) && c == shown_list) ||
                 (c == CMD_COLUMN_HIDDEN && g_settings.typKolDodatkowa == COLUMN_HIDDEN) ||
                 (c == CMD_COLUMN_PROFIT && g_settings.typKolDodatkowa == COLUMN_PROFIT) ||
                 (c == CMD_COLUMN_VALUE && g_settings.typKolDodatkowa == COLUMN_VALUE);
  }
}

bool command_checkable(int command) {
  switch (command) {
    case CMD_TRANSMISSION:
    case CMD_NAME_SHORT:
    case CMD_NAME_FULL:
    case CMD_VOLUME:
    case CMD_LOP:
    case CMD_BLACK:
    case CMD_REFERENCE:
    case CMD_BACKLIGHT:
    case CMD_AUTONET:
    case CMD_PALETTE:
    case CMD_LIVE_REFRESH:
    case CMD_SKIP_LAST_MESSAGE:
    case CMD_MESSAGE_BOXES:
    case CMD_QWERTY:
    case CMD_PIN:
    case CMD_RECORD:
    case CMD_SINGLE_VIEW:
    case CMD_ALL_VIEWS:
    case CMD_COLUMN_HIDDEN:
    case CMD_COLUMN_PROFIT:
    case CMD_COLUMN_VALUE: return true;
    default:
      return list_item(command) || (command >= CMD_OFFERS_NONE && command <= CMD_OFFERS_5) ||
             (command >= CMD_ZOOM_1 && command <= CMD_ZOOM_4) ||
             (command >= CMD_SORT_STORED && command <= CMD_SORT_DESCENDING) ||
             (command >= CMD_PERIOD_TODAY && command <= CMD_PERIOD_ALL);
  }
}

Menu context_menu(int view) {
  if (view == VIEW_TABLE) return menu_of(table_context_items);
  if (view == VIEW_CHART) return menu_of(chart_context_items);
  return Menu{nullptr, 0};
}

void context_menu_marks(int view, bool* checked) {
  const Menu m = context_menu(view);
  bool pinned = false;
  int lines = 0;
  const bool selected = view == VIEW_TABLE && selected_state(&pinned, &lines);
  const int lines_item = CMD_OFFERS_NONE + (lines > 5 ? 5 : lines);
  for (int i = 0; i < m.count; ++i) {
    const int c = m.items[i].command;
    if (view == VIEW_TABLE)
      checked[i] = selected && (c == lines_item || (c == CMD_PIN && pinned));
    else
      checked[i] = (c == CMD_VOLUME && g_settings.bWykresWolumen == 0) || (c == CMD_LOP && g_settings.bWykresLOP == 0) ||
                   (c == CMD_BLACK && g_settings.bWykresBLACK == 1) ||
                   (c == CMD_REFERENCE && g_settings.bWykresODNIESIENIE == 1) ||
                   (c == CMD_PERIOD_TODAY + chart_period());
  }
}

PopupPlacement context_menu_placement(int client_y, int client_height, int screen_x, int screen_y) {
  // The half is judged in the client's own pixels: the screen point is zoomed and offset by the
  // window's place, so against the client's height it would almost always lie in the lower half.
  if (client_y < client_height / 2) return PopupPlacement{screen_x, screen_y + POPUP_GAP, true};
  return PopupPlacement{screen_x, screen_y - POPUP_GAP, false};
}

