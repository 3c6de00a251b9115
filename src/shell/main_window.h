// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's logic without a window system: the command dispatch, the key and stylus
// handling of the drawing client window, the child-window layout, the menu bar's popup and the two
// context menus with their check marks, the splash banner's removal and the 100 ms main tick.
//
// A back-end (Qt, or the headless program) owns the real windows and calls the entry points below
// on the user-interface thread; everything here runs on that thread only. What the back-end must
// do in return (open a popup, show a dialog page, close the window) comes through ShellHost.
#pragma once

#include <cstdint>

#include "gfx/surface.h"
#include "platform/installed_host.h"
#include "shell/about.h"

// Command ids of the menus, soft keys and context menus (the resource values).
enum : int {
  CMD_ABOUT = 212,
  CMD_EXIT = 213,
  CMD_TRANSMISSION = 225,
  CMD_VIEW_TABLE = 226,
  CMD_VIEW_INFO = 227,
  CMD_VIEW_TRANSACTIONS = 229,
  CMD_VIEW_CHART = 230,
  CMD_SERVER = 273,
  CMD_REMOVE = 274,
  CMD_OFFERS_NONE = 283,   // 283 "Brak", 284 … 288 "1 oferta" … "5 ofert" for the selected entry
  CMD_OFFERS_5 = 288,
  CMD_VOLUME_TOTAL = 292,
  CMD_VOLUME_TRADES = 293,
  CMD_ADD = 294,
  CMD_NAME_SHORT = 296,
  CMD_NAME_FULL = 297,
  CMD_ALL_OFFERS_NONE = 300,  // 300 "Brak", 301 … 305 for every entry
  CMD_ALL_OFFERS_5 = 305,
  CMD_VOLUME = 307,
  CMD_LOP = 308,
  CMD_SYSTEM = 312,
  CMD_BACKLIGHT = 313,
  CMD_AUTONET = 314,
  CMD_NEXT_VIEW = 323,
  CMD_USER = 326,
  CMD_BLACK = 377,
  CMD_SKIP_LAST_MESSAGE = 380,
  CMD_QWERTY = 381,
  CMD_REFERENCE = 382,
  CMD_PIN = 385,
  CMD_CHART_TYPE = 386,
  CMD_PALETTE = 387,  // "Kolory dla daltonistów": the blue and orange rise and fall colours
  CMD_LIVE_REFRESH = 390,  // "Odświeżanie na bieżąco": the window paints data as it arrives
  CMD_PRICE_ALERT = 391,   // "Alarm cenowy...": the levels of the selected instrument
  CMD_EXPORT_TABLE = 392,  // "Eksport CSV": the quote table, the selection's transactions, its intervals
  CMD_EXPORT_TRADES = 393,
  CMD_EXPORT_INTERVALS = 394,
  CMD_RECORD = 395,        // "Nagrywanie sesji": what the server sends, appended to a recording
  CMD_MESSAGES = 396,      // "Komunikaty...": the page of the server's messages of the day
  CMD_MESSAGE_BOXES = 397, // "Komunikaty w okienkach": each server message in a box as well
  CMD_MENU = 401,  // the left soft key: opens the popup "Menu"
  CMD_KEYS = 402,          // "Klawisze...": the page that lists every key of the window (F1)
  CMD_FIND = 403,          // "Znajdź walor...": a watched instrument found by its name (Ctrl+G)
  CMD_ZOOM_IN = 404,       // the window's zoom a step larger (Ctrl+=), smaller (Ctrl+-), or the
  CMD_ZOOM_OUT = 405,      // screen's own again (Ctrl+0)
  CMD_ZOOM_DEFAULT = 406,
  CMD_SINGLE_VIEW = 407,   // "Jeden widok": one view at a time with the view-switch soft key
  CMD_ALL_VIEWS = 408,     // "Wszystkie widoki": the four views in panes when the window is wide enough
  CMD_ZOOM_1 = 409,        // "Powiększenie 1×" … "4×": that zoom, stored as "Zoom"
  CMD_ZOOM_4 = 412,
  CMD_SORT_STORED = 413,   // "Sortuj według ▸ Kolejność listy": the watch list's own order
  CMD_SORT_NAME = 414,     // "Nazwa" … "Kolumna dodatkowa": that column ascending, a second time
  CMD_SORT_PRICE = 415,    // reversed
  CMD_SORT_CHANGE = 416,
  CMD_SORT_CHANGE_PERCENT = 417,
  CMD_SORT_VOLUME = 418,
  CMD_SORT_TURNOVER = 419,
  CMD_SORT_TIME = 420,
  CMD_SORT_ADDITIONAL = 421,
  CMD_SORT_DESCENDING = 422,  // "Malejąco": the sort's direction reversed
  CMD_FILTER = 423,        // "Filtruj...": the filter line over the table (Ctrl+F)
  CMD_LIST_NEW = 430,      // "Listy ▸ Nowa...": a new empty list, shown at once
  CMD_LIST_RENAME = 431,   // "Zmień nazwę...": the shown list's name
  CMD_LIST_DELETE = 432,   // "Usuń...": the shown list, asked first; never the last one
  CMD_LIST_FIRST = 433,    // one item per list, 433 the first (Ctrl+1) … 448 the sixteenth:
  CMD_LIST_LAST = 448,     // that list shown in the table
  CMD_HISTORY_SETTINGS = 470,  // "Historia...": the days of trades the history keeps, its size on disk
  CMD_IMPORT_DAILY = 471,      // "Import danych dziennych...": a CSV of daily bars into the selection's history
  CMD_EXPORT_DAILY = 472,      // "Eksport CSV ▸ Dane dzienne": the selection's stored daily bars
  CMD_PERIOD_TODAY = 480,  // "Okres ▸ Dziś" … "Wszystko": the chart's period, CMD_PERIOD_TODAY + the
  CMD_PERIOD_ALL = 485,    // period's number
  CMD_PORTFOLIO_SHOW = 450,          // "Portfel ▸ Pokaż portfel": the page of the positions
  CMD_PORTFOLIO_ADD = 451,           // "Portfel ▸ Dodaj transakcję...": a buy or sell of the selection
  CMD_PORTFOLIO_TRANSACTIONS = 452,  // "Portfel ▸ Lista transakcji...": the list, one deleted at a time
  CMD_EXPORT_PORTFOLIO = 453,        // "Eksport CSV ▸ Portfel": positions and transactions
  CMD_COLUMN_HIDDEN = 454,           // "Portfel ▸ Kolumna dodatkowa ▸ Brak", "Zysk", "Wartość": what the
  CMD_COLUMN_PROFIT = 455,           // table's additional column shows (typKolDodatkowa)
  CMD_COLUMN_VALUE = 456,
};

