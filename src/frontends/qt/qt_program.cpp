// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed program's run: the application object, the hosts, start-up, the event loop and the
// orderly shutdown; SIGTERM and SIGINT close the window like its close button, and during start-up
// make it give up. The window's X window destroyed from outside closes it the same way, and a lost
// display connection, which Qt answers with exit(), still ends in order.
#include "frontends/qt/qt_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "frontends/qt/notify_dbus.h"
#include "frontends/qt/paint_trace.h"
#include "frontends/qt/power_dbus.h"
#include "frontends/qt/qt_identity.h"
#include "frontends/qt/qt_install.h"
#include "frontends/qt/qt_host.h"
#include "frontends/qt/qt_ui_queue.h"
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

// An event of the X11 core protocol as xcb hands it to a native event filter: 32 bytes, the event
// code in the low seven bits of the first (the high bit marks a sent one). DestroyNotify (17) names
// the window destroyed in its third word.
inline constexpr uint8_t X_DESTROY_NOTIFY = 17;
struct XDestroyNotify {
  uint8_t response_type;
  uint8_t pad;
  uint16_t sequence;
  uint32_t event;   // the window whose structure was watched
  uint32_t window;  // the window destroyed
};

// The main window's X window destroyed from outside (XDestroyWindow, as "xdotool windowclose"
// does): Qt sends no close event for it and the widget still counts as shown, so without this the
// program would run on with no window, holding its home folder. The destruction is a close request.
class DestroyedWindowWatch : public QAbstractNativeEventFilter {
 public:
  explicit DestroyedWindowWatch(QtMainWindow* window) : window_(window) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const XDestroyNotify*>(message);
    if ((event->response_type & 0x7F) != X_DESTROY_NOTIFY) return false;
    const WId id = window_->internalWinId();
    if (id == 0 || event->window != id) return false;
    // As the close button: the full shutdown follows the loop. Queued, out of Qt's event handling.
    QMetaObject::invokeMethod(window_, [w = window_] { w->close(); }, Qt::QueuedConnection);
    return false;
  }

 private:
  QtMainWindow* window_;
};

// While start-up may wait and the loop runs: Qt's X11 platform ends the process with exit(1) when
// the display connection is lost, from inside its event handling, and the files would go unsaved
// with "hWnd" set (and the ticker thread, still running, would hold the exit up for ever). UI thread.
bool g_exit_shutdown_armed = false;

// Run by exit(): the orderly shutdown, with the hosts detached, since nothing can be shown any more.
void shutdown_at_exit() {
  if (!g_exit_shutdown_armed || !qt_on_ui_thread()) return;
  g_exit_shutdown_armed = false;
  qt_host_display_lost();
  qt_install_hosts(nullptr);
  app_shutdown();
}

// exit() runs its handlers before the destructors of the statics made before them, after those of
// the statics made later: armed once start-up has loaded what the shutdown saves, and again before
// the loop for what start-up's waits made. The handler runs once.
void arm_exit_shutdown() {
  if (std::atexit(shutdown_at_exit) == 0) g_exit_shutdown_armed = true;
}

}  // namespace

void qt_program_set_snapshot_dir(const char* folder) { g_snapshot_dir = folder; }

int run_window_program(const char* home_option, int argc, char** argv) {
  QApplication application(argc, argv);
  qt_set_program_identity();
  (void)qt_load_translations();  // without the package Qt's dialogs are in English; nothing else changes
  application.setQuitOnLastWindowClosed(false);  // the main window's close ends the loop, nothing else

  DbusPowerRun power;  // before start-up switches continuous backlight on, past shutdown's release
  DbusAlertNotifier notifier;  // before start-up reads the alerts, past shutdown's last handler
  int code = 0;
  {
    QtMainWindow window;
    window.first_start_fills_screen = true;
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
    DestroyedWindowWatch destroyed_watch(&window);
    application.installNativeEventFilter(&destroyed_watch);
    // Start-up shows the window and starts its ticks before it may wait for the person.
    QObject::connect(&window, &QtMainWindow::ticking, &application, [] { arm_exit_shutdown(); },
                     Qt::SingleShotConnection);
    paint_trace_start();
    const AppStart started = app_start(home_option);
    starting = false;
    if (started == AppStart::running) {
      // Start-up put up the banner and the window, and started the window's ticks, in its order.
      arm_exit_shutdown();
      code = application.exec();
      g_exit_shutdown_armed = false;
      application.removeNativeEventFilter(&destroyed_watch);
      window.hide();
      app_shutdown();
    } else if (started == AppStart::no_home) {
      code = EXIT_NO_HOME;
    }
    g_exit_shutdown_armed = false;
    application.removeNativeEventFilter(&destroyed_watch);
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
  qt_unload_translations();
  return code;
}
