// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes of the Qt back-end: caption, icon and buttons of the flags; from another thread the
// caller waits while the UI thread keeps running; a stop closes the boxes other threads wait in, and
// the program's end every box.
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/platform.h"
#include "frontends/qt/qt_host.h"
#include "qt/qt_fixture.h"

namespace {

using namespace qt_test;
using QtBoxes = QtProgram;

TEST_F(QtBoxes, FlagsGiveTheButtonsIconAndResult) {
  struct Row {
    unsigned flags;
    const char* click;
    int result;
    QMessageBox::Icon icon;
    int buttons;
  };
  const Row rows[] = {
      {MB_OK, "OK", IDOK, QMessageBox::NoIcon, 1},
      {MB_OKCANCEL | MB_ICONASTERISK, "Anuluj", IDCANCEL, QMessageBox::Information, 2},
      {MB_YESNO | MB_ICONQUESTION, "Tak", IDYES, QMessageBox::Question, 2},
      {MB_YESNO | MB_ICONHAND, "Nie", IDNO, QMessageBox::Critical, 2},
      {MB_YESNOCANCEL | MB_ICONEXCLAMATION, "Anuluj", IDCANCEL, QMessageBox::Warning, 3},
  };
  for (const Row& r : rows) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QString seen;
    QTimer::singleShot(30, [&] {
      if (QMessageBox* b = open_box()) {
        icon = b->icon();
        buttons = static_cast<int>(b->buttons().size());
      }
    });
    QTimer::singleShot(20, [&] { answer_next_box(window_, QString::fromLatin1(r.click), &seen); });
    EXPECT_EQ(platform_message_box("Tekst", "Qel v2.15", r.flags | MB_TOPMOST), r.result) << r.flags;
    EXPECT_EQ(seen, QStringLiteral("Qel v2.15: Tekst"));
    EXPECT_EQ(icon, r.icon) << r.flags;
    EXPECT_EQ(buttons, r.buttons) << r.flags;
  }
}

// A box of the network thread: the thread waits, the UI thread keeps ticking, the answer returns.
TEST_F(QtBoxes, AnotherThreadWaitsWhileTheUiRuns) {
  std::atomic<int> result{0};
  std::thread net([&] { result = platform_message_box("Serwer", "Komunikat:", MB_OK | MB_ICONASTERISK); });
  ASSERT_TRUE(wait_until([] { return open_box() != nullptr; }));
  const int ticks = window_->main_ticks;
  QTest::qWait(350);
  EXPECT_GE(window_->main_ticks, ticks + 2) << "the UI thread keeps running";
  EXPECT_EQ(result.load(), 0) << "the caller waits";
  open_box()->buttons().first()->click();
  net.join();
  EXPECT_EQ(result.load(), IDOK);
}

// A stop closes the boxes other threads wait in (No, Cancel, or OK), shown or still queued.
TEST_F(QtBoxes, CloseWaitingBoxesAnswersNoCancelOrOk) {
  const std::pair<unsigned, int> rows[] = {{MB_YESNO, IDNO}, {MB_OKCANCEL, IDCANCEL}, {MB_OK, IDOK}};
  for (auto [flags, answer] : rows) {
    std::atomic<int> result{0};
    std::thread net([&, f = flags] { result = platform_message_box("?", "Qel v2.15", f); });
    ASSERT_TRUE(wait_until([] { return open_box() != nullptr; }));
    QElapsedTimer t;
    t.start();
    platform_close_waiting_boxes();
    net.join();
    EXPECT_LT(t.elapsed(), 250);
    EXPECT_EQ(result.load(), answer) << flags;
    EXPECT_TRUE(wait_until([] { return open_box() == nullptr; }));
  }
  // Queued but not shown yet: the UI thread is busy (here: in this test) when the stop comes.
  std::atomic<int> result{0};
  std::thread net([&] { result = platform_message_box("?", "Qel v2.15", MB_YESNO); });
  while (qt_boxes_waiting() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  platform_close_waiting_boxes();
  net.join();
  EXPECT_EQ(result.load(), IDNO);
  QTest::qWait(20);
  EXPECT_EQ(open_box(), nullptr) << "a box answered before it was shown never shows";
}

// The program is told to end while start-up waits: the box of the UI thread and the one another
// thread waits in both close as a stop closes them, and a box asked for after that never shows.
TEST_F(QtBoxes, EndingEveryBoxClosesTheOpenOnesAndAnswersLaterOnesAtOnce) {
  std::atomic<int> other{0};
  std::thread net([&] { other = platform_message_box("Serwer", "Komunikat:", MB_OK | MB_ICONASTERISK); });
  ASSERT_TRUE(wait_until([] { return qt_boxes_waiting() == 1 && open_box() != nullptr; }));
  int open_then = 0;
  QTimer::singleShot(30, window_, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(w) && w->isVisible()) ++open_then;
    qt_end_every_box();
  });
  EXPECT_EQ(platform_message_box("Nagrywanie", "Qel v2.15", MB_YESNO | MB_ICONHAND), IDNO);
  net.join();
  EXPECT_EQ(open_then, 2) << "both boxes were up when the end came";
  EXPECT_EQ(other.load(), IDOK);
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(platform_message_box("?", "Qel v2.15", MB_OKCANCEL), IDCANCEL);
  EXPECT_LT(t.elapsed(), 100);
  EXPECT_TRUE(wait_until([] { return open_box() == nullptr; }));
}

}  // namespace
