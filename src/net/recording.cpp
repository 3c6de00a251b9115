// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the server's frames into a session recording as they arrive. Start reading at
// record_frame.
#include "net/recording.h"

#include <climits>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "net/frame.h"
#include "net/status.h"
#include "platform/platform.h"
#include "util/file.h"
#include "util/text.h"

namespace {

// The recording. The user-interface thread opens and closes it, the thread feeding the frame
// cutter writes it.
struct Recorder {
  std::mutex lock;
  FILE* file = nullptr;
  char path[PATH_MAX] = {};    // the file's name, for the removal of one that holds nothing
  uint64_t connection_start_ms = 0;
  uint32_t connection = 0;     // number of the current connection
  bool begun = false;          // its first connection began: frames are written
  bool skipping = false;       // switched on during a connection, whose frames are not written
};
Recorder g_recorder;
std::atomic<bool> g_recording{false};

}  // namespace

int recording_start(const char* path) {
  (void)recording_stop();
  if (!path || std::strlen(path) >= sizeof g_recorder.path) return RECORDING_FAILED;
  FILE* file = std::fopen(path, "wb");
  if (!file) return RECORDING_FAILED;
  if (std::fwrite(RECORDING_MAGIC, 1, RECORDING_MAGIC_SIZE, file) != RECORDING_MAGIC_SIZE || std::fflush(file) != 0) {
    std::fclose(file);
    return RECORDING_FAILED;
  }
  // Only the user-interface thread starts a feeder of the cutter: with none, no frame can come
  // before the next connection begins.
  const bool under_way = frame_source() != FrameSource::none;
  std::lock_guard<std::mutex> guard(g_recorder.lock);
  g_recorder.file = file;
  copy_text(g_recorder.path, sizeof g_recorder.path, path);
  g_recorder.connection = 0;
  g_recorder.begun = false;
  g_recorder.skipping = under_way;
  g_recorder.connection_start_ms = platform_tick_ms();
  g_recording.store(true);
  return under_way ? RECORDING_WAITING : RECORDING_STARTED;
}

int recording_stop() {
  std::lock_guard<std::mutex> guard(g_recorder.lock);
  g_recording.store(false);
  if (!g_recorder.file) return 0;
  std::fclose(g_recorder.file);
  g_recorder.file = nullptr;
  // Switched on during a connection and off before the next: the file holds the magic alone, a
  // recording that would replay to nothing.
  if (!g_recorder.skipping) return 0;
  g_recorder.skipping = false;
  (void)std::remove(g_recorder.path);
  return 1;
}

bool recording_active() { return g_recording.load(std::memory_order_relaxed); }

bool recording_connection_begins() {
  std::lock_guard<std::mutex> guard(g_recorder.lock);
  if (!g_recorder.file) return false;
  const bool first = !g_recorder.begun;
  if (!first) g_recorder.connection += 1;
  g_recorder.begun = true;
  g_recorder.skipping = false;
  g_recorder.connection_start_ms = platform_tick_ms();
  return first;
}

namespace {

// The writing half of record_frame, out of line so that the check every frame pays while nothing
// is recorded costs no register saves.
[[gnu::noinline]] void write_frame_record(const char* header, int header_length, const char* body, int body_length) {
  std::lock_guard<std::mutex> guard(g_recorder.lock);
  // The rest of the connection under way when the recording was switched on is not its own.
  if (!g_recorder.file || !g_recorder.begun) return;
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
