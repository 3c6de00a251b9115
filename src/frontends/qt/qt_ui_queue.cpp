// SPDX-License-Identifier: GPL-3.0-or-later
// The user-interface thread's work queue and the answers other threads wait for; see qt_ui_queue.h.
#include "frontends/qt/qt_ui_queue.h"

#include <QObject>
#include <QThread>
#include <atomic>
#include <deque>

namespace {

// Work for the UI thread, in the order it was asked. It travels through this queue under our own
// lock rather than inside Qt's event, so the hand-over between the threads is one the program
// itself orders (and that ThreadSanitizer sees); Qt's event only says "look at the queue".
struct UiQueue {
  std::mutex lock;
  std::deque<std::function<void()>> work;  // oldest first
  bool drain_posted = false;               // a drain is queued to the UI thread
};
UiQueue g_ui_queue;

void drain_ui_queue() {
  std::deque<std::function<void()>> now;
  {
    std::lock_guard<std::mutex> guard(g_ui_queue.lock);
    now.swap(g_ui_queue.work);
    g_ui_queue.drain_posted = false;
  }
  for (std::function<void()>& w : now) w();
}

// The receiver of "look at the queue". Invoked by name, so the event is made and freed inside Qt's
// library and carries nothing of ours. It lives on the UI thread from the queue's opening to the
// end of the process, so a late post never reaches a freed object.
class UiDrain : public QObject {
  Q_OBJECT

 public Q_SLOTS:
  void drain() { drain_ui_queue(); }
};

std::atomic<UiDrain*> g_drain{nullptr};

}  // namespace

void qt_ui_queue_open() {
  if (!g_drain.load()) g_drain.store(new UiDrain);
}

bool qt_on_ui_thread() {
  UiDrain* drain = g_drain.load();
  return drain && QThread::currentThread() == drain->thread();
}

bool qt_ui_queue_post(std::function<void()> work) {
  UiDrain* drain = g_drain.load();
  if (!drain) return false;
  bool post;
  {
    std::lock_guard<std::mutex> guard(g_ui_queue.lock);
    g_ui_queue.work.push_back(std::move(work));
    post = !g_ui_queue.drain_posted;
    g_ui_queue.drain_posted = true;
  }
  if (post) QMetaObject::invokeMethod(drain, "drain", Qt::QueuedConnection);
  return true;
}

bool UiAnswer::give(int answer, int with) {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (given) return false;
    given = true;
    result = answer;
    detail = with;
  }
  given_cv.notify_all();
  return true;
}

int UiAnswer::wait(int* with) {
  std::unique_lock<std::mutex> guard(lock);
  given_cv.wait(guard, [this] { return given; });
  if (with) *with = detail;
  return result;
}

bool UiAnswer::was_given() {
  std::lock_guard<std::mutex> guard(lock);
  return given;
}

#include <qt_ui_queue.moc>  // the moc output of UiDrain, generated beside the build
