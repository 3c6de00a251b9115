// The headless back-end: message boxes and the status line as lines of text, answers from a script;
// the real clocks and sleep.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless.h"
#include "platform/headless_backend.h"
#include "platform/platform.h"
#include "util/text.h"

namespace {

struct HeadlessState {
  std::mutex lock;
  FILE* out = stdout;
  std::deque<int> answers;            // scripted answers, used in order
  std::vector<std::string> boxes;     // "CAPTION: TEXT" of every box shown, CP1250
  std::vector<unsigned> box_flags;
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
  std::vector<char> utf8(flat.size() * 3 + 1);
  cp1250_to_utf8(flat.c_str(), utf8.data(), utf8.size());
  std::fprintf(out, "%s%s\n", prefix, utf8.data());
  std::fflush(out);
}

}  // namespace

namespace headless_backend {

int message_box(const char* text, const char* caption, unsigned flags) {
  HeadlessState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string line = std::string(caption ? caption : "") + ": " + (text ? text : "");
  if (s.out) print_line(s.out, "box: ", line);
  s.boxes.push_back(line);
  s.box_flags.push_back(flags);
  unsigned kind = flags & 0xF;
  int answer = (kind == MB_YESNO || kind == MB_YESNOCANCEL) ? IDYES : IDOK;
  if (!s.answers.empty()) {
    answer = s.answers.front();
    s.answers.pop_front();
  }
  return answer;
}

void status_line(const char* text) {
  HeadlessState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string t = text ? text : "";
  if (t == s.status) return;
  s.status = t;
  if (s.out) print_line(s.out, "status: ", t);
}

}  // namespace headless_backend

namespace headless {

void print_text(const char* prefix, const char* text) {
  HeadlessState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.out) print_line(s.out, prefix ? prefix : "", text ? text : "");
}

}  // namespace headless

namespace headless_backend {

// Boxes answer at once from the script, so no thread is ever left waiting in one.
void close_waiting_boxes() {}
void wait_cursor(bool) {}
// The icon's state is kept by the transmission (g_session.icon_state); nothing is shown.
void transmission_icon(int) {}

void sleep_ms(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void sleep_unless_stopped(unsigned ms, StopSignal* stop) {
  std::unique_lock<std::mutex> held(stop->lock);
  stop->raised_cv.wait_for(held, std::chrono::milliseconds(ms), [stop] { return stop->raised; });
}

uint64_t tick_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint32_t utc_seconds() { return static_cast<uint32_t>(std::time(nullptr)); }

}  // namespace headless_backend

namespace headless {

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
void clear_boxes() {
  std::lock_guard<std::mutex> guard(state().lock);
  state().boxes.clear();
  state().box_flags.clear();
  state().answers.clear();
}
void last_status(char* out, int cap) {
  std::lock_guard<std::mutex> guard(state().lock);
  if (cap <= 0) return;
  copy_text(out, static_cast<size_t>(cap), state().status.c_str());
}

void reset() {
  clear_boxes();
  {
    std::lock_guard<std::mutex> guard(state().lock);
    state().status.clear();
  }
  reset_view_records();
  headless_backend::forget_presented();
}

}  // namespace headless
