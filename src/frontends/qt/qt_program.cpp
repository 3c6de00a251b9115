// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed program's run: the application object, the hosts, start-up, the event loop and the
// orderly shutdown; SIGTERM and SIGINT close the window like its close button, and during start-up
// make it give up.
#include "frontends/qt/qt_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <memory>

#include "frontends/qt/notify_dbus.h"
#include "frontends/qt/paint_trace.h"
#include "frontends/qt/power_dbus.h"
#include "frontends/qt/qt_identity.h"
#include "frontends/qt/qt_install.h"
#include "frontends/qt/qt_host.h"
#include "frontends/qt/qt_window.h"
#include "shell/app.h"

namespace {

int g_signal_pipe[2] = {-1, -1};   // written by the signal handler, read on the UI thread
const char* g_snapshot_dir = nullptr;  // --snapshot-dir, set before the run

// What the signal handler asks of the UI thread, one byte each.
enum : char { SIGNAL_CLOSE = 1, SIGNAL_SNAPSHOT = 2 };

void on_signal(int number) {
  const char byte = number == SIGUSR1 ? SIGNAL_SNAPSHOT : SIGNAL_CLOSE;
  // Nothing else is safe here; a full pipe means a close is on its way anyway.
  [[maybe_unused]] ssize_t n = ::write(g_signal_pipe[1], &byte, 1);
}

}  // namespace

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
    qt_install_hosts(&window);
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
      // Start-up put up the banner and the window, and started the window's ticks, in its order.
      code = application.exec();
      window.hide();
      app_shutdown();
    } else if (started == AppStart::no_home) {
      code = EXIT_NO_HOME;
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
    qt_install_hosts(nullptr);
  }
  paint_trace_finish();
  return code;
}