// What main_command did.
enum : int {
  COMMAND_DONE = 0,
  COMMAND_UNKNOWN = -1,       // not a command of this window: the back-end's default handling
  COMMAND_NOT_BUILT = 1,      // its dialog does not exist yet; nothing was done
};

// One line of a menu. A submenu is an item with command 0 and a text, followed by its items one
// level deeper; a separator has command 0 and no text.
struct MenuItem {
  uint8_t depth;     // 0 at the top of the popup
  int command;       // 0 for a submenu title or a separator
  const char* text;  // CP1250; nullptr for a separator
};

struct Menu {
  const MenuItem* items;  // nullptr when the view has no such menu
  int count;
};

// Where a context menu goes, in screen pixels.
struct PopupPlacement {
  int x;         // horizontal centre of the menu
  int y;         // the menu's top edge (below) or bottom edge (above)
  bool below;    // true: hangs below the point; false: stands above it, aligned by its bottom edge
};

// The child windows of the main window in its client coordinates; a hidden bar is all zeros.
struct MainLayout {
  Rect status_line;
  Rect client;           // the drawing client window
  Rect vertical_bar;
  Rect horizontal_bar;
  Rect soft_keys;        // the bottom bar with the two soft keys and the transmission icon
};

inline constexpr int STATUS_LINE_HEIGHT = 20;

