// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's logic without a window: commands with their boxes answered through the headless
// back-end, keys across views, stylus and long press, context menus with their marks and placement,
// the popup's marks, the layout, the main tick's order, and the backlight timeouts.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfx/font.h"
#include "history/history.h"
#include "gfx/surface.h"
#include "market/instruments.h"
#include "market/link.h"
#include "market/lock.h"
#include "market/watch_lists.h"
#include "dialogs/dialogs.h"
#include "market/quotes.h"
#include "net/session.h"
#include "net/session_state.h"
#include "net/status.h"
#include "frontends/headless/headless.h"
#include "platform/platform.h"
#include "shell/main_window.h"
#include "shell/power.h"
#include "shell/settings_store.h"
#include "shell/shell_fixture.h"
#include "shell/view_switch.h"
#include "temp_folder.h"
#include "util/registry.h"
#include "util/settings.h"
#include "util/text.h"
#include "util/version.h"
#include "views/quote_table.h"
#include "views/view.h"

namespace {

int sent_none(const char*) { return 1; }
void no_status(const char*) {}

uint32_t bit(bool b) { return b ? 1u : 0u; }

std::string box(int i) { return headless::box_at(i); }
std::string pl(const char* cp1250) { return cp1250; }

std::vector<int> checked_commands(Menu m, const bool* checked);

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    static const MarketLink link = {sent_none, no_status};
    ASSERT_NO_FATAL_FAILURE(shell_start_market(&link));
    set_offer_lines_all(2);
    main_window_reset();
    headless::forget_popups();
    shell_set_host(headless::shell_host());
    shell_show_table();
    main_window_screen(240, 320, 13);
    headless::clear_boxes();
  }
  void TearDown() override {
    shell_set_host(headless::shell_host());
    shell_stop();
  }

  static std::vector<std::string> watched() {
    std::vector<std::string> out;
    MarketGuard guard(market_lock());
    for (int i = 0; const WatchEntry* e = watch_entry_at(i); ++i) out.emplace_back(e->short_name);
    return out;
  }
  static WatchEntry entry(int slot) {
    MarketGuard guard(market_lock());
    const WatchEntry* e = watch_entry_at(slot);
    return e ? *e : WatchEntry{};
  }
};

