// SPDX-License-Identifier: GPL-3.0-or-later
// Every command of the main window run the way a person runs it in the window: its item in the
// popup "Menu" or a context menu (or the soft key), its box or page answered, its effect checked.
// The market's headers name fields "slots", which Qt's headers make a keyword: they come first.
#include "market/instruments.h"
#include "market/lock.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>
#include <fstream>
#include <functional>

#include "market/alerts.h"
#include "net/credentials.h"
#include "net/recording.h"
#include "net/server_settings.h"
#include "net/session.h"
#include "net/session_state.h"
#include "frontends/qt/dialog_pages.h"
#include "frontends/qt/qt_host.h"
#include "qt/qt_fixture.h"
#include "quote_sim.h"
#include "util/text.h"
#include "views/quote_table.h"

namespace {

using namespace qt_test;

class QtCommands : public QtProgram {
 protected:
  void TearDown() override {
    QtProgram::TearDown();
    quote_sim_stop(sim_);
  }
  QuoteSim* sim_ = nullptr;
};

int watched() {
  MarketGuard guard(market_lock());
  int n = 0;
  for (int i = 0; i < WATCH_SLOTS; ++i) n += watch_entry_at(i) != nullptr;
  return n;
}

// The selected entry's offer lines and pinned bit; -1 without a selection.
int selected_offer_lines() {
  MarketGuard guard(market_lock());
  const WatchEntry* e = watch_entry_at(table_selection());
  return e ? e->offer_lines : -1;
}
int selected_pinned() {
  MarketGuard guard(market_lock());
  const WatchEntry* e = watch_entry_at(table_selection());
  return e ? (e->pin_flags & WATCH_PINNED) != 0 : -1;
}
int all_offer_lines() {  // the lines every entry has, -1 when they differ
  MarketGuard guard(market_lock());
  int lines = -2;
  for (int i = 0; i < WATCH_SLOTS; ++i)
    if (const WatchEntry* e = watch_entry_at(i)) lines = lines == -2 || lines == e->offer_lines ? e->offer_lines : -1;
  return lines;
}
// The selected entry's pinned bit as the command began (a right click may select another row first).
int g_pinned_before = -1;

// The upper level of the selected entry's price alert, 0 for none.
AlertLevel selected_alert_upper() {
  char code[sizeof(WatchEntry::short_name)] = "";
  {
    MarketGuard guard(market_lock());
    const WatchEntry* e = watch_entry_at(table_selection());
    if (!e) return 0;
    std::memcpy(code, e->short_name, sizeof code - 1);
  }
  PriceAlert a{};
  return get_price_alert(code, &a) == 1 ? a.upper : 0;
}

// The first bytes of a file, as many as want has; empty when it cannot be read.
std::string file_start(const std::string& path, size_t size) {
  std::ifstream f(path, std::ios::binary);
  std::string start(size, '\0');
  if (!f.read(start.data(), static_cast<std::streamsize>(size))) return {};
  return start;
}
bool starts_with(const std::string& path, const std::string& want) { return file_start(path, want.size()) == want; }
long file_size(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  return f ? static_cast<long>(f.tellg()) : -1;
}

// The save dialog that is open now, or nullptr.
QFileDialog* open_file_dialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

// Answers the save dialog with path typed into its name box, once it is open.
std::function<bool()> save_as(const std::string& path) {
  return [path] {
    QFileDialog* d = open_file_dialog();
    auto* typed = d ? d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!typed) return false;
    typed->setText(QString::fromStdString(path));
    static_cast<QDialog*>(d)->accept();  // the dialog's own check of the name runs
    return true;
  };
}

uint32_t stored(const char* name) { return read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, name, 99); }

enum class Via { main_menu, context_menu, right_soft_key, command };

struct Row {
  int view;            // the view it runs in
  Via via;
  const char* item;    // CP1250 text of the menu item; for Via::command the id in `command`
  int command;
  const char* box;     // CP1250 text the box starts with, nullptr when none opens
  const char* answer;  // its button, or of the page ("OK", "Anuluj"); nullptr none
  std::function<bool()> effect;
  // Answers what the command waits in (the save dialog, a page to fill in) when a button is not
  // enough; true once it has.
  std::function<bool()> respond = nullptr;
};

