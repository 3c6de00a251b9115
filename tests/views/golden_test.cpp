// SPDX-License-Identifier: GPL-3.0-or-later
// Golden pictures of the views on the fixture model at the portrait, landscape and phone sizes.
#include "views_fixture.h"

#include "golden.h"
#include "market/watch_lists.h"
#include "shell/view_switch.h"

using namespace views_test;

namespace {

void select_code(const char* code) { ASSERT_EQ(select_instrument_by_name(code), 1) << code; }

TEST(ViewGolden, QuoteTable) {
  build_fixture_model();
  PanelSheet sheet(320);
  // Portrait, full names cut with "...", a future selected near the top.
  sheet.add(240, 320, VIEW_TABLE, [] {
    g_settings.wNameMode = 0;
    select_code("FW20M08");
  });
  // Portrait, short names, scrolled down to the last instrument.
  sheet.add(240, 320, VIEW_TABLE, [] {
    g_settings.wNameMode = 1;
    select_code("WIG20");
  });
  // Landscape: column 6, the additional column (open interest) and the day values beside the book.
  sheet.add(320, 240, VIEW_TABLE, [] {
    g_settings.typKolDodatkowa = 5;
    g_table.first_row = 0;
    select_code("KGHM");
  });
  // The phone: "obrót" and abbreviated turnover and volumes.
  sheet.add(176, 220, VIEW_TABLE, [] {
    g_settings.typKolDodatkowa = 0;
    g_table.first_row = 0;
    select_code("PKOBP");
  });
  // Portrait with the additional column (open interest): the columns move left to make room.
  sheet.add(240, 320, VIEW_TABLE, [] {
    g_settings.typKolDodatkowa = 5;
    g_settings.wNameMode = 0;
    g_table.first_row = 0;
    select_code("KGHM");
  });
  EXPECT_TRUE(sheet.matches("quote_table"));
}

// The sort's mark in the header, beside the heading of the column sorted by, and the rows in its order.
TEST(ViewGolden, SortedTable) {
  build_fixture_model();
  PanelSheet sheet(320);
  sheet.add(240, 320, VIEW_TABLE, [] {  // the price, largest first: the mark before "kurs"
    g_settings.TabelaSort = SORT_PRICE | SORT_DESCENDING;
    select_code("KGHM");
  });
  sheet.add(240, 320, VIEW_TABLE, [] {  // the full names A to Z: the mark after "Walor"
    g_settings.TabelaSort = SORT_NAME;
    g_settings.wNameMode = 0;
    g_table.first_row = 0;
    select_code("KGHM");
  });
  sheet.add(320, 240, VIEW_TABLE, [] {  // landscape, the additional column (open interest)
    g_settings.TabelaSort = SORT_COLUMN + COLUMN_OPEN_INTEREST;
    g_settings.wNameMode = 1;
    g_settings.typKolDodatkowa = 5;
    g_table.first_row = 0;
    select_code("KGHM");
  });
  sheet.add(176, 220, VIEW_TABLE, [] {  // the phone's turnover, largest first
    g_settings.TabelaSort = (SORT_COLUMN + COLUMN_TURNOVER) | SORT_DESCENDING;
    g_settings.typKolDodatkowa = 0;
    g_table.first_row = 0;
    select_code("PKOBP");
  });
  EXPECT_TRUE(sheet.matches("sorted_table"));
}

// A filtered table: the rows whose code or name contains the text, alone and sorted.
TEST(ViewGolden, FilteredTable) {
  build_fixture_model();
  PanelSheet sheet(320);
  sheet.add(240, 320, VIEW_TABLE, [] {  // "ban": Bank... in the full names, the code BZWBK not
    g_settings.wNameMode = 0;
    set_table_filter("ban");
    select_code("KGHM");  // selected, not shown: no frame
  });
  sheet.add(240, 320, VIEW_TABLE, [] {  // "o", the price largest first, the selection framed
    g_settings.wNameMode = 1;
    g_settings.TabelaSort = SORT_PRICE | SORT_DESCENDING;
    set_table_filter("o");
    select_code("LOTOS");
  });
  EXPECT_TRUE(sheet.matches("filtered_table"));
  set_table_filter("");
}

// A second list: only its members, in its own order with the pinned one first, then the same list
// sorted by the change in percent, which is its own sort.
TEST(ViewGolden, SecondListTable) {
  build_fixture_model();
  ASSERT_EQ(create_watch_list("Banki"), 1);
  for (const char* code : {"PKOBP", "PEKAO", "BZWBK", "KGHM"}) ASSERT_EQ(add_watch_entry(code, code), 1) << code;
  {
    MarketGuard guard(market_lock());
    entry("PKOBP")->pin_flags |= WATCH_PINNED;
  }
  PanelSheet sheet(320);
  sheet.add(240, 320, VIEW_TABLE, [] {
    table_list_shown();
    select_code("PEKAO");
  });
  sheet.add(240, 320, VIEW_TABLE, [] {
    set_table_sort({SORT_CHANGE_PERCENT, true});
    select_code("KGHM");
  });
  EXPECT_TRUE(sheet.matches("second_list_table"));
  set_table_sort({SORT_STORED, false});
}

TEST(ViewGolden, InformationView) {
  build_fixture_model();
  PanelSheet sheet(320);
  sheet.add(240, 320, VIEW_INFO, [] { select_code("KGHM"); });      // a rise, change against the open
  sheet.add(320, 240, VIEW_INFO, [] { select_code("PKOBP"); });     // opening mode: change in "TKO"
  sheet.add(176, 220, VIEW_INFO, [] { select_code("FW20M08"); });   // compact, whole units
  sheet.add(240, 320, VIEW_INFO, [] { select_code("EURPLN"); });    // four decimals
  sheet.add(240, 320, VIEW_INFO, [] { set_table_selection(WATCH_SLOTS); });  // nothing selected
  EXPECT_TRUE(sheet.matches("information_view"));
}

TEST(ViewGolden, TransactionList) {
  build_fixture_model();
  PanelSheet sheet(320);
  sheet.add(240, 320, VIEW_TRANSACTIONS, [] { select_code("KGHM"); });  // following the newest
  sheet.add(240, 320, VIEW_TRANSACTIONS, [] {
    select_code("KGHM");
    scroll_transaction_list(SB_THUMBPOSITION, 0);  // scrolled to the oldest, more below
  });
  sheet.add(320, 240, VIEW_TRANSACTIONS, [] { select_code("FW20M08"); });  // wide: "zmiana"
  sheet.add(176, 220, VIEW_TRANSACTIONS, [] { select_code("EURPLN"); });   // short list at the bottom
  EXPECT_TRUE(sheet.matches("transaction_list"));
}

// Past the store's bound: the note as the last row, in its long and short forms, and the note of
// the bound of all instruments under an instrument that got no trade at all.
TEST(ViewGolden, TransactionListAtTheBound) {
  reset_model();
  InstrumentRecord r = blank_record("KGHM", "KGHM Polska Miedź"_pl, "01A");
  r.open_price = 12000;
  ASSERT_GE(watch(r, 0), 0);
  fill_to_the_bound("KGHM", 12000, true);
  ASSERT_GE(watch(blank_record("PKOBP", "PKO Bank Polski", "01A"), 0), 0);
  ASSERT_GE(watch(blank_record("OTHERS", "OTHERS", "01A"), 0), 0);
  {
    // OTHERS stands for the other instruments' arrays: the store counts capacities only.
    MarketGuard guard(market_lock());
    find_watch_entry("OTHERS")->trades_capacity = TRADES_TOTAL_LIMIT - TRADES_PER_INSTRUMENT_LIMIT;
    find_watch_entry("PKOBP")->watch_flags |= WATCH_HISTORY_STARTED | WATCH_HISTORY_REQUESTED;
    ASSERT_EQ(store_trade("PKOBP", 1199600000, 1, 4100, NO_EXTRA_DIGITS, 5, 0), 0);
    find_watch_entry("OTHERS")->trades_capacity = 0;
  }
  PanelSheet sheet(320);
  sheet.add(240, 320, VIEW_TRANSACTIONS, [] { select_code("KGHM"); });
  sheet.add(320, 240, VIEW_TRANSACTIONS, [] { select_code("KGHM"); });
  sheet.add(176, 220, VIEW_TRANSACTIONS, [] { select_code("KGHM"); });
  sheet.add(240, 320, VIEW_TRANSACTIONS, [] { select_code("PKOBP"); });
  EXPECT_TRUE(sheet.matches("transaction_limit"));
}

// The blue and orange palette: every rise, fall and flash colour of the three views.
TEST(ViewGolden, ColourBlindPalette) {
  build_fixture_model();
  g_settings.Paleta = 1;
  PanelSheet sheet(320);
  sheet.add(240, 320, VIEW_TABLE, [] {
    g_settings.wNameMode = 0;
    select_code("FW20M08");
  });
  sheet.add(320, 240, VIEW_TABLE, [] {
    g_settings.typKolDodatkowa = 5;
    g_table.first_row = 0;
    select_code("KGHM");
  });
  sheet.add(240, 320, VIEW_INFO, [] { select_code("KGHM"); });
  sheet.add(240, 320, VIEW_TRANSACTIONS, [] { select_code("KGHM"); });
  EXPECT_TRUE(sheet.matches("palette_views"));
}

// The selected block over capitals with accents and descenders, with an alert mark armed (blue)
// and fired (orange), selected and not: the frame keeps to the block's outline.
TEST(ViewGolden, SelectionOverAccentsAndAlertMarks) {
  build_accent_model();
  PanelSheet sheet(120);
  sheet.add(240, 120, VIEW_TABLE, [] { set_table_selection(WATCH_SLOTS); });
  sheet.add(240, 120, VIEW_TABLE, [] { select_code("SNIEZKA"); });
  sheet.add(240, 120, VIEW_TABLE, [] { select_code("ZYWIEC"); });
  sheet.add(176, 120, VIEW_TABLE, [] { select_code("LODZ"); });
  sheet.add(176, 120, VIEW_TABLE, [] { select_code("CMIELOW"); });
  EXPECT_TRUE(sheet.matches("table_selection"));
}

// The table beside the revealed scroll bar: the view loses the bar's width (16 pixels here, 13 in
// the odd one, 8 on the phone at zoom 2) and every column still fits.
TEST(ViewGolden, TableBesideTheScrollBar) {
  build_fixture_model();
  PanelSheet sheet(320);
  sheet.add(224, 320, VIEW_TABLE, [] {
    g_settings.wNameMode = 0;
    select_code("FW20M08");
  });
  sheet.add(227, 320, VIEW_TABLE, [] {
    g_settings.wNameMode = 1;
    g_table.first_row = 0;
    select_code("KGHM");
  });
  sheet.add(224, 320, VIEW_TABLE, [] {
    g_settings.typKolDodatkowa = 5;
    g_table.first_row = 0;
    select_code("KGHM");
  });
  sheet.add(304, 240, VIEW_TABLE, [] {
    g_table.first_row = 0;
    select_code("KGHM");
  });
  sheet.add(168, 220, VIEW_TABLE, [] {
    g_settings.typKolDodatkowa = 0;
    g_table.first_row = 0;
    select_code("PKOBP");
  });
  EXPECT_TRUE(sheet.matches("table_scroll_bar"));
}

// Titles too long for the bar of views 1 and 2: a full name that holds the code drops the
// parentheses, a longer one gives way before " (code)"; the code always shows whole.
TEST(ViewGolden, LongTitlesKeepTheCode) {
  reset_model();
  watch(quoted("FW20H08", "Kontrakt terminowy FW20H08", "01F",
               {.time = at(14, 4, 50), .last = 245000, .last_volume = 12, .total_volume = 25430,
                .open_interest = 35678, .reference = 244000, .status = "S"}),
        0);
  watch(quoted("TPSA", "Telekomunikacja Polska Spółka Akcyjna"_pl, "01A",
               {.time = at(14, 5, 0), .last = 1846, .reference = 1850, .status = "S"}),
        0);
  store_trades("FW20H08", 12, 244000, {100, -100, 0, 200}, NO_EXTRA_DIGITS, 35000);
  PanelSheet sheet(240);
  sheet.add(240, 240, VIEW_INFO, [] { select_code("FW20H08"); });
  sheet.add(176, 240, VIEW_INFO, [] { select_code("FW20H08"); });
  sheet.add(227, 240, VIEW_INFO, [] { select_code("TPSA"); });
  sheet.add(240, 240, VIEW_TRANSACTIONS, [] { select_code("FW20H08"); });
  sheet.add(176, 240, VIEW_TRANSACTIONS, [] { select_code("FW20H08"); });
  EXPECT_TRUE(sheet.matches("view_titles"));
}

// Desktop widths beside the handheld ones: the table's names take the room its columns leave and
// are cut only where they do not fit, its last column stands beside the others; the information
// view's values stay beside their labels; the transaction list keeps its columns.
TEST(ViewGolden, Widths) {
  build_fixture_model();
  watch(quoted("PGNIG", "Polskie Górnictwo Naftowe i Gazownictwo Spółka Akcyjna"_pl, "01A",
               {.time = at(14, 5, 10), .last = 4120, .turnover = 2150000, .reference = 4050, .status = "S"}),
        1);
  const int widths[] = {240, 320, 480, 640, 960, 1280};
  g_settings.wNameMode = 0;
  g_settings.typKolDodatkowa = 5;
  PanelSheet table(320);
  for (int w : widths) table.add(w, 320, VIEW_TABLE, [] {
    g_table.first_row = 0;
    select_code("PGNIG");  // the longest name, at the bottom
  });
  EXPECT_TRUE(table.matches("table_widths"));
  PanelSheet info(240);
  for (int w : widths) info.add(w, 240, VIEW_INFO, [] { select_code("KGHM"); });
  EXPECT_TRUE(info.matches("information_widths"));
  PanelSheet trades(240);
  for (int w : widths) trades.add(w, 240, VIEW_TRANSACTIONS, [] { select_code("KGHM"); });
  EXPECT_TRUE(trades.matches("transaction_widths"));
}

// The four views at once, at the desktop's two common sizes, at zoom 1 and (half the surface)
// zoom 2: KGHM selected drives the chart, the transaction list and the information view; the
// table has the keys and its frame.
TEST(ViewGolden, Panes) {
  build_fixture_model();
  struct Size {
    int w, h;
    const char* name;
  };
  const Size sizes[] = {{1280, 800, "panes_1280x800"},
                        {1920, 1080, "panes_1920x1080"},
                        {640, 400, "panes_1280x800_zoom2"},
                        {960, 540, "panes_1920x1080_zoom2"}};
  for (const Size& s : sizes) {
    paint_surface_at(s.w, s.h);
    view_surface_init(s.w, s.h);  // the window is the screen, as in the headless program
    g_table.first_row = 0;
    select_code("KGHM");
    set_panes(true);
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_TRUE(compose_panes(-1, &rgb, &w, &h));
    EXPECT_EQ(w, s.w);
    EXPECT_TRUE(matches_golden(TARVIK_SOURCE_DIR "/tests/views/golden", s.name, rgb.data(), w, h));
    release_panes();
  }
}

}  // namespace