// The commands that need a selection refuse without one, with the box and nothing changed.
TEST_F(MainWindow, SelectionCommandsRefuseWithoutASelection) {
  for (int id : {int{CMD_REMOVE}, 283, 285, 288, int{CMD_PIN}}) {
    set_table_selection(WATCH_SLOTS);
    headless::clear_boxes();
    EXPECT_EQ(main_command(id), COMMAND_DONE) << id;
    ASSERT_EQ(headless::box_count(), 1) << id;
    EXPECT_EQ(box(0), pl("Qel v2.15: ") + "Nie wybrano waloru."_pl) << id;
    EXPECT_EQ(headless::box_flags_at(0), unsigned{MB_ICONHAND | MB_TOPMOST}) << id;
  }
  EXPECT_EQ(watched(), (std::vector<std::string>{"AAA", "BBB", "CCC"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(entry(i).pin_flags, 0) << i;
}

TEST_F(MainWindow, RemoveAsksWithBothNamesAndNoKeepsTheInstrument) {
  set_table_selection(1);
  headless::push_answer(IDNO);
  EXPECT_EQ(main_command(CMD_REMOVE), COMMAND_DONE);
  ASSERT_EQ(headless::box_count(), 1);
  EXPECT_EQ(box(0), pl("Qel v2.15: ") + "Czy usunąć z listy:\r\n\r\nBBB\r\nBBB S.A. ?"_pl);
  EXPECT_EQ(headless::box_flags_at(0), unsigned{MB_ICONHAND | MB_YESNO | MB_TOPMOST});
  EXPECT_EQ(watched().size(), 3u);
  headless::push_answer(IDYES);
  main_command(CMD_REMOVE);
  EXPECT_EQ(watched(), (std::vector<std::string>{"AAA", "CCC"}));
}

// Every command of the window and what it leaves behind, from a fresh state in view 0 with AAA
// selected (or in the view given).
TEST_F(MainWindow, CommandTable) {
  struct Row {
    int id;
    int view;  // shown when the command comes
    int result;
    const char* check;  // what to look at afterwards
  };
  const Row rows[] = {
      {CMD_ABOUT, 0, COMMAND_DONE, ""},             {CMD_SYSTEM, 0, COMMAND_DONE, ""},
      {CMD_SERVER, 0, COMMAND_DONE, ""},            {CMD_USER, 0, COMMAND_DONE, ""},
      {CMD_ADD, 0, COMMAND_DONE, ""},               {CMD_CHART_TYPE, 3, COMMAND_DONE, ""},
      {CMD_VIEW_INFO, 0, COMMAND_DONE, "view1"},    {CMD_VIEW_TRANSACTIONS, 0, COMMAND_DONE, "view2"},
      {CMD_VIEW_CHART, 0, COMMAND_DONE, "view3"},   {CMD_VIEW_TABLE, 2, COMMAND_DONE, "view0"},
      {CMD_NEXT_VIEW, 3, COMMAND_DONE, "view0"},    {CMD_NEXT_VIEW, 1, COMMAND_DONE, "view2"},
      {286, 0, COMMAND_DONE, "lines3"},             {283, 0, COMMAND_DONE, "lines0"},
      {304, 0, COMMAND_DONE, "all4"},               {300, 0, COMMAND_DONE, "all0"},
      {CMD_NAME_SHORT, 0, COMMAND_DONE, "short"},   {CMD_NAME_FULL, 0, COMMAND_DONE, "full"},
      {CMD_VOLUME, 3, COMMAND_DONE, "chartvol"},    {CMD_VOLUME, 1, COMMAND_DONE, "infovol"},
      {CMD_VOLUME, 0, COMMAND_DONE, "none"},        {CMD_LOP, 3, COMMAND_DONE, "chartlop"},
      {CMD_LOP, 1, COMMAND_DONE, "infolop"},        {CMD_BLACK, 3, COMMAND_DONE, "chartblack"},
      {CMD_BLACK, 1, COMMAND_DONE, "infoblack"},    {CMD_REFERENCE, 3, COMMAND_DONE, "chartref"},
      {CMD_REFERENCE, 1, COMMAND_DONE, "inforef"},  {CMD_REFERENCE, 2, COMMAND_DONE, "none"},
      {CMD_AUTONET, 0, COMMAND_DONE, "autonet"},    {CMD_BACKLIGHT, 0, COMMAND_DONE, "backlight"},
      {CMD_LIVE_REFRESH, 0, COMMAND_DONE, "live"},
      {CMD_SKIP_LAST_MESSAGE, 0, COMMAND_DONE, "skip"}, {CMD_QWERTY, 0, COMMAND_DONE, "qwerty"},
      {CMD_PALETTE, 0, COMMAND_DONE, "palette"},    {CMD_MESSAGE_BOXES, 0, COMMAND_DONE, "msgboxes"},
      {CMD_MESSAGES, 2, COMMAND_DONE, "none"},      {CMD_PERIOD_TODAY + 2, 3, COMMAND_DONE, "period2"},
      {CMD_PIN, 0, COMMAND_DONE, "pinned"},         {CMD_VOLUME_TOTAL, 0, COMMAND_DONE, "none"},
      {CMD_VOLUME_TRADES, 0, COMMAND_DONE, "none"}, {CMD_MENU, 0, COMMAND_UNKNOWN, "none"},
      // Headless, the window's zoom and pages are the host's: nothing here changes.
      {CMD_KEYS, 0, COMMAND_DONE, "none"},          {CMD_FIND, 0, COMMAND_DONE, "none"},
      {CMD_ZOOM_IN, 0, COMMAND_DONE, "none"},       {CMD_ZOOM_OUT, 0, COMMAND_DONE, "none"},
      {CMD_ZOOM_DEFAULT, 0, COMMAND_DONE, "none"},  {CMD_ZOOM_1 + 2, 0, COMMAND_DONE, "none"},
      {CMD_SINGLE_VIEW, 0, COMMAND_DONE, "single"},  {CMD_ALL_VIEWS, 0, COMMAND_DONE, "none"},
      // The table's sort: stored at once; no direction without a sort, no additional column hidden.
      {CMD_SORT_PRICE, 0, COMMAND_DONE, "sortprice"}, {CMD_SORT_TIME, 2, COMMAND_DONE, "sorttime"},
      {CMD_SORT_DESCENDING, 0, COMMAND_DONE, "none"}, {CMD_SORT_ADDITIONAL, 0, COMMAND_DONE, "none"},
      {CMD_SORT_STORED, 0, COMMAND_DONE, "none"},       {CMD_FILTER, 2, COMMAND_DONE, "view0"},
      // Headless, no file is chosen and the page "Historia" is the host's.
      {CMD_EXPORT_DAILY, 0, COMMAND_DONE, "none"},      {CMD_IMPORT_DAILY, 3, COMMAND_DONE, "none"},
      {CMD_HISTORY_SETTINGS, 0, COMMAND_DONE, "none"},
      // The portfolio's page and dialogs are the host's; headless they end at once.
      {CMD_PORTFOLIO_SHOW, 0, COMMAND_DONE, "none"},    {CMD_PORTFOLIO_ADD, 0, COMMAND_DONE, "none"},
      {CMD_PORTFOLIO_TRANSACTIONS, 0, COMMAND_DONE, "none"}, {CMD_EXPORT_PORTFOLIO, 0, COMMAND_DONE, "none"},
      {CMD_COLUMN_PROFIT, 0, COMMAND_DONE, "colprofit"}, {CMD_COLUMN_VALUE, 2, COMMAND_DONE, "colvalue"},
      {CMD_COLUMN_HIDDEN, 0, COMMAND_DONE, "none"},
      {999, 0, COMMAND_UNKNOWN, "none"},
  };
  for (const Row& r : rows) {
    TearDown();
    SetUp();
    switch_view(r.view);
    const Settings before_flags;  // the defaults SetUp restored
    const int repaints = headless::repaint_count();
    EXPECT_EQ(main_command(r.id), r.result) << r.id;
    EXPECT_EQ(headless::box_count(), 0) << r.id;
    const std::string c = r.check;
    if (c.rfind("view", 0) == 0) {
      EXPECT_EQ(g_main_view.view, c[4] - '0') << r.id;
    }
    EXPECT_EQ(entry(0).offer_lines, c == "lines3" ? 3 : c == "all4" ? 4 : c == "lines0" || c == "all0" ? 0 : 2) << r.id;
    EXPECT_EQ(entry(1).offer_lines, c == "all4" ? 4 : c == "all0" ? 0 : 2) << r.id;
    EXPECT_EQ(g_settings.wNameMode, c == "short" ? 1 : 0) << r.id;
    EXPECT_EQ(g_settings.bWykresWolumen, before_flags.bWykresWolumen ^ bit(c == "chartvol")) << r.id;
    EXPECT_EQ(g_settings.bInfoWykresWolumen, before_flags.bInfoWykresWolumen ^ bit(c == "infovol")) << r.id;
    EXPECT_EQ(g_settings.bWykresLOP, before_flags.bWykresLOP ^ bit(c == "chartlop")) << r.id;
    EXPECT_EQ(g_settings.bInfoWykresLOP, before_flags.bInfoWykresLOP ^ bit(c == "infolop")) << r.id;
    EXPECT_EQ(g_settings.bWykresBLACK, before_flags.bWykresBLACK ^ bit(c == "chartblack")) << r.id;
    EXPECT_EQ(g_settings.bInfoWykresBLACK, before_flags.bInfoWykresBLACK ^ bit(c == "infoblack")) << r.id;
    EXPECT_EQ(g_settings.bWykresODNIESIENIE, before_flags.bWykresODNIESIENIE ^ bit(c == "chartref")) << r.id;
    EXPECT_EQ(g_settings.bInfoWykresODNIESIENIE, before_flags.bInfoWykresODNIESIENIE ^ bit(c == "inforef")) << r.id;
    EXPECT_EQ(g_settings.bAutonet, c == "autonet" ? 1u : 0u) << r.id;
    EXPECT_EQ(g_settings.bBacklight, c == "backlight" ? 1u : 0u) << r.id;
    EXPECT_EQ(g_settings.bMsgBoxes.load(), c == "msgboxes" ? 1u : 0u) << r.id;
    EXPECT_EQ(g_settings.bLiveRefresh, c == "live" ? 1u : 0u) << r.id;
    EXPECT_EQ(g_settings.bSkipLastMsg.load(), c == "skip" ? 1 : 0) << r.id;
    EXPECT_EQ(g_settings.bQwerty, c == "qwerty" ? 0 : 1) << r.id;  // letters by default
    EXPECT_EQ(g_settings.Paleta, c == "palette" ? 1u : 0u) << r.id;
    EXPECT_EQ(g_settings.typKolDodatkowa, c == "colprofit" ? COLUMN_PROFIT : c == "colvalue" ? COLUMN_VALUE : COLUMN_HIDDEN) << r.id;
    EXPECT_EQ(g_settings.bPanes, c == "single" ? 0u : 1u) << r.id;
    EXPECT_EQ(g_settings.WW_Okres1, c == "period2" ? 2u : 0u) << r.id;
    EXPECT_EQ(entry(0).pin_flags & WATCH_PINNED, c == "pinned" ? WATCH_PINNED : 0) << r.id;
    const uint32_t sort = c == "sortprice" ? SORT_PRICE : c == "sorttime" ? SORT_COLUMN + COLUMN_TIME : 0;
    EXPECT_EQ(g_settings.TabelaSort, sort) << r.id;
    EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "TabelaSort", 0), sort) << r.id;
    if (c.rfind("chart", 0) == 0 || c.rfind("info", 0) == 0 || c == "lines3" || c == "all4") {
      EXPECT_GT(headless::repaint_count(), repaints) << r.id;
    }
  }
}

// A click on a heading sorts by its column, a second reverses, a third gives the stored order
// back; the selection stays on its instrument and nothing else happens (no menu, no tap).
TEST_F(MainWindow, HeaderClicksCycleTheSort) {
  layout_quote_table(240);
  set_table_selection(1);  // BBB
  const int price_x = (g_table.layout.x[1] + g_table.layout.x[2]) / 2;
  const uint32_t after[] = {SORT_PRICE, SORT_PRICE | SORT_DESCENDING, 0, SORT_PRICE};
  for (uint32_t want : after) {
    client_button_down(price_x, 5);
    client_button_up(price_x, 5);
    EXPECT_EQ(g_settings.TabelaSort, want);
    EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "TabelaSort", 7), want);
    EXPECT_EQ(table_selection(), 1);
    EXPECT_EQ(g_main_window.long_press, 0);
  }
  client_button_down(2, 5);  // another column starts ascending
  EXPECT_EQ(g_settings.TabelaSort, static_cast<uint32_t>(SORT_NAME));
  // The menu: its item, again reversed; "Malejąco" flips; each marked.
  bool checked[128];
  const Menu m = main_popup_menu();
  auto sort_marks = [&] {
    main_popup_marks(checked);
    std::vector<int> out;
    for (int c : checked_commands(m, checked))
      if (c >= CMD_SORT_STORED && c <= CMD_SORT_DESCENDING) out.push_back(c);
    return out;
  };
  main_command(CMD_SORT_TURNOVER);
  EXPECT_EQ(sort_marks(), std::vector<int>{CMD_SORT_TURNOVER});
  main_command(CMD_SORT_TURNOVER);
  EXPECT_EQ(sort_marks(), (std::vector<int>{CMD_SORT_TURNOVER, CMD_SORT_DESCENDING}));
  main_command(CMD_SORT_DESCENDING);
  EXPECT_EQ(sort_marks(), std::vector<int>{CMD_SORT_TURNOVER});
  main_command(CMD_SORT_STORED);
  EXPECT_EQ(sort_marks(), std::vector<int>{CMD_SORT_STORED});
  EXPECT_EQ(table_selection(), 1);
}

