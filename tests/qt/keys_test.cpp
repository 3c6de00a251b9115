// SPDX-License-Identifier: GPL-3.0-or-later
// The window's desktop keys: each shortcut of the main window runs its command and its menu item
// shows it; on every page Enter is "OK" and Escape "Anuluj"; every toggle of "Menu" shows its mark;
// the page "Klawisze"; the search by letters on a first start; and the window's size and place
// taken again by the next start.
// The market's headers name a member "slots", which Qt's keywords would take: they come first.
#include "market/dispatch.h"
#include "market/instruments.h"
#include "market/lock.h"
#include "market/watch_lists.h"

#include <QLineEdit>
#include <QPointer>
#include <map>
#include <memory>

#include "dialogs/dialogs.h"
#include "frontends/qt/dialog_pages.h"
#include "frontends/qt/drawing_client.h"
#include "frontends/qt/messages_page.h"
#include "frontends/qt/qt_host.h"
#include "net/credentials.h"
#include "net/network.h"
#include "net/session_state.h"
#include "platform/platform.h"
#include "qt/qt_fixture.h"
#include "util/text.h"
#include "views/quote_table.h"

namespace {

using namespace qt_test;

void feed(const std::string& body) { process_frame(body.c_str(), static_cast<int>(body.size()), '1'); }

int watch_count() {
  MarketGuard guard(market_lock());
  int n = 0;
  while (watch_entry_at(n)) ++n;
  return n;
}

int slot_of(const char* code) {
  MarketGuard guard(market_lock());
  const WatchEntry* e = find_watch_entry(code);
  return e ? watch_slot_of(e) : -1;
}

// Polls from the event loop until act returns true or ms pass: what a key opened (a page, a box)
// is answered from there while the command waits in it. An act that waits itself is not entered
// again meanwhile. The poll goes with owner, or when its timer is deleted.
QTimer* answer_with(QObject* owner, std::function<bool()> act, int ms = 4000) {
  auto* timer = new QTimer(owner);
  auto started = std::make_shared<QElapsedTimer>();
  auto busy = std::make_shared<bool>(false);
  started->start();
  QObject::connect(timer, &QTimer::timeout, [timer, started, busy, act, ms] {
    if (*busy) return;
    *busy = true;
    const bool answered = act();
    *busy = false;
    if (answered || started->elapsed() > ms) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(10);
  return timer;
}

// While it lives: after ms, whatever box or page is still open ends as cancelled, so that a key
// that did not end what it should have fails the test instead of hanging it.
class Watchdog {
 public:
  explicit Watchdog(QObject* owner, int ms = 8000) : armed_(std::make_shared<bool>(true)) {
    QTimer::singleShot(ms, owner, [armed = armed_] {
      if (!*armed) return;
      ADD_FAILURE() << "left open";
      if (QMessageBox* box = open_box()) box->reject();
      if (QtMainWindow* window = qt_window(); window && window->page) window->end_page(window->page, IDCANCEL);
    });
  }
  ~Watchdog() { *armed_ = false; }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::shared_ptr<bool> armed_;
};

// Clicks the button of the open box whose text starts with start; true when it did.
bool click_box(const char* start, const char* button, bool* seen) {
  QMessageBox* box = open_box();
  if (!box || !box->text().startsWith(qt_text(start))) return false;
  *seen = true;
  for (QAbstractButton* b : box->buttons())
    if (b->text() == QString::fromLatin1(button)) b->click();
  return true;
}

// A key as a person types it into the page: to the control that has the focus.
void key_to_page(PageWidget* page, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWidget* focused = QApplication::focusWidget();
  QTest::keyClick(focused && page->isAncestorOf(focused) ? focused : page, key, mods);
}

class QtKeys : public QtProgram {
 protected:
  void SetUp() override {
    QtProgram::SetUp();
    credentials_reset();
    feed("LS");
    // ALIOR first: the add page's first row is an instrument not yet watched.
    for (const char* line : {"0L,ALIOR,PLALIOR,IB,Alior Bank,gpw,01A", "0L,KGHM,PLKGHM,IB,KGHM Polska Miedz,gpw,01A",
                             "0L,PKOBP,PLPKOBP,IB,PKO Bank Polski,gpw,01A"})
      feed(line);
    feed("LE");
    ASSERT_EQ(add_watch_entry("KGHM", "KGHM Polska Miedz"), 1);
    ASSERT_EQ(add_watch_entry("PKOBP", "PKO Bank Polski"), 1);
    set_table_selection(0);
    switch_view(0);
    window_->relayout();
  }

  // The marks of the popup "Menu" as it shows them: command -> (has a box, checked).
  std::map<int, std::pair<bool, bool>> shown_marks() {
    std::map<int, std::pair<bool, bool>> out;
    on_next_menu(window_, [&](QMenu* menu) {
      std::function<void(QMenu*)> walk = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
          if (a->menu()) walk(a->menu());
          if (a->data().isValid()) out[a->data().toInt()] = {a->isCheckable(), a->isChecked()};
        }
      };
      walk(menu);
    });
    QTest::mouseClick(window_->soft_keys->left, Qt::LeftButton);
    return out;
  }
};

// Each key beside the menus, typed into the main window, runs its command as the item does: its
// page or box opens (and is answered here), or its effect shows. Every shortcut of the window has
// its row.
TEST_F(QtKeys, EachShortcutRunsItsCommand) {
  struct Row {
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int command;
    std::function<void()> before;  // the state the key finds
    std::function<bool()> answer;  // answers what opened; true once it has
    std::function<bool()> effect;
  };
  bool seen = false;
  int keys_rows = 0;
  QStringList keys_texts;
  const int watched = watch_count();
  auto view = [](int v) { return [v] { return g_main_view.view == v; }; };
  auto in_view = [this](int v) {
    return [this, v] {
      switch_view(v);
      window_->relayout();
    };
  };
  auto zoom_from = [this](int z) {
    return [this, z] {
      settings_write("Zoom", static_cast<uint32_t>(z));
      window_->pick_zoom();
    };
  };
  auto zoom_is = [this](int z, uint32_t stored) {
    return [this, z, stored] { return window_->zoom() == z && read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "Zoom", 9) == stored; };
  };
  // The page of type P: seen, then ended by the key Escape as a person ends it.
  auto escape_from = [this, &seen]<typename P>(P*) {
    return [this, &seen] {
      auto* p = qobject_cast<P*>(window_->page);
      if (!p) return false;
      seen = true;
      key_to_page(p, Qt::Key_Escape);
      return true;
    };
  };
  auto add_ended = [&] { return seen && window_->page == nullptr && watch_count() == watched; };
  auto second_list = [] {
    if (watch_list_count() < 2) (void)create_watch_list("Druga");
    (void)show_watch_list(0);
  };
  auto show_second = [] { (void)show_watch_list(1); };
  auto list_shown = [](int index) { return [index] { return shown_watch_list() == index; }; };
  auto prompt_seen = [&] { return seen && window_->page == nullptr; };
  const Row rows[] = {
      {Qt::Key_2, {}, CMD_VIEW_INFO, in_view(0), nullptr, view(1)},
      {Qt::Key_3, {}, CMD_VIEW_TRANSACTIONS, in_view(0), nullptr, view(2)},
      {Qt::Key_4, {}, CMD_VIEW_CHART, in_view(0), nullptr, view(3)},
      {Qt::Key_1, {}, CMD_VIEW_TABLE, in_view(3), nullptr, view(0)},
      {Qt::Key_Insert, {}, CMD_ADD, nullptr, escape_from(static_cast<GroupPage*>(nullptr)), add_ended},
      {Qt::Key_N, Qt::ControlModifier, CMD_ADD, nullptr, escape_from(static_cast<GroupPage*>(nullptr)), add_ended},
      {Qt::Key_Delete, {}, CMD_REMOVE, [] { set_table_selection(0); },
       [&] { return click_box("Czy usunąć z listy:"_pl, "Nie", &seen); },
       [&] { return seen && watch_count() == watched; }},
      // The table's filter line: over the table's view, with the keys; Escape takes it away.
      {Qt::Key_F, Qt::ControlModifier, CMD_FILTER, in_view(2), nullptr,
       [&] {
         if (!window_->filter_line->isVisible() || g_main_view.view != 0) return false;
         QTest::keyClick(window_->filter_line, Qt::Key_Escape);
         return !window_->filter_line->isVisible();
       }},
      // "Znajdź walor": typed, then Enter; the instrument is selected in the quote table's view.
      {Qt::Key_G, Qt::ControlModifier, CMD_FIND,
       [&] {
         set_table_selection(slot_of("KGHM"));
         in_view(2)();
       },
       [&] {
         auto* p = qobject_cast<FindPage*>(window_->page);
         if (!p) return false;
         QTest::keyClicks(p->text, "bank p");
         seen = p->found->text() == QStringLiteral("PKOBP; PKO Bank Polski");
         key_to_page(p, Qt::Key_Return);
         return true;
       },
       [&] { return seen && table_selection() == slot_of("PKOBP") && g_main_view.view == 0 && !window_->page; }},
      // "Transmisja" with no password known asks for it first.
      {Qt::Key_F5, {}, CMD_TRANSMISSION, nullptr, escape_from(static_cast<UserPage*>(nullptr)), prompt_seen},
      {Qt::Key_R, Qt::ControlModifier, CMD_TRANSMISSION, nullptr, escape_from(static_cast<UserPage*>(nullptr)),
       prompt_seen},
      {Qt::Key_Equal, Qt::ControlModifier, CMD_ZOOM_IN, zoom_from(1), nullptr, zoom_is(2, 2)},
      {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, CMD_ZOOM_IN, zoom_from(3), nullptr, zoom_is(4, 4)},
      {Qt::Key_Equal, Qt::ControlModifier, CMD_ZOOM_IN, zoom_from(4), nullptr, zoom_is(4, 4)},  // the largest
      {Qt::Key_Minus, Qt::ControlModifier, CMD_ZOOM_OUT, zoom_from(2), nullptr, zoom_is(1, 1)},
      {Qt::Key_Minus, Qt::ControlModifier, CMD_ZOOM_OUT, zoom_from(1), nullptr, zoom_is(1, 1)},  // the smallest
      {Qt::Key_0, Qt::ControlModifier, CMD_ZOOM_DEFAULT, zoom_from(3), nullptr, zoom_is(1, 0)},  // the screen's
      {Qt::Key_K, {}, CMD_MESSAGES, nullptr, escape_from(static_cast<MessagesPage*>(nullptr)),
       [&] { return seen && !window_->page; }},
      {Qt::Key_F1, {}, CMD_KEYS, nullptr,
       [&] {
         auto* p = qobject_cast<KeysPage*>(window_->page);
         if (!p) return false;
         seen = true;
         keys_rows = p->row_count;
         keys_texts = p->rows->toPlainText().split(QLatin1Char('\n'));
         key_to_page(p, Qt::Key_Escape);
         return true;
       },
       [&] { return seen && !window_->page && keys_rows > 20; }},
      {Qt::Key_Q, Qt::ControlModifier, CMD_EXIT, nullptr, [&] { return click_box("Zakończyć?"_pl, "Nie", &seen); },
       [&] { return seen && window_->isVisible(); }},
      // Ctrl+1 … Ctrl+9: that list in the table; a key past the last list changes nothing.
      {Qt::Key_2, Qt::ControlModifier, CMD_LIST_FIRST + 1, second_list, nullptr, list_shown(1)},
      {Qt::Key_1, Qt::ControlModifier, CMD_LIST_FIRST, nullptr, nullptr, list_shown(0)},
      {Qt::Key_3, Qt::ControlModifier, CMD_LIST_FIRST + 2, show_second, nullptr, list_shown(1)},
      {Qt::Key_4, Qt::ControlModifier, CMD_LIST_FIRST + 3, show_second, nullptr, list_shown(1)},
      {Qt::Key_5, Qt::ControlModifier, CMD_LIST_FIRST + 4, show_second, nullptr, list_shown(1)},
      {Qt::Key_6, Qt::ControlModifier, CMD_LIST_FIRST + 5, show_second, nullptr, list_shown(1)},
      {Qt::Key_7, Qt::ControlModifier, CMD_LIST_FIRST + 6, show_second, nullptr, list_shown(1)},
      {Qt::Key_8, Qt::ControlModifier, CMD_LIST_FIRST + 7, show_second, nullptr, list_shown(1)},
      {Qt::Key_9, Qt::ControlModifier, CMD_LIST_FIRST + 8, show_second, nullptr, list_shown(1)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "key " << std::hex << r.key << " modifiers " << r.mods.toInt());
    seen = false;
    const Watchdog watchdog(window_);
    if (r.before) r.before();
    if (r.answer) answer_with(window_, r.answer);
    window_->client->setFocus();
    QTest::keyClick(window_->client, r.key, r.mods);
    EXPECT_TRUE(wait_until(r.effect, 3000));
    EXPECT_EQ(open_box(), nullptr);
    EXPECT_EQ(window_->page, nullptr);
    const unsigned mods = r.mods & Qt::ControlModifier ? unsigned{SHORTCUT_CTRL} : 0u;
    EXPECT_EQ(shortcut_command(qt_key_to_vk(r.key), mods), r.command);
  }
  // No shortcut goes without its row, and the page "Klawisze" names each one.
  const Shortcuts all = main_shortcuts();
  for (int i = 0; i < all.count; ++i) {
    const Shortcut& s = all.items[i];
    bool covered = false;
    for (const Row& r : rows)
      covered = covered || (qt_key_to_vk(r.key) == s.vk && (r.mods & Qt::ControlModifier ? 1u : 0u) == s.mods);
    EXPECT_TRUE(covered) << s.text;
    EXPECT_TRUE(keys_texts.filter(qt_text(s.text)).size() >= 1) << s.text << " on the page";
  }
}

