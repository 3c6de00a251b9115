// SPDX-License-Identifier: GPL-3.0-or-later
// The window as the desktop sees it: the name and desktop entry that tie it to the installed entry,
// the compiled-in icon in the sizes the icon theme has, and Qt's own dialogs in Polish.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QIcon>
#include <QPushButton>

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

// Qt's save dialog, as the exports and the recording open it, with its own buttons and labels: in
// Polish once the program has loaded Qt's translations, in English before.
TEST(QtTranslations, QtsOwnDialogsSpeakPolish) {
  auto texts = [] {
    QFileDialog dialog(nullptr, QStringLiteral("Eksport CSV"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const auto* buttons = dialog.findChild<QDialogButtonBox*>();
    const auto* type = dialog.findChild<QWidget*>(QStringLiteral("fileTypeLabel"));
    return QStringList{buttons ? buttons->button(QDialogButtonBox::Save)->text() : QString(),
                       buttons ? buttons->button(QDialogButtonBox::Cancel)->text() : QString(),
                       type ? type->property("text").toString() : QString()};
  };
  const QStringList english = texts();
  ASSERT_TRUE(qt_load_translations()) << "Qt's translations (qt6-translations-l10n, scripts/setup.sh) are missing";
  const QStringList polish = texts();
  qt_unload_translations();
  EXPECT_EQ(english, (QStringList{QStringLiteral("&Save"), QStringLiteral("Cancel"), QStringLiteral("Files of type:")}));
  EXPECT_EQ(polish, (QStringList{QStringLiteral("&Zachowaj"), QStringLiteral("Anuluj"), QStringLiteral("Pliki rodzaju:")}));
  EXPECT_EQ(texts(), english) << "unloaded";
}
