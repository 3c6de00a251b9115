// SPDX-License-Identifier: GPL-3.0-or-later
// The program in a Qt window on a fresh home folder: the real start-up, widgets and shutdown, driven
// through QTest on the offscreen platform.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>

#include "gfx/graphics.h"
#include "frontends/qt/qt_install.h"
#include "frontends/qt/qt_window.h"
#include "shell/app.h"
#include "shell/main_window.h"
#include "shell/view_switch.h"
#include "util/registry.h"
#include "util/settings.h"

namespace qt_test {

// The message box open now (a top-level QMessageBox that is visible), or nullptr.
inline QMessageBox* open_box() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

// Runs the event loop until done() or ms pass; true when done() held.
inline bool wait_until(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(5);
  }
  return true;
}

// Clicks the button of the next box that opens with this text ("Tak", "Nie", "OK", "Anuluj"),
// polling from the event loop (a box on the UI thread runs its own loop). The caption and text
// seen are kept in *seen when given. The watch belongs to owner (the test's window): when no box
// came before the test ended, it goes with the window instead of answering a later test's box.
inline void answer_next_box(QObject* owner, const QString& button, QString* seen = nullptr, int ms = 3000) {
  auto* timer = new QTimer(owner);
  QElapsedTimer started;
  started.start();
  QObject::connect(timer, &QTimer::timeout, [timer, started, button, seen, ms] {
    QMessageBox* box = open_box();
    if (box) {
      if (seen) *seen = box->windowTitle() + QStringLiteral(": ") + box->text();
      for (QAbstractButton* b : box->buttons())
        if (b->text() == button) {
          b->click();
          break;
        }
    }
    if (box || started.elapsed() > ms) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(10);
}

// Does something with the next menu the window opens (then closes it unless the action did). The
// watch goes with the window when no menu came.
inline void on_next_menu(QtMainWindow* window, std::function<void(QMenu*)> act, int ms = 3000) {
  auto* timer = new QTimer(window);
  QElapsedTimer started;
  started.start();
  QObject::connect(timer, &QTimer::timeout, [timer, started, window, act, ms] {
    QMenu* menu = window->open_menu;
    if (menu && menu->isVisible()) {
      timer->stop();
      act(menu);
      if (window->open_menu == menu) menu->close();
    }
    if (!timer->isActive() || started.elapsed() > ms) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(10);
}

// The action of a menu (searched through its submenus) with this UTF-8 text, or nullptr.
inline QAction* find_action(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions()) {
    if (a->text() == text) return a;
    if (a->menu())
      if (QAction* inner = find_action(a->menu(), text)) return inner;
  }
  return nullptr;
}

// How a test opens a menu: the main menu's soft key, or the context menu of the table.
enum class MenuVia { main_menu, context_menu };
// Does act with the page the menu's item opens (nullptr when it opened a modal dialog instead),
// taken from the event loop while the command waits in it, then returns once the command ended.
inline void run_from_menu(QtMainWindow* window, MenuVia via, const QString& item,
                          const std::function<void(PageWidget*)>& act) {
  bool found = false;
  on_next_menu(window, [&](QMenu* menu) {
    if (QAction* a = find_action(menu, item)) {
      found = true;
      QTimer::singleShot(0, window, [window, act] {
        auto* timer = new QTimer(window);
        QObject::connect(timer, &QTimer::timeout, [window, act, timer] {
          if (!window->page && !QApplication::activeModalWidget()) return;
          timer->stop();
          timer->deleteLater();
          act(window->page);
        });
        timer->start(10);
      });
      a->trigger();
    }
  });
  if (via == MenuVia::main_menu)
    QTest::mouseClick(window->soft_keys->left, Qt::LeftButton);
  else
    QTest::mouseClick(window->client, Qt::RightButton, {}, QPoint(60, 30));
  EXPECT_TRUE(found) << item.toStdString();
}
inline void run_from_menu(QtMainWindow* window, const QString& item, const std::function<void(PageWidget*)>& act) {
  run_from_menu(window, MenuVia::main_menu, item, act);
}

class QtProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarvik-qt-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = std::string(pattern) + "/";
    prepare_home();
    // A run before this one in the process released the surface but left its size, which a
    // resize to the same size would keep.
    graphics_reset();
    main_window_reset();
    main_view_reset();
    window_ = new QtMainWindow;
    window_->resize(240, 320);
    qt_install_hosts(window_);
    // Start-up puts up the banner and shows the window with its ticks, as in the program.
    started_ = app_start(home_.c_str());
    ASSERT_EQ(started_, AppStart::running);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  }

  void TearDown() override {
    shut_down();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  // Before start-up: registry values and files a test wants in the home folder.
  virtual void prepare_home() {}

  // The window's close button, then the shutdown that follows the loop.
  void shut_down() {
    if (!window_) return;
    if (window_->isVisible()) window_->close();
    if (started_ == AppStart::running) app_shutdown();
    qt_install_hosts(nullptr);
    delete window_;
    window_ = nullptr;
  }

  std::string data_file(const char* name) const { return home_ + "QEL data/" + name; }

  QtMainWindow* window_ = nullptr;
  std::string home_;
  AppStart started_ = AppStart::failed;
};

}  // namespace qt_test