TEST_F(QtCommands, EveryCommandFromItsMenuWithItsBoxesAnswered) {
  SimConfig c;
  c.gateway1 = SimGateway::off;
  c.gateway2 = SimGateway::off;
  char error[256] = "";
  ASSERT_EQ(quote_sim_start(&c, &sim_, error, sizeof error), 0) << error;
  g_session_config.gateway1_port.store(quote_sim_port(sim_, SimPort::gateway1));
  g_session_config.gateway2_port.store(quote_sim_port(sim_, SimPort::gateway2));
  std::snprintf(g_server.server_port, sizeof g_server.server_port, "%u", quote_sim_port(sim_, SimPort::server));
  std::strcpy(g_server.server_address, "127.0.0.1");
  std::strcpy(g_server.gateway1_address, "127.0.0.1");
  std::strcpy(g_server.gateway2_address, "127.0.0.1");
  std::strcpy(g_server.user_name, "demo");
  ASSERT_GE(store_session_password("Haslo-Testu-7"), 0);
  ASSERT_EQ(add_watch_entry("KGHM", "KGHM Polska Miedz SA"), 1);
  ASSERT_EQ(add_watch_entry("PKOBP", "PKO Bank Polski SA"), 1);
  set_table_selection(0);
  const uint32_t backlight = g_settings.bBacklight, autonet = g_settings.bAutonet;
  const uint8_t skip = g_settings.bSkipLastMsg.load(), qwerty = g_settings.bQwerty;
  const uint32_t chart_volume = g_settings.bWykresWolumen, info_lop = g_settings.bInfoWykresLOP;
  const uint32_t chart_black = g_settings.bWykresBLACK, info_reference = g_settings.bInfoWykresODNIESIENIE;
  const std::string table_csv = home_ + "tabela.csv", trades_csv = home_ + "transakcje.csv";
  const std::string intervals_csv = home_ + "interwaly.csv", recording = home_ + "sesja.rec";
  // The price-alert page: an upper level typed, then its "OK".
  auto alert_at_150 = [this] {
    auto* p = qobject_cast<PriceAlertPage*>(window_->page);
    if (!p) return false;
    p->upper->setFocus();
    p->upper->selectAll();
    QTest::keyClick(p->upper, Qt::Key_Delete);
    QTest::keyClicks(p->upper, "150");
    p->ok->click();
    return true;
  };

  const Row rows[] = {
      {0, Via::main_menu, "Dodaj walor", CMD_ADD, nullptr, "Anuluj", [] { return watched() == 2; }},
      {0, Via::context_menu, "Dodaj walor...", CMD_ADD, nullptr, "Anuluj", [] { return watched() == 2; }},
      {0, Via::main_menu, "Skrót"_pl, CMD_NAME_SHORT, nullptr, nullptr, [] { return g_settings.wNameMode == 1; }},
      {0, Via::main_menu, "Pełna"_pl, CMD_NAME_FULL, nullptr, nullptr, [] { return g_settings.wNameMode == 0; }},
      {0, Via::main_menu, "Transakcji", CMD_VOLUME_TRADES, nullptr, nullptr, [] { return true; }},
      {0, Via::main_menu, "Łączny"_pl, CMD_VOLUME_TOTAL, nullptr, nullptr, [] { return true; }},
      {0, Via::main_menu, "3 oferty", 286, nullptr, nullptr, [] { return selected_offer_lines() == 3; }},
      {0, Via::context_menu, "5 ofert", 288, nullptr, nullptr, [] { return selected_offer_lines() == 5; }},
      {0, Via::context_menu, "Brak", 283, nullptr, nullptr, [] { return selected_offer_lines() == 0; }},
      {0, Via::main_menu, "Przesuń na początek"_pl, CMD_PIN, nullptr, nullptr,
       [] { return g_pinned_before == 0 && selected_pinned() == 1; }},
      {0, Via::context_menu, "Przesuń na początek"_pl, CMD_PIN, nullptr, nullptr,
       [] { return g_pinned_before >= 0 && selected_pinned() == 1 - g_pinned_before; }},
      {0, Via::main_menu, "Alarm cenowy...", CMD_PRICE_ALERT, nullptr, nullptr,
       [] { return selected_alert_upper() == 1500000; }, alert_at_150},
      {0, Via::main_menu, "Tabela notowań..."_pl, CMD_EXPORT_TABLE, nullptr, nullptr,
       [=] { return starts_with(table_csv, "Walor,Nazwa,ISIN,Kurs"); }, save_as(table_csv)},
      {0, Via::main_menu, "Transakcje...", CMD_EXPORT_TRADES, nullptr, nullptr,
       [=] { return starts_with(trades_csv, "Czas,Numer,Kurs,Wolumen,LOP"); }, save_as(trades_csv)},
      {0, Via::main_menu, "Interwały wykresu..."_pl, CMD_EXPORT_INTERVALS, nullptr, nullptr,
       [=] { return starts_with(intervals_csv, "Początek,Otwarcie,Max,Min"); }, save_as(intervals_csv)},
      {0, Via::main_menu, "Usuń walor"_pl, CMD_REMOVE, "Czy usunąć z listy:"_pl, "Nie", [] { return watched() == 2; }},
      {0, Via::context_menu, "Usuń walor"_pl, CMD_REMOVE, "Czy usunąć z listy:"_pl, "Tak", [] { return watched() == 1; }},
      {3, Via::main_menu, "Wolumen", CMD_VOLUME, nullptr, nullptr, [=] { return g_settings.bWykresWolumen != chart_volume; }},
      {1, Via::main_menu, "LOP", CMD_LOP, nullptr, nullptr, [=] { return g_settings.bInfoWykresLOP != info_lop; }},
      {1, Via::main_menu, "Odniesienie", CMD_REFERENCE, nullptr, nullptr,
       [=] { return g_settings.bInfoWykresODNIESIENIE != info_reference; }},
      {3, Via::main_menu, "Czarne tło"_pl, CMD_BLACK, nullptr, nullptr, [=] { return g_settings.bWykresBLACK != chart_black; }},
      {3, Via::context_menu, "Czarne tło wykresu"_pl, CMD_BLACK, nullptr, nullptr,
       [=] { return g_settings.bWykresBLACK == chart_black; }},
      {3, Via::context_menu, "Typ wykresu", CMD_CHART_TYPE, nullptr, "Anuluj", [] { return g_settings.typWykresu1 == 0; }},
      {3, Via::context_menu, "1 rok", CMD_PERIOD_TODAY + 4, nullptr, nullptr, [] { return g_settings.WW_Okres1 == 4; }},
      {3, Via::context_menu, "Dziś"_pl, CMD_PERIOD_TODAY, nullptr, nullptr, [] { return g_settings.WW_Okres1 == 0; }},
      // The session between these two is recorded: the file holds the server's frames after its magic.
      {0, Via::main_menu, "Nagrywanie sesji", CMD_RECORD, nullptr, nullptr,
       [=] { return recording_active() && starts_with(recording, RECORDING_MAGIC); }, save_as(recording)},
      {0, Via::main_menu, "Transmisja", CMD_TRANSMISSION, nullptr, nullptr, [] { return network_thread_running(); }},
      {0, Via::main_menu, "Transmisja", CMD_TRANSMISSION, "Wyłączyć transmisję?"_pl, "Tak",
       [] { return !network_thread_running(); }},
      {0, Via::main_menu, "Nagrywanie sesji", CMD_RECORD, nullptr, nullptr, [=] {
         return !recording_active() && file_size(recording) > RECORDING_MAGIC_SIZE + RECORD_HEADER_SIZE;
       }},
      {0, Via::main_menu, "2 oferty", 302, nullptr, nullptr, [] { return all_offer_lines() == 2; }},
      {0, Via::main_menu, "Brak", 300, nullptr, nullptr, [] { return all_offer_lines() == 0; }},
      {0, Via::main_menu, "Serwer notowań"_pl, CMD_SERVER, nullptr, "Anuluj", [] { return true; }},
      {0, Via::main_menu, "Użytkownik"_pl, CMD_USER, nullptr, "Anuluj", [] { return std::strcmp(g_server.user_name, "demo") == 0; }},
      {0, Via::main_menu, "Podświetlenie ciągłe"_pl, CMD_BACKLIGHT, nullptr, nullptr,
       [=] { return g_settings.bBacklight != backlight && stored("bBacklight") == g_settings.bBacklight; }},
      {0, Via::main_menu, "Automatyczne łączenie"_pl, CMD_AUTONET, nullptr, nullptr,
       [=] { return g_settings.bAutonet != autonet && stored("bAutonet") == g_settings.bAutonet; }},
      {0, Via::main_menu, "Kolory dla daltonistów"_pl, CMD_PALETTE, nullptr, nullptr,
       [] { return g_settings.Paleta == 1 && stored("Paleta") == 1; }},
      {0, Via::main_menu, "Odświeżanie na bieżąco"_pl, CMD_LIVE_REFRESH, nullptr, nullptr,
       [] { return g_settings.bLiveRefresh == 1 && stored("bLiveRefresh") == 1; }},
      {0, Via::main_menu, "System...", CMD_SYSTEM, nullptr, "OK", [] { return true; }},
      {0, Via::main_menu, "Pomiń ost. komunikat"_pl, CMD_SKIP_LAST_MESSAGE, nullptr, nullptr,
       [=] { return g_settings.bSkipLastMsg.load() != skip; }},
      {0, Via::main_menu, "Klawiatura Qwerty", CMD_QWERTY, nullptr, nullptr, [=] { return g_settings.bQwerty != qwerty; }},
      {0, Via::main_menu, "O programie...", CMD_ABOUT, nullptr, "OK", [] { return true; }},
      {0, Via::right_soft_key, nullptr, CMD_NEXT_VIEW, nullptr, nullptr, [] { return g_main_view.view == 1; }},
      {0, Via::command, nullptr, CMD_VIEW_INFO, nullptr, nullptr, [] { return g_main_view.view == 1; }},
      {0, Via::command, nullptr, CMD_VIEW_TRANSACTIONS, nullptr, nullptr, [] { return g_main_view.view == 2; }},
      {0, Via::command, nullptr, CMD_VIEW_CHART, nullptr, nullptr, [] { return g_main_view.view == 3; }},
      {3, Via::command, nullptr, CMD_VIEW_TABLE, nullptr, nullptr, [] { return g_main_view.view == 0; }},
      {0, Via::main_menu, "&Koniec", CMD_EXIT, "Zakończyć?"_pl, "Nie", [this] { return window_->isVisible(); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "command " << r.command);
    switch_view(r.view);
    window_->relayout();
    // The box, the page or the dialog page that opens is answered; what opened is kept.
    QString box_seen;
    bool page_seen = false;
    QTimer responder;
    bool responded = false;
    QObject::connect(&responder, &QTimer::timeout, [&] {
      if (r.respond) {
        responded = responded || r.respond();
        return;
      }
      const QString answer = r.answer ? QString::fromLatin1(r.answer) : QString();
      if (QMessageBox* box = open_box()) {
        box_seen = box->text();
        for (QAbstractButton* b : box->buttons())
          if (b->text() == answer) b->click();
      } else if (window_->page) {
        page_seen = true;
        (answer == QStringLiteral("OK") ? window_->page->ok : window_->page->cancel)->click();
      } else if (r.answer && !r.box) {
        for (QPushButton* b : window_->findChildren<QPushButton*>())
          if (b->isVisible() && b->text() == answer) {
            page_seen = true;
            b->click();
          }
      }
    });
    responder.start(10);
    bool found = r.via == Via::command || r.via == Via::right_soft_key;
    if (r.via == Via::main_menu || r.via == Via::context_menu) {
      on_next_menu(window_, [&](QMenu* menu) {
        std::function<QAction*(QMenu*)> find = [&](QMenu* m) -> QAction* {
          for (QAction* a : m->actions()) {
            if (a->data().toInt() == r.command && a->text() == qt_text(r.item)) return a;
            if (a->menu())
              if (QAction* inner = find(a->menu())) return inner;
          }
          return nullptr;
        };
        if (QAction* a = find(menu)) {
          found = true;
          g_pinned_before = selected_pinned();
          a->trigger();
        }
      });
    }
    if (r.via == Via::main_menu)
      QTest::mouseClick(window_->soft_keys->left, Qt::LeftButton);
    else if (r.via == Via::context_menu)
      QTest::mouseClick(window_->client, Qt::RightButton, {}, QPoint(60, 30));
    else if (r.via == Via::right_soft_key)
      QTest::mouseClick(window_->soft_keys->right, Qt::LeftButton);
    else
      EXPECT_EQ(main_command(r.command), COMMAND_DONE);
    responder.stop();
    EXPECT_TRUE(found) << "the item is in its menu";
    if (r.respond) {
      EXPECT_TRUE(responded) << "its page or dialog was answered";
    }
    EXPECT_EQ(box_seen.left(r.box ? static_cast<int>(qt_text(r.box).size()) : 0), r.box ? qt_text(r.box) : QString());
    if (!r.box) {
      EXPECT_TRUE(box_seen.isEmpty()) << box_seen.toStdString();
    }
    if (r.command == CMD_ABOUT || r.command == CMD_SYSTEM) {
      EXPECT_TRUE(page_seen);
    }
    EXPECT_TRUE(r.effect());
    if (r.command == CMD_TRANSMISSION && !r.box) {
      // Connected: the next row's stop finds a session that logged in. Not logged_in alone: the flag
      // of a session an earlier test ran is still set until the new network thread starts.
      EXPECT_TRUE(wait_until([] { return session_ready() != 0; }, 5000));
    }
    EXPECT_EQ(open_box(), nullptr);
    EXPECT_EQ(window_->page, nullptr);
    EXPECT_TRUE(wait_until([] { return open_file_dialog() == nullptr; }));
  }
}

}  // namespace
