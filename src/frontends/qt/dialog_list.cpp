// SPDX-License-Identifier: GPL-3.0-or-later
// The list control widget; see dialog_list.h.
#include "frontends/qt/dialog_list.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QWheelEvent>
#include <cstdlib>

namespace {

inline constexpr int WHEEL_NOTCH = 120;  // angleDelta of one notch
inline constexpr int WHEEL_ROWS = 3;     // rows a notch scrolls, as the views' lists

}  // namespace

DialogListWidget::DialogListWidget(ListControl* list, std::function<void(Rect)> paint, int zoom, QWidget* parent)
    : QWidget(parent), list_(list), paint_(std::move(paint)), zoom_(zoom < 1 ? 1 : zoom) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  bar = new QScrollBar(Qt::Vertical, this);
  bar->setFocusPolicy(Qt::NoFocus);
  bar->setRange(0, 0);
  connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
    list_scroll_to(list_, value);
    update();
  });
}

void DialogListWidget::resizeEvent(QResizeEvent*) {
  const int thickness = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
  bar->setGeometry(width() - thickness, 0, thickness, height());
}

void DialogListWidget::show_bar() {
  const QSignalBlocker quiet(bar);
  const int last = static_cast<int>(list_last_top(list_));
  bar->setRange(0, last);
  bar->setPageStep(list_->visible > 0 ? list_->visible : 1);
  bar->setSingleStep(1);
  bar->setValue(static_cast<int>(list_->top));
  bar->setEnabled(last > 0);
}

DialogListWidget::~DialogListWidget() { std::free(own_.bits); }

int DialogListWidget::virtual_key(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    default: return 0;
  }
}

void DialogListWidget::paintEvent(QPaintEvent*) {
  const int rows_width = width() - (bar->isVisible() ? bar->width() : 0);
  const int w = rows_width / zoom_, h = height() / zoom_;
  if (w <= 0 || h <= 0) return;
  // The control paints with the program's primitives, on a surface of this widget's own.
  exchange_surface(&own_);
  resize_surface(nullptr, Rect{0, 0, w, h});
  if (paint_)
    paint_(Rect{0, 0, w, h});
  else
    list_paint(list_, Rect{0, 0, w, h});
  QImage image;
  if (surface.bits)
    image = QImage(reinterpret_cast<const uchar*>(surface.bits), surface.visible_width, surface.surface_height,
                   static_cast<qsizetype>(surface.surface_width) * 4, QImage::Format_RGB32);
  // No copy: the pixels stay in own_ after the exchange back, unchanged until the next paint.
  exchange_surface(&own_);
  QPainter painter(this);
  if (image.isNull()) {
    painter.fillRect(rect(), Qt::white);
    return;
  }
  painter.drawImage(QRect(0, 0, w * zoom_, h * zoom_), image);
  // What is left of a surface pixel beside the bar and below the rows.
  painter.fillRect(w * zoom_, 0, rows_width - w * zoom_, height(), Qt::white);
  painter.fillRect(0, h * zoom_, rows_width, height() - h * zoom_, Qt::white);
  show_bar();
}

void DialogListWidget::keyPressEvent(QKeyEvent* event) {
  const int vk = virtual_key(event->key());
  if (key_handler_) {
    const QString text = event->text();
    const int character = text.size() == 1 && text[0].isPrint() ? text[0].unicode() : 0;
    if (!vk && !character) {
      QWidget::keyPressEvent(event);
      return;
    }
    if (vk) emit key_down(vk);
    key_handler_(vk, character);
    update();
    return;
  }
  if (!vk) {
    QWidget::keyPressEvent(event);
    return;
  }
  emit key_down(vk);
  list_key_down(list_, vk);
  update();
}

void DialogListWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  list_button_down(list_, p.x() / zoom_, p.y() / zoom_);
  update();
}

void DialogListWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Only a double press on a row takes it: one below the rows would take what was selected before.
  const QPoint p = event->position().toPoint();
  const int64_t row = list_button_down(list_, p.x() / zoom_, p.y() / zoom_);
  update();
  if (row >= 0) emit activated();
}

void DialogListWidget::wheelEvent(QWheelEvent* event) {
  // Whole notches only, as the drawing client takes them; away from the user scrolls up.
  const int notches = event->angleDelta().y() / WHEEL_NOTCH;
  event->accept();
  if (notches == 0) return;
  list_scroll_to(list_, static_cast<int64_t>(list_->top) - static_cast<int64_t>(notches) * WHEEL_ROWS);
  update();
}