// Ctrl+F opens the filter line (Ctrl+G finds an instrument); Escape clears the filter, which the
// title shows while it is on.
TEST_F(MainWindow, FilterKeysAndTitle) {
  EXPECT_EQ(shortcut_command('F', SHORTCUT_CTRL), CMD_FILTER);
  EXPECT_EQ(shortcut_command('G', SHORTCUT_CTRL), CMD_FIND);
  EXPECT_EQ(std::string(main_window_title()), MAIN_CAPTION);
  set_table_filter("b");
  EXPECT_EQ(std::string(main_window_title()), std::string(MAIN_CAPTION) + " - filtr: b (1 z 3)");
  EXPECT_TRUE(client_key_down(VK_ESCAPE_KEY));
  EXPECT_STREQ(table_filter(), "");
  EXPECT_EQ(std::string(main_window_title()), MAIN_CAPTION);
  EXPECT_FALSE(client_key_down(VK_ESCAPE_KEY)) << "no filter: Escape is not the table's";
}

// The two toggles that must survive a power loss, the palette, the window's live refresh and the
// server messages' boxes are in the registry at once; the others wait for the exit.
TEST_F(MainWindow, AutonetBacklightPaletteLiveRefreshAndMessageBoxesAreStoredWhenToggled) {
  main_command(CMD_AUTONET);
  main_command(CMD_BACKLIGHT);
  main_command(CMD_PALETTE);
  main_command(CMD_LIVE_REFRESH);
  main_command(CMD_MESSAGE_BOXES);
  main_command(CMD_VOLUME);  // view 0: nothing; and in view 3 it would wait for the exit
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "bAutonet", 7), 1u);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "bBacklight", 7), 1u);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "Paleta", 7), 1u);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "bLiveRefresh", 7), 1u);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "bMsgBoxes", 7), 1u);
  main_command(CMD_AUTONET);
  main_command(CMD_BACKLIGHT);
  main_command(CMD_PALETTE);
  main_command(CMD_LIVE_REFRESH);
  main_command(CMD_MESSAGE_BOXES);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "bAutonet", 7), 0u);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "bBacklight", 7), 0u);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "Paleta", 7), 0u);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "bLiveRefresh", 7), 0u);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "bMsgBoxes", 7), 0u);
}

TEST_F(MainWindow, PinKeepsTheSelectedInstrumentAndMovesItFirst) {
  set_table_selection(2);
  main_command(CMD_PIN);
  EXPECT_EQ(watched(), (std::vector<std::string>{"CCC", "AAA", "BBB"}));
  EXPECT_EQ(table_selection(), 0);
  EXPECT_EQ(entry(0).pin_flags & WATCH_PINNED, WATCH_PINNED);
}

int g_closed = 0;

TEST_F(MainWindow, ExitAsksAndOnlyYesEnds) {
  g_closed = 0;
  ShellHost host{};
  host.close_main_window = [] { ++g_closed; };
  shell_set_host(&host);
  headless::push_answer(IDNO);
  main_command(CMD_EXIT);
  EXPECT_FALSE(g_main_window.quit_requested);
  EXPECT_EQ(g_closed, 0);
  ASSERT_EQ(headless::box_count(), 1);
  EXPECT_EQ(box(0), pl("Qel v2.15: ") + "Zakończyć?"_pl);
  EXPECT_EQ(headless::box_flags_at(0), unsigned{MB_ICONQUESTION | MB_YESNO | MB_TOPMOST});
  main_command(CMD_EXIT);  // the default answer of a yes/no box is yes
  EXPECT_TRUE(g_main_window.quit_requested);
  EXPECT_EQ(g_closed, 1);
}

TEST_F(MainWindow, CommandsAreIgnoredWhileTheWindowsAreCreated) {
  g_main_window.creating = true;
  EXPECT_EQ(main_command(CMD_VIEW_CHART), COMMAND_DONE);
  main_command(CMD_AUTONET);
  EXPECT_EQ(g_main_view.view, 0);
  EXPECT_EQ(g_settings.bAutonet, 0u);
}

TEST_F(MainWindow, KeysWalkTheViewsAndTheSoftKeyNamesTheNext) {
  struct Step {
    int key;
    int view;
    const char* caption;
  };
  const Step steps[] = {{0x27, 1, "Transakcje >"}, {0x27, 2, "Wykres >"}, {0x27, 3, "Tabela >"},
                        {0x27, 0, "Info >"},       {0x25, 3, "Tabela >"}, {0x0D, 0, "Info >"},
                        {0x25, 3, "Tabela >"},     {0x25, 2, "Wykres >"}, {0x25, 1, "Transakcje >"}};
  int layouts = 0;
  static int* counter;
  counter = &layouts;
  ShellHost host{};
  host.layout_changed = [] { ++*counter; };
  shell_set_host(&host);
  for (const Step& s : steps) {
    EXPECT_TRUE(client_key_down(s.key));
    EXPECT_EQ(g_main_view.view, s.view);
    EXPECT_STREQ(right_soft_key_caption(), s.caption);
  }
  EXPECT_EQ(layouts, 9);
  EXPECT_FALSE(client_key_down(0x41));  // view 1 has no other keys
  EXPECT_EQ(layouts, 9);
  main_command(CMD_NEXT_VIEW);
  EXPECT_STREQ(right_soft_key_caption(), "Wykres >");
}

