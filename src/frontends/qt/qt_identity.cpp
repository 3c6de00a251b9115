// SPDX-License-Identifier: GPL-3.0-or-later
// The program's name, desktop entry and icon for the desktop's docks, task lists and switchers.
#include "frontends/qt/qt_identity.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace {

std::unique_ptr<QTranslator> g_qt_translator;  // Qt's own texts in Polish while installed

}  // namespace

void qt_set_program_identity() {
  // On X11 the name is the class of the window (the entry's StartupWMClass); the desktop entry's id
  // is the Wayland app id and lets a dock find the entry, so a pinned launcher and the running
  // window are one.
  QGuiApplication::setApplicationName(QStringLiteral("Tarvik"));
  QGuiApplication::setDesktopFileName(QStringLiteral(TARVIK_APP_ID));
  // Compiled in, so the window has its icon from the build tree and wherever the program is put.
  QIcon icon;
  icon.addFile(QStringLiteral(":/tarvik/" TARVIK_APP_ID "-48.png"));
  icon.addFile(QStringLiteral(":/tarvik/" TARVIK_APP_ID "-256.png"));
  QApplication::setWindowIcon(icon);
}

bool qt_load_translations() {
  if (g_qt_translator) return true;
  auto translator = std::make_unique<QTranslator>();
  // Every text of the program is Polish, whatever the desktop's language: so are Qt's own.
  if (!translator->load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  QCoreApplication::installTranslator(translator.get());
  g_qt_translator = std::move(translator);
  return true;
}

void qt_unload_translations() {
  if (!g_qt_translator) return;
  QCoreApplication::removeTranslator(g_qt_translator.get());
  g_qt_translator.reset();
}
