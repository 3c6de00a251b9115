// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt main window driven through its real widgets: start-up and shutdown, the layout, keys,
// soft keys, menus and context menus with their marks, pages, the transmission icon, zoom.
// The market model first: its fields named slots meet Qt's macro after it.
#include "market/instruments.h"
#include "market/lock.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "frontends/qt/dialog_pages.h"
#include "gfx/surface.h"
#include "market/dispatch.h"
#include "net/credentials.h"
#include "platform/platform.h"
#include "qt/qt_fixture.h"
#include "util/settings.h"
#include "util/text.h"
#include "views/quote_table.h"

namespace {

using namespace qt_test;

QString utf8(const char* cp1250) {
  char out[512];
  cp1250_to_utf8(cp1250, out, sizeof out);
  return QString::fromUtf8(out);
}

using QtWindow = QtProgram;

TEST_F(QtWindow, StartsWithTitleStatusSoftKeysAndTheBannerThatGoesAfterThirtyTicks) {
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Qel v2.15"));
  EXPECT_EQ(window_->status_line->text(), utf8("Rozłączony."_pl));
  EXPECT_EQ(window_->soft_keys->left->text(), QStringLiteral("Menu"));
  EXPECT_EQ(window_->soft_keys->right->text(), QStringLiteral("Info >"));
  EXPECT_EQ(window_->soft_keys->icon_state(), 7);
  EXPECT_FALSE(window_->soft_keys->icon->pixmap().isNull()) << "the icon images are in the resources";
  // The layout: status line on top, 20 px; the client below it down to the soft-key bar.
  EXPECT_EQ(window_->status_line->geometry(), QRect(0, 0, 240, 20));
  EXPECT_EQ(window_->client->geometry().top(), 20);
  EXPECT_EQ(window_->client->geometry().bottom() + 1, window_->soft_keys->geometry().top());
  EXPECT_EQ(window_->soft_keys->geometry().bottom() + 1, 320);
  EXPECT_EQ(surface.visible_width, 240);
  ASSERT_NE(window_->banner, nullptr);
  EXPECT_EQ(window_->banner->size(), QSize(160, 129));
  EXPECT_TRUE(wait_until([&] { return window_->banner == nullptr; }, 5000));
  EXPECT_GE(window_->main_ticks, 30);
  EXPECT_TRUE(wait_until([&] { return window_->client->paints() > 0; }));
  const QImage shot = window_->grab().toImage();
  EXPECT_EQ(shot.size(), QSize(240, 320) * window_->devicePixelRatioF());
  shot.save(QString::fromStdString(std::string(TARVIK_BINARY_DIR) + "/qt_window_view0.png"));
}

// What the network thread does for a receive that changed the model.
void one_receive_of_changes() {
  note_model_change();
  platform_data_changed();
}

// Live refresh paints data as it comes, at most once in 50 ms, and shows the last change; the
// default refresh leaves data to the session tick; without data, neither wakes to paint.
TEST_F(QtWindow, LiveRefreshPaintsDataAsItComesAtMostOnceInFiftyMilliseconds) {
  ASSERT_TRUE(wait_until([&] { return window_->banner == nullptr; }, 5000));
  QTest::qWait(150);
  int paints = window_->client->paints();
  std::thread(one_receive_of_changes).join();
  QTest::qWait(300);
  EXPECT_EQ(window_->client->paints(), paints) << "the default refresh: not connected, no session tick";

  window_->set_live_refresh(true);
  QTest::qWait(50);
  EXPECT_EQ(window_->painted_changes(), model_change_count()) << "switching on shows what came before";
  paints = window_->client->paints();
  QTest::qWait(300);
  EXPECT_EQ(window_->client->paints(), paints) << "nothing new: no paint";

  // 80 receives 5 ms apart, 400 ms in all: about 8 paints, never 80.
  std::atomic<bool> done{false};
  std::thread network([&done] {
    for (int i = 0; i < 80; ++i) {
      one_receive_of_changes();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    done.store(true);
  });
  const auto t0 = std::chrono::steady_clock::now();
  while (!done.load()) QTest::qWait(5);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  network.join();
  QTest::qWait(120);
  const int painted = window_->client->paints() - paints;
  EXPECT_GE(painted, 2);
  EXPECT_LE(painted, static_cast<int>(ms / 50) + 2) << "over " << ms << " ms";
  EXPECT_EQ(window_->painted_changes(), model_change_count()) << "the last change is shown";
}

TEST_F(QtWindow, KeysWalkTheViewsWithTheirScrollBarsAndCaptions) {
  struct Step {
    Qt::Key key;
    int view;
    const char* caption;
    bool vertical, horizontal;
  };
  const Step steps[] = {
      {Qt::Key_Right, 1, "Transakcje >", false, false}, {Qt::Key_Right, 2, "Wykres >", true, false},
      {Qt::Key_Return, 3, "Tabela >", false, true},     {Qt::Key_Right, 0, "Info >", false, false},
      {Qt::Key_Left, 3, "Tabela >", false, true},       {Qt::Key_Left, 2, "Wykres >", true, false},
  };
  for (const Step& s : steps) {
    QTest::keyClick(window_->client, s.key);
    EXPECT_EQ(g_main_view.view, s.view);
    EXPECT_EQ(window_->soft_keys->right->text(), QString::fromLatin1(s.caption));
    EXPECT_EQ(window_->vertical_bar->isVisible(), s.vertical) << s.view;
    EXPECT_EQ(window_->horizontal_bar->isVisible(), s.horizontal) << s.view;
    if (s.vertical) {
      EXPECT_EQ(window_->client->geometry().right() + 1, window_->vertical_bar->geometry().left());
    }
    if (s.horizontal) {
      EXPECT_EQ(window_->client->geometry().bottom() + 1, window_->horizontal_bar->geometry().top());
    }
  }
  // The right soft key is the next view.
  QTest::mouseClick(window_->soft_keys->right, Qt::LeftButton);
  EXPECT_EQ(g_main_view.view, 3);
}

// Whatever a view switch does to the scroll bars and the soft key's caption, the window is laid out
// once, asks Qt for one repaint and paints once.
TEST_F(QtWindow, AViewSwitchByAKeyLaysOutOnceAndPaintsOnce) {
  ASSERT_TRUE(wait_until([&] { return window_->banner == nullptr; }, 5000));
  QTest::qWait(150);
  // 0 to 1 keeps both bars hidden, 1 to 2 shows the vertical one, 2 to 3 swaps it for the
  // horizontal one, 3 to 0 hides it: the client's size changes in three of the four.
  for (int to : {1, 2, 3, 0}) {
    const int layouts = window_->layouts, requests = window_->repaint_requests;
    const int paints = window_->client->paints();
    QTest::keyClick(window_->client, Qt::Key_Right);
    ASSERT_EQ(g_main_view.view, to);
    EXPECT_EQ(window_->layouts - layouts, 1) << "to view " << to;
    EXPECT_EQ(window_->repaint_requests - requests, 1) << "to view " << to;
    ASSERT_TRUE(wait_until([&] { return window_->client->paints() > paints; })) << "to view " << to;
    QTest::qWait(50);
    EXPECT_EQ(window_->client->paints() - paints, 1) << "to view " << to;
    EXPECT_EQ(surface.visible_width, window_->client->width()) << "to view " << to;
  }
}

TEST_F(QtWindow, MenuOpensWithItsMarksAndLiveRefreshIsStoredWhenChosen) {
  QStringList checked;
  bool found_live = false;
  on_next_menu(window_, [&](QMenu* menu) {
    std::function<void(QMenu*)> walk = [&](QMenu* m) {
      for (QAction* a : m->actions()) {
        if (a->isChecked()) checked << a->text();
        if (a->menu()) walk(a->menu());
      }
    };
    walk(menu);
    QAction* live = find_action(menu, utf8("Odświeżanie na bieżąco"_pl));
    found_live = live != nullptr;
    if (live) live->trigger();
  });
  QTest::mouseClick(window_->soft_keys->left, Qt::LeftButton);
  EXPECT_TRUE(found_live);
  // Defaults of a first start: full names in the list's own order, the chart's volume, open
  // interest, reference line and black background, the panes at zoom 1, letters, no additional
  // column ("Portfel" ▸ "Kolumna dodatkowa" ▸ "Brak"); continuous backlight off, so the desktop can
  // lock. The one list "Moje" is the one shown.
  EXPECT_EQ(checked, (QStringList{utf8("Pełna"_pl), utf8("Kolejność listy"_pl), QStringLiteral("Moje"), QStringLiteral("Brak"), QStringLiteral("Wolumen"), QStringLiteral("LOP"),
                                  QStringLiteral("Odniesienie"), utf8("Czarne tło"_pl), QStringLiteral("Wszystkie widoki"),
                                  utf8("Powiększenie 1×"_pl), QStringLiteral("Klawiatura Qwerty")}));
  EXPECT_EQ(g_settings.bLiveRefresh, 1u);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "bLiveRefresh", 7), 1u);
  // F10 opens it too, now with the new mark.
  QStringList again;
  on_next_menu(window_, [&](QMenu* menu) {
    if (QAction* live = find_action(menu, utf8("Odświeżanie na bieżąco"_pl)); live && live->isChecked())
      again << live->text();
  });
  QTest::keyClick(window_->client, Qt::Key_F10);
  EXPECT_EQ(again.size(), 1);
}

