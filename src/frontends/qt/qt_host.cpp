// SPDX-License-Identifier: GPL-3.0-or-later
// The window front-end's PlatformHost; see qt_host.h. Work asked from the network or ticker thread
// is queued to the user-interface thread (qt_ui_queue.h); only a message box makes its caller wait,
// and close_waiting_boxes can end that wait at any time.
#include "frontends/qt/qt_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "frontends/qt/dialog_pages.h"
#include "frontends/qt/qt_ui_queue.h"
#include "frontends/qt/qt_window.h"
#include "util/text.h"

namespace {

// A box another thread waits in. Shared by the waiting thread and the UI thread: either may be the
// last to let go (a box closed by a stop is answered before the UI ever showed it).
struct BoxRequest {
  QString text;
  QString caption;
  unsigned flags = 0;
  UiAnswer answer;            // the box's result
  QPointer<QMessageBox> box;  // the shown box, UI thread only
};

// A notice box told by another thread: nobody waits for it; the UI thread shows it when it can.
struct NoticeRequest {
  QString text;
  QString caption;
  unsigned flags = 0;
};

// Notices told beyond this while none could be shown (a page open for minutes under boxes of every
// server message) drop the oldest: each was also put where it can be read again.
constexpr size_t NOTICE_LIMIT = 32;
// How soon a notice that found the window busy looks again.
constexpr int NOTICE_RETRY_MS = 200;

struct QtHostState {
  QPointer<QtMainWindow> window;  // UI thread; null after the window went
  std::atomic<bool> attached{false};  // a window is attached: work may be queued to the UI thread
  std::mutex lock;                // guards the members below
  std::vector<std::shared_ptr<BoxRequest>> waiting;  // boxes other threads wait in
  QString status;                 // the latest status text not yet shown
  bool status_posted = false;     // a status update is queued
  std::atomic<bool> repaint_posted{false};
  std::atomic<bool> data_change_posted{false};
  std::atomic<bool> data_cues_taken{false};  // qt_take_data_cues
  std::atomic<int> icon_wanted{-1};          // the transmission icon's last state asked for, -1 none
  int wait_cursor_shown = 0;      // UI thread: 1 while the override cursor is ours
  std::vector<QPointer<QMessageBox>> ui_boxes;  // UI thread: the boxes it waits in, innermost last
  std::atomic<bool> ending{false};  // qt_end_every_box: each box is answered as a stop answers it
  std::deque<NoticeRequest> notices;  // under lock: told by other threads, not shown yet, oldest first
  bool notice_posted = false;     // under lock: a look at the notices is queued to the UI thread
  QPointer<QMessageBox> notice;   // UI thread: the notice shown now, one at a time
  bool notice_retry = false;      // UI thread: a later look is armed
};

QtHostState g_qt;

bool on_ui_thread() { return g_qt.attached.load() && qt_on_ui_thread(); }

// ---- message boxes ----

// The answer of a box closed by a stop: No, Cancel, or OK when that is its only button.
int closing_answer(unsigned flags) {
  switch (flags & 0xF) {
    case MB_YESNO: return IDNO;
    case MB_YESNOCANCEL:
    case MB_OKCANCEL: return IDCANCEL;
    default: return IDOK;
  }
}

QMessageBox* make_box(const QString& text, const QString& caption, unsigned flags) {
  QMessageBox* box = new QMessageBox(g_qt.window);
  box->setWindowTitle(caption);
  box->setText(text);
  switch (flags & 0xF0) {
    case MB_ICONHAND: box->setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box->setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box->setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box->setIcon(QMessageBox::Information); break;
    default: box->setIcon(QMessageBox::NoIcon); break;
  }
  // The buttons in the program's language; each keeps the result it answers. Every box has its
  // default button (Enter) and its escape button (Escape, the close button).
  auto add = [box](QMessageBox::ButtonRole role, const char* label, int id) {
    QPushButton* b = box->addButton(QString::fromUtf8(label), role);
    b->setProperty("tarvik_result", id);
    return b;
  };
  switch (flags & 0xF) {
    case MB_OKCANCEL:
      box->setDefaultButton(add(QMessageBox::AcceptRole, "OK", IDOK));
      box->setEscapeButton(add(QMessageBox::RejectRole, "Anuluj", IDCANCEL));
      break;
    case MB_YESNOCANCEL:
      box->setDefaultButton(add(QMessageBox::YesRole, "Tak", IDYES));
      add(QMessageBox::NoRole, "Nie", IDNO);
      box->setEscapeButton(add(QMessageBox::RejectRole, "Anuluj", IDCANCEL));
      break;
    case MB_YESNO:
      box->setDefaultButton(add(QMessageBox::YesRole, "Tak", IDYES));
      box->setEscapeButton(add(QMessageBox::NoRole, "Nie", IDNO));
      break;
    default: {
      QPushButton* only = add(QMessageBox::AcceptRole, "OK", IDOK);
      box->setDefaultButton(only);
      box->setEscapeButton(only);
      break;
    }
  }
  if (flags & MB_TOPMOST) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  return box;
}

// The result of a box that was answered by one of its buttons (or closed without one).
int answer_of(QMessageBox* box, unsigned flags) {
  QAbstractButton* clicked = box->clickedButton();
  if (clicked && clicked->property("tarvik_result").isValid()) return clicked->property("tarvik_result").toInt();
  return closing_answer(flags);
}

// UI thread: shows the box of a waiting thread without blocking the event loop.
void show_waiting_box(const std::shared_ptr<BoxRequest>& request) {
  if (request->answer.was_given()) return;  // closed by a stop before it was shown
  QMessageBox* box = make_box(request->text, request->caption, request->flags);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(true);
  request->box = box;
  const unsigned flags = request->flags;
  QObject::connect(box, &QMessageBox::finished, box, [request, box, flags](int) {
    request->answer.give(answer_of(box, flags));
  });
  box->show();
  box->raise();
  box->activateWindow();
}

int qt_message_box(const char* text, const char* caption, unsigned flags) {
  if (!g_qt.attached.load()) return IDOK;
  if (g_qt.ending.load()) return closing_answer(flags);
  if (on_ui_thread()) {
    QMessageBox* box = make_box(qt_text(text), qt_text(caption), flags);
    g_qt.ui_boxes.emplace_back(box);
    box->exec();
    g_qt.ui_boxes.pop_back();
    const int result = answer_of(box, flags);
    delete box;
    return result;
  }
  auto request = std::make_shared<BoxRequest>();
  request->text = qt_text(text);
  request->caption = qt_text(caption);
  request->flags = flags;
  {
    std::lock_guard<std::mutex> guard(g_qt.lock);
    g_qt.waiting.push_back(request);
  }
  qt_post_to_ui([request] { show_waiting_box(request); });
  const int result = request->answer.wait();
  std::lock_guard<std::mutex> guard(g_qt.lock);
  for (size_t i = 0; i < g_qt.waiting.size(); ++i)
    if (g_qt.waiting[i] == request) {
      g_qt.waiting.erase(g_qt.waiting.begin() + static_cast<long>(i));
      break;
    }
  return result;
}

// ---- notice boxes ----

// Whether a notice may come up now: not over a page, an open menu or another box, which it would
// cover or close, nor before the window is there to own it.
bool window_free_for_notice() {
  QtMainWindow* w = g_qt.window;
  if (!w || !w->isVisible()) return false;
  if (w->page || w->open_menu) return false;
  if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return false;
  return g_qt.ui_boxes.empty();
}

void show_next_notice();

void retry_notice_later() {
  if (g_qt.notice_retry || !g_qt.window) return;
  g_qt.notice_retry = true;
  QTimer::singleShot(NOTICE_RETRY_MS, g_qt.window.data(), [] {
    g_qt.notice_retry = false;
    show_next_notice();
  });
}

// UI thread: the oldest notice, when none is up and the window is free; else a look later.
void show_next_notice() {
  NoticeRequest request;
  {
    std::lock_guard<std::mutex> guard(g_qt.lock);
    g_qt.notice_posted = false;
    if (g_qt.notices.empty() || g_qt.notice) return;
  }
  if (!window_free_for_notice()) {
    retry_notice_later();
    return;
  }
  {
    std::lock_guard<std::mutex> guard(g_qt.lock);
    if (g_qt.notices.empty()) return;
    request = std::move(g_qt.notices.front());
    g_qt.notices.pop_front();
  }
  QMessageBox* box = make_box(request.text, request.caption, request.flags);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(true);
  box->setProperty("tarvik_notice", true);
  g_qt.notice = box;
  QObject::connect(box, &QMessageBox::finished, box, [] {
    g_qt.notice = nullptr;
    // The next one after this one has gone, not over it.
    QTimer::singleShot(0, [] { show_next_notice(); });
  });
  box->show();
  box->raise();
  box->activateWindow();
}

void qt_notice_box(const char* text, const char* caption, unsigned flags) {
  if (!g_qt.attached.load() || g_qt.ending.load()) return;
  if (on_ui_thread()) {
    (void)qt_message_box(text, caption, flags);
    return;
  }
  NoticeRequest request{qt_text(text), qt_text(caption), flags};
  bool post;
  {
    std::lock_guard<std::mutex> guard(g_qt.lock);
    if (g_qt.notices.size() >= NOTICE_LIMIT) g_qt.notices.pop_front();
    g_qt.notices.push_back(std::move(request));
    post = !g_qt.notice_posted;
    g_qt.notice_posted = true;
  }
  if (post && !qt_post_to_ui([] { show_next_notice(); })) {
    std::lock_guard<std::mutex> guard(g_qt.lock);
    g_qt.notice_posted = false;  // the window went meanwhile: the next window's first notice posts
  }
}

// Notices not shown yet go, and the one up closes: the program is ending. UI thread.
void drop_notices() {
  {
    std::lock_guard<std::mutex> guard(g_qt.lock);
    g_qt.notices.clear();
    g_qt.notice_posted = false;
  }
  if (QMessageBox* box = g_qt.notice.data()) box->close();
  g_qt.notice = nullptr;
  g_qt.notice_retry = false;  // its timer went with the window
}

void qt_close_waiting_boxes() {
  std::vector<std::shared_ptr<BoxRequest>> open;
  {
    std::lock_guard<std::mutex> guard(g_qt.lock);
    open = g_qt.waiting;
  }
  for (const std::shared_ptr<BoxRequest>& request : open) {
    request->answer.give(closing_answer(request->flags));
    // The widget goes with the next turn of the loop; its finished signal finds the request done.
    if (QMessageBox* box = request->box.data()) box->close();
  }
  qt_close_network_dialog();  // the network thread may wait in its choice as in a box
}

// ---- the rest of the host ----

void qt_status_line(const char* text) {
  // Called with the status lock held: only the text is kept here, the label is set on the UI thread.
  QString t = qt_text(text);
  bool post = false;
  {
    std::lock_guard<std::mutex> guard(g_qt.lock);
    g_qt.status = t;
    post = !g_qt.status_posted;
    g_qt.status_posted = true;
  }
  if (post)
    qt_post_to_ui([] {
      QString latest;
      {
        std::lock_guard<std::mutex> guard(g_qt.lock);
        latest = g_qt.status;
        g_qt.status_posted = false;
      }
      if (g_qt.window) g_qt.window->set_status(latest);
    });
}

void qt_wait_cursor(bool on) {
  qt_post_to_ui([on] {
    if (on && !g_qt.wait_cursor_shown) {
      QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
      g_qt.wait_cursor_shown = 1;
    } else if (!on && g_qt.wait_cursor_shown) {
      QApplication::restoreOverrideCursor();
      g_qt.wait_cursor_shown = 0;
    }
  });
}

void qt_transmission_icon(int state) {
  // Kept for the window's next main tick rather than posted: while data comes the icon changes a
  // few times a second, and each post would wake the user-interface thread on its own.
  g_qt.icon_wanted.store(state, std::memory_order_relaxed);
}

void qt_repaint() {
  if (on_ui_thread()) {
    if (g_qt.window) g_qt.window->request_repaint();
    return;
  }
  if (g_qt.repaint_posted.exchange(true)) return;  // one queued request stands for all
  qt_post_to_ui([] {
    g_qt.repaint_posted.store(false);
    if (g_qt.window) g_qt.window->request_repaint();
  });
}

void qt_data_changed() {
  if (!g_qt.data_cues_taken.load(std::memory_order_relaxed)) return;
  if (g_qt.data_change_posted.exchange(true)) return;  // one queued cue stands for all
  qt_post_to_ui([] {
    g_qt.data_change_posted.store(false);
    if (g_qt.window) g_qt.window->data_changed();
  });
}

void qt_set_scroll_range(int bar, int min, int max) {
  if (g_qt.window) g_qt.window->set_scroll_range(bar, min, max);
}
void qt_set_scroll_pos(int bar, int pos, bool redraw) {
  if (g_qt.window) g_qt.window->set_scroll_pos(bar, pos, redraw);
}
void qt_show_scroll_bar(int bar, bool show) {
  if (g_qt.window) g_qt.window->show_scroll_bar(bar, show);
}

const PlatformHost qt_host = [] {
  PlatformHost h;
  h.message_box = qt_message_box;
  h.notice_box = qt_notice_box;
  h.close_waiting_boxes = qt_close_waiting_boxes;
  h.status_line = qt_status_line;
  h.wait_cursor = qt_wait_cursor;
  h.transmission_icon = qt_transmission_icon;
  h.repaint = qt_repaint;
  h.data_changed = qt_data_changed;
  h.set_scroll_range = qt_set_scroll_range;
  h.set_scroll_pos = qt_set_scroll_pos;
  h.show_scroll_bar = qt_show_scroll_bar;
  return h;  // clocks and sleep: the platform's own, the system's; nothing to present
}();

}  // namespace

