// The windowed program's run: the application object, the hosts, start-up, the event loop and the
// orderly shutdown; SIGTERM and SIGINT close the window like its close button, and during start-up
// make it give up.
#include "frontends/qt/qt_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QSocketNotifier>
#include <csignal>
#include <memory>
#include <cstring>

#include "dialogs/dialogs.h"
#include "net/session.h"
#include "frontends/qt/dialog_pages.h"
#include "frontends/qt/notify_dbus.h"
#include "frontends/qt/paint_trace.h"
#include "frontends/qt/power_dbus.h"
#include "frontends/qt/qt_identity.h"
#include "frontends/qt/qt_host.h"
#include "frontends/qt/qt_window.h"
#include "shell/about.h"
#include "shell/app.h"
#include "shell/main_window.h"
#include "util/text.h"

namespace {

QtMainWindow* g_window = nullptr;  // UI thread; the window of this run while it exists
int g_signal_pipe[2] = {-1, -1};   // written by the signal handler, read on the UI thread
const char* g_snapshot_dir = nullptr;  // --snapshot-dir, set before the run

// What the signal handler asks of the UI thread, one byte each.
enum : char { SIGNAL_CLOSE = 1, SIGNAL_SNAPSHOT = 2 };

void on_signal(int number) {
  const char byte = number == SIGUSR1 ? SIGNAL_SNAPSHOT : SIGNAL_CLOSE;
  // Nothing else is safe here; a full pipe means a close is on its way anyway.
  [[maybe_unused]] ssize_t n = ::write(g_signal_pipe[1], &byte, 1);
}

int shell_track_popup(Menu menu, const bool* checked, PopupPlacement where) {
  return g_window ? g_window->track_popup(menu, checked, where) : 0;
}
bool shell_context_gesture(int, int) { return false; }  // the long-press countdown does it
void shell_client_to_screen(int* x, int* y) {
  if (g_window) g_window->client_to_screen(x, y);
}
void shell_layout_changed() {
  if (g_window) g_window->relayout();
}
void shell_remove_banner() {
  if (g_window) g_window->remove_banner();
}
void shell_close_main_window() {
  if (g_window) g_window->close_main_window();
}
void shell_show_page(InfoPage* page) {
  if (g_window) g_window->show_page(page);
}
// Qt's save dialog, starting in the documents folder with the suggested name.
int shell_save_file_name(const char* caption, const char* suggested, char* out, int cap) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  const QString chosen = QFileDialog::getSaveFileName(g_window, qt_text(caption),
                                                      QDir(folder).filePath(QString::fromUtf8(suggested)));
  if (chosen.isEmpty() || cap <= 0) return 0;
  const QByteArray utf8 = chosen.toUtf8();
  if (utf8.size() >= cap) return 0;
  std::memcpy(out, utf8.constData(), static_cast<size_t>(utf8.size()));
  out[utf8.size()] = 0;
  return 1;
}

void shell_raise_main_window() {
  if (g_window) g_window->raise_main_window();
}

const ShellHost qt_shell_host = {shell_track_popup,      shell_context_gesture,   shell_client_to_screen,
                                 shell_layout_changed,   shell_remove_banner,     shell_close_main_window,
                                 shell_show_page,        shell_raise_main_window, shell_save_file_name};
// The login prompt is the user dialog, shown through the dialog host as a page.
const SessionHooks qt_session_hooks = {.login_dialog = login_dialog};

}  // namespace

void qt_program_install(QtMainWindow* window) {
  g_window = window;
  qt_host_install(window);
  shell_set_host(window ? &qt_shell_host : nullptr);
  qt_dialogs_install(window);
  set_session_hooks(window ? &qt_session_hooks : nullptr);
}

void qt_program_set_snapshot_dir(const char* folder) { g_snapshot_dir = folder; }

int run_window_program(const char* home_option, int argc, char** argv) {
  QApplication application(argc, argv);
  qt_set_program_identity();
  application.setQuitOnLastWindowClosed(false);  // the main window's close ends the loop, nothing else

  DbusPowerRun power;  // before start-up switches continuous backlight on, past shutdown's release
  DbusAlertNotifier notifier;  // before start-up reads the alerts, past shutdown's last handler
  int code = 0;
  {
    QtMainWindow window;
    qt_program_install(&window);
    // Signals reach the UI thread through a pipe, read in whatever loop runs: the program's, or the
    // one of a box or of the login prompt that start-up waits in.
    const bool piped = ::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) == 0;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    std::unique_ptr<QSocketNotifier> signal_notifier;
    if (piped) {
      signal_notifier = std::make_unique<QSocketNotifier>(g_signal_pipe[0], QSocketNotifier::Read);
      QObject::connect(signal_notifier.get(), &QSocketNotifier::activated, &window, [&window] {
        char drain[16];
        bool close = false, snapshot = false;
        for (ssize_t n; (n = ::read(g_signal_pipe[0], drain, sizeof drain)) > 0;)
          for (ssize_t i = 0; i < n; ++i) {
            close = close || drain[i] == SIGNAL_CLOSE;
            snapshot = snapshot || drain[i] == SIGNAL_SNAPSHOT;
          }
        if (snapshot) (void)window.write_snapshot();  // a failure leaves no file, which the asker sees
        if (close) window.close();  // as the close button: the full shutdown, no question
      });
      if (g_snapshot_dir) {
        window.set_snapshot_dir(g_snapshot_dir);
        sigaction(SIGUSR1, &action, nullptr);
      }
      sigaction(SIGTERM, &action, nullptr);
      sigaction(SIGINT, &action, nullptr);
    }
    // A close while start-up still runs (a signal, or the close button of the window the login
    // prompt shows) cannot end a loop that has not begun: start-up gives up instead, and the box or
    // prompt it waits in closes as a stop closes it (the prompt went with the window's pages).
    bool starting = true;
    QObject::connect(&window, &QtMainWindow::closed, &application, [&starting] {
      if (!starting) {
        QCoreApplication::quit();
        return;
      }
      app_stop_starting();
      qt_end_every_box();
    });
    paint_trace_start();
    const AppStart started = app_start(home_option);
    starting = false;
    if (started == AppStart::running) {
      window.show_banner();
      window.show();
      window.relayout();
      window.start_timers();
      code = application.exec();
      window.hide();
      app_shutdown();
    }
    // From here a signal has its default action again: nothing is left to end in order.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    if (g_snapshot_dir) std::signal(SIGUSR1, SIG_DFL);
    signal_notifier.reset();
    if (piped) {
      ::close(g_signal_pipe[0]);
      ::close(g_signal_pipe[1]);
      g_signal_pipe[0] = g_signal_pipe[1] = -1;
    }
    qt_program_install(nullptr);
  }
  paint_trace_finish();
  return code;
}
