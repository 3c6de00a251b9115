// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog pages in the running program, driven with QTest keys and presses: the add-instrument
// search, its refresh and Back key, the groups, the cancel paths, the server and user boxes, the
// chart settings, the login prompt and the network choice from the network thread.
#include <arpa/inet.h>

// The market's headers name a member "slots", which Qt's keywords would take: they come first.
#include "market/dispatch.h"
#include "market/instruments.h"
#include "market/lock.h"

#include <QDirIterator>
#include <QFile>
#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <tuple>

#include "chart/chart.h"
#include "dialogs/dialogs.h"
#include "history/history.h"
#include "net/credentials.h"
#include "net/network.h"
#include "net/server_settings.h"
#include "net/session.h"
#include "platform/platform.h"
#include "shell/main_window.h"
#include "frontends/qt/dialog_pages.h"
#include "frontends/qt/history_page.h"
#include "frontends/qt/qt_host.h"
#include "qt/qt_fixture.h"
#include "util/text.h"

namespace {

using qt_test::wait_until;

struct Instrument {
  const char* code;
  const char* name;  // CP1250
  const char* group;
};

// The instruments of every test; clang 14 wants the Polish literals in an array, not a list.
const Instrument SAMPLE[] = {
    {"KGHM", "KGHM Polska Miedź", "01A"}, {"PKOBP", "PKO Bank Polski", "01A"}, {"ĄTEST", "Ąbc", "01A"},
    {"ĆMA", "Ćma SA", "01O"},             {"WIG20", "WIG20", "00I"},           {"FW20M12", "FW20", "01F"},
    {"XYZ", "Inny walor", "X"},           {"MNO", "Mno", "01S"},               {"DEF", "Def", "01A"},
    {"TWO", "Test 2", "XX"},
};

// Watched instruments now.
int watch_count() {
  MarketGuard guard(market_lock());
  int n = 0;
  while (watch_entry_at(n)) ++n;
  return n;
}

bool watched(const char* code) {
  MarketGuard guard(market_lock());
  return find_watch_entry(code) != nullptr;
}

void feed(const std::string& body) { process_frame(body.c_str(), static_cast<int>(body.size()), '1'); }

// The page of type P once it is the open one on top, or nullptr after ms.
template <typename P>
P* wait_page(QtMainWindow* window, int ms = 3000) {
  P* p = nullptr;
  wait_until([&] { return (p = qobject_cast<P*>(window->page)) != nullptr; }, ms);
  return p;
}

// Does act with the next page of type P to open, from the event loop (the command that opens it
// waits in the page until it ends). The watch goes with the window if no such page came.
template <typename P>
void on_next_page(QtMainWindow* window, std::function<void(P*)> act, int ms = 3000) {
  auto* timer = new QTimer(window);
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  QObject::connect(timer, &QTimer::timeout, [=] {
    P* p = qobject_cast<P*>(window->page);
    if (p || started->elapsed() > ms) {
      timer->stop();
      timer->deleteLater();
      if (p) act(p);
    }
  });
  timer->start(10);
}

// What a lost activation looks like to the window: another program's window was raised.
void deactivate(QtMainWindow* window) {
  QEvent event(QEvent::WindowDeactivate);
  QApplication::sendEvent(window, &event);
}

std::string text_of(const QLabel* label) { return label->text().toStdString(); }

class QtDialogs : public qt_test::QtProgram {
 protected:
  void SetUp() override {
    QtProgram::SetUp();
    credentials_reset();
    feed("LS");
    for (const Instrument& i : SAMPLE) {
      const std::string code = to_cp1250(i.code), name = to_cp1250(i.name);
      feed("0L," + code + ",PL" + code + ",IB," + name + ",gpw," + i.group);
    }
    feed("LE");
  }

  static std::string to_cp1250(const char* utf8) {
    char out[128];
    utf8_to_cp1250(utf8, out, sizeof out);
    return out;
  }