// "Widok ▸ Powiększenie N×" sets the zoom N, stores it as Zoom and is the one zoom marked when
// "Menu" opens again; the view's surface follows.
TEST_F(QtKeys, ZoomItemsOfTheMenuSetStoreAndMarkTheZoom) {
  window_->resize(480, 640);  // room for the table at zoom 2 and more
  for (int zoom : {3, 1, 4, 2}) {
    SCOPED_TRACE(testing::Message() << "zoom " << zoom);
    const QString item = QStringLiteral("Powiększenie %1×").arg(zoom);
    bool chosen = false;
    on_next_menu(window_, [&](QMenu* menu) {
      if (QAction* a = find_action(menu, item)) {
        chosen = true;
        a->trigger();
      }
    });
    QTest::mouseClick(window_->soft_keys->left, Qt::LeftButton);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(window_->zoom(), zoom);
    EXPECT_EQ(g_main_window.zoom, zoom);
    EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "Zoom", 9), static_cast<uint32_t>(zoom));
    EXPECT_EQ(surface.visible_width, static_cast<int>(window_->client->width() * window_->devicePixelRatioF()) / zoom);
    QStringList marked;
    on_next_menu(window_, [&](QMenu* menu) {
      for (int n = 1; n <= 4; ++n)
        if (QAction* a = find_action(menu, QStringLiteral("Powiększenie %1×").arg(n)); a && a->isChecked())
          marked << a->text();
    });
    QTest::keyClick(window_->client, Qt::Key_F10);
    EXPECT_EQ(marked, QStringList{item});
  }
}

