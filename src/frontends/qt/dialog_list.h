// SPDX-License-Identifier: GPL-3.0-or-later
// The list control "QOB_LIST" as a Qt widget: the control's logic (gfx/list_control.h) paints into
// a surface of the widget's own with the program's bitmap fonts, shown in one piece and scaled by
// the integer zoom, so scrolling does not flicker. Keys become virtual-key codes for the control;
// a press selects the row under it, a double press asks for the choice to be taken (activated);
// the wheel and the scroll bar at the right edge scroll the rows. User-interface thread only.
#pragma once

#include <QScrollBar>
#include <QWidget>
#include <functional>

#include "gfx/list_control.h"
#include "gfx/surface.h"

class DialogListWidget : public QWidget {
  Q_OBJECT

 public:
  // paint draws the control on the current surface at the rectangle (the owner of the items
  // takes its lock there); nullptr paints with list_paint alone.
  DialogListWidget(ListControl* list, std::function<void(Rect)> paint, int zoom = 1, QWidget* parent = nullptr);
  ~DialogListWidget() override;

  // The Windows virtual-key code of a Qt key, 0 for none the control knows.
  static int virtual_key(int qt_key);
  // Who acts on the keys instead of the control itself: the virtual-key code (0 for a key the
  // control knows none for) and the character typed (0 for none). The owner hands them on.
  void set_key_handler(std::function<void(int vk, int character)> handler) { key_handler_ = std::move(handler); }

  QScrollBar* bar;  // the rows' scroll bar, at the right edge

 signals:
  // A key-down the control saw (its code), before the control acted on it.
  void key_down(int vk);
  // A double press on a row (which the first press selected).
  void activated();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  ListControl* list_;
  std::function<void(Rect)> paint_;
  std::function<void(int, int)> key_handler_;
  // The bar as the control's rows and top are now (after each paint, which counts the rows).
  void show_bar();
  int zoom_;
  Surface own_{};  // the widget's surface while it is not the program's
};