  // The codes the add page's list shows, in order (UTF-8).
  static std::set<std::string> shown(AddPage* page) {
    std::set<std::string> out;
    MarketGuard guard(market_lock());
    const ListControl& list = page->state()->list;
    for (uint32_t i = 0; i < list.count; ++i) {
      const InstrumentRecord* r = instrument_at(list_item_id(&list, i));
      out.insert(r ? qt_text(r->short_name).toStdString() : "?");
    }
    return out;
  }

  static std::string typed(AddPage* page) {
    char text[40];
    list_typed_text(&page->state()->list, text, sizeof text);
    return text;
  }

  // Waits for the add page's next refresh; false when none came.
  static bool next_refresh(AddPage* page, int ms = 3000) {
    const int before = page->refreshes;
    return wait_until([&] { return page->refreshes > before; }, ms);
  }
};

TEST_F(QtDialogs, AddDialogSearchesByKeypadAndByLetters) {
  struct Row {
    uint8_t qwerty;
    const char* keys;
    std::set<std::string> codes;
  } rows[] = {
      // Keypad 2: A B C, the digit 2, and Ą Ć in either case.
      {0, "2", {"KGHM", "PKOBP", "ĄTEST", "ĆMA", "WIG20", "FW20M12", "XYZ", "TWO"}},
      {0, "544", {"KGHM"}},  // K G H
      {1, "kgh", {"KGHM"}},
      {1, "2", {"WIG20", "FW20M12", "TWO"}},
  };
  for (const Row& r : rows) {
    g_settings.bQwerty = r.qwerty;
    const int watched = watch_count();
    on_next_page<GroupPage>(window_, [](GroupPage* p) { p->ok->click(); });
    on_next_page<AddPage>(window_, [&](AddPage* p) {
      ASSERT_TRUE(wait_until([&] { return p->refreshes >= 1; }));
      EXPECT_EQ(text_of(p->match_count), "10");
      QTest::keyClicks(p->list, r.keys);
      ASSERT_TRUE(next_refresh(p));
      EXPECT_EQ(shown(p), r.codes) << r.keys;
      EXPECT_EQ(text_of(p->match_count), std::to_string(r.codes.size()));
      p->cancel->click();
    });
    EXPECT_EQ(run_add_instrument(), IDCANCEL) << r.keys;
    EXPECT_EQ(watch_count(), watched);  // "Anuluj" adds nothing
  }
  EXPECT_EQ(window_->page, nullptr);
}

// A Polish letter typed comes as Qt gives it on a Polish keyboard: the letter's own key code (not
// a letter key) and its text. It searches as its base letter's key does.
TEST_F(QtDialogs, PolishLetterTypedSearchesAsItsBaseLetter) {
  struct Row {
    QChar letter;
    Qt::Key base;
  } rows[] = {{QChar(0x141), Qt::Key_L}, {QChar(0x15B), Qt::Key_S}, {QChar(0x17C), Qt::Key_Z}};  // Ł ś ż
  auto search = [&](bool qwerty, const std::function<void(AddPage*)>& typing) {
    g_settings.bQwerty = qwerty;
    std::set<std::string> codes;
    std::string label, text;
    on_next_page<GroupPage>(window_, [](GroupPage* p) { p->ok->click(); });
    on_next_page<AddPage>(window_, [&](AddPage* p) {
      ASSERT_TRUE(wait_until([&] { return p->refreshes >= 1; }));
      typing(p);
      ASSERT_TRUE(next_refresh(p));
      codes = shown(p);
      label = text_of(p->key_code);
      text = typed(p);
      p->cancel->click();
    });
    EXPECT_EQ(run_add_instrument(), IDCANCEL);
    return std::make_tuple(codes, label, text);
  };
  for (bool qwerty : {false, true})
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<int>(r.letter.unicode()) << " qwerty " << qwerty);
      const auto [by_base, base_label, base_text] = search(qwerty, [&](AddPage* p) { QTest::keyClick(p->list, r.base); });
      const auto [by_letter, label, text] = search(qwerty, [&](AddPage* p) {
        // The key code Qt gives a letter outside Latin-1 is its upper-case code point.
        QKeyEvent press(QEvent::KeyPress, r.letter.toUpper().unicode(), Qt::NoModifier, QString(r.letter));
        QKeyEvent release(QEvent::KeyRelease, r.letter.toUpper().unicode(), Qt::NoModifier, QString(r.letter));
        QApplication::sendEvent(p->list, &press);
        QApplication::sendEvent(p->list, &release);
      });
      EXPECT_FALSE(by_base.empty());
      EXPECT_LT(by_base.size(), std::size(SAMPLE));
      EXPECT_EQ(by_letter, by_base);
      EXPECT_EQ(text, base_text);
      EXPECT_EQ(QString::fromStdString(label).toUInt(nullptr, 16), r.letter.unicode());
    }
}