// Right click and double click open the context menu of views 0 and 3, a press held for half a
// second too; views 1 and 2 have none.
TEST_F(QtWindow, ContextMenusByRightClickDoubleClickAndHeldPress) {
  struct Row {
    int view;
    const char* how;
    const char* first;  // the menu's first item, nullptr for no menu
  };
  const Row rows[] = {
      {0, "right", "Dodaj walor..."}, {0, "double", "Dodaj walor..."}, {0, "hold", "Dodaj walor..."},
      {3, "right", "Wolumen"},        {3, "double", nullptr},           {1, "right", nullptr},
      {2, "double", nullptr},         {1, "hold", nullptr},
  };
  const QPoint at(60, 100);
  for (const Row& r : rows) {
    main_command(CMD_VIEW_TABLE + (r.view == 0 ? 0 : r.view == 1 ? 1 : r.view == 2 ? 3 : 4));
    ASSERT_EQ(g_main_view.view, r.view);
    QString first;
    on_next_menu(window_, [&](QMenu* menu) {
      if (!menu->actions().isEmpty()) first = menu->actions().first()->text();
    }, 1500);
    const std::string how = r.how;
    if (how == "right") {
      QTest::mouseClick(window_->client, Qt::RightButton, {}, at);
    } else if (how == "double") {
      QTest::mouseClick(window_->client, Qt::LeftButton, {}, at);
      QTest::mouseDClick(window_->client, Qt::LeftButton, {}, at);
    } else {
      QTest::mousePress(window_->client, Qt::LeftButton, {}, at);
      wait_until([&] { return !first.isEmpty(); }, 1200);
      QTest::mouseRelease(window_->client, Qt::LeftButton, {}, at);
    }
    wait_until([&] { return !first.isEmpty(); }, r.first ? 1500 : 700);
    EXPECT_EQ(first, r.first ? QString::fromLatin1(r.first) : QString()) << r.view << " " << r.how;
  }
}