TEST_F(MainWindow, LayoutOfTheChildWindows) {
  struct Case {
    int w, h, keys, bar;
    bool vert, horz;
    Rect client, vertical, horizontal;
  };
  const Case cases[] = {
      {240, 320, 26, 13, false, false, {0, 20, 240, 294}, {}, {}},
      {240, 320, 26, 13, true, false, {0, 20, 227, 294}, {227, 20, 240, 294}, {}},
      {240, 320, 26, 13, false, true, {0, 20, 240, 281}, {}, {0, 281, 240, 294}},
      {320, 240, 0, 13, true, true, {0, 20, 307, 227}, {307, 20, 320, 227}, {0, 227, 307, 240}},
      {100, 30, 26, 13, false, true, {0, 4, 100, 4}, {}, {0, 4, 100, 4}},  // too small: nothing negative
  };
  auto same = [](Rect a, Rect b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  for (const Case& c : cases) {
    const MainLayout l = main_window_layout(c.w, c.h, c.keys, c.bar, c.vert, c.horz);
    EXPECT_TRUE(same(l.status_line, Rect{0, 0, c.w, 20})) << c.w << "x" << c.h;
    EXPECT_TRUE(same(l.client, c.client)) << c.w << "x" << c.h << " " << l.client.top << " " << l.client.bottom;
    EXPECT_TRUE(same(l.vertical_bar, c.vertical)) << c.w << "x" << c.h;
    EXPECT_TRUE(same(l.horizontal_bar, c.horizontal)) << c.w << "x" << c.h;
    EXPECT_TRUE(same(l.soft_keys, c.keys ? Rect{0, c.h - c.keys, c.w, c.h} : Rect{})) << c.w << "x" << c.h;
  }
}

// Texts, nesting and commands of the popup "Menu" as the menu resource lays them out, with the
// window's own "Odświeżanie na bieżąco" after "Automatyczne łączenie" and the server messages' page
// and boxes.
TEST_F(MainWindow, PopupMenuStructure) {
  const Menu m = main_popup_menu();
  std::string outline;
  for (int i = 0; i < m.count; ++i) {
    outline += std::string(m.items[i].depth * 2u, ' ');
    if (!m.items[i].text)
      outline += "-";
    else if (m.items[i].command)
      outline += std::to_string(m.items[i].command) + " " + m.items[i].text;
    else
      outline += std::string("[") + m.items[i].text + "]";
    outline += "\n";
  }
  const std::string expected = pl("[") + "Tabela notowań"_pl + "]\n  294 Dodaj walor\n  403 " + "Znajdź walor..."_pl +
                               "\n  423 Filtruj...\n  -\n  [" + "Pokaż nazwę"_pl +
                               "]\n    296 " + "Skrót"_pl + "\n    297 " + "Pełna"_pl + "\n  [" + "Sortuj według"_pl + "]\n    413 " +
                               "Kolejność listy"_pl + "\n    414 Nazwa\n    415 Kurs\n    416 Zmiana\n    417 Zmiana %" +
                               "\n    418 " + "Wolumen łączny"_pl + "\n    419 " + "Obrót"_pl +
                               "\n    420 Czas\n    421 Kolumna dodatkowa\n    -\n    422 " + "Malejąco"_pl +
                               "\n  [" + "Pokaż wolumen"_pl +
                               "]\n    293 Transakcji\n    292 " + "Łączny"_pl +
                               "\n  [Linie ofert]\n    284 1 oferta\n    285 2 oferty\n    286 3 oferty\n"
                               "    287 4 oferty\n    288 5 ofert\n    283 Brak\n  274 " + "Usuń walor"_pl +
                               "\n  385 " + "Przesuń na początek"_pl + "\n  391 Alarm cenowy..." +
                               "\n[Listy]\n  430 Nowa...\n  431 " + "Zmień nazwę..."_pl + "\n  432 " + "Usuń..."_pl +
                               "\n  -\n  433 Moje" +
                               "\n[Portfel]\n  450 " + "Pokaż portfel"_pl + "\n  451 " + "Dodaj transakcję..."_pl +
                               "\n  452 Lista transakcji...\n  [Kolumna dodatkowa]\n    454 Brak\n    455 Zysk\n    456 " +
                               "Wartość"_pl +
                               "\n[Wykres]\n  307 Wolumen\n  308 LOP\n  382 Odniesienie\n  377 " + "Czarne tło"_pl +
                               "\n[Widok]\n  407 Jeden widok\n  408 Wszystkie widoki\n  -\n  409 " + "Powiększenie 1×"_pl +
                               "\n  410 " + "Powiększenie 2×"_pl + "\n  411 " + "Powiększenie 3×"_pl + "\n  412 " +
                               "Powiększenie 4×"_pl + "\n  404 " + "Powiększ"_pl + "\n  405 Pomniejsz\n  406 " +
                               "Powiększenie domyślne"_pl + "\n[Eksport CSV]\n  392 " + "Tabela notowań..."_pl + "\n  393 Transakcje...\n  394 " +
                               "Interwały wykresu..."_pl + "\n  472 Dane dzienne\n  453 Portfel\n471 Import danych dziennych...\n-\n225 Transmisja\n395 Nagrywanie sesji\n396 Komunikaty...\n[" + "Ustawienia ogólne"_pl +
                               "]\n  [Linie ofert]\n    301 1 oferta\n    302 2 oferty\n    303 3 oferty\n"
                               "    304 4 oferty\n    305 5 ofert\n    300 Brak\n  -\n  273 " + "Serwer notowań"_pl +
                               "\n  326 " + "Użytkownik"_pl + "\n  313 " + "Podświetlenie ciągłe"_pl + "\n  314 " +
                               "Automatyczne łączenie"_pl + "\n  387 " + "Kolory dla daltonistów"_pl + "\n  390 " +
                               "Odświeżanie na bieżąco"_pl + "\n  470 Historia...\n  -\n  312 System...\n  380 " + "Pomiń ost. komunikat"_pl +
                               "\n  397 Komunikaty w okienkach\n  381 Klawiatura Qwerty\n-\n402 Klawisze...\n212 O programie...\n213 &Koniec\n";
  EXPECT_EQ(outline, expected);
}

std::vector<int> checked_commands(Menu m, const bool* checked) {
  std::vector<int> out;
  for (int i = 0; i < m.count; ++i)
    if (checked[i]) out.push_back(m.items[i].command);
  return out;
}

// Every toggle carries its mark: the selection's offer lines and pinned bit, the chart's flags
// (the information view's own in view 1), the transmission, the keyboard and the settings.
TEST_F(MainWindow, PopupMarksAsComputedOnOpening) {
  bool checked[128];
  const Menu m = main_popup_menu();
  ASSERT_LE(m.count, 128);
  // Defaults of a first start: full names, AAA's two offer lines, the chart's volume, open interest,
  // reference line and black background, letters; continuous backlight off, so the desktop can lock.
  main_popup_marks(checked);
  EXPECT_EQ(checked_commands(m, checked), (std::vector<int>{297, 413, 285, 433, 454, 307, 308, 382, 377, 408, 409, 381}));
  main_command(CMD_PIN);
  main_command(CMD_NAME_SHORT);
  main_command(CMD_AUTONET);
  main_command(CMD_BACKLIGHT);
  main_command(CMD_SKIP_LAST_MESSAGE);
  main_command(CMD_LIVE_REFRESH);
  main_command(CMD_QWERTY);
  main_command(CMD_PALETTE);
  main_command(CMD_MESSAGE_BOXES);
  main_popup_marks(checked);
  EXPECT_EQ(checked_commands(m, checked), (std::vector<int>{296, 413, 285, 385, 433, 454, 307, 308, 382, 377, 408, 409, 313, 314, 387, 390, 380, 397}));
  set_table_selection(WATCH_SLOTS);  // the pinned and offer-line marks follow the selection
  main_popup_marks(checked);
  EXPECT_EQ(checked_commands(m, checked), (std::vector<int>{296, 413, 433, 454, 307, 308, 382, 377, 408, 409, 313, 314, 387, 390, 380, 397}));
  // In view 1 the chart's items show the information view's flags: only its reference line.
  switch_view(1);
  main_popup_marks(checked);
  EXPECT_EQ(checked_commands(m, checked), (std::vector<int>{296, 413, 433, 454, 307, 308, 382, 408, 409, 313, 314, 387, 390, 380, 397}));
  main_command(CMD_VOLUME);
  main_command(CMD_BLACK);
  main_popup_marks(checked);
  EXPECT_EQ(checked_commands(m, checked), (std::vector<int>{296, 413, 433, 454, 308, 382, 377, 408, 409, 313, 314, 387, 390, 380, 397}));
  // "Transmisja" while a reconnect counts down, which the item cancels.
  g_session.reconnect_countdown.store(30);
  g_session.countdown_shown.store(true);
  main_popup_marks(checked);
  EXPECT_EQ(checked_commands(m, checked), (std::vector<int>{296, 413, 433, 454, 308, 382, 377, 408, 409, 225, 313, 314, 387, 390, 380, 397}));
  main_command(CMD_TRANSMISSION);
  main_popup_marks(checked);
  EXPECT_EQ(checked_commands(m, checked), (std::vector<int>{296, 413, 433, 454, 308, 382, 377, 408, 409, 313, 314, 387, 390, 380, 397}));
  // The additional column's choice: the one in use.
  main_command(CMD_COLUMN_PROFIT);
  main_popup_marks(checked);
  EXPECT_EQ(checked_commands(m, checked), (std::vector<int>{296, 413, 433, 455, 308, 382, 377, 408, 409, 313, 314, 387, 390, 380, 397}));
  // Each of them is a toggle or a choice, shown with its box whether set or not.
  for (int i = 0; i < m.count; ++i) {
    const int c = m.items[i].command;
    const bool toggle = c == 225 || c == 395 || (c >= 283 && c <= 288) || c == 296 || c == 297 || c == 307 ||
                        c == 308 || c == 382 || c == 377 || c == 313 || c == 314 || c == 387 || c == 390 ||
                        c == 380 || c == 381 || c == 385 || c == 397 || (c >= 407 && c <= 412) ||
                        (c >= 413 && c <= 422) || (c >= 433 && c <= 448) ||
                        (c >= 454 && c <= 456);
    EXPECT_EQ(command_checkable(c), toggle) << c;
  }
}

// The names the list dialog is given, one a page: each typed and "OK" pressed; a refused one
// (its box shown, the page still up) is followed by "Anuluj".
std::vector<std::string> g_list_names;
int scripted_list_name(ListNameDialog* dialog) {
  if (g_list_names.empty()) return list_name_soft_key(dialog, IDCANCEL);
  list_name_typed(dialog, g_list_names.front().c_str());
  g_list_names.erase(g_list_names.begin());
  const int result = list_name_soft_key(dialog, IDOK);
  return result ? result : list_name_soft_key(dialog, IDCANCEL);
}

// "Listy": new, rename and delete through their page and boxes, one item per list with the shown
// one marked, Ctrl+1 … Ctrl+9 switching; "Usuń walor" takes the instrument out of the shown list
// and off the watch list only from its last list.
TEST_F(MainWindow, ListsMenuKeysAndRemovalAcrossLists) {
  static const DialogHost dialogs = {.list_name_dialog = scripted_list_name};
  dialogs_set_host(&dialogs);
  auto shown_rows = [] {
    MarketGuard guard(market_lock());
    std::vector<std::string> out;
    for (int p = 0; shown_slot(p) >= 0; ++p) out.emplace_back(watch_entry_at(shown_slot(p))->short_name);
    return out;
  };
  auto list_items = [] {
    const Menu m = main_popup_menu();
    bool checked[128] = {};
    main_popup_marks(checked);
    std::string out;
    for (int i = 0; i < m.count; ++i)
      if (m.items[i].command >= CMD_LIST_FIRST && m.items[i].command <= CMD_LIST_LAST)
        out += std::to_string(m.items[i].command) + (checked[i] ? "* " : " ") + m.items[i].text + "\n";
    return out;
  };
  EXPECT_EQ(list_items(), "433* Moje\n");
  g_list_names = {"moje", "Banki"};
  EXPECT_EQ(main_command(CMD_LIST_NEW), COMMAND_DONE);
  EXPECT_EQ(list_items(), "433* Moje\n") << "a name taken is refused";
  ASSERT_EQ(headless::box_count(), 1);
  EXPECT_EQ(box(0), pl("Qel v2.15: ") + "Lista o tej nazwie już jest."_pl);
  EXPECT_EQ(main_command(CMD_LIST_NEW), COMMAND_DONE);
  EXPECT_EQ(list_items(), "433 Moje\n434* Banki\n");
  EXPECT_TRUE(shown_rows().empty());
  EXPECT_STREQ(main_window_title(), "Qel v2.15 - Banki") << "the name once there are two lists";
  EXPECT_EQ(add_watch_entry("CCC", "CCC S.A."), 1);  // "Dodaj walor" of a watched one: it joins
  EXPECT_EQ(shown_rows(), std::vector<std::string>{"CCC"});
  EXPECT_EQ(headless::box_count(), 1);
  g_list_names = {"  ", "A&B"};
  EXPECT_EQ(main_command(CMD_LIST_RENAME), COMMAND_DONE);
  EXPECT_EQ(box(1), pl("Qel v2.15: ") + "Podaj nazwę listy."_pl);
  EXPECT_EQ(main_command(CMD_LIST_RENAME), COMMAND_DONE);
  EXPECT_EQ(list_items(), "433 Moje\n434* A&&B\n") << "the menu's text doubles the key mark";
  g_list_names = {"Banki i Spółki"_pl};
  EXPECT_EQ(main_command(CMD_LIST_RENAME), COMMAND_DONE);
  EXPECT_EQ(list_items(), "433 Moje\n434* "_pl + std::string("Banki i Spółki"_pl) + "\n");

  // Ctrl+1 and the list's item switch; Ctrl+9 without a ninth list changes nothing.
  EXPECT_EQ(main_command(shortcut_command('1', SHORTCUT_CTRL)), COMMAND_DONE);
  EXPECT_EQ(shown_rows(), (std::vector<std::string>{"AAA", "BBB", "CCC"}));
  EXPECT_EQ(main_command(shortcut_command('9', SHORTCUT_CTRL)), COMMAND_DONE);
  EXPECT_EQ(shown_watch_list(), 0);
  EXPECT_EQ(shortcut_command('1', 0), CMD_VIEW_TABLE) << "the digit alone still switches the view";

  // CCC leaves "Moje" only; the selection goes to the row in its place.
  ASSERT_EQ(select_instrument_by_name("CCC"), 1);
  EXPECT_EQ(main_command(CMD_REMOVE), COMMAND_DONE);
  EXPECT_EQ(shown_rows(), (std::vector<std::string>{"AAA", "BBB"}));
  EXPECT_EQ(watched(), (std::vector<std::string>{"AAA", "BBB", "CCC"}));
  EXPECT_EQ(std::string(watch_entry_at(table_selection())->short_name), "BBB");
  EXPECT_EQ(main_command(CMD_LIST_FIRST + 1), COMMAND_DONE);
  EXPECT_EQ(std::string(watch_entry_at(table_selection())->short_name), "CCC");
  EXPECT_EQ(main_command(CMD_REMOVE), COMMAND_DONE);  // its last list: off the watch list
  EXPECT_EQ(watched(), (std::vector<std::string>{"AAA", "BBB"}));
  EXPECT_EQ(table_selection(), WATCH_SLOTS) << "the list is empty";

  // An alert's notification of an instrument of another list shows that list, with it selected.
  show_alert_instrument("AAA");
  EXPECT_EQ(shown_watch_list(), 0);
  EXPECT_EQ(std::string(watch_entry_at(table_selection())->short_name), "AAA");
  EXPECT_EQ(main_command(CMD_LIST_FIRST + 1), COMMAND_DONE);

  set_table_filter("a");
  EXPECT_EQ(std::string(main_window_title()), "Qel v2.15 - Banki i Spółki - filtr: a (0 z 0)"_pl);
  set_table_filter("");
  // "Usuń..." asks; "Nie" keeps the list; the last list is refused.
  headless::clear_boxes();
  headless::push_answer(IDNO);
  EXPECT_EQ(main_command(CMD_LIST_DELETE), COMMAND_DONE);
  EXPECT_EQ(watch_list_count(), 2);
  EXPECT_EQ(box(0).rfind(pl("Qel v2.15: ") + "Czy usunąć listę:\r\n\r\nBanki i Spółki ?"_pl, 0), 0u) << box(0);
  EXPECT_EQ(main_command(CMD_LIST_DELETE), COMMAND_DONE);
  EXPECT_EQ(list_items(), "433* Moje\n");
  EXPECT_EQ(main_command(CMD_LIST_DELETE), COMMAND_DONE);
  EXPECT_EQ(box(2), pl("Qel v2.15: ") + "Nie można usunąć jedynej listy."_pl);
  EXPECT_EQ(watch_list_count(), 1);
  EXPECT_STREQ(main_window_title(), "Qel v2.15");
  dialogs_set_host(nullptr);
}

TEST_F(MainWindow, ContextMenuMarksOfTheTableAndTheChart) {
  bool checked[32];
  EXPECT_EQ(context_menu(1).items, nullptr);
  EXPECT_EQ(context_menu(2).items, nullptr);
  struct Lines {
    int lines;
    int item;
  };
  for (Lines l : {Lines{0, 283}, Lines{1, 284}, Lines{5, 288}}) {
    main_command(CMD_OFFERS_NONE + l.lines);
    context_menu_marks(0, checked);
    EXPECT_EQ(checked_commands(context_menu(0), checked), std::vector<int>{l.item}) << l.lines;
  }
  main_command(CMD_PIN);
  context_menu_marks(0, checked);
  EXPECT_EQ(checked_commands(context_menu(0), checked), (std::vector<int>{288, 385}));
  set_table_selection(WATCH_SLOTS);
  context_menu_marks(0, checked);
  EXPECT_TRUE(checked_commands(context_menu(0), checked).empty());

  context_menu_marks(3, checked);  // defaults: volume and LOP shown, black, reference, today
  EXPECT_EQ(checked_commands(context_menu(3), checked), (std::vector<int>{307, 308, 382, 377, 480}));
  g_settings.bWykresWolumen = 1;
  g_settings.bWykresLOP = 1;
  g_settings.bWykresBLACK = 0;
  g_settings.bWykresODNIESIENIE = 0;
  // A period starts every instrument's zoom again: so many trades of today are not so many days.
  {
    MarketGuard guard(market_lock());
    watch_entry_at(0)->chart_scroll = 60;
    watch_entry_at(1)->chart_scroll = 7;
  }
  main_command(CMD_PERIOD_TODAY + 4);
  context_menu_marks(3, checked);
  EXPECT_EQ(checked_commands(context_menu(3), checked), std::vector<int>{484});
  EXPECT_EQ(entry(0).chart_scroll, 0);
  EXPECT_EQ(entry(1).chart_scroll, 0);
  g_settings.WW_Okres1 = 9;  // an unknown stored period reads as today
  context_menu_marks(3, checked);
  EXPECT_EQ(checked_commands(context_menu(3), checked), std::vector<int>{480});
  for (int c = CMD_PERIOD_TODAY; c <= CMD_PERIOD_ALL; ++c) EXPECT_TRUE(command_checkable(c)) << c;
}

TEST_F(MainWindow, ContextMenuHangsBelowInTheUpperHalfAndStandsAboveInTheLower) {
  struct Case {
    int y, height;
    PopupPlacement expected;
  };
  for (const Case& c : {Case{0, 300, {50, 4, true}}, Case{149, 300, {50, 153, true}},
                        Case{150, 300, {50, 146, false}}, Case{299, 301, {50, 295, false}}}) {
    const PopupPlacement p = context_menu_placement(c.y, c.height, 50, c.y);
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, c.expected.y) << c.y;
    EXPECT_EQ(p.below, c.expected.below) << c.y;
  }
}

