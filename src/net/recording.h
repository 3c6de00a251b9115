// SPDX-License-Identifier: GPL-3.0-or-later
// Recording what the quote server sends, frame by frame, into a session recording
// (recording_format.h). The user-interface thread starts and stops it; the frame transport hands
// it every frame it completes, on the thread that feeds the frame cutter.
//
// A recording begins with a connection: from its login answer and instrument list on, so that a
// replay rebuilds the model from the file alone. Switched on while a connection is under way, it
// waits for the next one and writes nothing of the current one. The connection it begins with
// starts with no trades kept (frame_stream_begins), as after a start of the program, so that the
// history the views show is downloaded again and recorded with it.
#pragma once

#include "net/recording_format.h"

// What recording_start did.
inline constexpr int RECORDING_FAILED = -1;    // the file cannot be written: nothing is recorded
inline constexpr int RECORDING_STARTED = 0;    // no connection under way: the next one is recorded
inline constexpr int RECORDING_WAITING = 1;    // a connection is under way: the next one is recorded

// Starts appending to path (UTF-8), created or emptied, with the magic written. UI.
[[nodiscard]] int recording_start(const char* path);
// Ends the recording and closes the file. One that was still waiting for its connection holds
// nothing: its file is removed, and the result is 1; otherwise 0. Any thread.
int recording_stop();
bool recording_active();
// A connection to the quote server begins: frames from here on count their time from now and
// carry the next connection number. True when the recording begins with this connection (the
// caller then lets go of the trades kept from before it). The thread feeding the frame cutter.
bool recording_connection_begins();
// One complete frame as it arrived: its header and its body, written as one frame. A failed write
// ends the recording (a gap would make a replay serve a stream that never was) and says so on the
// status line.
void record_frame(const char* header, int header_length, const char* body, int body_length);
