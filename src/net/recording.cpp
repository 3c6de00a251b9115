// Recording the server's frames as they arrive, and replaying a recording through the same frame
// cutter and handlers in place of the network. Start reading at record_frame and replay_file.
#include "net/recording.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "market/instruments.h"
#include "market/lock.h"
#include "market/quotes.h"
#include "market/trades.h"
#include "net/frame.h"
#include "net/session.h"
#include "net/session_state.h"
#include "net/status.h"
#include "platform/platform.h"
#include "util/file.h"
#include "util/text.h"

namespace {

inline constexpr unsigned PAUSE_STEP_MS = 20;  // a stop ends a recorded pause within this
inline constexpr uint64_t REPAINT_EVERY_MS = 1100;  // the views follow a replay as a live session

void put_u32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t get_u32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The recording. The user-interface thread opens and closes it, the network thread writes it.
struct Recorder {
  std::mutex lock;
  FILE* file = nullptr;
  uint64_t connection_start_ms = 0;
  uint32_t connection = 0;     // number of the current connection
  bool connection_seen = false;
};
Recorder g_recorder;
std::atomic<bool> g_recording{false};

// The replay thread and what it left.
struct Replayer {
  std::thread thread;
  std::atomic<bool> running{false};  // cleared as the thread's last act
  std::atomic<bool> stop{false};
  std::string path;
  double speed = 1.0;
  ReplayResult result;               // written by the thread before it clears running
  bool have_result = false;
};
Replayer g_replay;

bool replay_stop_asked() { return g_replay.stop.load(std::memory_order_relaxed); }

// Waits until the given tick_ms; false when a stop came.
bool wait_until(uint64_t due_ms) {
  for (;;) {
    if (replay_stop_asked()) return false;
    uint64_t now = platform_tick_ms();
    if (now >= due_ms) return true;
    uint64_t left = due_ms - now;
    platform_sleep_ms(static_cast<unsigned>(left < PAUSE_STEP_MS ? left : PAUSE_STEP_MS));
  }
}

// A record's frame must be one whole frame: kind, five digits that give the body's length, body.
bool whole_frame(const char* frame, uint32_t length) {
  if (length < static_cast<uint32_t>(FRAME_HEADER_SIZE)) return false;
  uint32_t body = 0;
  for (int k = 1; k <= 5; ++k) {
    if (frame[k] < '0' || frame[k] > '9') return false;
    body = body * 10 + static_cast<uint32_t>(frame[k] - '0');
  }
  return body == length - FRAME_HEADER_SIZE;
}

void show_progress(uint64_t at, uint64_t size, int* shown) {
  int percent = size ? static_cast<int>(at * 100 / size) : 100;
  if (percent == *shown) return;
  *shown = percent;
  char text[48];
  std::snprintf(text, sizeof text, "Odtwarzanie %d%%", percent);
  set_status_text(text);
}

void show_end(const ReplayResult& r) {
  char text[STATUS_TEXT_MAX + 1];
  switch (r.end) {
    case ReplayEnd::complete:
      std::snprintf(text, sizeof text, "Koniec nagrania (ramek: %llu)", static_cast<unsigned long long>(r.frames));
      break;
    case ReplayEnd::damaged:
      std::snprintf(text, sizeof text, "%s%llu (ramek: %llu)", "Nagranie uszkodzone, zatrzymane w bajcie "_pl,
                    static_cast<unsigned long long>(r.stop_offset), static_cast<unsigned long long>(r.frames));
      break;
    case ReplayEnd::stopped:
      std::snprintf(text, sizeof text, "Odtwarzanie przerwane (ramek: %llu)", static_cast<unsigned long long>(r.frames));
      break;
    case ReplayEnd::unreadable:
      copy_text(text, sizeof text, "To nie jest nagranie sesji."_pl);
      break;
  }
  set_status_text(text);
}

void replay_thread_main() {
  ReplayResult r = replay_file(g_replay.path.c_str(), g_replay.speed);
  g_replay.result = r;
  g_replay.have_result = true;
  g_replay.running.store(false);
}

}  // namespace

