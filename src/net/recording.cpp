// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the server's frames into a session recording as they arrive. Start reading at
// record_frame.
#include "net/recording.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "net/status.h"
#include "platform/platform.h"
#include "util/file.h"

namespace {

// The recording. The user-interface thread opens and closes it, the thread feeding the frame
// cutter writes it.
struct Recorder {
  std::mutex lock;
  FILE* file = nullptr;
  uint64_t connection_start_ms = 0;
  uint32_t connection = 0;     // number of the current connection
  bool connection_seen = false;
};
Recorder g_recorder;
std::atomic<bool> g_recording{false};

}  // namespace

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
[[gnu::noinline]] void write_frame_record(const char* header, int header_length, const char* body, int body_length) {
  std::lock_guard<std::mutex> guard(g_recorder.lock);
  if (!g_recorder.file) return;
  g_recorder.connection_seen = true;
  unsigned char head[RECORD_HEADER_SIZE];
  const uint64_t elapsed = platform_tick_ms() - g_recorder.connection_start_ms;
  put_record_u32(head, static_cast<uint32_t>(elapsed));
  put_record_u32(head + 4, g_recorder.connection);
  put_record_u32(head + 8, static_cast<uint32_t>(header_length + body_length));
  FILE* f = g_recorder.file;
  bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head &&
            std::fwrite(header, 1, static_cast<size_t>(header_length), f) == static_cast<size_t>(header_length) &&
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

void record_frame(const char* header, int header_length, const char* body, int body_length) {
  if (!g_recording.load(std::memory_order_relaxed) || header_length < 0 || body_length < 0) return;
  write_frame_record(header, header_length, body, body_length);
}
