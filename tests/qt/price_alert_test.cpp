// SPDX-License-Identifier: GPL-3.0-or-later
// The price-alert page from the quote table's menus (empty boxes with the price beside them, set
// both levels, clear both, a refused box, cancel and lost activation, a fired level struck through), and the "Eksport CSV" items through Qt's save dialog: the
// documents folder, the default name, the file written where the person chose, nothing on cancel.
// The market's headers name a member "slots", which Qt's keywords would take: they come first.
#include "market/alerts.h"
#include "market/dispatch.h"
#include "market/instruments.h"
#include "market/lock.h"
#include "market/server_messages.h"

#include <QFileDialog>
#include <QStandardPaths>
#include <fstream>
#include <thread>

#include "dialogs/dialogs.h"
#include "platform/platform.h"
#include "frontends/qt/dialog_pages.h"
#include "frontends/qt/messages_page.h"
#include "frontends/qt/notify_dbus.h"
#include "frontends/qt/qt_host.h"
#include "qt/notification_service.h"
#include "qt/private_bus.h"
#include "qt/qt_fixture.h"
#include "shell/csv_export.h"
#include "util/text.h"
#include "views/quote_table.h"

namespace {

using namespace qt_test;

void feed(const char* body) { process_frame(body, static_cast<int>(std::strlen(body)), '1'); }

void set_last_price(const char* code, int32_t price, uint8_t extra) {
  MarketGuard guard(market_lock());
  InstrumentRecord* r = find_instrument(code);
  ASSERT_NE(r, nullptr) << code;
  r->last_price = price;
  r->last_price_x = extra;
}

using Via = MenuVia;

PriceAlert alert_of(const char* code) {
  PriceAlert a{};
  get_price_alert(code, &a);
  return a;
}

// Replaces what a box holds, as typed: the old text selected and deleted, then the new one.
void type_into(QLineEdit* box, const char* text) {
  box->setFocus();
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Delete);
  QTest::keyClicks(box, text);
}

class QtPriceAlert : public QtProgram {
 protected:
  void SetUp() override {
    QtProgram::SetUp();
    clear_alerts();
    feed("LS");
    feed("0L,KGHM,PLKGHM,IB,KGHM Polska Miedz,gpw,01A");
    feed("0L,EURPLN,PLEURPLN,IB,EUR/PLN,gpw,00W");
    feed("LE");
    ASSERT_EQ(add_watch_entry("KGHM", "KGHM Polska Miedz"), 1);
    ASSERT_EQ(add_watch_entry("EURPLN", "EUR/PLN"), 1);
    set_last_price("KGHM", 13150, NO_EXTRA_DIGITS);
    set_last_price("EURPLN", 401, 25);
    {
      MarketGuard guard(market_lock());
      set_table_selection(watch_slot_of(find_watch_entry("KGHM")));
    }
    switch_view(0);
    window_->relayout();
  }
  void TearDown() override {
    QtProgram::TearDown();
    clear_alerts();
  }
};