// ---- recording ----

int recording_start(const char* path) {
  recording_stop();
  FILE* file = std::fopen(path, "wb");
  if (!file) return -1;
  if (std::fwrite(RECORDING_MAGIC, 1, RECORDING_MAGIC_SIZE, file) != RECORDING_MAGIC_SIZE || std::fflush(file) != 0) {
    std::fclose(file);
    return -1;
  }
  std::lock_guard<std::mutex> guard(g_recorder.lock);
  g_recorder.file = file;
  g_recorder.connection = 0;
  g_recorder.connection_seen = false;
  g_recorder.connection_start_ms = platform_tick_ms();
  g_recording.store(true);
  return 0;
}

void recording_stop() {
  std::lock_guard<std::mutex> guard(g_recorder.lock);
  g_recording.store(false);
  if (g_recorder.file) std::fclose(g_recorder.file);
  g_recorder.file = nullptr;
}

bool recording_active() { return g_recording.load(std::memory_order_relaxed); }

void recording_connection_begins() {
  std::lock_guard<std::mutex> guard(g_recorder.lock);
  if (g_recorder.connection_seen) g_recorder.connection += 1;
  g_recorder.connection_seen = true;
  g_recorder.connection_start_ms = platform_tick_ms();
}

namespace {

// The writing half of record_frame, out of line so that the check every frame pays while nothing
// is recorded costs no register saves.
[[gnu::noinline]] void write_frame_record(const char* header, const char* body, int body_length) {
  std::lock_guard<std::mutex> guard(g_recorder.lock);
  if (!g_recorder.file) return;
  g_recorder.connection_seen = true;
  unsigned char head[RECORD_HEADER_SIZE];
  const uint64_t elapsed = platform_tick_ms() - g_recorder.connection_start_ms;
  put_u32(head, static_cast<uint32_t>(elapsed));
  put_u32(head + 4, g_recorder.connection);
  put_u32(head + 8, static_cast<uint32_t>(FRAME_HEADER_SIZE + body_length));
  FILE* f = g_recorder.file;
  bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head &&
            std::fwrite(header, 1, FRAME_HEADER_SIZE, f) == static_cast<size_t>(FRAME_HEADER_SIZE) &&
            std::fwrite(body, 1, static_cast<size_t>(body_length), f) == static_cast<size_t>(body_length) &&
            std::fflush(f) == 0;
  if (ok) return;
  const int error = errno;
  std::fclose(f);
  g_recorder.file = nullptr;
  g_recording.store(false);
  char text[STATUS_TEXT_MAX + 1];
  std::snprintf(text, sizeof text, "Nagrywanie przerwane: %s", file_fault_text(file_fault_of(error)));
  set_status_text(text);
}

}  // namespace

void record_frame(const char* header, const char* body, int body_length) {
  if (!g_recording.load(std::memory_order_relaxed) || body_length < 0) return;
  write_frame_record(header, body, body_length);
}

// ---- replay ----