TEST_F(QtWindow, AboutAndSystemPagesHaveTheirSoftKeysAndCloseOnDeactivation) {
  QString caption, text;
  QTimer::singleShot(50, [&] {
    if (!window_->page) return;
    caption = window_->page->caption->text();
    text = window_->info_page()->body->text();
    window_->page->ok->click();
  });
  main_command(CMD_ABOUT);
  EXPECT_EQ(window_->page, nullptr);
  EXPECT_TRUE(text.contains(QStringLiteral("Tarvik v2.15"))) << text.toStdString();

  QTimer::singleShot(50, [&] {
    if (!window_->page) return;
    text = window_->info_page()->body->text();
    QEvent deactivate(QEvent::WindowDeactivate);  // as when another program's window is raised
    QApplication::sendEvent(window_, &deactivate);
  });
  main_command(CMD_SYSTEM);
  EXPECT_EQ(window_->page, nullptr);
  EXPECT_TRUE(text.contains(QGuiApplication::platformName())) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Linux "))) << text.toStdString();
}

// How dark an image is against its background, the colour of its last pixel: the sum of what the
// text drawn on it covers. A text cut off at an edge has less of it than the text drawn whole.
double ink_of(const QImage& image) {
  const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
  const int background = gray.pixelColor(gray.width() - 1, gray.height() - 1).red();
  double sum = 0;
  for (int y = 0; y < gray.height(); ++y) {
    const uchar* row = gray.constScanLine(y);
    for (int x = 0; x < gray.width(); ++x) sum += std::max(0, background - static_cast<int>(row[x]));
  }
  return sum;
}

// A home folder whose own name is 70 letters with no place to break: on the system page each folder
// line wraps within the page, "/" first and anywhere in the name where no "/" break fits, so
// nothing is cut off at the edge. The page's ink equals that of its lines drawn whole one by one.
class QtLongHome : public QtProgram {
 protected:
  void prepare_home() override {
    parent_ = home_;
    home_ += LONG_NAME + std::string("/");
  }
  void TearDown() override {
    QtProgram::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(parent_, ec);
  }
  static constexpr const char* LONG_NAME = "ArchiwumNotowanGieldyPapierowWartosciowychWarszawaSesjeRoku2008Kopia01";
  std::string parent_;
};