TEST_F(QtDialogs, TwoQuickKeysRefreshOnceAfterThePauseAndBackRemovesTheLastOne) {
  g_settings.bQwerty = 0;
  on_next_page<GroupPage>(window_, [](GroupPage* p) { p->ok->click(); });
  on_next_page<AddPage>(window_, [&](AddPage* p) {
    ASSERT_TRUE(wait_until([&] { return p->refreshes == 1; }));
    QTest::keyClick(p->list, Qt::Key_5);
    QTest::qWait(40);
    QTest::keyClick(p->list, Qt::Key_4);
    QElapsedTimer since;
    since.start();
    EXPECT_EQ(text_of(p->key_code), "0034");
    ASSERT_TRUE(next_refresh(p));
    const qint64 after = since.elapsed();
    EXPECT_GE(after, 200);   // three ticks of 100 ms after the tick that saw the second key
    EXPECT_LE(after, 1500);  // a loaded machine may run late, never early
    QTest::qWait(600);
    EXPECT_EQ(p->refreshes, 2);  // the first refresh and this one only
    EXPECT_EQ(shown(p), (std::set<std::string>{"KGHM", "PKOBP"}));  // "KG", "Polski"

    // The Back key (Backspace) removes the last typed character, and does nothing with none; it is
    // not a key of the dialog, so control 102 keeps the last key's code.
    QTest::keyClick(p->list, Qt::Key_Backspace);
    EXPECT_EQ(typed(p), "5");
    QTest::keyClick(p->list, Qt::Key_Backspace);
    QTest::keyClick(p->list, Qt::Key_Backspace);
    EXPECT_EQ(typed(p), "");
    EXPECT_EQ(text_of(p->key_code), "0034");
    EXPECT_NE(window_->page, nullptr);  // Back never closes the page
    p->cancel->click();
  });
  EXPECT_EQ(run_add_instrument(), IDCANCEL);
}

TEST_F(QtDialogs, OtherGroupShowsOnlyItsInstrumentsAndOkAddsTheSelection) {
  on_next_page<GroupPage>(window_, [](GroupPage* p) {
    ASSERT_EQ(p->groups->count(), INSTRUMENT_GROUP_COUNT);
    QListWidgetItem* other = p->groups->item(6);
    EXPECT_EQ(other->text(), QStringLiteral("Pozostałe"));
    QTest::mouseClick(p->groups->viewport(), Qt::LeftButton, {}, p->groups->visualItemRect(other).center());
    p->ok->click();
  });
  on_next_page<AddPage>(window_, [&](AddPage* p) {
    ASSERT_TRUE(wait_until([&] { return p->refreshes == 1; }));
    EXPECT_EQ(p->group->currentText(), QStringLiteral("Pozostałe"));
    EXPECT_EQ(shown(p), (std::set<std::string>{"XYZ"}));
    ASSERT_TRUE(wait_until([&] { return text_of(p->full_name) == "Inny walor"; }));
    p->ok->click();
  });
  EXPECT_EQ(run_add_instrument(), IDOK);
  EXPECT_TRUE(watched("XYZ"));
  EXPECT_EQ(g_settings.cselCbWG, 6u);
  EXPECT_EQ(g_settings.cselCbWW, 6u);
  EXPECT_EQ(window_->page, nullptr);
}

