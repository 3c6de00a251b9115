// SPDX-License-Identifier: GPL-3.0-or-later
// The list of the server's messages of the day; see server_messages.h. Start at keep_server_message.
#include "market/server_messages.h"

#include <cstring>
#include <mutex>

#include "market/link.h"
#include "platform/installed_host.h"
#include "platform/platform.h"
#include "util/convert.h"
#include "util/format.h"
#include "util/settings.h"
#include "util/text.h"

namespace {

inline constexpr uint64_t STATUS_SHOWN_MS = 10000;  // as long as a fired alert stays on the line
inline constexpr size_t STATUS_TEXT_CAP = 256;      // the status line's 255 characters and a NUL

// The list: a ring of the newest SERVER_MESSAGES_KEPT, under its own lock. Written by the thread
// that handles frames, read by the user-interface thread (page, status line) and by tests.
struct MessageList {
  std::mutex lock;
  ServerMessage ring[SERVER_MESSAGES_KEPT];  // ring[(newest - i) mod KEPT] is message i
  int newest = -1;                           // slot of the newest, -1 before the first
  int count = 0;                             // messages held
  int unread = 0;                            // arrived since the person last saw the list
  uint32_t serial = 0;                       // of the newest; 0 before the first
  char status[STATUS_TEXT_CAP] = {};         // the newest message's status text
  uint64_t status_ms = 0;                    // when it arrived (tick_ms)
};
MessageList g_list;

const ServerMessageHooks no_hooks = {};
InstalledHost<ServerMessageHooks> g_hooks{no_hooks};

// "Komunikat: " and the text's lines joined by single spaces, cut to the status line.
void compose_status(const char* text, char* out, size_t cap) {
  size_t n = 0;
  auto put = [&](char c) {
    if (n + 1 < cap) out[n++] = c;
  };
  for (const char* p = SERVER_MESSAGE_CAPTION; *p; ++p) put(*p);
  put(' ');
  bool space = true;  // the caption ended with one
  for (const char* p = text; *p; ++p) {
    const bool blank = *p == '\r' || *p == '\n' || *p == ' ' || *p == '\t';
    if (blank) {
      if (!space) put(' ');
      space = true;
    } else {
      put(*p);
      space = false;
    }
  }
  while (n > 0 && out[n - 1] == ' ') --n;
  out[n] = 0;
}

}  // namespace

void set_server_message_hooks(const ServerMessageHooks* hooks) { g_hooks.install(hooks); }

void keep_server_message(const char* text, uint32_t number) {
  ServerMessage m{};
  m.utc = platform_utc_seconds();
  m.number = number;
  copy_text(m.caption, sizeof m.caption, SERVER_MESSAGE_CAPTION);
  copy_text(m.text, sizeof m.text, text ? text : "");
  // The box shows the message to the person, so with boxes it does not wait as unread.
  const bool boxes = g_settings.bMsgBoxes.load() != 0;
  char status[STATUS_TEXT_CAP];
  compose_status(m.text, status, sizeof status);
  {
    std::lock_guard<std::mutex> guard(g_list.lock);
    m.serial = ++g_list.serial;
    g_list.newest = (g_list.newest + 1) % SERVER_MESSAGES_KEPT;
    g_list.ring[g_list.newest] = m;
    if (g_list.count < SERVER_MESSAGES_KEPT) ++g_list.count;
    if (!boxes && g_list.unread < g_list.count) ++g_list.unread;
    copy_text(g_list.status, sizeof g_list.status, status);
    g_list.status_ms = platform_tick_ms();
  }
  market_status(status);
  if (boxes)
    platform_notice_box(m.text, m.caption, MB_ICONASTERISK | MB_TOPMOST);
  else if (auto received = g_hooks(&ServerMessageHooks::received))
    received(m);
}

int server_message_count() {
  std::lock_guard<std::mutex> guard(g_list.lock);
  return g_list.count;
}

bool server_message_at(int i, ServerMessage* out) {
  std::lock_guard<std::mutex> guard(g_list.lock);
  if (i < 0 || i >= g_list.count) return false;
  *out = g_list.ring[(g_list.newest - i + SERVER_MESSAGES_KEPT) % SERVER_MESSAGES_KEPT];
  return true;
}

int server_messages_unread() {
  std::lock_guard<std::mutex> guard(g_list.lock);
  return g_list.unread;
}

uint32_t server_message_serial() {
  std::lock_guard<std::mutex> guard(g_list.lock);
  return g_list.serial;
}

void server_messages_seen() {
  std::lock_guard<std::mutex> guard(g_list.lock);
  g_list.unread = 0;
}

bool server_message_status_text(uint64_t now_ms, char* out, size_t cap) {
  std::lock_guard<std::mutex> guard(g_list.lock);
  // A tick taken on another thread just before the message came still shows it.
  if (!g_list.status[0] || now_ms >= g_list.status_ms + STATUS_SHOWN_MS) return false;
  copy_text(out, cap, g_list.status);
  return true;
}

const char* server_message_time_text(const ServerMessage& message, char* out, size_t cap) {
  copy_text(out, cap, format_clock(from_epoch_seconds(message.utc, true), true, true, true, false));
  return out;
}

void server_messages_reset() {
  {
    std::lock_guard<std::mutex> guard(g_list.lock);
    g_list.newest = -1;
    g_list.count = 0;
    g_list.unread = 0;
    g_list.serial = 0;
    g_list.status[0] = 0;
    g_list.status_ms = 0;
  }
  g_hooks.install(nullptr);
}