// The half is judged on the client's point, whatever zoom and window place make of it on the screen.
TEST_F(MainWindow, ContextMenuHalfIsJudgedInClientPixelsAtEveryZoom) {
  static int zoom;
  ShellHost host = *headless::shell_host();
  host.client_to_screen = [](int* x, int* y) {
    *x = 300 + *x * zoom;
    *y = 200 + *y * zoom;
  };
  shell_set_host(&host);
  const int height = surface.surface_height;
  ASSERT_GT(height, 40);
  struct Case {
    int zoom, y;
    bool below;
  } cases[] = {{1, 10, true}, {1, height / 2 - 1, true}, {1, height - 10, false},
               {2, 10, true}, {2, height / 2 - 1, true}, {2, height - 10, false}};
  for (const Case& c : cases) {
    zoom = c.zoom;
    headless::forget_popups();
    client_right_button_down(20, c.y);
    ASSERT_EQ(headless::popup_count(), 1) << c.zoom << " " << c.y;
    PopupPlacement where{};
    headless::last_popup(nullptr, &where);
    EXPECT_EQ(where.below, c.below) << c.zoom << " " << c.y;
    EXPECT_EQ(where.x, 300 + 20 * c.zoom);
    EXPECT_EQ(where.y, 200 + c.y * c.zoom + (c.below ? 4 : -4)) << c.zoom << " " << c.y;
  }
}