// Enter confirms the group as "OK" does, and then the instrument of the add page; each is used up
// there: the main window, which switches the view on Enter, never sees it, not even once the pages
// have ended.
TEST_F(QtDialogs, EnterThatConfirmsTheGroupNeverReachesTheMainWindow) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    const int view = g_main_view.view;
    bool add_page = false;
    on_next_page<GroupPage>(window_, [key](GroupPage* p) {
      p->groups->setFocus();
      p->groups->setCurrentRow(2);
      QTest::keyClick(p->groups, key);
    });
    on_next_page<AddPage>(window_, [&](AddPage* p) {
      add_page = true;
      EXPECT_EQ(p->group->currentText(), QStringLiteral("Indeksy"));
      ASSERT_TRUE(wait_until([&] { return p->refreshes >= 1; }));
      QTest::keyClick(p->list, key);  // "OK": the index is added
    });
    EXPECT_EQ(run_add_instrument(), IDOK) << key;
    EXPECT_TRUE(add_page) << key;
    EXPECT_TRUE(watched("WIG20")) << key;
    EXPECT_EQ(window_->page, nullptr) << key;
    QTest::qWait(50);
    EXPECT_EQ(g_main_view.view, view) << key;
    EXPECT_EQ(g_settings.cselCbWG, 2u) << key;
    remove_watch_entry("WIG20");
  }
}

TEST_F(QtDialogs, CancelledOrLeftGroupDialogOpensNothingAndChangesNothing) {
  const uint32_t group = g_settings.cselCbWG;
  const int watched = watch_count();
  bool add_page = false;
  for (bool by_key : {true, false}) {
    on_next_page<GroupPage>(window_, [&](GroupPage* p) {
      p->groups->setCurrentRow(3);
      if (by_key)
        p->cancel->click();
      else
        deactivate(window_);
    });
    on_next_page<AddPage>(window_, [&](AddPage* p) {
      add_page = true;
      p->cancel->click();
    }, 800);
    EXPECT_EQ(run_add_instrument(), IDCANCEL);
    QTest::qWait(300);
  }
  EXPECT_FALSE(add_page);
  EXPECT_EQ(g_settings.cselCbWG, group);
  EXPECT_EQ(watch_count(), watched);
}

TEST_F(QtDialogs, ServerDialogStoresOnOkOnlyAndBackDeletesInTheFocusedBox) {
  copy_text(g_server.server_address, sizeof g_server.server_address, "127.0.0.1");
  struct Row {
    const char* how;  // "ok", "cancel", "leave"
    bool stored;
  } rows[] = {{"cancel", false}, {"leave", false}, {"ok", true}};
  for (const Row& r : rows) {
    on_next_page<ServerPage>(window_, [&](ServerPage* p) {
      EXPECT_EQ(p->caption->text(), QStringLiteral("Serwer notowań:"));
      EXPECT_EQ(p->address->text(), QStringLiteral("127.0.0.1"));
      EXPECT_EQ(p->port->text(), QStringLiteral("710"));
      p->port->setFocus();
      p->port->end(false);
      QTest::keyClicks(p->port, "99");
      QTest::keyClick(p->port, Qt::Key_Backspace);  // Back: one character less
      EXPECT_EQ(p->port->text(), QStringLiteral("7109"));
      p->gateway1->clear();
      if (std::string(r.how) == "ok")
        p->ok->click();
      else if (std::string(r.how) == "cancel")
        p->cancel->click();
      else
        deactivate(window_);
    });
    EXPECT_EQ(run_server_dialog(), r.stored ? IDOK : IDCANCEL) << r.how;
    EXPECT_STREQ(g_server.server_port, r.stored ? "7109" : "710") << r.how;
    EXPECT_EQ(g_server.gateway1_address[0] == 0, r.stored) << r.how;
  }
}