TEST_F(QtLongHome, SystemPageWrapsALongFolderNameAnywhereAndShowsItWhole) {
  ASSERT_EQ(std::strlen(LONG_NAME), 70u);
  QString text;
  QImage shot;
  QFont font;
  QColor ink_colour, paper;
  QTimer::singleShot(50, [&] {
    if (!window_->page) return;
    QWidget* body = window_->info_page()->body;
    text = window_->info_page()->body->text();
    font = body->font();
    ink_colour = body->palette().color(QPalette::WindowText);
    paper = body->palette().color(QPalette::Window);
    shot = body->grab().toImage();
    window_->page->ok->click();
  });
  main_command(CMD_SYSTEM);
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(text.contains(QString::fromStdString(home_))) << text.toStdString();
  const QStringList lines = text.split(QLatin1Char('\n'));
  const QFontMetrics metrics(font);
  ASSERT_GT(metrics.horizontalAdvance(QString::fromStdString(home_)), shot.width()) << "wider than the page";
  double whole = 0;
  for (const QString& line : lines) {
    QImage one(metrics.horizontalAdvance(line) + 20, metrics.height() + 4, QImage::Format_RGB32);
    one.fill(paper);
    QPainter p(&one);
    p.setFont(font);
    p.setPen(ink_colour);
    p.drawText(QPoint(4, metrics.ascent() + 2), line);
    p.end();
    whole += ink_of(one);
  }
  const double shown = ink_of(shot);
  shot.save(QString::fromStdString(std::string(TARVIK_BINARY_DIR) + "/qt_system_long_home.png"));
  EXPECT_NEAR(shown / whole, 1.0, 0.01) << "the page shows " << shown << " of " << whole;
}

TEST_F(QtWindow, TransmissionIconFollowsTheStatesFromAnyThread) {
  for (int state : {2, 3, 7}) {
    std::thread net([state] { platform_transmission_icon(state); });
    net.join();
    EXPECT_TRUE(wait_until([&] { return window_->soft_keys->icon_state() == state; })) << state;
    EXPECT_FALSE(window_->soft_keys->icon->pixmap().isNull()) << state;
  }
}

TEST_F(QtWindow, CloseButtonEndsWithoutTheQuestionAndShutdownSavesEveryFileAndClearsHwnd) {
  bool asked = false;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] { asked = asked || open_box() != nullptr; });
  probe.start(5);
  bool closed = false;
  QObject::connect(window_, &QtMainWindow::closed, [&] { closed = true; });
  window_->close();
  QTest::qWait(50);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(asked) << "WM_CLOSE asks nothing";
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "hWnd", 0), static_cast<uint32_t>(::getpid()));
  shut_down();
  for (const char* f : {"QELset.cfg", "sserver.nfo", "PWWal.dat", "PWIns.dat"})
    EXPECT_TRUE(std::filesystem::exists(data_file(f))) << f;
  std::ifstream reg(home_ + "registry.reg");
  std::string all((std::istreambuf_iterator<char>(reg)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("\"hWnd\"=dword:00000000"), std::string::npos) << all;
}

TEST_F(QtWindow, ExitAsksAndYesCloses) {
  bool closed = false;
  QObject::connect(window_, &QtMainWindow::closed, [&] { closed = true; });
  QString seen;
  answer_next_box(window_, QStringLiteral("Nie"), &seen);
  main_command(CMD_EXIT);
  EXPECT_EQ(seen, QStringLiteral("Qel v2.15: ") + utf8("Zakończyć?"_pl));
  EXPECT_FALSE(closed);
  answer_next_box(window_, QStringLiteral("Tak"));
  main_command(CMD_EXIT);
  EXPECT_TRUE(closed);
}

TEST_F(QtWindow, KeyMapOfQtToVirtualKeys) {
  const std::pair<int, int> rows[] = {
      {Qt::Key_Return, 0x0D}, {Qt::Key_Enter, 0x0D}, {Qt::Key_Left, 0x25}, {Qt::Key_Up, 0x26},
      {Qt::Key_Right, 0x27},  {Qt::Key_Down, 0x28},  {Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22},
      {Qt::Key_A, 'A'},       {Qt::Key_7, '7'},      {Qt::Key_F1, 0x70},     {Qt::Key_Escape, 0x1B},
      {Qt::Key_Shift, 0},
  };
  for (auto [qt, vk] : rows) EXPECT_EQ(qt_key_to_vk(qt), vk) << qt;
}