ReplayResult replay_file(const char* path, double speed) {
  ReplayResult r;
  // The cutter assembles into the frame buffer; without it every frame would be dropped.
  FILE* file = path && frame_buffer_init() == 0 ? std::fopen(path, "rb") : nullptr;
  char magic[RECORDING_MAGIC_SIZE];
  if (!file || std::fread(magic, 1, sizeof magic, file) != sizeof magic ||
      std::memcmp(magic, RECORDING_MAGIC, sizeof magic) != 0) {
    if (file) std::fclose(file);
    r.end = ReplayEnd::unreadable;
    show_end(r);
    return r;
  }
  static char buffer[1 << 20];
  std::setvbuf(file, buffer, _IOFBF, sizeof buffer);
  std::fseek(file, 0, SEEK_END);
  const long end_at = std::ftell(file);
  const uint64_t size = end_at > 0 ? static_cast<uint64_t>(end_at) : 0;
  std::fseek(file, RECORDING_MAGIC_SIZE, SEEK_SET);

  {
    MarketGuard guard(market_lock());
    clear_ticker_event();
  }
  g_session.logged_in.store(false);
  frame_receiver_reset();
  uint64_t at = RECORDING_MAGIC_SIZE;
  int shown = -1;
  show_progress(at, size, &shown);
  std::string frame;
  bool first = true;
  uint32_t connection = 0;
  uint64_t base_wall = platform_tick_ms(), base_recorded = 0, last_repaint = base_wall;
  for (;;) {
    if (replay_stop_asked()) {
      r.end = ReplayEnd::stopped;
      break;
    }
    unsigned char head[RECORD_HEADER_SIZE];
    size_t got = std::fread(head, 1, sizeof head, file);
    if (got == 0 && std::feof(file)) break;  // the end, between two records
    if (got != sizeof head) {
      r.end = ReplayEnd::damaged;
      break;
    }
    const uint32_t time_ms = get_u32(head), conn = get_u32(head + 4), length = get_u32(head + 8);
    if (length > size - at - RECORD_HEADER_SIZE) {  // longer than what is left: cut short
      r.end = ReplayEnd::damaged;
      break;
    }
    frame.resize(length);
    if (std::fread(frame.data(), 1, length, file) != length || !whole_frame(frame.data(), length)) {
      r.end = ReplayEnd::damaged;
      break;
    }
    if (first || conn != connection) {
      // A new connection: a new stream for the cutter and a new time base.
      if (!first) frame_receiver_reset();
      recording_connection_begins();
      connection = conn;
      base_wall = platform_tick_ms();
      base_recorded = time_ms;
      first = false;
    }
    if (speed > 0 && time_ms > base_recorded) {
      const double offset = static_cast<double>(time_ms - base_recorded) / speed;
      if (!wait_until(base_wall + static_cast<uint64_t>(offset))) {
        r.end = ReplayEnd::stopped;
        break;
      }
    }
    if (frame_feed(frame.data(), static_cast<int>(length)) > 0) r.handled += 1;
    r.frames += 1;
    at += RECORD_HEADER_SIZE + length;
    show_progress(at, size, &shown);
    if (speed > 0 || (r.frames & 0xFFF) == 0) {
      const uint64_t now = platform_tick_ms();
      if (now - last_repaint >= REPAINT_EVERY_MS) {
        last_repaint = now;
        platform_repaint();
      }
    }
  }
  std::fclose(file);
  r.stop_offset = at;
  // The recorded stream is over as a connection is over when it stops.
  g_session.logged_in.store(false);
  g_list_marks.complete.store(false);
  g_list_marks.loading.store(false);
  clear_history_marks();
  platform_repaint();
  show_end(r);
  return r;
}

int replay_start(const char* path, double speed) {
  if (g_replay.running.load() || network_thread_running()) return 0;
  if (g_replay.thread.joinable()) g_replay.thread.join();
  g_replay.path = path ? path : "";
  g_replay.speed = speed;
  g_replay.have_result = false;
  g_replay.stop.store(false);
  g_session.stop_requested.store(false);
  g_replay.running.store(true);
  try {
    g_replay.thread = std::thread(replay_thread_main);
  } catch (...) {
    g_replay.running.store(false);
    return 0;
  }
  return 1;
}

void replay_stop() {
  g_replay.stop.store(true);
  if (g_replay.running.load()) g_session.stop_requested.store(true);  // the cutter stops mid-chunk
  while (g_replay.running.load()) {
    platform_close_waiting_boxes();  // a server message box of the replay would hold the join
    platform_sleep_ms(1);
  }
  if (g_replay.thread.joinable()) g_replay.thread.join();
}

bool replay_running() { return g_replay.running.load(); }

bool replay_finished(ReplayResult* out) {
  if (g_replay.running.load() || !g_replay.have_result) return false;
  if (g_replay.thread.joinable()) g_replay.thread.join();
  *out = g_replay.result;
  return true;
}
