// SPDX-License-Identifier: GPL-3.0-or-later
// Server messages in the window: they arrive on another thread as the network's do, show on the
// status line and in the left soft key's count without a box, and are read again on the page
// "Komunikaty" (the key K and "Menu"); with "Komunikaty w okienkach" each also comes in a box that
// the user-interface thread shows only when no page, menu or other box is up, one at a time.
#include "market/dispatch.h"  // before Qt: the market's headers name a member "slots"
#include "market/server_messages.h"

#include <QElapsedTimer>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "frontends/qt/messages_page.h"
#include "frontends/qt/qt_host.h"
#include "qt/qt_fixture.h"
#include "util/text.h"

namespace {

using namespace qt_test;

// A server message handled on a thread of its own, as the network thread handles it; returns how
// long the handling took.
std::chrono::milliseconds feed_from_network(const char* utf8) {
  char body[512];
  const size_t n = utf8_to_cp1250(utf8, body, sizeof body);
  const auto started = std::chrono::steady_clock::now();
  std::thread net([&] { process_frame(body, static_cast<int>(n), '1'); });
  net.join();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
}

// The visible notice box (a box of another thread that nobody waits for), or nullptr.
QMessageBox* notice_box() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->property("tarvik_notice").toBool())
      return box;
  return nullptr;
}

// Does act with the next page of the window once it is up (the command that opens it waits in it).
void on_next_page(QtMainWindow* window, std::function<void(PageWidget*)> act) {
  auto* timer = new QTimer(window);
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  QObject::connect(timer, &QTimer::timeout, [=] {
    PageWidget* p = window->page;
    if (p || started->elapsed() > 3000) {
      timer->stop();
      timer->deleteLater();
      if (p) act(p);
    }
  });
  timer->start(10);
}

class QtMessages : public QtProgram {
 protected:
  // A test before this one in the process may have left messages in the list.
  void SetUp() override {
    server_messages_reset();
    QtProgram::SetUp();
  }
  void TearDown() override {
    g_settings.bMsgBoxes = 0;
    QtProgram::TearDown();
    server_messages_reset();
  }
};

TEST_F(QtMessages, ToldWithoutABoxAndReadAgainOnThePage) {
  EXPECT_LT(feed_from_network("KO,Przerwa##techniczna##1").count(), 500);
  EXPECT_LT(feed_from_network("KO,Koniec przerwy##2").count(), 500);
  QTest::qWait(100);
  EXPECT_EQ(open_box(), nullptr) << "a box came without the setting";
  EXPECT_TRUE(wait_until([&] { return window_->status_line->text() == QStringLiteral("Komunikat: Koniec przerwy"); }))
      << window_->status_line->text().toStdString();
  EXPECT_TRUE(wait_until([&] { return window_->soft_keys->left->text() == QStringLiteral("Menu (2)"); }))
      << window_->soft_keys->left->text().toStdString();

  // The key K: both, newest first, each under its time and caption; one that comes while the page is
  // open joins at the top, seen.
  QStringList rows, later;
  bool page_of_messages = false;
  on_next_page(window_, [&](PageWidget* p) {
    auto* page = qobject_cast<MessagesPage*>(p);
    page_of_messages = page != nullptr;
    if (!page) {
      p->cancel->click();
      return;
    }
    for (int i = 0; i < page->list->count(); ++i) rows << page->list->item(i)->text();
    feed_from_network("KO,Trzeci##3");
    wait_until([&] { return page->list->count() == 3; }, 2000);
    for (int i = 0; i < page->list->count(); ++i) later << page->list->item(i)->text();
    page->ok->click();
  });
  QTest::keyClick(window_->client, Qt::Key_K);
  ASSERT_TRUE(page_of_messages);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(rows[0].endsWith(QStringLiteral("  Komunikat:\nKoniec przerwy"))) << rows[0].toStdString();
  EXPECT_TRUE(rows[1].endsWith(QStringLiteral("  Komunikat:\nPrzerwa\ntechniczna"))) << rows[1].toStdString();
  EXPECT_EQ(rows[0].indexOf(QLatin1Char(':')), 2) << "starts with the time";
  ASSERT_EQ(later.size(), 3);
  EXPECT_TRUE(later[0].endsWith(QStringLiteral("\nTrzeci")));
  EXPECT_EQ(window_->page, nullptr);
  EXPECT_EQ(server_messages_unread(), 0);
  EXPECT_EQ(window_->soft_keys->left->text(), QStringLiteral("Menu"));

  // "Menu" ▸ "Komunikaty..." opens it too.
  page_of_messages = false;
  on_next_menu(window_, [](QMenu* menu) {
    if (QAction* a = find_action(menu, QStringLiteral("Komunikaty..."))) a->trigger();
  });
  on_next_page(window_, [&](PageWidget* p) {
    page_of_messages = qobject_cast<MessagesPage*>(p) != nullptr;
    p->cancel->click();
  });
  QTest::mouseClick(window_->soft_keys->left, Qt::LeftButton);
  EXPECT_TRUE(page_of_messages);
}

