// Recording and replaying what the quote server sends. The file is the quote simulator's recording
// format, so either side can play what the other recorded: the 8-byte magic "QSIMREC1", then per
// frame a 12-byte little-endian header (milliseconds since its connection began, the connection's
// number from 0, the frame's length) and the frame exactly as it arrived (kind, five length
// digits, body). Only frames from the server are written: nothing the client sends, so no login
// and no password, is ever in a recording.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr char RECORDING_MAGIC[9] = "QSIMREC1";
inline constexpr int RECORDING_MAGIC_SIZE = 8;
inline constexpr int RECORD_HEADER_SIZE = 12;

// ---- recording (start/stop: UI; the frames: NET) ----

// Starts appending to path (UTF-8), created or emptied, with the magic written. 0, or -1 when the
// file cannot be written (nothing is recorded then).
[[nodiscard]] int recording_start(const char* path);
// Ends the recording and closes the file. Any thread.
void recording_stop();
bool recording_active();
// A connection to the quote server begins: frames from here on count their time from now and
// carry the next connection number. NET.
void recording_connection_begins();
// One complete frame as it arrived: the 6-byte header and the body. NET. A failed write ends the
// recording (a gap would make a replay serve a stream that never was) and says so on the status
// line.
void record_frame(const char* header, const char* body, int body_length);

// ---- replay ----

// How a replay ended.
enum class ReplayEnd : uint8_t {
  complete,   // every frame played
  damaged,    // a record header or frame that cannot be (cut short, impossible length)
  stopped,    // replay_stop came first
  unreadable, // the file cannot be opened or is not a recording
};

struct ReplayResult {
  ReplayEnd end = ReplayEnd::complete;
  uint64_t frames = 0;       // frames handed to the frame cutter
  uint64_t handled = 0;      // of them, frames the cutter completed and handed on (not dropped)
  uint64_t stop_offset = 0;  // byte of the file where it stopped (its size when complete)
};

// Plays the recording at path through the frame cutter and the handlers on the calling thread:
// speed 1 keeps the recorded pauses, N plays N times as fast, 0 as fast as it can. The status line
// shows "Odtwarzanie 45%" as it goes and how it ended. The model is changed exactly as a live
// session with those frames would change it; nothing is sent (there is no socket).
ReplayResult replay_file(const char* path, double speed);

// The replay as the program runs it: on a thread of its own in place of the network thread.
// UI. 1 started, 0 when a replay runs already or the thread cannot be had.
int replay_start(const char* path, double speed);
// Asks a running replay to end and joins it. UI.
void replay_stop();
// 1 while the replay thread runs.
bool replay_running();
// The last replay's result, once it has ended (tests). UI.
bool replay_finished(ReplayResult* out);