// A press on the table selects the row under it; held for five client ticks it opens the table's
// context menu at the press point (no gesture recogniser in the headless back-end).
TEST_F(MainWindow, LongPressOpensTheContextMenuOfTheTable) {
  set_table_selection(WATCH_SLOTS);
  client_button_down(30, 14 + 3);
  EXPECT_EQ(table_selection(), 0);
  for (int i = 0; i < 4; ++i) client_tick();
  EXPECT_EQ(headless::popup_count(), 0);
  client_tick();
  ASSERT_EQ(headless::popup_count(), 1);
  PopupPlacement where{};
  EXPECT_EQ(headless::last_popup(nullptr, &where).items, context_menu(0).items);
  EXPECT_EQ(where.x, 30);
  EXPECT_EQ(where.y, 14 + 3 + 4);
  EXPECT_TRUE(where.below);
  for (int i = 0; i < 20; ++i) client_tick();
  EXPECT_EQ(headless::popup_count(), 1);  // once only
}

TEST_F(MainWindow, StylusInEachView) {
  struct Case {
    int view;
    int popups_after_hold;    // press and hold five ticks
    int popups_after_double;  // double tap
  };
  for (const Case& c : {Case{0, 1, 1}, Case{1, 0, 0}, Case{2, 0, 0}, Case{3, 0, 0}}) {
    TearDown();
    SetUp();
    switch_view(c.view);
    client_button_down(20, 200);
    for (int i = 0; i < 6; ++i) client_tick();
    EXPECT_EQ(headless::popup_count(), c.popups_after_hold) << c.view;
    client_button_up(20, 200);
    client_double_click(20, 200);
    EXPECT_EQ(headless::popup_count(), c.popups_after_hold + c.popups_after_double) << c.view;
    client_right_button_down(20, 200);
    EXPECT_EQ(headless::popup_count(), c.popups_after_hold + c.popups_after_double + (c.view == 0 || c.view == 3))
        << c.view;
  }
}

