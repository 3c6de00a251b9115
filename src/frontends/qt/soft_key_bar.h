// SPDX-License-Identifier: GPL-3.0-or-later
// The bottom bar of the main window: the left soft key "Menu", the transmission icon and the right
// soft key. User-interface thread only.
#pragma once

#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

inline constexpr int SOFT_KEYS_HEIGHT = 26;  // the bottom bar (and a page's soft keys), window pixels at zoom 1

// The main window's own bars at a zoom, window pixels: the status line STATUS_LINE_HEIGHT and the
// soft-key bar SOFT_KEYS_HEIGHT surface pixels tall, each surface pixel zoom device pixels as in
// the drawing client, so bars and text grow with the views' text.
struct BarSizes {
  int status_line;    // height of the status line
  int soft_keys;      // height of the soft-key bar
  double font_scale;  // of the application's font for their texts
};
BarSizes bar_sizes(int zoom, double device_pixel_ratio);
// The application's font for widget (by its class), scale times as large.
QFont scaled_font(const QWidget* widget, double scale);

// The bottom bar: the left soft key "Menu", the transmission icon, the right soft key.
class SoftKeyBar : public QWidget {
  Q_OBJECT

 public:
  explicit SoftKeyBar(QWidget* parent);
  QPushButton* left;
  QLabel* icon;
  QPushButton* right;
  void set_icon(int state);
  int icon_state() const { return icon_state_; }
  // The soft keys' texts in the application's font, scale times as large.
  void set_font_scale(double scale);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  static constexpr int ICON_STATES = 8;  // states 0-7; the icon shows 2, 3 and 7
  int icon_state_ = 0;
  double font_scale_ = 1.0;  // as last set: the keys keep the application's font at 1
  bool icon_shown_ = false;  // icon_state_ is on the label
  QPixmap icons_[ICON_STATES];  // decoded on first use
  bool decoded_[ICON_STATES] = {};
};
