// SPDX-License-Identifier: GPL-3.0-or-later
// The zoom of the window: from the registry's "Zoom" (1..4) or else the screen's device pixel ratio,
// the surface drawn at client size / zoom and shown zoom device pixels per surface pixel, pointer
// points mapped back, and a move to a screen of another ratio picking the zoom again. Runs on Qt's
// offscreen platform with two screens, ratio 1 and ratio 2 (screens.json), in a process of its own.
#include <cmath>
#include <cstdlib>

#include "gfx/surface.h"
#include "qt/child_process.h"
#include "qt/qt_fixture.h"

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

TEST(QtZoomScreens, RunTheZoomTestsOnTwoScreens) {
  if (std::getenv(INNER)) GTEST_SKIP() << "the inner run";
  char exe[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  ChildProcess inner;
  ASSERT_TRUE(inner.start(exe, {"--gtest_filter=QtZoom.*"},
                          {std::string("QT_QPA_PLATFORM=offscreen:configfile=") + TARVIK_SOURCE_DIR + "/tests/qt/screens.json",
                           std::string(INNER) + "=1"}));
  EXPECT_EQ(inner.finish(120000), 0) << inner.output;
  EXPECT_NE(inner.output.find("[  PASSED  ] 3 tests."), std::string::npos) << inner.output;
}

}  // namespace
