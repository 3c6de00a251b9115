// SPDX-License-Identifier: GPL-3.0-or-later
// Status line text and transmission icon state of the transmission, safe from both threads.
#include "net/status.h"

#include <cstring>
#include <mutex>

#include "net/session_state.h"
#include "platform/platform.h"
#include "util/text.h"

namespace {

struct StatusLine {
  std::mutex lock;                     // guards text, and orders the texts handed to the platform
  char text[STATUS_TEXT_MAX + 1] = {};  // the last text shown, NUL-terminated
};

StatusLine g_status;

}  // namespace

void set_status_text(const char* text) {
  if (!text) text = "";
  std::lock_guard<std::mutex> guard(g_status.lock);
  size_t n = strnlen(text, STATUS_TEXT_MAX);
  std::memcpy(g_status.text, text, n);
  g_status.text[n] = 0;
  // Forwarded under the lock so that the platform sees the texts in the order they were kept.
  platform_status_line(g_status.text);
}

void status_text(char* out, int cap) {
  if (!out || cap <= 0) return;
  std::lock_guard<std::mutex> guard(g_status.lock);
  copy_text(out, static_cast<size_t>(cap), g_status.text);
}

void status_reset() {
  std::lock_guard<std::mutex> guard(g_status.lock);
  g_status.text[0] = 0;
}

void set_transmission_icon(int state) {
  if (g_session.icon_state.exchange(state) == state) return;
  if (state == ICON_RECEIVING) g_session.blink_ticks.store(4);
  platform_transmission_icon(state);
}