// The items of "Menu" that have a key show it beside them, as Qt writes it; so does the quote
// table's context menu.
TEST_F(QtKeys, MenuItemsShowTheirKeys) {
  std::map<int, QKeySequence> shown;
  on_next_menu(window_, [&](QMenu* menu) {
    std::function<void(QMenu*)> walk = [&](QMenu* m) {
      for (QAction* a : m->actions()) {
        if (a->menu()) walk(a->menu());
        if (a->data().isValid() && !a->shortcut().isEmpty()) shown[a->data().toInt()] = a->shortcut();
      }
    };
    walk(menu);
  });
  QTest::mouseClick(window_->soft_keys->left, Qt::LeftButton);
  const std::map<int, QKeySequence> expected = {
      {CMD_ADD, QKeySequence(Qt::Key_Insert)},
      {CMD_FILTER, QKeySequence(Qt::CTRL | Qt::Key_F)},
      {CMD_FIND, QKeySequence(Qt::CTRL | Qt::Key_G)},
      {CMD_REMOVE, QKeySequence(Qt::Key_Delete)},
      {CMD_TRANSMISSION, QKeySequence(Qt::Key_F5)},
      {CMD_ZOOM_IN, QKeySequence(Qt::CTRL | Qt::Key_Equal)},
      {CMD_ZOOM_OUT, QKeySequence(Qt::CTRL | Qt::Key_Minus)},
      {CMD_ZOOM_DEFAULT, QKeySequence(Qt::CTRL | Qt::Key_0)},
      {CMD_MESSAGES, QKeySequence(Qt::Key_K)},
      {CMD_KEYS, QKeySequence(Qt::Key_F1)},
      {CMD_EXIT, QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {CMD_LIST_FIRST, QKeySequence(Qt::CTRL | Qt::Key_1)},
  };
  EXPECT_EQ(shown, expected);
  QKeySequence context_add;
  on_next_menu(window_, [&](QMenu* menu) {
    for (QAction* a : menu->actions())
      if (a->data().toInt() == CMD_ADD) context_add = a->shortcut();
  }, 1500);
  QTest::mouseClick(window_->client, Qt::RightButton, {}, QPoint(60, 30));
  EXPECT_EQ(context_add, QKeySequence(Qt::Key_Insert));
}

// On every page the key Escape ends it as "Anuluj" does, and Enter (either one) as "OK" does,
// whichever control has the focus. The group page's Enter opens the add page, where it adds the
// first instrument.
TEST_F(QtKeys, EnterIsOkAndEscapeIsCancelOnEveryPage) {
  struct Page {
    const char* name;
    std::function<int()> run;             // opens the page and returns its result, -1 for none
    std::function<void(PageWidget*)> fill;  // what is typed before the key, if anything
  };
  int slot = -1;
  const Page pages[] = {
      {"about", [] { main_command(CMD_ABOUT); return -1; }, nullptr},
      {"system", [] { main_command(CMD_SYSTEM); return -1; }, nullptr},
      {"keys", [] { main_command(CMD_KEYS); return -1; }, nullptr},
      {"messages", [] { main_command(CMD_MESSAGES); return -1; }, nullptr},
      {"add", [] { return run_add_instrument(); }, nullptr},
      {"server", [] { return run_server_dialog(); }, nullptr},
      {"user", [] { return run_user_dialog(); }, nullptr},
      {"chart", [] {
         int type = 0;
         bool black_white = false;
         return run_chart_settings(&type, &black_white);
       }, nullptr},
      {"alert", [] { return run_price_alert("KGHM"); }, nullptr},
      {"find", [&] { return run_find_watched(&slot); },
       [](PageWidget* p) { QTest::keyClicks(static_cast<FindPage*>(p)->text, "kgh"); }},
      {"network", [this] {
         NetworkDialog networks{};
         networks.caption = "Wybierz sieć"_pl;
         networks.title = "Dostęp do sieci"_pl;
         copy_text(networks.entries[networks.count++].description, 48, "lo (127.0.0.1)");
         networks.selected = 0;
         int result = 0;
         bool ended = false;
         window_->open_page(new NetworkPage(window_, networks), [&](int r) {
           result = r;
           ended = true;
         });
         wait_until([&] { return ended; }, 4000);
         return result;
       }, nullptr},
  };
  const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
      {Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
  for (const Page& page : pages)
    for (const auto& [key, mods] : keys) {
      SCOPED_TRACE(testing::Message() << page.name << " key " << std::hex << key);
      const Watchdog watchdog(window_);
      int pages_seen = 0;
      // Every page that opens gets the key: after the group page's Enter, the add page too.
      QPointer<QTimer> poll = answer_with(window_, [&, key = key, mods = mods] {
        PageWidget* p = window_->page;
        if (p && !p->property("tarvik_keyed").toBool()) {
          p->setProperty("tarvik_keyed", true);
          ++pages_seen;
          if (page.fill) page.fill(p);
          key_to_page(p, key, mods);
        }
        return false;
      }, 2500);
      const int result = page.run();
      delete poll.data();  // the next page is the next row's
      EXPECT_EQ(window_->page, nullptr);
      if (result >= 0) {
        EXPECT_EQ(result, key == Qt::Key_Escape ? IDCANCEL : IDOK);
      }
      EXPECT_EQ(pages_seen, std::string(page.name) == "add" && key != Qt::Key_Escape ? 2 : 1);
      EXPECT_EQ(open_box(), nullptr);
      remove_watch_entry("ALIOR");  // what the add page's Enter added
    }
  EXPECT_EQ(slot, slot_of("KGHM"));
  EXPECT_EQ(g_main_view.view, 0) << "no Enter reached the main window";
}

// Every toggle of "Menu" shows its box, and the mark follows the toggle, as each command flips it
// in the view it acts in.
TEST_F(QtKeys, EveryToggleShowsItsMark) {
  struct Row {
    int view;
    int command;
    std::function<void()> before;
  };
  const Row rows[] = {
      {0, CMD_BACKLIGHT, nullptr},        {0, CMD_AUTONET, nullptr},     {0, CMD_PALETTE, nullptr},
      {0, CMD_LIVE_REFRESH, nullptr},     {0, CMD_SKIP_LAST_MESSAGE, nullptr}, {0, CMD_QWERTY, nullptr},
      {0, CMD_PIN, nullptr},              {3, CMD_VOLUME, nullptr},      {3, CMD_LOP, nullptr},
      {3, CMD_REFERENCE, nullptr},        {3, CMD_BLACK, nullptr},       {1, CMD_VOLUME, nullptr},
      {1, CMD_LOP, nullptr},              {1, CMD_REFERENCE, nullptr},   {1, CMD_BLACK, nullptr},
      {0, CMD_NAME_SHORT, nullptr},       {0, CMD_NAME_FULL, nullptr},   {0, 286, nullptr},
      // "Transmisja" is on while a reconnect counts down; the item cancels it.
      {0, CMD_TRANSMISSION, [] {
         g_session.reconnect_countdown.store(200);
         g_session.countdown_shown.store(true);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "command " << r.command << " in view " << r.view);
    switch_view(r.view);
    window_->relayout();
    if (r.before) r.before();
    const auto before = shown_marks();
    ASSERT_TRUE(before.count(r.command));
    EXPECT_TRUE(before.at(r.command).first) << "a toggle has its box";
    main_command(r.command);
    const auto after = shown_marks();
    const bool choice = r.command == CMD_NAME_SHORT || r.command == CMD_NAME_FULL || r.command == 286;
    EXPECT_EQ(after.at(r.command).second, choice ? true : !before.at(r.command).second);
  }
  // Every item the shell calls a toggle has its box in the menu.
  for (const auto& [command, mark] : shown_marks()) EXPECT_EQ(mark.first, command_checkable(command)) << command;
}

// A first start searches by letters (the keypad's matching stays a setting): "kgh" finds KGHM
// alone, where the keypad's digits would not be needed.
TEST_F(QtKeys, FirstStartSearchesByLetters) {
  EXPECT_EQ(g_settings.bQwerty, 1);
  std::vector<int> shown;
  answer_with(window_, [&] {
    if (auto* g = qobject_cast<GroupPage*>(window_->page)) {
      g->ok->click();
      return false;
    }
    auto* p = qobject_cast<AddPage*>(window_->page);
    if (!p || p->refreshes < 1) return false;
    const int before = p->refreshes;
    QTest::keyClicks(p->list, "kgh");
    wait_until([&] { return p->refreshes > before; });
    for (uint32_t i = 0; i < p->state()->list.count; ++i) shown.push_back(list_item_id(&p->state()->list, i));
    p->cancel->click();
    return true;
  });
  EXPECT_EQ(run_add_instrument(), IDCANCEL);
  MarketGuard guard(market_lock());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_STREQ(instrument_at(shown[0])->short_name, "KGHM");
}

// The add list with more instruments than fit: a scroll bar beside the rows, the wheel and the
// bar scroll, the Page keys move the selection a page on, the search text shows as typed and
// says when nothing matched, and Enter or a double press adds the instrument.
TEST_F(QtKeys, AddListScrollsAndTakesEnterAndDoublePress) {
  feed("LS");
  for (int i = 0; i < 60; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "0L,W%02d,PLW%02d,IB,Walor numer %02d,gpw,01A", i, i, i);
    feed(line);
  }
  feed("LE");
  auto open_add = [&](std::function<void(AddPage*)> act) {
    const Watchdog watchdog(window_, 15000);
    answer_with(window_, [&, act] {
      if (auto* g = qobject_cast<GroupPage*>(window_->page)) {
        g->groups->setCurrentRow(0);
        g->ok->click();
        return false;
      }
      auto* p = qobject_cast<AddPage*>(window_->page);
      if (!p || p->refreshes < 1) return false;
      act(p);
      return true;
    });
    return run_add_instrument();
  };
  auto code_at = [](AddPage* p, uint32_t row) {
    MarketGuard guard(market_lock());
    const InstrumentRecord* r = instrument_at(list_item_id(&p->state()->list, row));
    return std::string(r ? r->short_name : "?");
  };
  std::string picked;
  const int result = open_add([&](AddPage* p) {
    const ListControl& list = p->state()->list;
    const int n = static_cast<int>(list.count);  // the sixty, and what the list held before
    ASSERT_GE(n, 60);
    QTest::qWait(50);
    const int rows = list.visible;
    ASSERT_GT(rows, 3);
    ASSERT_LT(rows, 60);
    EXPECT_TRUE(p->list->bar->isVisible());
    EXPECT_TRUE(p->list->bar->isEnabled());
    EXPECT_EQ(p->list->bar->maximum(), n - rows);
    EXPECT_EQ(p->list->bar->pageStep(), rows);
    // The wheel: three rows a notch, away from the person scrolls up; the selection stays.
    QWheelEvent down(QPointF(20, 20), p->list->mapToGlobal(QPointF(20, 20)), {}, QPoint(0, -240), Qt::NoButton, {},
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(p->list, &down);
    EXPECT_EQ(list.top, 6u);
    EXPECT_EQ(list.selection, 0u);
    QTest::qWait(30);
    EXPECT_EQ(p->list->bar->value(), 6);
    // The bar, as dragged.
    p->list->bar->setValue(20);
    EXPECT_EQ(list.top, 20u);
    // Page Down from the first row: a page of rows on, in view; Page Up back; End and Home.
    p->list->setFocus();
    QTest::keyClick(p->list, Qt::Key_Home);
    EXPECT_EQ(list.selection, 0u);
    EXPECT_EQ(list.top, 0u);
    QTest::keyClick(p->list, Qt::Key_PageDown);
    EXPECT_EQ(list.selection, static_cast<uint32_t>(rows));
    EXPECT_EQ(list.top, 1u);
    QTest::keyClick(p->list, Qt::Key_PageUp);
    EXPECT_EQ(list.selection, 0u);
    QTest::keyClick(p->list, Qt::Key_End);
    EXPECT_EQ(list.selection, static_cast<uint32_t>(n - 1));
    EXPECT_EQ(list.top, static_cast<uint32_t>(n - rows));
    QTest::qWait(30);
    EXPECT_EQ(p->list->bar->value(), n - rows);
    // The search text as typed, before the refresh, and what the refresh found.
    EXPECT_EQ(p->search->text().toStdString(), "Szukaj: wpisz kod lub nazwę");
    int refreshes = p->refreshes;
    QTest::keyClicks(p->list, "qqz");
    EXPECT_EQ(p->search->text(), QStringLiteral("Szukaj: QQZ"));
    ASSERT_TRUE(wait_until([&] { return p->refreshes > refreshes; }));
    EXPECT_EQ(p->search->text().toStdString(), "Szukaj: QQZ (brak wyników)");
    for (int i = 0; i < 3; ++i) QTest::keyClick(p->list, Qt::Key_Backspace);
    refreshes = p->refreshes;
    QTest::keyClicks(p->list, "w17");
    ASSERT_TRUE(wait_until([&] { return p->refreshes > refreshes; }));
    EXPECT_EQ(p->search->text(), QStringLiteral("Szukaj: W17"));
    ASSERT_EQ(list.count, 1u);
    picked = code_at(p, 0);
    key_to_page(p, Qt::Key_Return);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(picked, "W17");
  EXPECT_GE(slot_of("W17"), 0);
  // A double press on the third row adds that one; one below the rows adds nothing.
  picked.clear();
  EXPECT_EQ(open_add([&](AddPage* p) {
    const ListControl& list = p->state()->list;
    picked = code_at(p, 2);
    // Surface pixels of the list: one of frame, then the rows; each is zoom pixels of the widget.
    const int y = p->zoom() * (1 + 2 * list.item_height + list.item_height / 2);
    QTest::mouseDClick(p->list, Qt::LeftButton, {}, QPoint(30, y));
  }), IDOK);
  EXPECT_GE(slot_of(picked.c_str()), 0) << picked;
  EXPECT_EQ(watch_count(), 4);
  // Below the last row a double press takes nothing: the page stays until "Anuluj".
  EXPECT_EQ(open_add([&](AddPage* p) {
    for (int i = 0; i < 12; ++i) QTest::keyClick(p->list, Qt::Key_W);  // "WWW...": nothing matches
    const int before = p->refreshes;
    wait_until([&] { return p->refreshes > before; });
    QTest::mouseDClick(p->list, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(window_->page, p);
    p->cancel->click();
  }), IDCANCEL);
  EXPECT_EQ(watch_count(), 4);
}

// Message boxes have their default and escape buttons: Enter answers the one, Escape the other.
TEST_F(QtKeys, MessageBoxesTakeEnterAndEscape) {
  struct Row {
    unsigned flags;
    int enter, escape;
  } rows[] = {{MB_OK, IDOK, IDOK}, {MB_OKCANCEL, IDOK, IDCANCEL}, {MB_YESNO, IDYES, IDNO}, {MB_YESNOCANCEL, IDYES, IDCANCEL}};
  for (const Row& r : rows)
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
      SCOPED_TRACE(testing::Message() << "flags " << r.flags << " key " << std::hex << key);
      answer_with(window_, [key] {
        QMessageBox* box = open_box();
        if (!box) return false;
        EXPECT_NE(box->defaultButton(), nullptr);
        EXPECT_NE(box->escapeButton(), nullptr);
        QTest::keyClick(box, key);
        return true;
      });
      EXPECT_EQ(platform_message_box("Tekst", "Qel v2.15", r.flags), key == Qt::Key_Return ? r.enter : r.escape);
    }
}

// The window as the last run left it: the next start on the same home folder opens it at the
// same place and size; a place on no screen there is now is not taken.
class QtGeometry : public QtProgram {
 protected:
  void start_again() {
    shut_down();
    graphics_reset();
    main_window_reset();
    g_main_view = MainViewState{};
    window_ = new QtMainWindow;
    window_->resize(240, 320);
    qt_install_hosts(window_);
    started_ = app_start(home_.c_str());
    ASSERT_EQ(started_, AppStart::running);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
  }
};

TEST_F(QtGeometry, NextStartTakesTheSizeAndPlaceAgain) {
  window_->move(130, 90);
  window_->resize(300, 420);
  ASSERT_TRUE(wait_until([&] { return window_->pos() == QPoint(130, 90) && window_->size() == QSize(300, 420); }));
  start_again();
  EXPECT_EQ(window_->pos(), QPoint(130, 90));
  EXPECT_EQ(window_->size(), QSize(300, 420));
  EXPECT_EQ(window_->client->width(), 300) << "laid out at the size taken";

  // A place the screens of this start do not have: the size is taken, the place is not.
  settings_write("WindowX", 50000);
  settings_write("WindowY", 50000);
  const QPoint shown = window_->pos();
  window_->hide();  // so that the close leaves the values written above
  start_again();
  EXPECT_EQ(window_->size(), QSize(300, 420));
  EXPECT_NE(window_->pos(), QPoint(50000, 50000));
  EXPECT_TRUE(QGuiApplication::screenAt(window_->geometry().center()) != nullptr) << shown.x();
}

}  // namespace

// "Listy ▸ Nowa..." opens the name page: a taken name is refused in a box and the page stays; Enter
// with a free one makes the list, shown at once and marked in the menu the next time it opens.
TEST_F(QtKeys, NewListPageRefusesATakenNameAndShowsTheNewList) {
  const Watchdog watchdog(window_);
  bool refused = false, named = false;
  answer_with(window_, [&] {
    auto* p = qobject_cast<ListNamePage*>(window_->page);
    if (!p) return false;
    if (!refused) {
      p->text->setText(QStringLiteral("moje"));
      answer_with(window_, [&] { return click_box("Lista o tej nazwie już jest."_pl, "OK", &refused); });
      key_to_page(p, Qt::Key_Return);
      return false;
    }
    p->text->setText(QStringLiteral("Spółki"));
    named = true;
    key_to_page(p, Qt::Key_Return);
    return true;
  });
  on_next_menu(window_, [&](QMenu* menu) {
    if (QAction* a = find_action(menu, QStringLiteral("Nowa..."))) a->trigger();
  });
  QTest::mouseClick(window_->soft_keys->left, Qt::LeftButton);
  EXPECT_TRUE(wait_until([&] { return named && !window_->page; }, 5000));
  EXPECT_TRUE(refused);
  EXPECT_EQ(watch_list_count(), 2);
  EXPECT_EQ(shown_watch_list(), 1);
  QStringList marked;
  on_next_menu(window_, [&](QMenu* menu) {
    for (const QString& name : {QStringLiteral("Moje"), QStringLiteral("Spółki")})
      if (QAction* a = find_action(menu, name); a && a->isChecked()) marked << a->text();
  });
  QTest::keyClick(window_->client, Qt::Key_F10);
  EXPECT_EQ(marked, QStringList{QStringLiteral("Spółki")});
}
