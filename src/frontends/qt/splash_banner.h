// SPDX-License-Identifier: GPL-3.0-or-later
// The splash banner shown while the program starts. User-interface thread only.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

inline constexpr int BANNER_WIDTH = 160;
inline constexpr int BANNER_HEIGHT = 129;
// The label strip on the banner: it shows the piece of the bitmap under it with an empty white
// text, so the banner looks whole.
inline constexpr QRect BANNER_LABEL{74, 53, 154, 15};

// The splash banner: a top-most frameless window with the bitmap "BANNER" and its label strip.
class SplashBanner : public QWidget {
  Q_OBJECT

 public:
  explicit SplashBanner(const QImage& banner);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage banner_;
};
