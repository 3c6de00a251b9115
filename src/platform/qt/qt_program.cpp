// The windowed program's run: the application object, start-up, the event loop, shutdown.
#include "platform/qt/qt_program.h"

#include <QApplication>

#include "platform/qt/power_dbus.h"
#include "platform/qt/qt_window.h"
#include "shell/app.h"

int run_window_program(const char* home_option, int argc, char** argv) {
  QApplication application(argc, argv);
  DbusPowerRun power;  // before start-up switches continuous backlight on, past shutdown's release
  if (app_start(home_option) != AppStart::running) return 0;
  int code;
  {
    QtMainWindow window;
    window.show();
    code = application.exec();
  }
  app_shutdown();
  return code;
}
