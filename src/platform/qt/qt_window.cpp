// The Qt main window; see qt_window.h.
#include "platform/qt/qt_window.h"

QtMainWindow::QtMainWindow(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("Qel v2.15"));
  resize(240, 320);
}
