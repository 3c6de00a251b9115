// SPDX-License-Identifier: GPL-3.0-or-later
// The window's panes: the four views at once where the window is wide enough and the user wants
// them, the table's selection shown by the other three, the keys with the pane last pressed or
// reached by Tab, and the splitters stored and taken again.
// The market's headers name a member "slots", which Qt's keywords would take: they come first.
#include "market/dispatch.h"
#include "market/instruments.h"
#include "market/lock.h"

#include <QMouseEvent>
#include <QSplitter>

#include "frontends/qt/drawing_client.h"
#include "platform/platform.h"
#include "qt/qt_fixture.h"
#include "views/quote_table.h"
#include "views/view.h"

namespace {

using namespace qt_test;

void feed(const std::string& body) { process_frame(body.c_str(), static_cast<int>(body.size()), '1'); }

// The pane's frame, as the surface it paints holds it: a pixel at the middle of its left edge.
Rgb frame_pixel(int view) {
  const Surface& s = pane_surface(view);
  if (!s.bits || s.surface_height < 2) return 0;
  return s.bits[static_cast<size_t>(s.surface_height / 2) * static_cast<size_t>(s.surface_width)] & 0xFFFFFF;
}
constexpr Rgb FRAME = 0xFF8C00;

class QtPanes : public QtProgram {
 protected:
  void SetUp() override {
    QtProgram::SetUp();
    feed("LS");
    for (const char* line : {"0L,KGHM,PLKGHM,IB,KGHM Polska Miedz,gpw,01A", "0L,PKOBP,PLPKOBP,IB,PKO Bank Polski,gpw,01A",
                             "0L,TPSA,PLTPSA,IB,Telekomunikacja Polska,gpw,01A"})
      feed(line);
    feed("LE");
    for (const char* code : {"KGHM", "PKOBP", "TPSA"}) ASSERT_EQ(add_watch_entry(code, code), 1);
    set_table_selection(0);
    switch_view(0);
    wide();
  }

  void wide() {
    window_->resize(1280, 800);
    window_->relayout();
    ASSERT_TRUE(wait_until([&] { return window_->panes_shown() && window_->panes[VIEW_INFO]->client->paints() > 0; }));
  }

  DrawingClient* pane(int view) const { return window_->panes[view]->client; }

  // A left click in the middle of a pane, as a person makes it.
  void click(int view, QPoint at = QPoint(-1, -1)) {
    DrawingClient* c = pane(view);
    if (at.x() < 0) at = c->rect().center();
    QTest::mouseClick(c, Qt::LeftButton, {}, at);
  }

  // Repaints that have come since, for the panes to show what changed.
  void settle() {
    const int before = pane(VIEW_INFO)->paints();
    window_->request_repaint();
    ASSERT_TRUE(wait_until([&] { return pane(VIEW_INFO)->paints() > before; }));
  }
};

TEST_F(QtPanes, TheWidthAndTheMenuChooseTheMode) {
  // Wide: the four panes, each client's surface its own size, the window's own client hidden.
  EXPECT_FALSE(window_->client->isVisible());
  for (int v = 0; v < 4; ++v) {
    const DrawingClient* c = pane(v);
    EXPECT_TRUE(c->isVisible()) << v;
    const double dpr = c->devicePixelRatioF();
    EXPECT_EQ(pane_surface(v).visible_width, static_cast<int>(c->width() * dpr) / window_->zoom()) << v;
    EXPECT_EQ(pane_surface(v).surface_height, static_cast<int>(c->height() * dpr) / window_->zoom()) << v;
  }
  EXPECT_GE(pane(VIEW_TABLE)->width(), PANE_TABLE_MIN);
  // "Jeden widok": one view at a time, stored; "Wszystkie widoki" brings the panes back.
  window_->run_command(CMD_SINGLE_VIEW);
  EXPECT_FALSE(window_->panes_shown());
  EXPECT_TRUE(window_->client->isVisible());
  EXPECT_FALSE(window_->panes_area->isVisible());
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "bPanes", 7), 0u);
  window_->run_command(CMD_ALL_VIEWS);
  EXPECT_TRUE(window_->panes_shown());
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "bPanes", 7), 1u);
  // Too narrow for the table beside a pane: the single view, whatever the setting.
  window_->resize(PANES_MIN_WIDTH + PANE_GAP - 1, 600);
  window_->relayout();
  EXPECT_FALSE(window_->panes_shown());
  EXPECT_TRUE(window_->client->isVisible());
  window_->resize(PANES_MIN_WIDTH + PANE_GAP, 600);
  window_->relayout();
  EXPECT_TRUE(window_->panes_shown());
}

