// SPDX-License-Identifier: GPL-3.0-or-later
// The window as the desktop sees it: the name and desktop entry that tie it to the installed entry,
// and the compiled-in icon in the sizes the icon theme has.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>

#include "frontends/qt/qt_identity.h"

TEST(QtIdentity, NamesTheDesktopEntryAndCarriesTheIcon) {
  qt_set_program_identity();
  EXPECT_EQ(QGuiApplication::applicationName().toStdString(), "Tarvik");
  EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), "pl.tarvik.Tarvik");
  const QIcon icon = QApplication::windowIcon();
  ASSERT_FALSE(icon.isNull()) << "the resources are linked in";
  const QList<QSize> sizes = icon.availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(48, 48)));
  EXPECT_TRUE(sizes.contains(QSize(256, 256)));
  // The picture itself: the dark square's middle at 48 px, not an empty image.
  const QImage small = icon.pixmap(QSize(48, 48)).toImage();
  ASSERT_EQ(small.size(), QSize(48, 48));
  EXPECT_EQ(qAlpha(small.pixel(24, 4)), 255);
  EXPECT_EQ(qAlpha(small.pixel(0, 0)), 0) << "the rounded corner is clear";
}
