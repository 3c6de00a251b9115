// SPDX-License-Identifier: GPL-3.0-or-later
// The splash banner; see splash_banner.h.
#include "frontends/qt/splash_banner.h"

#include <QPainter>


SplashBanner::SplashBanner(const QImage& banner)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), banner_(banner) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFixedSize(BANNER_WIDTH, BANNER_HEIGHT);
  setObjectName(QStringLiteral("banner"));
}

void SplashBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (!banner_.isNull()) p.drawImage(0, 0, banner_);
  // The strip: a memory picture of its own size holding the bitmap's pixels at its own place, its
  // (empty) text in white over it, then shown where it lies; clipped by the banner.
  QImage strip(BANNER_LABEL.size(), QImage::Format_RGB32);
  strip.fill(Qt::black);
  {
    QPainter sp(&strip);
    if (!banner_.isNull()) sp.drawImage(QPoint(0, 0), banner_, BANNER_LABEL);
    sp.setPen(Qt::white);
    sp.drawText(strip.rect(), Qt::AlignLeft | Qt::AlignVCenter, QString());
  }
  p.setClipRect(rect());
  p.drawImage(BANNER_LABEL.topLeft(), strip);
}