// With "bAutonet" and no password stored, start-up's automatic connect waits in the login prompt:
// the banner and the window are up before it, and the banner goes after its three seconds of main
// ticks while the prompt still waits.
class QtAutonetPrompt : public QtProgram {
 protected:
  void prepare_home() override {
    std::filesystem::create_directories(home_ + "QEL data");
    std::ofstream(home_ + "registry.reg")
        << "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]\n\"bAutonet\"=dword:00000001\n";
    std::string image(1472, '\0');
    image.replace(128, 3, "710");
    image.replace(160, 4, "demo");
    image.replace(1088, 9, "127.0.0.1");
    std::ofstream(home_ + "QEL data/sserver.nfo", std::ios::binary) << image;
    credentials_reset();
    // Start-up waits in the prompt inside SetUp: the prompt is looked at from the event loop.
    QObject::connect(&watch_, &QTimer::timeout, [this] {
      auto* prompt = window_ ? qobject_cast<UserPage*>(window_->page) : nullptr;
      if (!prompt) return;
      watch_.stop();
      at_prompt_.banner = window_->banner && window_->banner->isVisible();
      at_prompt_.window = window_->isVisible();
      at_prompt_.gone_meanwhile = wait_until([&] { return window_->banner == nullptr; }, 6000) && window_->page == prompt;
      at_prompt_.ticks = window_->main_ticks;
      prompt->cancel->click();
    });
    watch_.start(10);
  }

  QTimer watch_;
  struct {
    bool banner = false, window = false, gone_meanwhile = false;
    int ticks = 0;
  } at_prompt_;
};

TEST_F(QtAutonetPrompt, BannerAndWindowComeBeforeTheLoginPromptAndTheBannerGoesOverIt) {
  EXPECT_FALSE(watch_.isActive()) << "no login prompt came";
  EXPECT_TRUE(at_prompt_.banner);
  EXPECT_TRUE(at_prompt_.window);
  EXPECT_TRUE(at_prompt_.gone_meanwhile);
  EXPECT_GE(at_prompt_.ticks, 30);
  EXPECT_EQ(window_->page, nullptr);
  EXPECT_EQ(window_->status_line->text(), utf8("Rozłączony."_pl));  // the prompt cancelled: no connect
}

}  // namespace

namespace {

using namespace qt_test;
using QtTable = QtProgram;

// A click on the table's header sorts by the column under it; a second reverses the sort.
TEST_F(QtTable, HeaderClicksSortTheTable) {
  ASSERT_EQ(main_command(CMD_VIEW_TABLE), COMMAND_DONE);
  ASSERT_TRUE(wait_until([&] { return window_->client->paints() > 0; }));
  const double to_window = window_->zoom() / window_->devicePixelRatioF();
  const QPoint price(static_cast<int>((g_table.layout.x[1] + g_table.layout.x[2]) / 2 * to_window),
                     static_cast<int>(5 * to_window));
  QTest::mouseClick(window_->client, Qt::LeftButton, {}, price);
  EXPECT_EQ(g_settings.TabelaSort, static_cast<uint32_t>(SORT_PRICE));
  QTest::mouseClick(window_->client, Qt::LeftButton, {}, price + QPoint(0, 1));
  EXPECT_EQ(g_settings.TabelaSort, SORT_PRICE | SORT_DESCENDING);
  EXPECT_EQ(window_->open_menu, nullptr) << "the header opens no menu";
}

// Ctrl+F opens the filter line with the keys; what is typed filters the table and the title says
// so; Escape clears it and gives the keys back to the table.
TEST_F(QtTable, CtrlFFiltersAsYouTypeAndEscapeClears) {
  ASSERT_EQ(add_watch_entry("KGHM", "KGHM Polska"), 1);
  ASSERT_EQ(add_watch_entry("PKOBP", "PKO BP"), 1);
  window_->activateWindow();
  QTest::qWait(50);
  QTest::keyClick(window_->client, Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(window_->filter_line->isVisible());
  EXPECT_TRUE(window_->filter_line->hasFocus());
  // Along the table's bottom, clear of the headings and the rows the filter keeps.
  EXPECT_EQ(window_->filter_line->geometry().bottom(), window_->client->geometry().bottom());
  QTest::keyClicks(window_->filter_line, QStringLiteral("kg"));
  EXPECT_STREQ(table_filter(), "kg");
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Qel v2.15 - filtr: kg (1 z 2)"));
  QTest::keyClick(window_->filter_line, Qt::Key_Escape);
  EXPECT_STREQ(table_filter(), "");
  EXPECT_FALSE(window_->filter_line->isVisible());
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Qel v2.15"));
}

}  // namespace