// The table's wide layout follows the window's width, not its shape, at every layout: a tall
// window (a portrait screen) with the panes, or one view in a window laid out again unchanged.
TEST_F(QtPanes, TheWideLayoutFollowsTheWidthAtEveryLayout) {
  for (QSize size : {QSize(800, 1200), QSize(400, 640), QSize(1280, 800)}) {
    window_->resize(size);
    window_->relayout();
    window_->relayout();
    EXPECT_TRUE(platform_wide_screen()) << size.width() << " x " << size.height();
  }
}

TEST_F(QtPanes, TheTablesSelectionDrivesTheOtherPanes) {
  settle();
  const QImage before = pane(VIEW_INFO)->frame().copy();
  char code[65];
  ASSERT_EQ(shown_instrument_code(code, sizeof code), 1);
  EXPECT_STREQ(code, "KGHM");
  // A click on the table's third row (the title row first): TPSA.
  click(VIEW_TABLE, QPoint(20, (3 * ROW_HEIGHT + ROW_HEIGHT / 2) * window_->zoom()));
  EXPECT_EQ(table_selection(), 2);
  ASSERT_EQ(shown_instrument_code(code, sizeof code), 1);
  EXPECT_STREQ(code, "TPSA");
  settle();
  EXPECT_NE(pane(VIEW_INFO)->frame(), before) << "the information pane still shows KGHM";
}

