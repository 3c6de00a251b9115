// SPDX-License-Identifier: GPL-3.0-or-later
// Playing a session recording through the same frame cutter and handlers the network feeds. Start
// reading at replay_file; replay_start runs it on a thread that holds the cutter as its source.
#include "net/replay.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "market/instruments.h"
#include "market/lock.h"
#include "market/quotes.h"
#include "market/trades.h"
#include "net/frame.h"
#include "net/recording_format.h"
#include "net/session_state.h"
#include "net/status.h"
#include "platform/platform.h"
#include "util/text.h"

namespace {

inline constexpr unsigned PAUSE_STEP_MS = 20;  // a stop ends a recorded pause within this
inline constexpr uint64_t REPAINT_EVERY_MS = 1100;  // the views follow a replay as a live session

// The replay thread. That it runs is the frame cutter's source being the replay (frame.h), which
// the thread gives back as its last act.
struct Replayer {
  std::thread thread;
  std::atomic<bool> stop{false};
  std::string path;
  double speed = 1.0;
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

// What a stop of the transmission does to the model: the recorded stream ends as a connection
// ends, at the end of the file and between two recorded connections.
void connection_ends() {
  g_session.logged_in.store(false);
  g_list_marks.complete.store(false);
  g_list_marks.loading.store(false);
  clear_history_marks();
}

// What the network thread does to the model before it connects.
void connection_begins() {
  {
    MarketGuard guard(market_lock());
    clear_ticker_event();
  }
  g_session.logged_in.store(false);
}

void replay_thread_main() {
  (void)replay_file(g_replay.path.c_str(), g_replay.speed);
  release_frame_source(FrameSource::replay);
}

}  // namespace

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

  set_history_requests_replayed(true);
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
    const uint32_t time_ms = get_record_u32(head), conn = get_record_u32(head + 4), length = get_record_u32(head + 8);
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
      if (!first) connection_ends();
      connection_begins();
      frame_stream_begins();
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
  connection_ends();
  set_history_requests_replayed(false);
  platform_repaint();
  show_end(r);
  return r;
}

int replay_start(const char* path, double speed) {
  // A replay stands in for the network: the two would feed one frame cutter.
  if (!claim_frame_source(FrameSource::replay)) return 0;
  if (g_replay.thread.joinable()) g_replay.thread.join();
  g_replay.path = path ? path : "";
  g_replay.speed = speed;
  g_replay.stop.store(false);
  g_session.stop_requested.store(false);
  try {
    g_replay.thread = std::thread(replay_thread_main);
  } catch (...) {
    release_frame_source(FrameSource::replay);
    return 0;
  }
  return 1;
}

void replay_stop() {
  g_replay.stop.store(true);
  if (replay_running()) g_session.stop_requested.store(true);  // the cutter stops mid-chunk
  while (replay_running()) {
    platform_close_waiting_boxes();  // a server message box of the replay would hold the join
    platform_sleep_ms(1);
  }
  if (g_replay.thread.joinable()) g_replay.thread.join();
}

bool replay_running() { return frame_source() == FrameSource::replay; }