TEST_F(QtPriceAlert, SetBothClearBothAndCancelFromTheTableMenus) {
  const QString item = QStringLiteral("Alarm cenowy...");
  struct Row {
    Via via;
    const char* upper;  // typed into the box, nullptr: left as it is
    const char* lower;
    const char* how;    // "ok", "clear" (then OK), "cancel", "leave"
    const char* shown_upper;  // what the boxes offered on opening
    const char* shown_lower;
    AlertLevel want_upper;    // the alert afterwards, 0 0 for none
    AlertLevel want_lower;
  } rows[] = {
      {Via::main_menu, nullptr, nullptr, "ok", "", "", 0, 0},  // nothing typed: nothing set
      {Via::main_menu, "140,5", "120", "ok", "", "", 1405000, 1200000},
      {Via::context_menu, "150", "110", "cancel", "140,50", "120,00", 1405000, 1200000},
      {Via::main_menu, "1", "1", "leave", "140,50", "120,00", 1405000, 1200000},
      {Via::context_menu, nullptr, nullptr, "clear", "140,50", "120,00", 0, 0},
      {Via::main_menu, "", "125.25", "ok", "", "", 0, 1252500},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.how);
    run_from_menu(window_, r.via, item, [&](PageWidget* page) {
      auto* p = qobject_cast<PriceAlertPage*>(page);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->caption->text(), QStringLiteral("Alarm cenowy: KGHM"));
      EXPECT_EQ(p->hint->text(), QStringLiteral("Kurs: 131,50"));
      EXPECT_EQ(p->upper->text(), QString::fromLatin1(r.shown_upper));
      EXPECT_EQ(p->lower->text(), QString::fromLatin1(r.shown_lower));
      if (r.upper) type_into(p->upper, r.upper);
      if (r.lower) type_into(p->lower, r.lower);
      const std::string how = r.how;
      if (how == "clear") {
        QTest::mouseClick(p->clear, Qt::LeftButton);
        EXPECT_TRUE(p->upper->text().isEmpty());
        EXPECT_TRUE(p->lower->text().isEmpty());
      }
      if (how == "ok" || how == "clear")
        p->ok->click();
      else if (how == "cancel")
        p->cancel->click();
      else {
        QEvent lost(QEvent::WindowDeactivate);  // another program's window was raised
        QApplication::sendEvent(window_, &lost);
      }
    });
    EXPECT_TRUE(wait_until([this] { return window_->page == nullptr; }));
    const PriceAlert a = alert_of("KGHM");
    EXPECT_EQ(a.upper, r.want_upper);
    EXPECT_EQ(a.lower, r.want_lower);
  }
}

TEST_F(QtPriceAlert, BadValueIsRefusedWithItsReasonAndTheBackKeyEditsTheBox) {
  // A currency pair offers its price with four decimals and takes no more.
  int result = 0;
  QTimer::singleShot(0, window_, [&] {
    auto* p = qobject_cast<PriceAlertPage*>(window_->page);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->hint->text(), QStringLiteral("Kurs: 4,0125"));
    EXPECT_TRUE(p->upper->text().isEmpty());
    EXPECT_FALSE(p->error->isVisible());
    type_into(p->lower, "3,98765");
    p->ok->click();
    EXPECT_EQ(window_->page, p) << "a refused OK keeps the page";
    EXPECT_TRUE(p->error->isVisible());
    EXPECT_EQ(p->error->text(), QStringLiteral("Nieprawidłowy dolny poziom: cena z najwyżej 4 miejscami po przecinku."));
    // The Back key takes the last digit off the focused box, and the reason goes with the change.
    QTest::keyClick(p->lower, Qt::Key_Backspace);
    EXPECT_EQ(p->lower->text(), QStringLiteral("3,9876"));
    EXPECT_FALSE(p->error->isVisible());
    type_into(p->upper, "abc");
    p->ok->click();
    EXPECT_EQ(p->error->text(), QStringLiteral("Nieprawidłowy górny poziom: cena z najwyżej 4 miejscami po przecinku."));
    p->cancel->click();
  });
  result = run_price_alert("EURPLN");
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(window_->page, nullptr);
  EXPECT_EQ(price_alert_count(), 0);
}

TEST_F(QtPriceAlert, AFiredLevelIsStruckThroughUntilANewOneIsTyped) {
  ASSERT_EQ(set_price_alert("KGHM", 1400000, 1200000), 1);
  feed("T2,KGHM,093015,20080111,1,141,100,,,5000,550000,");
  QTimer::singleShot(0, window_, [&] {
    auto* p = qobject_cast<PriceAlertPage*>(window_->page);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->upper->text(), QStringLiteral("140,00"));
    EXPECT_EQ(p->upper_label->text(), QStringLiteral("Górny poziom (wyzwolony):"));
    EXPECT_TRUE(p->upper->font().strikeOut());
    EXPECT_NE(p->upper->palette().color(QPalette::Text), p->lower->palette().color(QPalette::Text));
    EXPECT_EQ(p->lower_label->text(), QStringLiteral("Dolny poziom:"));
    EXPECT_FALSE(p->lower->font().strikeOut());
    type_into(p->upper, "150");
    EXPECT_EQ(p->upper_label->text(), QStringLiteral("Górny poziom:"));
    EXPECT_FALSE(p->upper->font().strikeOut());
    EXPECT_EQ(p->upper->palette().color(QPalette::Text), p->lower->palette().color(QPalette::Text));
    p->ok->click();
  });
  EXPECT_EQ(run_price_alert("KGHM"), IDOK);
  const PriceAlert a = alert_of("KGHM");
  EXPECT_EQ(a.upper, 1500000);
  EXPECT_EQ(a.flags & (ALERT_UPPER_ARMED | ALERT_LOWER_ARMED), ALERT_UPPER_ARMED | ALERT_LOWER_ARMED);
}

