// The main window of the Qt back-end: the widgets the shell's layout places and the events that
// become the shell's entry points. User-interface thread only.
#pragma once

#include <QWidget>

class QtMainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit QtMainWindow(QWidget* parent = nullptr);
};
