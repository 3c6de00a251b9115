// SPDX-License-Identifier: GPL-3.0-or-later
// The one hand-off of the window front-end from the network or ticker thread to the user-interface
// thread: work queued in order and run there, and the answer a thread waits for while the
// user-interface thread (or a stop) gives it. Every host member that must touch widgets goes
// through here.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

// Opens the queue to the calling thread, which must be the user-interface thread (QApplication's);
// the queue stays open to the end of the process. Idempotent.
void qt_ui_queue_open();
// Queues work to the user-interface thread, run there in the order asked. false (nothing queued)
// before the queue was opened. Any thread.
bool qt_ui_queue_post(std::function<void()> work);
// True on the thread the queue was opened on.
bool qt_on_ui_thread();

// An answer a thread waits for (a box, the network choice). Whoever answers first (the person on
// the user-interface thread, or a stop on any thread) sets it; later answers find it given.
struct UiAnswer {
  std::mutex lock;
  std::condition_variable given_cv;
  bool given = false;  // under lock
  int result = 0;      // under lock: what the first answer said
  int detail = 0;      // under lock: what went with it (the network chosen)

  // The answer, unless one was given already; true when this one counted. Any thread.
  bool give(int answer, int with = 0);
  // Blocks until an answer is given; returns its result (and its detail into *with).
  int wait(int* with = nullptr);
  bool was_given();
};