// With the setting each message also comes in a box, but never over an open menu or page, which it
// would cover or close: it waits for them to go, the network thread does not wait at all, and two
// boxes come one after the other.
TEST_F(QtMessages, InBoxesTheyWaitForAFreeWindowOneAtATime) {
  g_settings.bMsgBoxes = 1;
  bool menu_stayed = false, no_box_over_menu = false;
  long long handled_ms = -1;
  on_next_menu(window_, [&](QMenu* menu) {
    handled_ms = feed_from_network("KO,Przerwa##techniczna##1").count();
    QTest::qWait(400);
    no_box_over_menu = notice_box() == nullptr;
    menu_stayed = menu->isVisible() && window_->open_menu == menu;
  });
  QTest::mouseClick(window_->soft_keys->left, Qt::LeftButton);
  EXPECT_GE(handled_ms, 0);
  EXPECT_LT(handled_ms, 500) << "the network thread waited";
  EXPECT_TRUE(no_box_over_menu);
  EXPECT_TRUE(menu_stayed) << "the box closed the menu";
  ASSERT_TRUE(wait_until([] { return notice_box() != nullptr; })) << "the box came once the menu went";
  EXPECT_EQ(notice_box()->text(), QStringLiteral("Przerwa\r\ntechniczna\r\n"));
  EXPECT_EQ(notice_box()->windowTitle(), QStringLiteral("Komunikat:"));
  EXPECT_EQ(qt_boxes_waiting(), 0);
  notice_box()->buttons().first()->click();
  EXPECT_TRUE(wait_until([] { return notice_box() == nullptr; }));

  // Over a page: the two wait for it, then come one at a time.
  bool none_over_page = false;
  on_next_page(window_, [&](PageWidget* p) {
    feed_from_network("KO,Pierwszy##2");
    feed_from_network("KO,Drugi##3");
    QTest::qWait(400);
    none_over_page = notice_box() == nullptr && window_->page == p;
    p->ok->click();
  });
  main_command(CMD_ABOUT);
  EXPECT_TRUE(none_over_page);
  for (const char* text : {"Pierwszy\r\n", "Drugi\r\n"}) {
    ASSERT_TRUE(wait_until([] { return notice_box() != nullptr; })) << text;
    QTest::qWait(100);
    int shown = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) ++shown;
    EXPECT_EQ(shown, 1) << "boxes stacked";
    EXPECT_EQ(notice_box()->text(), QString::fromLatin1(text));
    notice_box()->buttons().first()->click();
    EXPECT_TRUE(wait_until([&] { return !notice_box() || notice_box()->text() != QString::fromLatin1(text); }));
  }
  EXPECT_EQ(server_message_count(), 3) << "kept in the list as well";
  EXPECT_EQ(server_messages_unread(), 0) << "a message read in its box is not unread";
  EXPECT_EQ(window_->soft_keys->left->text(), QStringLiteral("Menu"));
}

}  // namespace
