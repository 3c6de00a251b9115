// SPDX-License-Identifier: GPL-3.0-or-later
// The bottom bar of the main window: the left soft key "Menu", the transmission icon and the right
// soft key. User-interface thread only.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

inline constexpr int SOFT_KEYS_HEIGHT = 26;  // the bottom bar (and a page's soft keys), window pixels at zoom 1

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

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  static constexpr int ICON_STATES = 8;  // states 0-7; the icon shows 2, 3 and 7
  int icon_state_ = 0;
  bool icon_shown_ = false;  // icon_state_ is on the label
  QPixmap icons_[ICON_STATES];  // decoded on first use
  bool decoded_[ICON_STATES] = {};
};
