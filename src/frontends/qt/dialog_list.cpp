// SPDX-License-Identifier: GPL-3.0-or-later
// The list control widget; see dialog_list.h.
#include "frontends/qt/dialog_list.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cstdlib>

DialogListWidget::DialogListWidget(ListControl* list, std::function<void(Rect)> paint, int zoom, QWidget* parent)
    : QWidget(parent), list_(list), paint_(std::move(paint)), zoom_(zoom < 1 ? 1 : zoom) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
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
    default: return 0;
  }
}

void DialogListWidget::paintEvent(QPaintEvent*) {
  const int w = width() / zoom_, h = height() / zoom_;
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
