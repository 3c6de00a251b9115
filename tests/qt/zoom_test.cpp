// SPDX-License-Identifier: GPL-3.0-or-later
// The zoom of the window: from the registry's "Zoom" (1..4) or else the screen (default_zoom), the
// surface drawn at client size / zoom and shown zoom device pixels per surface pixel, pointer
// points mapped back, a move to a screen of another ratio picking the zoom again, and the status
// line and soft keys growing with it. Runs on Qt's offscreen platform with two screens, ratio 1 and
// ratio 2 (screens.json), in a process of its own; the table's columns at a ratio of 1.5 in another.
// The market's headers name a member "slots", which Qt's keywords would take: they come first.
#include "market/dispatch.h"
#include "market/instruments.h"
#include "market/lock.h"

#include <cmath>
#include <cstdlib>

#include <QFontInfo>
#include <algorithm>

#include "gfx/surface.h"
#include "qt/child_process.h"
#include "qt/qt_fixture.h"
#include "shell/zoom.h"
#include "views/quote_table.h"

namespace {

using namespace qt_test;

constexpr const char* INNER = "TARVIK_TEST_TWO_SCREENS";

class QtZoom : public QtProgram {
 protected:
  void SetUp() override {
    if (!std::getenv(INNER)) GTEST_SKIP() << "runs in the process QtZoomScreens starts";
    QtProgram::SetUp();
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    desk_ = QGuiApplication::screens().at(0);
    hidpi_ = QGuiApplication::screens().at(1);
    switch_view(1);  // a press there only starts the long-press countdown
    window_->relayout();
  }
  void TearDown() override {
    if (std::getenv(INNER)) QtProgram::TearDown();
  }

  void move_to(QScreen* screen) {
    window_->move(screen->geometry().topLeft() + QPoint(40, 40));
    ASSERT_TRUE(wait_until([&] { return window_->screen() == screen; }));
  }