TEST_F(MainWindow, ChosenContextCommandIsCarriedOut) {
  ShellHost host{};
  host.track_popup = [](Menu, const bool*, PopupPlacement) { return 286; };
  host.context_gesture = [](int, int) { return true; };
  shell_set_host(&host);
  client_button_down(30, 14 + 3);  // the gesture opens the menu at once
  EXPECT_EQ(entry(0).offer_lines, 3);
}

TEST_F(MainWindow, ReleaseNearTheRightEdgeRevealsTheTableBar) {
  client_button_down(240 - 5 * 13, 20);
  client_button_up(240 - 5 * 13, 20);
  EXPECT_EQ(g_table.scrollbar_countdown, 25);
  g_table.scrollbar_countdown = 0;
  client_button_down(240 - 5 * 13 - 1, 20);
  client_button_up(240 - 5 * 13 - 1, 20);
  EXPECT_EQ(g_table.scrollbar_countdown, 0);
  client_button_up(239, 20);  // no countdown runs: nothing
  EXPECT_EQ(g_table.scrollbar_countdown, 0);
}

// The status line's last event, as the session tick composes it while connected.
std::string status_event_line() {
  {
    MarketGuard guard(market_lock());
    clear_ticker_event();
    g_ticker_event.time = CalendarTime{2008, 1, 0, 11, 9, 5, 7, 0};
    std::strcpy(g_ticker_event.short_name, "KGHM");
    std::strcpy(g_ticker_event.full_name, "KGHM Polska Miedz");
    g_ticker_event.value = 10250;
    g_ticker_event.extra = 255;
  }
  g_session.session_active.store(1);
  g_session.silence_ticks.store(0);
  g_session.tick11.store(10);
  session_tick();
  g_session.session_active.store(0);
  {
    MarketGuard guard(market_lock());
    clear_ticker_event();
  }
  char text[256];
  status_text(text, sizeof text);
  return text;
}

TEST_F(MainWindow, WideScreenFollowsTheScreenAndReachesTheStatusLine) {
  EXPECT_EQ(status_event_line(), "09:05:07 KGHM 102,50");
  main_window_screen(320, 240, 13);
  EXPECT_TRUE(platform_wide_screen());
  EXPECT_EQ(status_event_line(), "09:05:07 KGHM Polska Miedz 102,50");
  client_resized(320, 194);
  EXPECT_EQ(status_event_line(), "09:05:07 KGHM Polska Miedz 102,50");
  main_window_screen(240, 320, 13);
  EXPECT_FALSE(platform_wide_screen());
  EXPECT_EQ(status_event_line(), "09:05:07 KGHM 102,50");
  view_surface_init(480, 272);  // the headless program's window is its screen
  EXPECT_EQ(status_event_line(), "09:05:07 KGHM Polska Miedz 102,50");
  view_surface_init(240, 320);
  EXPECT_EQ(status_event_line(), "09:05:07 KGHM 102,50");
}

// The main tick's own steps: keep-awake at the 95th tick of every hundred while the backlight is
// forced, the banner after 30 ticks (or the first paint after that).
TEST_F(MainWindow, MainTickKeepsAwakeEveryTenSecondsAndTakesTheBannerAway) {
  static int awake, removed;
  awake = removed = 0;
  ShellHost host{};
  host.keep_awake = [] { ++awake; };
  host.remove_banner = [] { ++removed; };
  shell_set_host(&host);
  g_settings.bBacklight = 1;  // switched on by the person
  main_window_banner_shown();
  for (int t = 1; t <= 30; ++t) main_tick();
  EXPECT_EQ(removed, 0);  // 30 ticks counted, the check comes first in the next
  client_painted();
  EXPECT_EQ(removed, 1);
  EXPECT_FALSE(g_main_window.banner_shown);
  for (int t = 31; t <= 95; ++t) main_tick();
  EXPECT_EQ(awake, 1);
  for (int t = 96; t <= 195; ++t) main_tick();
  EXPECT_EQ(awake, 2);
  main_command(CMD_BACKLIGHT);  // off: no more keep-awake
  for (int t = 196; t <= 400; ++t) main_tick();
  EXPECT_EQ(awake, 2);
  EXPECT_EQ(removed, 1);
}

// ---- backlight timeouts ----

uint32_t system_timeout(const char* name) { return read_setting(HKEY_CURRENT_USER, BACKLIGHT_KEY, name, 9999); }

// A start with the system's timeouts and continuous backlight as stored (on: the person chose it).
void start_with_timeouts(uint32_t ac, uint32_t battery, uint32_t backlight = 1) {
  write_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "bBacklight", backlight);
  write_setting(HKEY_CURRENT_USER, BACKLIGHT_KEY, "ACTimeout", ac);
  write_setting(HKEY_CURRENT_USER, BACKLIGHT_KEY, "BatteryTimeout", battery);
  g_power = PowerState{};
  load_registry_settings();
  if (g_settings.bBacklight) apply_backlight();
}

TEST_F(MainWindow, BacklightTimeoutsAreZeroWhileRunningAndRestoredAtExit) {
  start_with_timeouts(60, 30);
  EXPECT_EQ(system_timeout("ACTimeout"), 0u);
  EXPECT_EQ(system_timeout("BatteryTimeout"), 0u);
  restore_backlight_at_exit();
  EXPECT_EQ(system_timeout("ACTimeout"), 60u);
  EXPECT_EQ(system_timeout("BatteryTimeout"), 30u);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "bBacklight", 7), 1u) << "the stored choice stays";
}

TEST_F(MainWindow, TimeoutsLeftAtZeroByACrashAreRestoredToTheFallbacks) {
  start_with_timeouts(0, 0);
  restore_backlight_at_exit();
  EXPECT_EQ(system_timeout("ACTimeout"), 300u);
  EXPECT_EQ(system_timeout("BatteryTimeout"), 60u);
}

TEST_F(MainWindow, ATimeoutTheUserChangedWhileOffIsAdopted) {
  static int on_calls, off_calls;
  on_calls = off_calls = 0;
  ShellHost power = *headless::shell_host();
  power.backlight_changed = [](bool on) { ++(on ? on_calls : off_calls); };
  shell_set_host(&power);
  start_with_timeouts(60, 30);
  main_command(CMD_BACKLIGHT);  // off: restored at once
  EXPECT_EQ(system_timeout("ACTimeout"), 60u);
  EXPECT_EQ(system_timeout("BatteryTimeout"), 30u);
  write_setting(HKEY_CURRENT_USER, BACKLIGHT_KEY, "BatteryTimeout", 45);  // the control panel
  restore_backlight_at_exit();
  EXPECT_EQ(system_timeout("ACTimeout"), 60u);
  EXPECT_EQ(system_timeout("BatteryTimeout"), 45u);
  main_command(CMD_BACKLIGHT);  // on again, then off: the adopted value comes back
  main_command(CMD_BACKLIGHT);
  EXPECT_EQ(system_timeout("BatteryTimeout"), 45u);
  EXPECT_EQ(on_calls, 2);
  EXPECT_EQ(off_calls, 3);
}

