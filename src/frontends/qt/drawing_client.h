// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing client window of the main window: shows the surface the shell painted, scaled by the
// window's zoom, and turns the stylus, the wheel and the keys into the shell's entry points.
// User-interface thread only.
#pragma once

#include <QImage>
#include <QKeySequence>
#include <QWidget>
#include <cstdint>

class QScrollBar;
class QtMainWindow;
struct Surface;
struct Shortcut;

// Qt's key code to the virtual-key code the core uses, 0 for a key it has none for.
int qt_key_to_vk(int qt_key);
// A shortcut of the main window as Qt writes it beside a menu item.
QKeySequence qt_key_sequence(const Shortcut& shortcut);

// The drawing client window: shows the surface scaled by the window's zoom and takes the stylus.
// The main window's own shows the current view in the program's surface; a pane's (pane 0..3, the
// view it shows) its view in the pane's surface, and a press or the wheel there gives it the keys.
class DrawingClient : public QWidget {
  Q_OBJECT

 public:
  explicit DrawingClient(QtMainWindow* owner, QWidget* parent = nullptr, int pane = -1);
  const QImage& frame() const { return frame_; }
  int paints() const { return paints_; }
  // Device pixels the window system was given by the paints so far (their update regions).
  int64_t painted_pixels() const { return painted_pixels_; }
  int pane() const { return pane_; }
  // The surface it shows.
  Surface& shown_surface() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPoint surface_point(QPointF local) const;
  // Takes the surface just painted (its 32-bit rows) as the image shown, without a copy.
  void take_surface();

  QtMainWindow* owner_;
  int pane_;
  QImage frame_;  // the surface's pixels as the last paint left them, visible width only; no copy
                  // of its own, so cleared at the start of every paint (the surface may be new)
  int paints_ = 0;
  int64_t painted_pixels_ = 0;
  friend class QtMainWindow;
};

// A pane of the main window: the drawing client of one view with that view's scroll bars, which
// show as the view asks (their "tarvik_shown" property).
class PaneBox : public QWidget {
  Q_OBJECT

 public:
  PaneBox(QtMainWindow* owner, int view);
  DrawingClient* client;
  QScrollBar* vertical;
  QScrollBar* horizontal;
  // Places the client and the shown bars.
  void lay_out();

 protected:
  void resizeEvent(QResizeEvent* event) override;
};
