// SPDX-License-Identifier: GPL-3.0-or-later
// Every host of the window front-end in one place: the structs the core calls through, and the one
// function that installs them all; see qt_install.h. The members that only forward to the main
// window live here; the others are named beside their struct (qt_host.cpp, power_dbus.cpp,
// notify_dbus.cpp, dialog_network.cpp).
#include "frontends/qt/qt_install.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <cstring>

#include "dialogs/dialogs.h"
#include "frontends/qt/dialog_pages.h"
#include "frontends/qt/notify_dbus.h"
#include "frontends/qt/power_dbus.h"
#include "frontends/qt/qt_host.h"
#include "frontends/qt/qt_window.h"
#include "frontends/qt/history_page.h"
#include "frontends/qt/messages_page.h"
#include "frontends/qt/portfolio_pages.h"
#include "market/alerts.h"
#include "market/server_messages.h"
#include "net/session.h"
#include "shell/main_window.h"

namespace {

// ---- the shell host ----

int shell_track_popup(Menu menu, const bool* checked, PopupPlacement where) {
  QtMainWindow* window = qt_window();
  return window ? window->track_popup(menu, checked, where) : 0;
}
bool shell_context_gesture(int, int) { return false; }  // the long-press countdown does it
void shell_client_to_screen(int* x, int* y) {
  if (QtMainWindow* window = qt_window()) window->client_to_screen(x, y);
}
void shell_layout_changed() {
  if (QtMainWindow* window = qt_window()) window->relayout();
}
void shell_show_banner() {
  if (QtMainWindow* window = qt_window()) window->show_banner();
}
void shell_remove_banner() {
  if (QtMainWindow* window = qt_window()) window->remove_banner();
}
void shell_show_main_window() {
  if (QtMainWindow* window = qt_window()) {
    window->restore_geometry();  // the registry is open from here on
    window->show();
    window->relayout();
    window->start_timers();
  }
}
void shell_close_main_window() {
  if (QtMainWindow* window = qt_window()) window->close_main_window();
}
void shell_show_page(InfoPage* page) {
  if (QtMainWindow* window = qt_window()) window->show_page(page);
}

// The user's documents folder; the home folder where there is none (Qt names ~/Documents even
// when it was never made, and a dialog given a missing folder opens in the working folder).
QString documents_folder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return folder.isEmpty() || !QDir(folder).exists() ? QDir::homePath() : folder;
}

// A file dialog's answer into out as UTF-8: 1, or 0 when none was chosen or it does not fit.
int chosen_file(const QString& chosen, char* out, int cap) {
  if (chosen.isEmpty() || cap <= 0) return 0;
  const QByteArray utf8 = chosen.toUtf8();
  if (utf8.size() >= cap) return 0;
  std::memcpy(out, utf8.constData(), static_cast<size_t>(utf8.size()));
  out[utf8.size()] = 0;
  return 1;
}

// Qt's save dialog with the suggested name, in the documents folder unless it names its own.
int shell_save_file_name(const char* caption, const char* suggested, char* out, int cap) {
  const QString start = QString::fromUtf8(suggested);
  const QString path = QDir::isAbsolutePath(start) ? start : QDir(documents_folder()).filePath(start);
  return chosen_file(QFileDialog::getSaveFileName(qt_window(), qt_text(caption), path), out, cap);
}

// Qt's open dialog, in the documents folder, offering CSV files first.
int shell_open_file_name(const char* caption, char* out, int cap) {
  return chosen_file(QFileDialog::getOpenFileName(qt_window(), qt_text(caption), documents_folder(),
                                                  QStringLiteral("CSV (*.csv *.CSV *.txt);;*")),
                     out, cap);
}

void shell_show_messages(InfoPage* page) {
  if (QtMainWindow* window = qt_window(); window && !window->page) window->run_page(new MessagesPage(window, page));
}

void shell_show_portfolio(InfoPage* page) {
  if (QtMainWindow* window = qt_window(); window && !window->page) window->run_page(new PortfolioPage(window, page));
}