TEST_F(MainWindow, WithoutContinuousBacklightTheExitTouchesNothing) {
  g_settings.bBacklight = 0;
  write_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "bBacklight", 0);
  start_with_timeouts(0, 0, 0);
  restore_backlight_at_exit();
  EXPECT_EQ(system_timeout("ACTimeout"), 0u);
  EXPECT_EQ(system_timeout("BatteryTimeout"), 0u);
}

}  // namespace

namespace {

// The save dialog of a test: offers the suggested name in a folder of its own, or is cancelled.
std::string g_save_folder;
std::string g_suggested;
int save_in_folder(const char*, const char* suggested, char* out, int cap) {
  g_suggested = suggested;
  if (g_save_folder.empty()) return 0;
  std::snprintf(out, static_cast<size_t>(cap), "%s/%s", g_save_folder.c_str(), suggested);
  return 1;
}

// "Alarm cenowy..." under "Tabela notowań" and in the table's context menu, "Eksport CSV" with its
// three items, "Nagrywanie sesji" checked while a recording runs; an export writes where the save
// dialog says, a cancelled one writes nothing.
TEST_F(MainWindow, AlertExportAndRecordingItems) {
  auto depth_of = [](Menu m, int command, const char** parent) {
    const char* title = nullptr;
    for (int i = 0; i < m.count; ++i) {
      if (m.items[i].command == 0 && m.items[i].text && m.items[i].depth == 0) title = m.items[i].text;
      if (m.items[i].command == command) {
        *parent = m.items[i].depth ? title : nullptr;
        return static_cast<int>(m.items[i].depth);
      }
    }
    return -1;
  };
  const char* parent = nullptr;
  EXPECT_EQ(depth_of(main_popup_menu(), CMD_PRICE_ALERT, &parent), 1);
  EXPECT_EQ(pl(parent), pl("Tabela notowań"_pl));
  for (int c : {CMD_EXPORT_TABLE, CMD_EXPORT_TRADES, CMD_EXPORT_INTERVALS, CMD_EXPORT_DAILY}) {
    EXPECT_EQ(depth_of(main_popup_menu(), c, &parent), 1) << c;
    EXPECT_EQ(pl(parent), "Eksport CSV") << c;
  }
  EXPECT_EQ(depth_of(main_popup_menu(), CMD_RECORD, &parent), 0);
  EXPECT_EQ(depth_of(context_menu(VIEW_TABLE), CMD_PRICE_ALERT, &parent), 0);

  char pattern[] = "/tmp/main_window_export_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  static const ShellHost host = {.save_file_name = save_in_folder};
  shell_set_host(&host);
  g_save_folder.clear();
  EXPECT_EQ(main_command(CMD_EXPORT_TRADES), COMMAND_DONE);
  EXPECT_EQ(g_suggested.rfind("AAA-", 0), 0u) << g_suggested;
  EXPECT_TRUE(std::filesystem::is_empty(pattern)) << "cancelled: nothing written";
  g_save_folder = pattern;
  EXPECT_EQ(main_command(CMD_EXPORT_TABLE), COMMAND_DONE);
  EXPECT_TRUE(std::filesystem::exists(g_save_folder + "/" + g_suggested)) << g_suggested;

  const Menu m = main_popup_menu();
  ASSERT_LE(m.count, 128);
  auto record_checked = [&] {
    bool checked[128] = {};
    main_popup_marks(checked);
    for (int i = 0; i < m.count; ++i)
      if (m.items[i].command == CMD_RECORD) return checked[i];
    return false;
  };
  EXPECT_FALSE(record_checked());
  EXPECT_EQ(main_command(CMD_RECORD), COMMAND_DONE);
  EXPECT_TRUE(record_checked());
  EXPECT_EQ(main_command(CMD_RECORD), COMMAND_DONE);
  EXPECT_FALSE(record_checked());
  EXPECT_TRUE(std::filesystem::exists(g_save_folder + "/" + g_suggested)) << g_suggested;
  shell_set_host(headless::shell_host());
  std::filesystem::remove_all(pattern);
}

// The history items on a real database: the import of a CSV file into the selected instrument says
// its summary in a box, the export writes the days back, and the page "Historia" sets the days of
// trades kept, in the registry too.
std::string g_open_path;
uint32_t g_days_asked = 0;
std::string g_size_shown;
int open_given(const char*, char* out, int cap) {
  if (g_open_path.empty() || static_cast<int>(g_open_path.size()) >= cap) return 0;
  std::memcpy(out, g_open_path.c_str(), g_open_path.size() + 1);
  return 1;
}
int days_to_seven(uint32_t* days, const char* size_text) {
  g_days_asked = *days;
  g_size_shown = size_text;
  *days = 7;
  return 1;
}

TEST_F(MainWindow, HistoryImportExportAndSettingsItems) {
  TempFolder scratch{"history-items"};
  const std::string folder = scratch.path() + "/";
  ASSERT_EQ(history_open(folder.c_str()), HistoryOpen::opened);
  ASSERT_EQ(registry_open(folder.c_str(), folder.c_str()), 0);
  g_open_path = folder + "in.csv";
  FILE* f = std::fopen(g_open_path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("Date,Open,High,Low,Close,Volume\n2024-03-01,1,2,1,2,10\n2024-03-04,2,3,1,2,5\nx\n", f);
  std::fclose(f);
  g_save_folder = folder;
  static const ShellHost host = {.save_file_name = save_in_folder, .open_file_name = open_given,
                                 .history_settings = days_to_seven};
  shell_set_host(&host);
  set_table_selection(1);
  EXPECT_EQ(main_command(CMD_IMPORT_DAILY), COMMAND_DONE);
  ASSERT_EQ(headless::box_count(), 1);
  EXPECT_EQ(box(0), pl("Qel v2.15: ") + "Dni dodane: 2, zastąpione: 0, wiersze odrzucone: 1 (4)."_pl);
  DayBar bars[4];
  EXPECT_EQ(history_day_bars("BBB", 0, 99999999, bars, 4), 2);
  EXPECT_EQ(history_day_bars("AAA", 0, 99999999, bars, 4), 0);

  EXPECT_EQ(main_command(CMD_EXPORT_DAILY), COMMAND_DONE);
  EXPECT_EQ(g_suggested, "BBB-dzienne.csv");
  EXPECT_EQ(read_whole(folder + g_suggested),
            "Date,Open,High,Low,Close,Volume,OpenInt\r\n2024-03-01,1.00,2.00,1.00,2.00,10,0\r\n"
            "2024-03-04,2.00,3.00,1.00,2.00,5,0\r\n");
  set_table_selection(0);
  headless::clear_boxes();
  EXPECT_EQ(main_command(CMD_EXPORT_DAILY), COMMAND_DONE);
  ASSERT_EQ(headless::box_count(), 1);
  EXPECT_EQ(box(0), pl("Qel v2.15: ") + "Brak zapisanych danych dziennych waloru AAA."_pl);

  EXPECT_EQ(main_command(CMD_HISTORY_SETTINGS), COMMAND_DONE);
  EXPECT_EQ(g_days_asked, HISTORY_DAYS_DEFAULT);
  EXPECT_EQ(g_size_shown.rfind("Rozmiar na dysku: ", 0), 0u) << g_size_shown;
  EXPECT_EQ(history_keep_days(), 7u);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, HISTORY_DAYS_SETTING, 0), 7u);
  history_set_keep_days(HISTORY_DAYS_DEFAULT);
  shell_set_host(headless::shell_host());
  history_close();
  registry_close();
}

}  // namespace