// "Historia...": the days of trades kept change on "OK" only; the page shows the database's size.
TEST_F(QtDialogs, HistoryPageStoresTheDaysOnOkOnly) {
  ASSERT_TRUE(history_is_open());
  struct Row {
    const char* how;  // "ok", "cancel", "leave"
    uint32_t kept;
  } rows[] = {{"cancel", HISTORY_DAYS_DEFAULT}, {"leave", HISTORY_DAYS_DEFAULT}, {"ok", 12}};
  for (const Row& r : rows) {
    on_next_page<HistoryPage>(window_, [&](HistoryPage* p) {
      EXPECT_EQ(p->days->value(), static_cast<int>(HISTORY_DAYS_DEFAULT));
      EXPECT_TRUE(p->size->text().startsWith(QStringLiteral("Rozmiar na dysku: "))) << p->size->text().toStdString();
      p->days->setValue(12);
      if (std::string(r.how) == "ok")
        p->ok->click();
      else if (std::string(r.how) == "cancel")
        p->cancel->click();
      else
        deactivate(window_);
    });
    EXPECT_EQ(main_command(CMD_HISTORY_SETTINGS), COMMAND_DONE) << r.how;
    EXPECT_EQ(history_keep_days(), r.kept) << r.how;
  }
  history_set_keep_days(HISTORY_DAYS_DEFAULT);
}