// The documents folder of this test, through the XDG user-dirs file Qt reads.
// A click on a desktop notification (its default action, from a notification service of the test's
// own): the window comes up from where it was, with the alert's instrument selected in the quote
// table, or with the page "Komunikaty" for a server message.
class QtNotificationAction : public QtPriceAlert {
 protected:
  void TearDown() override {
    QtPriceAlert::TearDown();
    server_messages_reset();
  }
};

TEST_F(QtNotificationAction, BringsUpTheWindowWithTheInstrumentOrTheMessages) {
  RUN_INNER(true);
  notification_test::NotificationsOnBus service;
  ASSERT_TRUE(service.registered());
  DbusAlertNotifier notifier;
  int kghm = -1, eurpln = -1;
  {
    MarketGuard guard(market_lock());
    kghm = watch_slot_of(find_watch_entry("KGHM"));
    eurpln = watch_slot_of(find_watch_entry("EURPLN"));
    set_table_selection(eurpln);
  }
  ASSERT_EQ(set_price_alert("KGHM", parse_alert_level("130"), parse_alert_level("90,5")), 1);
  std::thread([] { feed("T2,KGHM,093015,20080111,1,131.5,100,,,5000,550000,"); }).join();
  ASSERT_TRUE(wait_until([&] { return service.received().size() == 1; }));
  switch_view(2);
  window_->showMinimized();
  ASSERT_TRUE(wait_until([&] { return window_->isMinimized(); }));

  service.invoke(service.received()[0].id, "default");
  ASSERT_TRUE(wait_until([&] { return table_selection() == kghm; })) << "the alert's instrument";
  EXPECT_FALSE(window_->isMinimized());
  EXPECT_EQ(g_main_view.view, VIEW_TABLE);
  service.invoke(999, "default");  // a notification of another program, or gone: nothing
  service.invoke(service.received()[0].id, "other");
  QTest::qWait(100);
  EXPECT_EQ(window_->page, nullptr);

  std::thread([] { feed("KO,Przerwa##techniczna##1"); }).join();
  ASSERT_TRUE(wait_until([&] { return service.received().size() == 2; }));
  window_->showMinimized();
  ASSERT_TRUE(wait_until([&] { return window_->isMinimized(); }));
  bool messages_page = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* page = qobject_cast<MessagesPage*>(window_->page)) {
      messages_page = !window_->isMinimized() && page->list->count() == 1;
      page->ok->click();
    }
  });
  watch.start(10);
  service.invoke(service.received()[1].id, "default");
  EXPECT_TRUE(wait_until([&] { return messages_page; })) << "the page of the server messages, the window up";
  EXPECT_EQ(table_selection(), kghm);
}

class QtExportDialog : public QtPriceAlert {
 protected:
  void SetUp() override {
    QtPriceAlert::SetUp();
    old_config_ = qgetenv("XDG_CONFIG_HOME");
    had_config_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    documents_ = QString::fromStdString(home_) + QStringLiteral("Dokumenty");
    ASSERT_TRUE(QDir().mkpath(documents_));
    const std::string config = home_ + "config";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(config)));
    std::ofstream(config + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << documents_.toStdString() << "\"\n";
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config));
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents_);
  }
  void TearDown() override {
    if (had_config_)
      qputenv("XDG_CONFIG_HOME", old_config_);
    else
      qunsetenv("XDG_CONFIG_HOME");
    QtPriceAlert::TearDown();
  }

  // The save dialog that is open now, or nullptr.
  static QFileDialog* open_file_dialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
  }

  QString documents_;
  QByteArray old_config_;
  bool had_config_ = false;
};

