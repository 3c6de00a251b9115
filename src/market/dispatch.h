// SPDX-License-Identifier: GPL-3.0-or-later
// Message dispatch: frames from the transport are split into fields and handed to the handler of
// their two-letter type; "KO" server messages go to their list (server_messages.h); kinds "2" and "3" are inflated
// and fed back through the same steps. Everything here runs on the network thread.
#pragma once

#include <cstdint>

inline constexpr int FIELD_SLOTS = 64;        // at most 64 fields per message
inline constexpr int FIELD_SLOT_SIZE = 1024;  // one slot; a value holds at most 63 characters
inline constexpr int FIELD_MAX_CHARS = 63;
inline constexpr int INFLATE_CAPACITY = 32768;
// Longest frame body the transport keeps (a longer one is dropped whole), and so the longest text
// that reaches the splitter or the server-message list from the network. Here rather than beside the
// transport because dispatch sizes its buffers by it and lies below the transport.
inline constexpr int FRAME_CAPACITY = 33792;

// Kind, the five length digits and the two type characters of the message being handled.
struct MessageHeader {
  char kind;
  char length[5];
  char type[2];
};
static_assert(sizeof(MessageHeader) == 8);

// A handler reads its fields with message_field(); it runs with the market lock held unless it was
// registered without it (handlers that wait or show a box must not hold the lock).
using MessageHandler = void (*)();
enum class HandlerLock { market, none };

// Sets (or, with nullptr, clears) the handler of a two-character type. The transmission and the
// model register theirs at start; the table is read by the network thread only.
void register_handler(const char* type, MessageHandler handler, HandlerLock lock = HandlerLock::market);
// Removes every handler (tests).
void clear_handlers();

// Field n (0..63) of the current message: its text, empty when the message did not carry it.
const char* message_field(int n);
// The header of the message being handled.
const MessageHeader& current_message_header();

void process_frame(const char* body, int length, char kind);
// As process_frame, for a body followed by FRAME_READ_PADDING readable bytes (the frame buffer): the
// splitter may then read ahead in whole blocks instead of copying the body first.
inline constexpr int FRAME_READ_PADDING = 64;
void process_padded_frame(const char* body, int length, char kind);
int split_fields(const char* text, int length, int slots, int slot_size, char* table, char separator);
// The same split by the byte-at-a-time pass, which split_fields takes only where the block pass
// cannot run (slots under 64 bytes, unpadded texts longer than a frame, builds without SSE2): for
// tests that hold the two against each other.
int split_fields_bytes(const char* text, int length, int slots, int slot_size, char* table, char separator);
void dispatch_message();
// How many changes the handlers made to the model since the start: every handler run under the
// market lock, and the trades, snapshots and history trades of known instruments, whose handlers
// take the lock themselves. A window that paints data as it arrives compares it with the count of
// its last paint. Any thread.
uint32_t model_change_count();
// Counts one change: dispatch does it for the handlers it runs under the market lock; a handler
// that takes the lock itself calls it once it has released it. Network thread.
void note_model_change();
// Called on the network thread after each such change with the new count and the message type
// (its two letters, "T2", ...): a timing trace of the window. nullptr (the default) for none; set before the
// network thread starts.
using ModelChangeTrace = void (*)(uint32_t change, const char* type);
void set_model_change_trace(ModelChangeTrace trace);
void show_server_message(const char* text, int length);
void unpack_compressed_frame(char kind);
