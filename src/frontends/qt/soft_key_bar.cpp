// SPDX-License-Identifier: GPL-3.0-or-later
// The bottom bar; see soft_key_bar.h.
#include "frontends/qt/soft_key_bar.h"

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frontends/qt/qt_host.h"
#include "gfx/resource.h"
#include "shell/main_window.h"

namespace {

// The image of the transmission icon in a state (2, 3, 7), from the resources; null when absent.
QImage icon_image(int state) {
  char name[24];
  std::snprintf(name, sizeof name, "TRANSMISSION%d", state);
  const Resource* r = find_resource(name);
  // A missing resource and one that fails to load both end in a null image, which set_icon turns
  // into an empty pixmap.
  const uint8_t* bytes = r ? load_resource(r) : nullptr;
  if (!bytes) return {};
  return QImage::fromData(bytes, static_cast<int>(r->size), "BMP");
}

}  // namespace

BarSizes bar_sizes(int zoom, double device_pixel_ratio) {
  const double ratio = device_pixel_ratio > 0 ? device_pixel_ratio : 1.0;
  // Surface pixels become window pixels: at zoom 2 and ratio 1.5 the scale is 1.333, so the
  // 26-pixel soft-key bar becomes 34.67, rounded to 35.
  const double scale = (zoom < 1 ? 1 : zoom) / ratio;
  const auto height = [scale](int surface_pixels) {
    const long h = std::lround(surface_pixels * scale);
    return h < 1 ? 1 : static_cast<int>(h);
  };
  return BarSizes{height(STATUS_LINE_HEIGHT), height(SOFT_KEYS_HEIGHT), scale};
}

QFont scaled_font(const QWidget* widget, double scale) {
  QFont f = QApplication::font(widget);
  // A font sized in pixels reports a point size of -1, so whichever unit is set gets scaled.
  if (f.pointSizeF() > 0)
    f.setPointSizeF(f.pointSizeF() * scale);
  else if (f.pixelSize() > 0)
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(f.pixelSize() * scale))));
  return f;
}

SoftKeyBar::SoftKeyBar(QWidget* parent) : QWidget(parent) {
  left = new QPushButton(QStringLiteral("Menu"), this);
  right = new QPushButton(qt_text(right_soft_key_caption()), this);
  icon = new QLabel(this);
  icon->setAlignment(Qt::AlignCenter);
  // Clicking a soft key must not take the keyboard focus from the view or page that has it.
  left->setFocusPolicy(Qt::NoFocus);
  right->setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(true);
  set_icon(7);
}

void SoftKeyBar::set_icon(int state) {
  // Asked at every main tick: an unchanged state costs a comparison.
  if (state == icon_state_ && icon_shown_) return;
  icon_state_ = state;
  icon_shown_ = true;
  // The icon blinks a few times a second while data comes: each image is decoded once.
  const auto decode = [](int s) {
    const QImage image = icon_image(s);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
  };
  if (state >= 0 && state < ICON_STATES) {
    // An absent image is marked decoded too, so its lookup is not repeated at each blink.
    if (!decoded_[state]) icons_[state] = decode(state);
    decoded_[state] = true;
    icon->setPixmap(icons_[state]);
  } else {
    icon->setPixmap(decode(state));
  }
}

void SoftKeyBar::set_font_scale(double scale) {
  if (scale == font_scale_) return;
  font_scale_ = scale;
  // Scaling starts from the application's font, not the key's current one, so successive scales do
  // not multiply.
  left->setFont(scaled_font(left, scale));
  right->setFont(scaled_font(right, scale));
}

void SoftKeyBar::resizeEvent(QResizeEvent*) {
  const int w = width(), h = height();
  const int icon_w = h;
  const int key_w = (w - icon_w) / 2;
  left->setGeometry(0, 0, key_w, h);
  icon->setGeometry(key_w, 0, icon_w, h);
  // The right key takes the odd pixel: 321 wide and 26 high gives 147, 26 and 148.
  right->setGeometry(key_w + icon_w, 0, w - key_w - icon_w, h);
}