TEST_F(QtPanes, AClickOrTabGivesAPaneTheKeys) {
  settle();
  EXPECT_EQ(g_main_view.view, VIEW_TABLE);
  EXPECT_EQ(frame_pixel(VIEW_TABLE), FRAME);
  EXPECT_NE(frame_pixel(VIEW_CHART), FRAME);
  click(VIEW_CHART);
  EXPECT_EQ(g_main_view.view, VIEW_CHART);
  EXPECT_TRUE(pane(VIEW_CHART)->hasFocus());
  EXPECT_EQ(window_->soft_keys->right->text(), QStringLiteral("Tabela >"));  // the soft keys follow it
  settle();
  EXPECT_EQ(frame_pixel(VIEW_CHART), FRAME);
  EXPECT_NE(frame_pixel(VIEW_TABLE), FRAME);
  // Tab goes on in the order of the views, Shift+Tab back; the right soft key as Tab.
  QTest::keyClick(pane(VIEW_CHART), Qt::Key_Tab);
  EXPECT_EQ(g_main_view.view, VIEW_TABLE);
  EXPECT_TRUE(pane(VIEW_TABLE)->hasFocus());
  QTest::keyClick(pane(VIEW_TABLE), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(g_main_view.view, VIEW_CHART);
  QTest::mouseClick(window_->soft_keys->right, Qt::LeftButton);
  EXPECT_EQ(g_main_view.view, VIEW_TABLE);
  EXPECT_TRUE(pane(VIEW_TABLE)->hasFocus());
  EXPECT_TRUE(window_->panes_shown()) << "a view switch keeps the panes";
}

TEST_F(QtPanes, TheKeysActOnThePaneThatHasThem) {
  // The table's Down moves the selection; in the transaction list it scrolls the list instead.
  QTest::keyClick(pane(VIEW_TABLE), Qt::Key_Down);
  EXPECT_EQ(table_selection(), 1);
  click(VIEW_TRANSACTIONS);
  QTest::keyClick(pane(VIEW_TRANSACTIONS), Qt::Key_Down);
  EXPECT_EQ(table_selection(), 1);
  EXPECT_EQ(g_main_view.view, VIEW_TRANSACTIONS);
  // Each pane has its own bars: the list's shown beside it, the chart's below it.
  EXPECT_TRUE(window_->panes[VIEW_TRANSACTIONS]->vertical->isVisible());
  EXPECT_TRUE(window_->panes[VIEW_CHART]->horizontal->isVisible());
  EXPECT_FALSE(window_->vertical_bar->isVisible());
  EXPECT_FALSE(window_->horizontal_bar->isVisible());
  // The page keys page the view with the keys: back in the table (a click on its second row),
  // Page Down steps the selection.
  click(VIEW_TABLE, QPoint(20, (2 * ROW_HEIGHT + ROW_HEIGHT / 2) * window_->zoom()));
  EXPECT_EQ(table_selection(), 1);
  QTest::keyClick(pane(VIEW_TABLE), Qt::Key_PageDown);
  EXPECT_EQ(table_selection(), 2);
}

// A quote of the exchange, as the network thread hands it on: the model changed, the window told.
void quote(const char* code, const char* last) {
  feed(std::string("CS,") + code + ",7,093015,20080111," + last + ",10,20,30,,109,108,111,,,120,90,,S0,");
  platform_data_changed();
}

TEST_F(QtPanes, AChangeRepaintsOnlyThePanesThatShowIt) {
  window_->resize(1920, 1080);
  window_->relayout();
  window_->set_live_refresh(true);
  settle();
  QTest::qWait(100);
  auto pixels = [&] {
    int64_t n = 0;
    for (int v = 0; v < 4; ++v) n += pane(v)->painted_pixels();
    return n;
  };
  const double dpr = window_->devicePixelRatioF();
  const int64_t window_pixels = std::lround(window_->width() * dpr) * std::lround(window_->height() * dpr);
  // A quote of PKOBP, not selected: its rows of the table, nothing else.
  int64_t before = pixels();
  const int info_paints = pane(VIEW_INFO)->paints(), table_paints = pane(VIEW_TABLE)->paints();
  quote("PKOBP", "4200");
  ASSERT_TRUE(wait_until([&] { return pane(VIEW_TABLE)->paints() > table_paints; }));
  QTest::qWait(100);
  EXPECT_EQ(pane(VIEW_INFO)->paints(), info_paints);
  const int64_t unselected = pixels() - before;
  EXPECT_GT(unselected, 0);
  EXPECT_LE(unselected * 4, window_pixels) << unselected << " of " << window_pixels << " pixels";
  // A quote of KGHM, the selection: the information, the transaction list and the chart too.
  before = pixels();
  const int chart_paints = pane(VIEW_CHART)->paints(), list_paints = pane(VIEW_TRANSACTIONS)->paints();
  quote("KGHM", "12500");
  ASSERT_TRUE(wait_until([&] { return pane(VIEW_INFO)->paints() > info_paints; }));
  EXPECT_GT(pane(VIEW_CHART)->paints(), chart_paints);
  EXPECT_GT(pane(VIEW_TRANSACTIONS)->paints(), list_paints);
  EXPECT_GT(pixels() - before, unselected);
}

// The splitter between the table and the right column dragged by a person.
void drag_handle(QSplitter* split, int dx) {
  QWidget* handle = split->handle(1);
  const QPoint at = handle->rect().center();
  const QPoint to = at + QPoint(dx, 0);
  QMouseEvent press(QEvent::MouseButtonPress, at, handle->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(handle, &press);
  QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(handle, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(handle, &release);
}

TEST_F(QtPanes, ASplitterMovedIsStored) {
  const int before = window_->panes[VIEW_TABLE]->width();
  drag_handle(window_->panes_area, 200);
  const int after = window_->panes[VIEW_TABLE]->width();
  EXPECT_GT(after, before + 150);
  const QList<int> sizes = window_->panes_area->sizes();
  const uint32_t stored = read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "PaneTable", 0);
  EXPECT_EQ(stored, static_cast<uint32_t>(sizes[0] * 1000 / (sizes[0] + sizes[1])));
  // A drag past the least the table takes stops there.
  drag_handle(window_->panes_area, -2000);
  EXPECT_EQ(window_->panes[VIEW_TABLE]->width(), PANE_TABLE_MIN);
}

TEST_F(QtPanes, AFirstStartTakesTwoThirdsOfTheScreenCentred) {
  // Nothing stored yet: the program's window (not a test's) sizes itself from the screen.
  window_->first_start_fills_screen = true;
  window_->restore_geometry();
  window_->relayout();
  const QRect area = window_->screen()->availableGeometry();
  EXPECT_EQ(window_->size(), QSize(area.width() * 2 / 3, area.height() * 2 / 3));
  EXPECT_NEAR(window_->geometry().center().x(), area.center().x(), 3);
  EXPECT_NEAR(window_->geometry().center().y(), area.center().y(), 3);
  EXPECT_TRUE(window_->panes_shown());
}

class QtPanesRestored : public QtPanes {
 protected:
  void prepare_home() override {
    const std::string reg = home_ + "registry.reg";
    FILE* f = std::fopen(reg.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]\n"
               "\"PaneTable\"=dword:000001f4\n\"PaneChart\"=dword:0000012c\n\"PaneTrades\"=dword:00000258\n",
               f);
    std::fclose(f);
  }
};

TEST_F(QtPanesRestored, TheStoredSplitsAreTakenAgain) {
  // 500, 300 and 600 thousandths: half the width, 30 % of the height, 60 % of the row below.
  auto share = [](QSplitter* s) {
    const QList<int> sizes = s->sizes();
    return sizes[0] * 1000 / (sizes[0] + sizes[1]);
  };
  EXPECT_NEAR(share(window_->panes_area), 500, 3);
  EXPECT_NEAR(share(window_->right_split), 300, 3);
  EXPECT_NEAR(share(window_->bottom_split), 600, 3);
  EXPECT_EQ(window_->bottom_split->orientation(), Qt::Horizontal);
}

}  // namespace