// Lays out the main window of width × height: the soft-key bar at the bottom (soft_keys_height,
// 0 while a dialog page hides it), the status line across the top (status_line_height), the
// drawing client window below it, less the thickness of each shown scroll bar at its right or
// bottom edge.
MainLayout main_window_layout(int width, int height, int soft_keys_height, int bar_thickness,
                              bool vertical_shown, bool horizontal_shown,
                              int status_line_height = STATUS_LINE_HEIGHT);

// The services the back-end gives the main window. Installed once before start-up by
// shell_set_host; nullptr (or a null member) keeps the default named beside each: a window
// that shows nothing.
// Every member is called on the user-interface thread.
struct ShellHost {
  // Opens a context menu at the placement with its check marks (checked[i] for items[i]) and
  // returns the chosen command, 0 when dismissed. Default: 0 (the headless back-end remembers it for tests).
  int (*track_popup)(Menu menu, const bool* checked, PopupPlacement where) = nullptr;
  // The shell's tap-and-hold recogniser at a press point: true when it saw the context gesture.
  // Default: false, so the long-press countdown opens the menu.
  bool (*context_gesture)(int x, int y) = nullptr;
  // Converts a point of the drawing client window to screen pixels. Default: unchanged.
  void (*client_to_screen)(int* x, int* y) = nullptr;
  // The right soft key's caption or the scroll bars changed: lay the window out again.
  void (*layout_changed)() = nullptr;
  // Start-up reached the splash banner: put it up, top-most and centred on the screen, until
  // remove_banner. Default: nothing.
  void (*show_banner)() = nullptr;
  // Takes the splash banner away and brings the main window forward.
  void (*remove_banner)() = nullptr;
  // Start-up created the main window: show it laid out and start its timers, whose main tick takes
  // the banner away, before the automatic connect, which may wait in the login prompt. Default:
  // nothing (the back-end runs its ticks once start-up has returned).
  void (*show_main_window)() = nullptr;
  // Destroys the main window, which ends the program's loop. Default: nothing (the flag is set).
  void (*close_main_window)() = nullptr;
  // Shows a read-only page (about, system information) over the main window, its soft keys in
  // place of the main ones, until page_soft_key or page_deactivated ends it. Default: nothing.
  void (*show_page)(InfoPage* page) = nullptr;
  // A second copy of the program asked for this one: raise the main window and activate it.
  // Default: nothing.
  void (*raise_main_window)() = nullptr;
  // Asks where to save a file (caption CP1250; suggested in UTF-8: a file name, which starts in the
  // documents folder, or a whole path that starts in its own folder): the chosen path
  // (UTF-8, at most cap - 1 bytes) into out and 1, or 0 when cancelled. Default: 0 (the program
  // has its export command).
  int (*save_file_name)(const char* caption, const char* suggested, char* out, int cap) = nullptr;
  // The backlight values changed: on = the screen must stay lit (inhibit the screen saver), off =
  // the system's own timeouts rule again (release the inhibition). Default: nothing.
  void (*backlight_changed)(bool on) = nullptr;
  // Resets the system's idle timers (simulate user activity), every 10 s while the screen must stay
  // lit. Default: nothing.
  void (*keep_awake)() = nullptr;
  // Shows the page "Komunikaty" (page->caption): the server's messages of the day
  // (market/server_messages.h), newest first, read again while it is open, until page_soft_key or
  // page_deactivated ends it. Default: nothing.
  void (*show_messages)(InfoPage* page) = nullptr;
  // The window's zoom: step +1 or -1 from the zoom in use (kept within what the window draws at),
  // 0 back to the screen's own; the choice is stored as "Zoom". Default: nothing.
  void (*change_zoom)(int step) = nullptr;
  // The window's zoom set to 1..4 (kept within what the window draws at), stored as "Zoom".
  // Default: nothing.
  void (*set_zoom)(int zoom) = nullptr;
  // Shows the page "Klawisze" (the rows of key_help_rows) until a soft key or a loss of
  // activation ends it. Default: nothing.
  void (*show_keys)() = nullptr;
  // Opens the filter line over the quote table with the keys in it; each change of its text goes
  // to set_table_filter, Escape clears it. Default: nothing (the headless program's command
  // "filter TEXT" types it).
  void (*open_filter)() = nullptr;
  // Asks which file to open (caption CP1250): the chosen path (UTF-8, at most cap - 1 bytes) into
  // out and 1, or 0 when cancelled. Default: 0.
  int (*open_file_name)(const char* caption, char* out, int cap) = nullptr;
  // Shows the page "Historia": the days of trades kept (*days, 1..3650, which the page may change)
  // and the database's size on disk (size_text, CP1250). 1 when ended by "OK", 0 otherwise.
  // Default: 0.
  int (*history_settings)(uint32_t* days, const char* size_text) = nullptr;
  // Shows the page "Portfel" (page->caption): paint_portfolio_page (views/portfolio_view.h) at the
  // page's size, drawn again while it is open, until page_soft_key or page_deactivated ends it.
  // Default: nothing.
  void (*show_portfolio)(InfoPage* page) = nullptr;
};
void shell_set_host(const ShellHost* host);
// The installed host, as the shell's own files call it: shell_host(&ShellHost::member)(...).
extern InstalledHost<ShellHost> shell_host;