TEST_F(QtDialogs, UserDialogTakesThirtyCharactersAndThePasswordGoesToNoFile) {
  copy_text(g_server.server_address, sizeof g_server.server_address, "127.0.0.1");
  const QString secret = QStringLiteral("Tajne.Haslo-77");
  on_next_page<UserPage>(window_, [&](UserPage* p) {
    EXPECT_EQ(p->caption->text(), QStringLiteral("Uzytkownik serwera:"));
    p->user->setFocus();
    QTest::keyClicks(p->user, "abcdefghijklmnopqrstuvwxyz0123456789");
    EXPECT_EQ(p->user->text().size(), USER_TEXT_MAX);
    p->password->setFocus();
    QTest::keyClicks(p->password, secret);
    EXPECT_EQ(p->password->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(p->password->displayText().contains(QStringLiteral("Tajne")));
    p->ok->click();
  });
  EXPECT_EQ(run_user_dialog(), IDOK);
  EXPECT_STREQ(g_server.user_name, "abcdefghijklmnopqrstuvwxyz0123");
  char stored[64] = "";
  ASSERT_EQ(lookup_session_password(stored, sizeof stored), 0);
  EXPECT_EQ(QString::fromLatin1(stored), secret);

  // A cancelled dialog changes neither the name nor the password.
  on_next_page<UserPage>(window_, [&](UserPage* p) {
    EXPECT_EQ(p->password->text(), secret);  // the stored one, masked
    p->user->setText(QStringLiteral("inny"));
    p->password->clear();
    p->cancel->click();
  });
  EXPECT_EQ(run_user_dialog(), IDCANCEL);
  EXPECT_STREQ(g_server.user_name, "abcdefghijklmnopqrstuvwxyz0123");

  // The exit writes "sserver.nfo", the registry and the lists: the password is in none of them.
  shut_down();
  QDirIterator files(QString::fromStdString(home_), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  int looked = 0;
  while (files.hasNext()) {
    QFile f(files.next());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    EXPECT_FALSE(f.readAll().contains(secret.toLatin1())) << f.fileName().toStdString();
    ++looked;
  }
  EXPECT_GT(looked, 1);
}

TEST_F(QtDialogs, LoginPromptRepeatsWhileAFieldIsEmpty) {
  copy_text(g_server.server_address, sizeof g_server.server_address, "127.0.0.1");
  g_server.user_name[0] = 0;
  int prompts = 0;
  // First the name alone, then the password as well.
  on_next_page<UserPage>(window_, [&](UserPage* p) {
    ++prompts;
    EXPECT_TRUE(p->password->text().isEmpty());
    QTest::keyClicks(p->user, "jan");
    p->ok->click();
    on_next_page<UserPage>(window_, [&](UserPage* again) {
      ++prompts;
      EXPECT_EQ(again->user->text(), QStringLiteral("jan"));
      QTest::keyClicks(again->password, "pass1");
      again->ok->click();
    });
  });
  EXPECT_EQ(check_login_data(), 1);
  EXPECT_EQ(prompts, 2);
  EXPECT_STREQ(g_server.user_name, "jan");

  // With the user gone from the store, a cancelled prompt ends it: 0, no transmission.
  g_server.user_name[0] = 0;
  on_next_page<UserPage>(window_, [](UserPage* p) { p->cancel->click(); });
  EXPECT_EQ(check_login_data(), 0);
  EXPECT_FALSE(network_thread_running());
}

TEST_F(QtDialogs, ChartSettingsReplaceAZeroIntervalAndStoreOnOkOnly) {
  g_settings.WW_InterwalLIN1 = 5;
  g_settings.WW_InterwalINN1 = 99;  // shown as 60
  g_settings.typWykresu1 = 0;
  on_next_page<ChartPage>(window_, [](ChartPage* p) {
    EXPECT_EQ(p->caption->text(), QStringLiteral("Ustawienia wykresu:"));
    EXPECT_EQ(p->type->count(), CHART_TYPE_COUNT);
    EXPECT_EQ(p->interval->text(), QStringLiteral("5"));  // "Liniowy": L
    p->type->setFocus();
    QTest::keyClick(p->type, Qt::Key_Down);  // candlesticks: I
    EXPECT_EQ(p->interval->text(), QStringLiteral("60"));
    QTest::keyClick(p->type, Qt::Key_Up);    // back to L
    EXPECT_EQ(p->interval->text(), QStringLiteral("5"));
    QTest::keyClick(p->type, Qt::Key_End);   // "Słupkowy"
    EXPECT_EQ(p->type->currentText(), QStringLiteral("Słupkowy"));
    p->interval->setFocus();
    p->interval->selectAll();
    QTest::keyClick(p->interval, Qt::Key_0);
    EXPECT_EQ(p->interval->text(), QStringLiteral("1"));  // a zero becomes 1 at once
    QTest::mouseClick(p->up, Qt::LeftButton);
    QTest::keyClick(p->interval, Qt::Key_Up);
    EXPECT_EQ(p->interval->text(), QStringLiteral("3"));
    QTest::mouseClick(p->black_white, Qt::LeftButton);
    EXPECT_EQ(p->period->count(), CHART_PERIOD_COUNT);
    EXPECT_EQ(p->period->currentText(), QStringLiteral("Dziś"));
    p->period->setFocus();
    QTest::keyClick(p->period, Qt::Key_End);
    EXPECT_EQ(p->period->currentText(), QStringLiteral("Wszystko"));
    p->ok->click();
  });
  int type = 0;
  bool bw = false;
  EXPECT_EQ(run_chart_settings(&type, &bw), IDOK);
  EXPECT_EQ(g_settings.typWykresu1, 5u);
  EXPECT_EQ(g_settings.WW_InterwalINN1, 3u);
  EXPECT_EQ(g_settings.WW_InterwalLIN1, 5u);
  EXPECT_EQ(g_settings.WW_BWcandles1, 1u);
  EXPECT_EQ(g_settings.WW_Okres1, 5u);

  for (bool by_key : {true, false}) {
    on_next_page<ChartPage>(window_, [&](ChartPage* p) {
      p->interval->setFocus();
      p->interval->selectAll();
      QTest::keyClicks(p->interval, "42");
      QTest::mouseClick(p->black_white, Qt::LeftButton);
      if (by_key)
        p->cancel->click();
      else
        deactivate(window_);
    });
    EXPECT_EQ(run_chart_settings(&type, &bw), IDCANCEL);
    EXPECT_EQ(g_settings.WW_InterwalLIN1, 5u);
    EXPECT_EQ(g_settings.WW_BWcandles1, 1u);
  }
}

// Three networks for the choice, whatever the machine has.
int three_networks(NetworkEntry* out, int capacity) {
  const char* names[] = {"eth0", "wlan0", "usb0"};
  int n = 0;
  for (; n < 3 && n < capacity; ++n) {
    out[n] = NetworkEntry{};
    copy_text(out[n].name, sizeof out[n].name, names[n]);
    out[n].address = htonl(0x7F000001u + static_cast<uint32_t>(n));
    std::snprintf(out[n].description, sizeof out[n].description, "%s (127.0.0.%d)", names[n], n + 1);
  }
  return n;
}

TEST_F(QtDialogs, NetworkChoiceFromTheNetworkThreadIsAnsweredOrEndedByAStop) {
  network_set_source(three_networks);
  write_setting(HKEY_CURRENT_USER, "SOFTWARE\\Qobline\\ZeltCE\\Network", "csel", 1);
  struct Row {
    const char* how;  // "ok", "cancel", "leave", "stop"
    int result;
  } rows[] = {{"ok", 1}, {"cancel", 0}, {"leave", 0}, {"stop", 0}};
  for (const Row& r : rows) {
    std::atomic<int> result{-1};
    std::thread net([&] { result.store(select_network()); });
    NetworkPage* p = wait_page<NetworkPage>(window_);
    ASSERT_NE(p, nullptr) << r.how;
    EXPECT_EQ(p->caption->text(), QStringLiteral("Wybierz sieć"));
    EXPECT_EQ(p->ok->text(), QStringLiteral("Menu"));
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Dostęp do sieci"));
    EXPECT_EQ(p->networks->count(), 3);
    EXPECT_EQ(p->networks->currentRow(), 1);  // "csel"
    QTest::keyClick(p->networks, Qt::Key_Down);
    EXPECT_EQ(p->networks->currentRow(), 2);
    const std::string how = r.how;
    if (how == "ok")
      p->ok->click();
    else if (how == "cancel")
      p->cancel->click();
    else if (how == "leave")
      deactivate(window_);
    else
      platform_close_waiting_boxes();  // as a stop of the transmission does
    EXPECT_TRUE(wait_until([&] { return result.load() >= 0; })) << how;
    net.join();
    EXPECT_EQ(result.load(), r.result) << how;
    EXPECT_TRUE(wait_until([&] { return window_->page == nullptr; })) << how;
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Qel v2.15"));
    EXPECT_EQ(read_setting(HKEY_CURRENT_USER, "SOFTWARE\\Qobline\\ZeltCE\\Network", "csel", 9), r.result ? 2u : 1u)
        << how;
    if (r.result) write_setting(HKEY_CURRENT_USER, "SOFTWARE\\Qobline\\ZeltCE\\Network", "csel", 1);
  }
  network_set_source(nullptr);
}

// A stored choice the list no longer has highlights nothing, even once the list has the focus
// (a view makes its first row current then), and "Menu" then says so instead of taking a row: in a
// box the network thread does not wait for, shown once the page has gone.
TEST_F(QtDialogs, NetworkChoiceWithNothingHighlightedSaysSo) {
  network_set_source(three_networks);
  write_setting(HKEY_CURRENT_USER, "SOFTWARE\\Qobline\\ZeltCE\\Network", "csel", 5);
  std::atomic<int> result{-1};
  std::thread net([&] { result.store(select_network()); });
  NetworkPage* p = wait_page<NetworkPage>(window_);
  ASSERT_NE(p, nullptr);
  window_->activateWindow();
  p->networks->setFocus();
  QTest::qWait(50);
  EXPECT_TRUE(p->networks->selectedItems().isEmpty());
  EXPECT_EQ(p->dialog().selected, -1);
  QString seen;
  qt_test::answer_next_box(window_, QStringLiteral("OK"), &seen);
  p->ok->click();
  EXPECT_TRUE(wait_until([&] { return result.load() >= 0; }));
  net.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_TRUE(wait_until([&] { return !seen.isEmpty(); }));
  EXPECT_EQ(seen, QStringLiteral("Qel v2.15: Błąd wyboru sieci (#1)."));
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, "SOFTWARE\\Qobline\\ZeltCE\\Network", "csel", 9), 5u);
  network_set_source(nullptr);
}

}  // namespace