void shell_raise_main_window() {
  if (QtMainWindow* window = qt_window()) window->raise_main_window();
}
void shell_change_zoom(int step) {
  if (QtMainWindow* window = qt_window()) window->change_zoom(step);
}
void shell_set_zoom(int zoom) {
  if (QtMainWindow* window = qt_window()) window->set_zoom(zoom);
}
void shell_show_keys() {
  if (QtMainWindow* window = qt_window()) window->show_keys();
}
void shell_open_filter() {
  if (QtMainWindow* window = qt_window()) window->open_filter();
}

// ---- the dialog host: each dialog a page of the main window ----

template <typename Page, typename State>
int show_page_of(State* state) {
  QtMainWindow* window = qt_window();
  return window ? window->run_page(new Page(window, state)) : IDCANCEL;
}

const ShellHost qt_shell_host = {
    .track_popup = shell_track_popup,
    .context_gesture = shell_context_gesture,
    .client_to_screen = shell_client_to_screen,
    .layout_changed = shell_layout_changed,
    .show_banner = shell_show_banner,
    .remove_banner = shell_remove_banner,
    .show_main_window = shell_show_main_window,
    .close_main_window = shell_close_main_window,
    .show_page = shell_show_page,
    .raise_main_window = shell_raise_main_window,
    .save_file_name = shell_save_file_name,
    .backlight_changed = dbus_backlight_changed,
    .keep_awake = dbus_keep_awake,
    .show_messages = shell_show_messages,
    .change_zoom = shell_change_zoom,
    .set_zoom = shell_set_zoom,
    .show_keys = shell_show_keys,
    .open_filter = shell_open_filter,
    .open_file_name = shell_open_file_name,
    .history_settings = qt_history_settings,
    .show_portfolio = shell_show_portfolio,
};

const DialogHost qt_dialog_host = {
    .group_dialog = show_page_of<GroupPage, AddInstrument>,
    .add_dialog = show_page_of<AddPage, AddInstrument>,
    .server_dialog = show_page_of<ServerPage, ServerDialog>,
    .user_dialog = show_page_of<UserPage, UserDialog>,
    .chart_dialog = show_page_of<ChartPage, ChartSettingsDialog>,
    .price_alert_dialog = show_page_of<PriceAlertPage, PriceAlertDialog>,
    .find_dialog = show_page_of<FindPage, FindWatched>,
    .list_name_dialog = show_page_of<ListNamePage, ListNameDialog>,
    .transaction_dialog = show_page_of<AddTransactionPage, AddTransactionDialog>,
    .transaction_list_dialog = show_page_of<TransactionListPage, TransactionListDialog>,
};

// The login prompt is the user dialog, shown through the dialog host as a page.
const SessionHooks qt_session_hooks = {.login_dialog = login_dialog, .choose_network = qt_network_dialog};

const AlertHooks qt_alert_hooks = {.fired = dbus_alert_fired};

// NET: a server message is told by a desktop notification, and the left soft key counts it.
void qt_server_message(const ServerMessage& message) {
  dbus_server_message(message);
  qt_post_to_ui([] {
    if (QtMainWindow* window = qt_window()) window->show_unread();
  });
}
const ServerMessageHooks qt_server_message_hooks = {.received = qt_server_message};

}  // namespace

void qt_install_hosts(QtMainWindow* window) {
  if (!window) {
    platform_set_host(nullptr);
    qt_host_attach(nullptr);
    shell_set_host(nullptr);
    dialogs_set_host(nullptr);
    set_session_hooks(nullptr);
    set_alert_hooks(nullptr);
    set_server_message_hooks(nullptr);
    return;
  }
  qt_host_attach(window);
  platform_set_host(qt_platform_host());
  shell_set_host(&qt_shell_host);
  dialogs_set_host(&qt_dialog_host);
  set_session_hooks(&qt_session_hooks);
  set_alert_hooks(&qt_alert_hooks);
  set_server_message_hooks(&qt_server_message_hooks);
}