// The main window's own state (the view index and the delayed repaint live in g_main_view).
struct MainWindowState {
  bool creating = false;         // commands are ignored while the windows are being created
  bool quit_requested = false;   // "&Koniec" was confirmed: the loop ends
  int screen_width = 240;
  int screen_height = 320;
  int press_x = 0, press_y = 0;      // client point of the last stylus press
  int release_x = 0, release_y = 0;  // and of the release that ended a long-press countdown
  int long_press = 0;            // drawing-client ticks left of the long-press countdown, 0 = off
  int bar_thickness = 0;         // width of a vertical scroll bar, as the back-end reports it
  int dpi = 0;                   // dots per inch of the screen, as the back-end reports it
  int zoom = 1;                  // surface pixels are zoom × zoom device pixels, as the back-end reports it
  uint32_t backlight_ticks = 0;  // main ticks, for the keep-awake every 10 s
  uint32_t banner_ticks = 0;     // main ticks since the timer started; the banner goes after 30
  bool banner_shown = false;     // the splash banner is up
};
extern MainWindowState g_main_window;

// Back to the state of a fresh start (tests).
void main_window_reset();

// ---- entry points the back-end calls ----

// A command from the menu bar, a soft key or a context menu: COMMAND_DONE, COMMAND_UNKNOWN or
// COMMAND_NOT_BUILT.
int main_command(int id);
// The key that opens the page "Komunikaty" (K), in every view.
inline constexpr int VK_MESSAGES_KEY = 'K';

// WM_KEYDOWN of either window (Page Up and Page Down included); true when handled. With the panes
// on show, Tab gives the keys to the next pane.
inline constexpr int VK_TAB_KEY = 0x09;
bool client_key_down(int vk);
// With the panes on show, the keys go to the next pane (forward) or the one before, as Tab and
// Shift+Tab move them; false when the window shows a single view.
bool cycle_panes(bool forward);

// ---- the desktop's shortcuts ----

// Virtual-key codes the shortcuts use beyond those of the views.
inline constexpr int VK_INSERT_KEY = 0x2D;
inline constexpr int VK_DELETE_KEY = 0x2E;
inline constexpr int VK_F1_KEY = 0x70;
inline constexpr int VK_F5_KEY = 0x74;
inline constexpr int VK_PLUS_KEY = 0xBB;   // the "=" and "+" key
inline constexpr int VK_MINUS_KEY = 0xBD;  // the "-" key
// Modifiers of a shortcut; Shift plays no part.
enum : unsigned { SHORTCUT_CTRL = 1u };

// One key of the main window that runs a command as its menu item does.
struct Shortcut {
  int vk;            // virtual-key code
  unsigned mods;     // 0 or SHORTCUT_CTRL
  int command;       // what it runs through main_command
  const char* text;  // the key as the page "Klawisze" writes it, CP1250
};
// Every shortcut, in the order of the page "Klawisze"; a command's first one is the one its menu
// item shows.
struct Shortcuts {
  const Shortcut* items;
  int count;
};
Shortcuts main_shortcuts();
// The command of a key with its modifiers, 0 when it is no shortcut.
int shortcut_command(int vk, unsigned mods);
// The first shortcut of a command, nullptr when it has none.
const Shortcut* shortcut_of(int command);