// A documents folder named but never made: the dialog starts in the home folder, not in whatever
// folder the program was started from.
TEST_F(QtExportDialog, WithoutADocumentsFolderTheDialogStartsAtHome) {
  ASSERT_TRUE(QDir(documents_).removeRecursively());
  QString folder_seen;
  run_from_menu(window_, Via::main_menu, QStringLiteral("Transakcje..."), [&](PageWidget*) {
    QFileDialog* d = nullptr;
    ASSERT_TRUE(wait_until([&] { return (d = open_file_dialog()) != nullptr; }));
    folder_seen = d->directory().absolutePath();
    d->reject();
  });
  EXPECT_TRUE(wait_until([] { return open_file_dialog() == nullptr; }));
  EXPECT_EQ(folder_seen, QDir::homePath());
}

// The first export starts in the documents folder; each one saved sets where the next starts, and
// that is kept in the registry for the next run (a cancelled one changes nothing).
TEST_F(QtExportDialog, EachItemOpensTheSaveDialogInTheLastFolderAndWritesTheChosenFile) {
  struct Row {
    const char* item;  // UTF-8
    CsvExport what;
    const char* header;  // the file's first cells
  } rows[] = {
      {"Tabela notowań...", CsvExport::table, "Walor,Nazwa,ISIN,Kurs"},
      {"Transakcje...", CsvExport::trades, "Czas,Numer,Kurs,Wolumen,LOP"},
      {"Interwały wykresu...", CsvExport::intervals, "Początek,Otwarcie,Max,Min"},
  };
  QString expected_folder = documents_;
  int export_number = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.item);
    char name[256];
    csv_default_name(r.what, name, sizeof name);
    for (bool accept : {false, true}) {
      // Each saved export goes to a folder of its own.
      const QString to = QString::fromStdString(home_) + QStringLiteral("eksport-%1").arg(++export_number);
      ASSERT_TRUE(QDir().mkpath(to));
      const QString chosen = to + QLatin1Char('/') + QString::fromLatin1(accept ? "chosen-" : "cancelled-") +
                            QString::fromUtf8(name);
      QString folder_seen, name_seen;
      run_from_menu(window_, Via::main_menu, QString::fromUtf8(r.item), [&](PageWidget*) {
        QFileDialog* d = nullptr;
        ASSERT_TRUE(wait_until([&] { return (d = open_file_dialog()) != nullptr; }));
        folder_seen = d->directory().absolutePath();
        name_seen = d->selectedFiles().value(0);
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        if (accept) {
          // Typed into the name box, which selectFile leaves alone while it has the focus.
          auto* typed = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
          ASSERT_NE(typed, nullptr);
          typed->setText(chosen);
          static_cast<QDialog*>(d)->accept();  // the dialog's own check of the name runs
        } else {
          d->reject();
        }
      });
      EXPECT_TRUE(wait_until([] { return open_file_dialog() == nullptr; }));
      EXPECT_EQ(folder_seen, expected_folder);
      EXPECT_EQ(name_seen, expected_folder + QLatin1Char('/') + QString::fromUtf8(name));
      if (accept) expected_folder = to;
      char stored[PATH_CAPACITY] = "";
      const int kept = read_path_setting(SETTINGS_KEY, "CsvFolder", sizeof stored, stored);
      EXPECT_EQ(kept == 0 ? QString::fromUtf8(stored) : documents_, expected_folder);
      QFile written(chosen);

      EXPECT_EQ(written.exists(), accept);
      if (accept) {
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.readLine().startsWith(QByteArray(r.header))) << r.header;
      }
      EXPECT_FALSE(QFile::exists(documents_ + QLatin1Char('/') + QString::fromUtf8(name)));
    }
  }
  EXPECT_EQ(open_box(), nullptr);
}

}  // namespace
