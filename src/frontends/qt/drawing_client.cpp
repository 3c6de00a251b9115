// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing client window; see drawing_client.h.
#include "frontends/qt/drawing_client.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "frontends/qt/paint_trace.h"
#include "frontends/qt/qt_window.h"
#include "gfx/surface.h"
#include "market/dispatch.h"
#include "shell/main_window.h"
#include "shell/view_switch.h"
#include "views/quote_table.h"
#include "views/view.h"

namespace {

inline constexpr int WHEEL_NOTCH = 120;  // angle delta of one notch, eighths of a degree

// Virtual-key codes beyond those the views name.
enum : int {
  VK_BACK = 0x08, VK_TAB = 0x09, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_END = 0x23, VK_HOME = 0x24, VK_DELETE = 0x2E, VK_F1 = 0x70,
};

}  // namespace

int qt_key_to_vk(int key) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;  // the same codes as ASCII
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN_KEY;
    case Qt::Key_Left: return VK_LEFT_KEY;
    case Qt::Key_Right: return VK_RIGHT_KEY;
    case Qt::Key_Up: return VK_UP_KEY;
    case Qt::Key_Down: return VK_DOWN_KEY;
    case Qt::Key_PageUp: return VK_PRIOR_KEY;
    case Qt::Key_PageDown: return VK_NEXT_KEY;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Insert: return VK_INSERT_KEY;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return VK_PLUS_KEY;
    case Qt::Key_Minus: return VK_MINUS_KEY;
    default: return 0;
  }
}

QKeySequence qt_key_sequence(const Shortcut& shortcut) {
  int key = 0;
  const int vk = shortcut.vk;
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
    key = vk;  // the same codes as ASCII
  else if (vk >= VK_F1 && vk < VK_F1 + 24)
    key = Qt::Key_F1 + (vk - VK_F1);
  else if (vk == VK_INSERT_KEY)
    key = Qt::Key_Insert;
  else if (vk == VK_DELETE)
    key = Qt::Key_Delete;
  else if (vk == VK_PLUS_KEY)
    key = Qt::Key_Equal;
  else if (vk == VK_MINUS_KEY)
    key = Qt::Key_Minus;
  if (!key) return QKeySequence();
  const Qt::KeyboardModifiers mods = shortcut.mods & SHORTCUT_CTRL ? Qt::ControlModifier : Qt::NoModifier;
  return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(key)));
}

DrawingClient::DrawingClient(QtMainWindow* owner, QWidget* parent, int pane)
    : QWidget(parent ? parent : owner), owner_(owner), pane_(pane) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // every paint covers the whole client
  setAttribute(Qt::WA_AcceptTouchEvents, false);  // touch comes as the mouse Qt makes of it
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::ArrowCursor);
}

Surface& DrawingClient::shown_surface() const { return pane_ >= 0 ? pane_surface(pane_) : surface; }

void DrawingClient::take_surface() {
  // The surface's rows are already what the backing store takes (32-bit, top row first), so Qt
  // draws them as they are (bench_qt_present measures this against a 24-bit image).
  const Surface& s = shown_surface();
  const int width = s.surface_width, height = s.surface_height;
  const int shown = s.visible_width > 0 && s.visible_width < width ? s.visible_width : width;
  frame_ = QImage(reinterpret_cast<const uchar*>(s.bits), shown, height, static_cast<qsizetype>(width) * 4,
                  QImage::Format_RGB32);
  if (pane_ < 0)
    owner_->keep_snapshot(s.bits, width, height);
  else
    owner_->keep_pane_snapshot(pane_, s.bits, width, shown, height);
}