// One row of the page "Klawisze": the keys and what they do (CP1250); a row without keys heads
// the rows below it.
struct KeyHelpRow {
  const char* keys;    // nullptr for a heading
  const char* action;
};
// The rows of the page into out (at most cap of them): every shortcut of main_shortcuts with its
// command, the views' keys and the mouse, the keys of the pages and of the add list. Returns
// how many there are; the texts live as long as the program.
int key_help_rows(KeyHelpRow* out, int cap);
// The mouse wheel over the drawing client window turned by notches (above 0 away from the user):
// the table and the transaction list scroll three lines a notch, the chart zooms a step a notch.
void client_wheel(int notches);
// WM_VSCROLL (bar SB_VERT) and WM_HSCROLL (SB_HORZ) of the main window with the scroll code.
void main_scroll(int bar, int code, int position);
// The screen's size (start-up and every resize of the main window) and the bar thickness: the
// wide-screen flag follows "less high than wide".
void main_window_screen(int screen_width, int screen_height, int bar_thickness);
// The drawing client window got width × height: the wide-screen flag follows "screen wider than
// 240", the surface is made again at that size.
void client_resized(int width, int height);
// The window was laid out again (its size changed or not, in panes or not): the wide-screen flag
// follows "screen wider than 240" again, which main_window_screen set by the screen's shape.
void client_laid_out();
// Stylus messages of the drawing client window, client pixels.
void client_button_down(int x, int y);
void client_button_up(int x, int y);
void client_double_click(int x, int y);
void client_right_button_down(int x, int y);
// The drawing client window's 100 ms timer: the long-press countdown.
void client_tick();
// A paint of the drawing client window has finished: the banner may go now.
void client_painted();
// The main window's 100 ms timer, in its fixed order: delayed repaint, history requests, the quote
// table's scroll bar, keep-awake, banner, session tick.
void main_tick();
// The splash banner was put up (start-up).
void main_window_banner_shown();
// A second copy asked for the window (the main tick found its request): raise it.
void main_window_raise();
// A desktop notification was clicked: the window comes up with the alert's instrument selected in
// the quote table, shown in its view (only raised when the instrument is no longer watched), or
// with the page "Komunikaty" for a server message. UI thread, outside any page or menu.
void show_alert_instrument(const char* code);
void show_server_messages();

// ---- what the back-end shows ----

// The main window's title (CP1250): the program's caption, with more than one list " - NAME" of
// the shown one, and while the table is filtered " - filtr: TEXT (N z M)". Valid until the next call.
const char* main_window_title();
// Escape: VK_ESCAPE_KEY clears the table's filter (client_key_down).
inline constexpr int VK_ESCAPE_KEY = 0x1B;

// The list commands as their dialogs end, also the headless program's "list" commands: a refusal
// is told in a box. LIST_OK or the refusal (market/watch_lists.h).
int list_new_named(const char* name);     // a new list of that name, shown
int list_rename_shown(const char* name);  // the shown list renamed
int list_delete_shown();                  // asks "Czy usunąć listę…"; LIST_NONE when not confirmed
int list_show(int index);                 // list index shown in the table

// The right soft key's caption (CP1250) for the current view: the view that comes next.
const char* right_soft_key_caption();
// The left soft key's caption: "Menu", or "Menu (N)" while N server messages wait unread. Valid
// until the next call.
const char* left_soft_key_caption();
// The popup "Menu" of the left soft key and its check marks as computed when it opens (checked
// receives one flag per item).
Menu main_popup_menu();
void main_popup_marks(bool* checked);
// Whether a command's item is a toggle or a choice, shown with its check box whether set or not.
bool command_checkable(int command);
// The context menu of view 0 or 3 (items nullptr in views 1 and 2) and its marks on opening.
Menu context_menu(int view);
void context_menu_marks(int view, bool* checked);
// Where a context menu opened at a point goes: below it in the upper half of the drawing client,
// above it in the lower. client_y and client_height are in surface pixels, (screen_x, screen_y) is
// the same point on the screen, where the menu is placed.
PopupPlacement context_menu_placement(int client_y, int client_height, int screen_x, int screen_y);
