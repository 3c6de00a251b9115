// The Qt main window driven through its real widgets.
#include <gtest/gtest.h>

#include <QTest>

#include "platform/qt/qt_window.h"

namespace {

TEST(QtWindow, OpensWithTheProgramsTitle) {
  QtMainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Qel v2.15"));
}

}  // namespace
