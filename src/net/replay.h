// SPDX-License-Identifier: GPL-3.0-or-later
// Replaying a session recording (recording_format.h) through the frame cutter and the handlers, in
// place of the network: the model changes as a live session with those frames would change it.
#pragma once

#include <cstdint>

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
// shows "Odtwarzanie 45%" as it goes and how it ended. Nothing is sent (there is no socket).
ReplayResult replay_file(const char* path, double speed);

// The replay as the program runs it: on a thread of its own, holding the frame cutter as its
// source in place of the network thread. UI. 1 started, 0 when the cutter has a source already
// (a replay or the network) or the thread cannot be had.
int replay_start(const char* path, double speed);
// Asks a running replay to end and joins it. UI.
void replay_stop();
// 1 while the replay thread runs.
bool replay_running();
