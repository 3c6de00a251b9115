// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the whole receive path: arbitrary bytes as the socket stream, through the receive
// loop (or the same frame cutter in chosen chunk sizes), frame assembly, inflation and dispatch.
//
// Input: one mode byte, then the stream. Mode bit 0: 1 = the real receive_loop over a socket pair
// whose writer is closed; 0 = frame_feed in chunks whose sizes the other bits pick. Bit 7 sets
// bSkipLastMsg.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "market/dispatch.h"
#include "net/frame.h"
#include "net/session_state.h"
#include "frontends/headless/headless.h"
#include "platform/platform.h"
#include "util/settings.h"

namespace {

// Every message type the program knows, plus "ST", which asks the loop to stop from inside.
const char* const TYPES[] = {"HB", "AH", "LS", "0L", "LE", "CS", "OF", "MI", "OD", "MM", "LO", "T2", "T3",
                             "T1", "TI", "M8", "O2", "SG", "SW", "ES", "HS", "HY", "HE", "ZP"};

// What every handler may rely on: 64 readable fields of at most 63 characters, empty beyond.
void check_fields() {
  for (int i = 0; i < FIELD_SLOTS; ++i)
    if (strnlen(message_field(i), FIELD_SLOT_SIZE) > static_cast<size_t>(FIELD_MAX_CHARS)) std::abort();
  if (message_field(FIELD_SLOTS)[0] != 0) std::abort();
}

void stop_from_handler() {
  check_fields();
  g_session.stop_requested = true;
}

bool setup() {
  if (frame_buffer_init() != 0) std::abort();
  headless::install();
  headless::set_output(nullptr);
  frame_set_end_pause_ms(0);
  for (const char* t : TYPES) register_handler(t, check_fields);
  register_handler("ST", stop_from_handler, HandlerLock::none);
  return true;
}

// Chunk sizes around the header and batch boundaries, and the receive buffer's size.
const int CHUNKS[] = {1, 2, 3, 4, 5, 6, 7, 8, 13, 64, 1000, RECEIVE_BUFFER_SIZE};
constexpr int CHUNK_KINDS = sizeof CHUNKS / sizeof CHUNKS[0];

void run_socket(const uint8_t* data, size_t size) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
  int buffer = 1 << 20;
  setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = send(pair[1], data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;  // the rest would not fit: the stream is cut there
    done += static_cast<size_t>(n);
  }
  close(pair[1]);
  g_session.socket = pair[0];
  receive_loop();
  g_session.socket = -1;
  close(pair[0]);
}

void run_chunks(const uint8_t* data, size_t size, uint8_t mode) {
  frame_receiver_reset();
  int kind = (mode >> 1) % CHUNK_KINDS;
  size_t pos = 0;
  while (pos < size) {
    size_t n = static_cast<size_t>(CHUNKS[kind]);
    if (n > size - pos) n = size - pos;
    if (frame_feed(reinterpret_cast<const char*>(data) + pos, static_cast<int>(n)) < 0) break;
    pos += n;
    kind = (kind + 1 + (mode >> 5)) % CHUNK_KINDS;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setup();
  (void)ready;
  if (size < 1) return 0;
  uint8_t mode = data[0];
  ++data;
  --size;
  headless::clear_boxes();
  g_settings.bSkipLastMsg = (mode & 0x80) ? 1 : 0;
  g_session.stop_requested = false;
  if (mode & 1)
    run_socket(data, size);
  else
    run_chunks(data, size, mode);
  return 0;
}
