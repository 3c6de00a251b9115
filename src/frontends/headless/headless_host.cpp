// SPDX-License-Identifier: GPL-3.0-or-later
// The headless back-end: message boxes and the status line as lines of text, answers from a script,
// scroll bars, repaints and presented paints recorded, context menus remembered. Tests and the
// headless program install it as their window (headless::install); start reading there.
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "frontends/headless/headless.h"
#include "platform/platform.h"
#include "shell/main_window.h"
#include "util/text.h"

namespace {

struct HeadlessState {
  std::mutex lock;
  FILE* out = stdout;
  std::deque<int> answers;            // scripted answers, used in order
  std::vector<std::string> boxes;     // "CAPTION: TEXT" of every box shown, CP1250
  std::vector<unsigned> box_flags;
  std::vector<bool> box_waited;       // its caller waited for the answer (message_box, not notice_box)
  std::string status;                 // last status text, CP1250
};

HeadlessState& state() {
  static HeadlessState s;
  return s;
}

// One output line: CP1250 → UTF-8, CR LF (or a lone CR/LF) shown as "\n".
void print_line(FILE* out, const char* prefix, const std::string& text) {
  std::string flat;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\r' || text[i] == '\n')
      flat += "\\n";
    else
      flat += text[i];
  }
  std::fprintf(out, "%s%s\n", prefix, utf8_of(flat.c_str()).c_str());
  std::fflush(out);
}

// Prints and keeps a box; the caller holds the state's lock.
void record_box(HeadlessState& s, const char* text, const char* caption, unsigned flags, bool waited) {
  std::string line = std::string(caption ? caption : "") + ": " + (text ? text : "");
  if (s.out) print_line(s.out, "box: ", line);
  s.boxes.push_back(line);
  s.box_flags.push_back(flags);
  s.box_waited.push_back(waited);
}

int message_box(const char* text, const char* caption, unsigned flags) {
  HeadlessState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  record_box(s, text, caption, flags, true);
  unsigned kind = flags & 0xF;
  int answer = (kind == MB_YESNO || kind == MB_YESNOCANCEL) ? IDYES : IDOK;
  if (!s.answers.empty()) {
    answer = s.answers.front();
    s.answers.pop_front();
  }
  return answer;
}

// Nobody waits for it, so it takes no scripted answer: those stay for the boxes that ask.
void notice_box(const char* text, const char* caption, unsigned flags) {
  HeadlessState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  record_box(s, text, caption, flags, false);
}

void status_line(const char* text) {
  HeadlessState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string t = text ? text : "";
  if (t == s.status) return;
  s.status = t;
  if (s.out) print_line(s.out, "status: ", t);
}

// The last context menu the shell asked to open; UI thread.
struct HeadlessPopups {
  Menu last = {nullptr, 0};
  bool checked[32] = {};
  PopupPlacement where = {};
  int count = 0;
};
HeadlessPopups g_popups;

int track_popup(Menu menu, const bool* checked, PopupPlacement where) {
  g_popups.last = menu;
  for (int i = 0; i < menu.count && i < 32; ++i) g_popups.checked[i] = checked[i];
  g_popups.where = where;
  ++g_popups.count;
  return 0;
}

// Boxes answer at once from the script, so no thread is ever left waiting in one; the wait cursor
// and the transmission icon (kept by the session as g_session.icon_state) show nothing. The clocks
// and sleep are the platform's own.
const PlatformHost headless_platform_host = {
    .message_box = message_box,
    .notice_box = notice_box,
    .status_line = status_line,
    .repaint = headless::record_repaint,
    .data_changed = headless::record_data_change,
    .set_scroll_range = headless::record_scroll_range,
    .set_scroll_pos = headless::record_scroll_pos,
    .show_scroll_bar = headless::record_scroll_bar_shown,
    .present_surface = headless::keep_presented,
};

// The rest of the shell's defaults (no gesture, points unchanged, no pages) are the headless
// behaviour already.
const ShellHost headless_shell_host = {.track_popup = track_popup};

}  // namespace

namespace headless {

const PlatformHost* platform_host() { return &headless_platform_host; }
const ShellHost* shell_host() { return &headless_shell_host; }

void install() {
  platform_set_host(&headless_platform_host);
  shell_set_host(&headless_shell_host);
}

void print_text(const char* prefix, const char* text) {
  HeadlessState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.out) print_line(s.out, prefix ? prefix : "", text ? text : "");
}

void set_output(void* file) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().out = static_cast<FILE*>(file);
}
void push_answer(int answer) {
  std::lock_guard<std::mutex> guard(state().lock);
  state().answers.push_back(answer);
}
int box_count() {
  std::lock_guard<std::mutex> guard(state().lock);
  return static_cast<int>(state().boxes.size());
}
const char* box_at(int i) {
  std::lock_guard<std::mutex> guard(state().lock);
  return i >= 0 && i < static_cast<int>(state().boxes.size()) ? state().boxes[i].c_str() : "";
}
unsigned box_flags_at(int i) {
  std::lock_guard<std::mutex> guard(state().lock);
  return i >= 0 && i < static_cast<int>(state().box_flags.size()) ? state().box_flags[i] : 0;
}
bool box_waited_at(int i) {
  std::lock_guard<std::mutex> guard(state().lock);
  return i >= 0 && i < static_cast<int>(state().box_waited.size()) && state().box_waited[i];
}
void clear_boxes() {
  std::lock_guard<std::mutex> guard(state().lock);
  state().boxes.clear();
  state().box_flags.clear();
  state().box_waited.clear();
  state().answers.clear();
}
void last_status(char* out, int cap) {
  std::lock_guard<std::mutex> guard(state().lock);
  if (cap <= 0) return;
  copy_text(out, static_cast<size_t>(cap), state().status.c_str());
}

Menu last_popup(bool* checked, PopupPlacement* where) {
  if (checked)
    for (int i = 0; i < 32; ++i) checked[i] = g_popups.checked[i];
  if (where) *where = g_popups.where;
  return g_popups.last;
}
int popup_count() { return g_popups.count; }
void forget_popups() { g_popups = HeadlessPopups{}; }

void reset() {
  clear_boxes();
  {
    std::lock_guard<std::mutex> guard(state().lock);
    state().status.clear();
  }
  reset_view_records();
  forget_presented();
  forget_popups();
}

}  // namespace headless