QString qt_text(const char* cp1250) { return QString::fromStdString(utf8_of(cp1250)); }

void qt_narrow(const QString& text, char* out, int capacity) {
  if (capacity <= 0) return;
  const QByteArray utf8 = text.toUtf8();
  utf8_to_cp1250(utf8.constData(), out, static_cast<size_t>(capacity));
}

bool qt_post_to_ui(std::function<void()> work) {
  if (!g_qt.attached.load()) return false;
  return qt_ui_queue_post(std::move(work));
}

QtMainWindow* qt_window() { return g_qt.window.data(); }

const PlatformHost* qt_platform_host() { return &qt_host; }

void qt_end_every_box() {
  g_qt.ending.store(true);
  qt_close_waiting_boxes();
  drop_notices();
  // Rejected, so each answers as a stop answers it; every exec returns once this handler has.
  for (const QPointer<QMessageBox>& box : g_qt.ui_boxes)
    if (box) box->reject();
}

void qt_host_display_lost() {
  g_qt.ending.store(true);
  std::vector<std::shared_ptr<BoxRequest>> open;
  {
    std::lock_guard<std::mutex> guard(g_qt.lock);
    open = g_qt.waiting;
  }
  for (const std::shared_ptr<BoxRequest>& request : open) {
    request->answer.give(closing_answer(request->flags));
    request->box.clear();  // a shown box stays as it is: nothing can be drawn any more
  }
  qt_close_network_dialog();  // answers the waiting thread; the page's end, queued, never runs
}

int qt_notices_pending() {
  std::lock_guard<std::mutex> guard(g_qt.lock);
  return static_cast<int>(g_qt.notices.size());
}

int qt_boxes_waiting() {
  std::lock_guard<std::mutex> guard(g_qt.lock);
  int n = 0;
  for (const std::shared_ptr<BoxRequest>& r : g_qt.waiting) {
    if (!r->answer.was_given()) ++n;
  }
  return n;
}

void qt_take_data_cues(bool take) { g_qt.data_cues_taken.store(take); }

int qt_wanted_transmission_icon() { return g_qt.icon_wanted.load(std::memory_order_relaxed); }

void qt_host_attach(QtMainWindow* window) {
  if (!window) {
    qt_close_waiting_boxes();
    drop_notices();
    g_qt.window = nullptr;
    g_qt.attached.store(false);
    g_qt.ending.store(false);
    g_qt.data_cues_taken.store(false);
    g_qt.icon_wanted.store(-1);
    return;
  }
  g_qt.window = window;
  qt_ui_queue_open();
  g_qt.attached.store(true);
}