void DrawingClient::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  owner_->painted_changes_ = model_change_count();
  owner_->last_paint_.start();
  // Before the paint: a change meanwhile then counts as not shown, and comes again.
  if (pane_ > 0) owner_->shown_painted_stamp = shown_instrument_stamp();
  const double dpr = devicePixelRatioF();
  for (const QRect& r : event->region())
    painted_pixels_ += static_cast<int64_t>(std::lround(r.width() * dpr)) * std::lround(r.height() * dpr);
  // A paint of some of the table's rows paints every row into the surface: rows that changed
  // outside them are shown by a paint of their own after this one.
  Rect late[QtMainWindow::TABLE_ROWS_UPDATED];
  const bool partial = pane_ == VIEW_TABLE && event->region() != QRegion(rect());
  const int late_count = partial ? table_changed_rows(late, QtMainWindow::TABLE_ROWS_UPDATED) : 0;
  frame_ = QImage();
  if (shown_surface().bits && (pane_ >= 0 ? paint_pane(pane_) : paint_main_view(surface))) take_surface();
  if (frame_.isNull()) {
    p.fillRect(rect(), QColor(0xF7, 0xEF, 0xDE));
  } else {
    // Whole surface pixels of zoom device pixels each, nearest neighbour: the bitmap fonts stay crisp.
    const double scale = owner_->zoom() / devicePixelRatioF();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(0, 0, frame_.width() * scale, frame_.height() * scale), frame_);
    const double right = frame_.width() * scale, bottom = frame_.height() * scale;
    if (right < width()) p.fillRect(QRectF(right, 0, width() - right, height()), QColor(0xF7, 0xEF, 0xDE));
    if (bottom < height()) p.fillRect(QRectF(0, bottom, right, height() - bottom), QColor(0xF7, 0xEF, 0xDE));
  }
  if (late_count != 0) owner_->update_table_rows(late, late_count, event->region());
  ++paints_;
  paint_trace_painted(owner_->painted_changes_);
  client_painted();
}

void DrawingClient::resizeEvent(QResizeEvent*) {
  if (pane_ >= 0) {
    owner_->pane_resized(pane_);
    return;
  }
  // A resize the layout made is the layout's own; any other (the first show) lays out again.
  if (!owner_->laying_out_) owner_->relayout();
}

QPoint DrawingClient::surface_point(QPointF local) const {
  const double to_surface = devicePixelRatioF() / owner_->zoom();
  return QPoint(static_cast<int>(std::floor(local.x() * to_surface)), static_cast<int>(std::floor(local.y() * to_surface)));
}

void DrawingClient::mousePressEvent(QMouseEvent* event) {
  if (pane_ >= 0) owner_->focus_pane(pane_);
  const QPoint s = surface_point(event->position());
  if (event->button() == Qt::LeftButton)
    client_button_down(s.x(), s.y());
  else if (event->button() == Qt::RightButton)
    client_right_button_down(s.x(), s.y());
}

void DrawingClient::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint s = surface_point(event->position());
  client_button_up(s.x(), s.y());
}

void DrawingClient::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint s = surface_point(event->position());
  client_double_click(s.x(), s.y());
}

void DrawingClient::wheelEvent(QWheelEvent* event) {
  // Whole notches only: a fine-grained wheel's part of a notch does nothing.
  const int notches = event->angleDelta().y() / WHEEL_NOTCH;
  if (notches == 0) return;
  if (pane_ >= 0) owner_->focus_pane(pane_);
  const QtMainWindow::UserAction action(owner_);
  client_wheel(notches);
  owner_->request_repaint();
  event->accept();
}

bool DrawingClient::event(QEvent* event) {
  // Tab moves the keys between the panes, not Qt's focus through the window's widgets.
  if (pane_ >= 0 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && owner_->tab_pane(key == Qt::Key_Tab)) return true;
  }
  return QWidget::event(event);
}

void DrawingClient::keyPressEvent(QKeyEvent* event) {
  if (!owner_->handle_key(event)) QWidget::keyPressEvent(event);
}

PaneBox::PaneBox(QtMainWindow* owner, int view) : QWidget(nullptr) {
  client = new DrawingClient(owner, this, view);
  client->setObjectName(QStringLiteral("Qel_GdiClient"));
  vertical = new QScrollBar(Qt::Vertical, this);
  horizontal = new QScrollBar(Qt::Horizontal, this);
  for (QScrollBar* b : {vertical, horizontal}) {
    b->setObjectName(QStringLiteral("scrollbar"));
    b->setFocusPolicy(Qt::NoFocus);
    b->hide();
  }
  setFocusProxy(client);
}

void PaneBox::lay_out() {
  const int thickness = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, vertical);
  const bool v = vertical->property("tarvik_shown").toBool();
  const bool h = horizontal->property("tarvik_shown").toBool();
  const int right = std::max(0, width() - (v ? thickness : 0));
  const int bottom = std::max(0, height() - (h ? thickness : 0));
  client->setGeometry(0, 0, right, bottom);
  vertical->setGeometry(right, 0, width() - right, bottom);
  horizontal->setGeometry(0, bottom, right, height() - bottom);
  vertical->setVisible(v);
  horizontal->setVisible(h);
}

void PaneBox::resizeEvent(QResizeEvent*) { lay_out(); }
