// SPDX-License-Identifier: GPL-3.0-or-later
// Frame transport: cuts the byte stream from the quote server into frames (a 6-byte header of kind
// and five length digits, then the body) for message dispatch and the recording, and sends
// length-prefixed messages. The bytes come from the session's socket or from a replay, whichever
// holds the frame cutter as its source.
#pragma once

#include <cstdint>

#include "market/dispatch.h"  // FRAME_CAPACITY, the longest body kept; longer ones are dropped

inline constexpr int FRAME_HEADER_SIZE = 6;
inline constexpr int RECEIVE_BUFFER_SIZE = 18432;    // most bytes one receive asks for
inline constexpr int SEND_BUFFER_SIZE = 256;
inline constexpr int MESSAGE_TEXT_MAX = SEND_BUFFER_SIZE - 5;  // 4 length digits, the text, a NUL

// The frame buffer lives from start to exit. Init returns 0, or -1 when the memory cannot be had.
[[nodiscard]] int frame_buffer_init();
void frame_buffer_free();

// Installs send_message and set_status_text as the model's road to the transmission, and the
// server heartbeat "HB" as a reset of the silence counter.
void frame_link_init();

// Who feeds the frame cutter: the network thread with what its socket receives, or a replay with
// what a recording holds. One at a time: two streams would mix in one frame buffer. The feeder
// claims the cutter on the user-interface thread before its thread starts; the claim fails while
// another holds it. The thread releases it as its last act (or the start, when the thread could
// not be had).
enum class FrameSource : uint8_t { none, socket, replay };
[[nodiscard]] bool claim_frame_source(FrameSource source);
void release_frame_source(FrameSource source);
FrameSource frame_source();

// Receives from g_session.socket and hands every complete frame to process_frame, in order, until
// a stop is requested, the server closes the connection or the socket fails.
void receive_loop();

// Adds n bytes of the current frame's body to the frame buffer; when body_length bytes are in,
// processes the frame and empties the buffer. Returns 1 when a frame was completed, else 0.
int assemble_frame(const char* chunk, int n, int body_length);

// The frame cutter the receive loop runs on every chunk it receives. reset starts a new stream in
// the header phase with an empty frame buffer. feed returns the number of frames completed, or -1
// when a stop request ended the chunk early (the rest of the chunk is not processed).
void frame_receiver_reset();
int frame_feed(const char* bytes, int n);
// A new connection's stream begins: the cutter is reset and the recording counts a new connection
// (the first of a recording lets go of the trades kept, recording.h).
void frame_stream_begins();

// Sends the 4-digit length and text as one message with one send. Returns the bytes sent, -1 on a
// socket error, 0 when there is no socket or the text is longer than MESSAGE_TEXT_MAX (nothing sent).
[[nodiscard]] int send_message(const char* text);

// The pause before a lost connection is reported (1000 ms); tests and tools may shorten it.
void frame_set_end_pause_ms(unsigned ms);