  // The surface's size follows the client's device pixels over the zoom; a press lands on the
  // surface pixel under it; the client shows every surface pixel as zoom × zoom device pixels.
  void expect_zoom(int zoom) {
    ASSERT_EQ(window_->zoom(), zoom);
    const double dpr = window_->client->devicePixelRatioF();
    EXPECT_EQ(surface.visible_width, static_cast<int>(window_->client->width() * dpr) / zoom);
    EXPECT_EQ(surface.surface_height, static_cast<int>(window_->client->height() * dpr) / zoom);
    const QPoint at(31, 45);
    QTest::mousePress(window_->client, Qt::LeftButton, {}, at);
    QTest::mouseRelease(window_->client, Qt::LeftButton, {}, at);
    EXPECT_EQ(g_main_window.press_x, static_cast<int>(std::floor(at.x() * dpr / zoom)));
    EXPECT_EQ(g_main_window.press_y, static_cast<int>(std::floor(at.y() * dpr / zoom)));
    const QImage shown = window_->client->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& frame = window_->client->frame();
    ASSERT_EQ(frame.width(), surface.visible_width);
    const QImage expected = frame.scaled(frame.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    ASSERT_GE(shown.width(), expected.width());
    ASSERT_GE(shown.height(), expected.height());
    EXPECT_EQ(shown.copy(0, 0, expected.width(), expected.height()), expected) << "zoom " << zoom << " dpr " << dpr;
  }

  QScreen* desk_ = nullptr;
  QScreen* hidpi_ = nullptr;
};

TEST_F(QtZoom, RegistryValueOrTheScreensRatio) {
  struct Row {
    uint32_t registry;
    int zoom_on_desk, zoom_on_hidpi;
  };
  const Row rows[] = {{0, 1, 2}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 1, 2}, {0xFFFFFFFF, 1, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "Zoom " << r.registry);
    settings_write("Zoom", r.registry);
    move_to(desk_);
    window_->pick_zoom();
    expect_zoom(r.zoom_on_desk);
    move_to(hidpi_);
    window_->pick_zoom();
    expect_zoom(r.zoom_on_hidpi);
  }
}

// Nothing but the move: the window's screen change picks the zoom and lays the surface out again.
TEST_F(QtZoom, MovingToAnotherScreenPicksTheZoomAgain) {
  settings_write("Zoom", 0);
  move_to(desk_);
  window_->pick_zoom();
  expect_zoom(1);
  move_to(hidpi_);
  expect_zoom(2);
  move_to(desk_);
  expect_zoom(1);
}

// At zoom 2 a right click in the client's upper half still hangs the table's menu below the point,
// and one in the lower half stands above it.
TEST_F(QtZoom, ContextMenuSideAtZoomTwo) {
  settings_write("Zoom", 2);
  move_to(desk_);
  window_->pick_zoom();
  ASSERT_EQ(window_->zoom(), 2);
  switch_view(0);
  window_->relayout();
  const int h = window_->client->height();
  for (const auto& [y, below] : {std::pair{h / 4, true}, std::pair{h * 3 / 4, false}}) {
    QVariant seen;
    on_next_menu(window_, [&](QMenu* menu) { seen = menu->property("tarvik_below"); }, 1500);
    QTest::mouseClick(window_->client, Qt::RightButton, {}, QPoint(30, y));
    EXPECT_TRUE(wait_until([&] { return seen.isValid(); }, 1500)) << y;
    EXPECT_EQ(seen.toBool(), below) << y << " of " << h;
  }
}

// The status line and the soft-key bar are 20 and 26 surface pixels tall, as the view's pixels
// are, and their texts grow alike: at zoom 2 twice the device pixels of zoom 1, on either screen.
TEST_F(QtZoom, BarsAndTheirFontsFollowTheZoom) {
  for (QScreen* screen : {desk_, hidpi_}) {
    move_to(screen);
    const double dpr = window_->devicePixelRatioF();
    SCOPED_TRACE(testing::Message() << "ratio " << dpr);
    double status_font[3] = {}, key_font[3] = {};
    for (int zoom : {1, 2}) {
      settings_write("Zoom", static_cast<uint32_t>(zoom));
      window_->pick_zoom();
      ASSERT_EQ(window_->zoom(), zoom);
      EXPECT_EQ(std::lround(window_->status_line->height() * dpr), 20 * zoom);
      EXPECT_EQ(std::lround(window_->soft_keys->height() * dpr), 26 * zoom);
      EXPECT_EQ(std::lround(window_->soft_keys->left->height() * dpr), 26 * zoom);
      EXPECT_EQ(window_->client->geometry().top(), window_->status_line->geometry().bottom() + 1);
      EXPECT_EQ(window_->soft_keys->geometry().bottom() + 1, window_->height());
      status_font[zoom] = QFontInfo(window_->status_line->font()).pointSizeF() * dpr;
      key_font[zoom] = QFontInfo(window_->soft_keys->right->font()).pointSizeF() * dpr;
    }
    EXPECT_NEAR(status_font[2] / status_font[1], 2.0, 0.1);
    EXPECT_NEAR(key_font[2] / key_font[1], 2.0, 0.1);
  }
}

TEST(QtZoomScreens, RunTheZoomTestsOnTwoScreens) {
  if (std::getenv(INNER)) GTEST_SKIP() << "the inner run";
  char exe[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  ChildProcess inner;
  ASSERT_TRUE(inner.start(exe, {"--gtest_filter=QtZoom.*"},
                          {std::string("QT_QPA_PLATFORM=offscreen:configfile=") + TARVIK_SOURCE_DIR + "/tests/qt/screens.json",
                           std::string(INNER) + "=1"}));
  EXPECT_EQ(inner.finish(120000), 0) << inner.output;
  EXPECT_NE(inner.output.find("[  PASSED  ] 4 tests."), std::string::npos) << inner.output;
}

// At a ratio of 1.5 a zoom of 2 would leave a window 240 desktop pixels wide 180 surface pixels:
// the screen's own zoom is the one that keeps the table's 240-pixel layout, whole device pixels
// per surface pixel, and a wider window gets the larger zoom.
class QtFractionalScale : public QtProgram {
 protected:
  void SetUp() override {
    if (!std::getenv(SCALED)) GTEST_SKIP() << "runs in the process QtFractionalScaleRun starts";
    QtProgram::SetUp();
  }
  void TearDown() override {
    if (std::getenv(SCALED)) QtProgram::TearDown();
  }
  static constexpr const char* SCALED = "TARVIK_TEST_SCALE_1_5";
};

TEST_F(QtFractionalScale, TheTableKeepsEveryColumn) {
  ASSERT_DOUBLE_EQ(window_->devicePixelRatioF(), 1.5);
  // Two watched instruments with a trade: the columns hold values, not only their headings.
  const auto feed = [](const std::string& body) { process_frame(body.c_str(), static_cast<int>(body.size()), '1'); };
  feed("LS");
  feed("0L,KGHM,PLKGHM,IB,KGHM Polska Miedz,gpw,01A");
  feed("0L,PKOBP,PLPKOBP,IB,PKO Bank Polski,gpw,01A");
  feed("LE");
  ASSERT_EQ(add_watch_entry("KGHM", "KGHM Polska Miedz"), 1);
  ASSERT_EQ(add_watch_entry("PKOBP", "PKO Bank Polski"), 1);
  feed("T2,KGHM,093015,20080111,1,131.5,100,,,5000,550000,");
  settings_write("Zoom", 0);
  switch_view(0);
  const QRect room = window_->screen()->availableGeometry();
  for (const auto& [wanted_width, wanted_zoom] : {std::pair{240, 1}, std::pair{400, 2}, std::pair{240, 1}}) {
    // Plain copies: Debian's clang does not let a lambda capture a structured binding.
    const int width = wanted_width, zoom = wanted_zoom;
    SCOPED_TRACE(testing::Message() << "window " << width << " wide");
    window_->resize(width, 320);
    ASSERT_TRUE(wait_until([&] { return window_->width() == width; }));
    ZoomScreen s;
    s.width = static_cast<int>(room.width() * 1.5);
    s.height = static_cast<int>(room.height() * 1.5);
    s.device_pixel_ratio = 1.5;
    s.window_width = static_cast<int>(width * 1.5);
    s.window_height = static_cast<int>(320 * 1.5);
    EXPECT_EQ(default_zoom(s), zoom);
    EXPECT_EQ(window_->zoom(), zoom);
    EXPECT_EQ(g_main_window.screen_width, static_cast<int>(width * 1.5) / zoom);
    EXPECT_GE(g_main_window.screen_width, 240);
    const int paints = window_->client->paints();
    window_->request_repaint();
    ASSERT_TRUE(wait_until([&] { return window_->client->paints() > paints; }));
    // Every column within the view, and the last one's heading in white on the header bar.
    const TableLayout& l = g_table.layout;
    const QImage& frame = window_->client->frame();
    ASSERT_EQ(l.width, frame.width());
    EXPECT_LE(l.x[l.last], l.width + 1);
    int ink = 0;
    for (int y = 1; y < 13; ++y)
      for (int x = l.x[l.last - 1]; x < std::min(l.x[l.last], frame.width()); ++x)
        ink += (frame.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_GT(ink, 0) << "the heading of column " << l.last;
  }
}

TEST(QtFractionalScaleRun, RunTheTableTestAtRatioOneAndAHalf) {
  if (std::getenv("TARVIK_TEST_SCALE_1_5")) GTEST_SKIP() << "the inner run";
  char exe[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  ChildProcess inner;
  ASSERT_TRUE(inner.start(exe, {"--gtest_filter=QtFractionalScale.*"},
                          {"QT_QPA_PLATFORM=offscreen", "QT_SCALE_FACTOR=1.5", "TARVIK_TEST_SCALE_1_5=1"}));
  EXPECT_EQ(inner.finish(120000), 0) << inner.output;
  EXPECT_NE(inner.output.find("[  PASSED  ] 1 test."), std::string::npos) << inner.output;
}

}  // namespace
