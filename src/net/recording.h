// SPDX-License-Identifier: GPL-3.0-or-later
// Recording what the quote server sends, frame by frame, into a session recording
// (recording_format.h). The user-interface thread starts and stops it; the frame transport hands
// it every frame it completes, on the thread that feeds the frame cutter.
#pragma once

#include "net/recording_format.h"

// Starts appending to path (UTF-8), created or emptied, with the magic written. 0, or -1 when the
// file cannot be written (nothing is recorded then).
[[nodiscard]] int recording_start(const char* path);
// Ends the recording and closes the file. Any thread.
void recording_stop();
bool recording_active();
// A connection to the quote server begins: frames from here on count their time from now and
// carry the next connection number.
void recording_connection_begins();
// One complete frame as it arrived: its header and its body, written as one frame. A failed write
// ends the recording (a gap would make a replay serve a stream that never was) and says so on the
// status line.
void record_frame(const char* header, int header_length, const char* body, int body_length);
