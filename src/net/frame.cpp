// SPDX-License-Identifier: GPL-3.0-or-later
// Frame transport over the session's TCP socket: receive_loop cuts frames, send_message sends.
#include "net/frame.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "market/dispatch.h"
#include "market/link.h"
#include "market/trades.h"
#include "net/recording.h"
#include "net/session_state.h"
#include "net/socket_errors.h"
#include "net/status.h"
#include "platform/platform.h"
#include "util/convert.h"
#include "util/format.h"
#include "util/text.h"

namespace {

enum class Phase { header, body };

// The receive side; all of it belongs to the network thread.
struct Receiver {
  char header[FRAME_HEADER_SIZE + 1];  // the current frame's header, NUL after the sixth byte
  int header_count;                    // header bytes received so far, 0..6
  Phase phase;                         // what the next bytes belong to
  int body_length;                     // announced length of the current body
  int body_remaining;                  // bytes of the current body still to come
  int assembled;                       // body bytes in the frame buffer so far
  char* frame_buffer;                  // FRAME_CAPACITY bytes, a NUL and read padding; start to exit
  char receive_buffer[RECEIVE_BUFFER_SIZE];  // what the last receive brought, cut into frames in order
};

Receiver rx;

// One lock around building and sending a message: the send buffer is shared, and each message must
// be on the socket whole before another starts.
std::mutex send_lock;
char send_buffer[SEND_BUFFER_SIZE];

std::atomic<unsigned> end_pause_ms{1000};

std::atomic<FrameSource> source{FrameSource::none};

bool stop_requested() { return g_session.stop_requested.load(std::memory_order_relaxed); }

// Waits before a lost connection is reported, so a reconnect storm cannot outpace the user; a stop
// request cuts the wait short. Returns false when a stop came.
bool end_pause() { return pause_unless_stopped(end_pause_ms.load()); }

// The body length of a complete header. The digits are text from the server: a sign or a
// non-digit may make them read short, zero or negative; anything below 1 counts as 0.
int header_body_length() {
  rx.header[FRAME_HEADER_SIZE] = 0;
  int32_t length = parse_int(rx.header + 1);
  return length > 0 ? length : 0;
}

void start_header() {
  rx.phase = Phase::header;
  rx.header_count = 0;
  std::memset(rx.header, 0, sizeof rx.header);
}

void heartbeat() { g_session.silence_ticks.store(0); }

}  // namespace

int frame_buffer_init() {
  if (rx.frame_buffer) return 0;
  // Room for the NUL after the longest body, and for the splitter's read-ahead past it.
  rx.frame_buffer = static_cast<char*>(std::calloc(FRAME_CAPACITY + 1 + FRAME_READ_PADDING, 1));
  return rx.frame_buffer ? 0 : -1;
}

void frame_buffer_free() {
  std::free(rx.frame_buffer);
  rx.frame_buffer = nullptr;
  rx.assembled = 0;
}

bool claim_frame_source(FrameSource claimant) {
  FrameSource free = FrameSource::none;
  return claimant != FrameSource::none && source.compare_exchange_strong(free, claimant);
}

void release_frame_source(FrameSource holder) {
  FrameSource held = holder;
  (void)source.compare_exchange_strong(held, FrameSource::none);
}

FrameSource frame_source() { return source.load(); }

void frame_link_init() {
  static const MarketLink link = {send_message, set_status_text};
  set_market_link(&link);
  register_handler("HB", heartbeat, HandlerLock::none);
}

void frame_receiver_reset() {
  start_header();
  rx.body_length = 0;
  rx.body_remaining = 0;
  rx.assembled = 0;
}

int assemble_frame(const char* chunk, int n, int body_length) {
  if (body_length <= 0 || body_length > FRAME_CAPACITY) return 0;
  if (!rx.frame_buffer || !chunk || n < 0 || n > body_length - rx.assembled) return 0;
  std::memcpy(rx.frame_buffer + rx.assembled, chunk, static_cast<size_t>(n));
  rx.assembled += n;
  rx.frame_buffer[rx.assembled] = 0;
  if (rx.assembled < body_length) return 0;
  rx.assembled = 0;
  // Recorded before it is handled: a handler may stop the transmission, and the frame did arrive.
  record_frame(rx.header, FRAME_HEADER_SIZE, rx.frame_buffer, body_length);
  process_padded_frame(rx.frame_buffer, body_length, rx.header[0]);
  return 1;
}

namespace {

int feed_frames(const char* bytes, int n) {
  int completed = 0;
  int pos = 0;
  while (pos < n) {
    if (rx.phase == Phase::header) {
      int take = FRAME_HEADER_SIZE - rx.header_count;
      if (take > n - pos) take = n - pos;
      std::memcpy(rx.header + rx.header_count, bytes + pos, static_cast<size_t>(take));
      rx.header_count += take;
      pos += take;
      if (rx.header_count < FRAME_HEADER_SIZE) break;
      int length = header_body_length();
      // A header announcing no body carries nothing; the next bytes are the next header.
      if (length == 0) {
        start_header();
        continue;
      }
      rx.body_length = length;
      rx.body_remaining = length;
      rx.phase = Phase::body;
    } else {
      int take = rx.body_remaining;
      if (take > n - pos) take = n - pos;
      completed += assemble_frame(bytes + pos, take, rx.body_length);
      rx.body_remaining -= take;
      pos += take;
      if (rx.body_remaining == 0) {
        start_header();
        // A handler (or the user-interface thread) may have asked to stop: the rest is not handled.
        if (stop_requested()) return -1;
      }
    }
  }
  return completed;
}

}  // namespace

int frame_feed(const char* bytes, int n) {
  const uint32_t before = model_change_count();
  const int completed = feed_frames(bytes, n);
  // Once for all the messages of one receive: a window in live refresh paints them together.
  if (model_change_count() != before) platform_data_changed();
  return completed;
}

void frame_stream_begins() {
  frame_receiver_reset();
  // Trades kept from before would be resumed, not downloaded, and a replay of the recording could
  // not rebuild them.
  if (recording_connection_begins()) forget_stored_trades();
}

void receive_loop() {
  frame_stream_begins();
  for (;;) {
    ssize_t n = recv(g_session.socket.load(), rx.receive_buffer, sizeof rx.receive_buffer, 0);
    if (stop_requested()) return;
    if (n == 0) {
      if (end_pause()) set_status_text("Serwer zerwał połączenie"_pl);
      return;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      set_status_text(socket_error_text(last_socket_error()));
      end_pause();
      return;
    }
    set_transmission_icon(ICON_RECEIVING);
    g_session.silence_ticks.store(0, std::memory_order_relaxed);
    if (frame_feed(rx.receive_buffer, static_cast<int>(n)) < 0) return;
  }
}

int send_message(const char* text) {
  if (!text) return 0;
  size_t length = strnlen(text, MESSAGE_TEXT_MAX + 1);
  if (length > static_cast<size_t>(MESSAGE_TEXT_MAX)) return 0;
  std::lock_guard<std::mutex> guard(send_lock);
  int fd = g_session.socket.load();
  if (fd < 0) return 0;
  std::memcpy(send_buffer, format_int(static_cast<int32_t>(length), 4, false), 4);
  std::memcpy(send_buffer + 4, text, length);
  send_buffer[4 + length] = 0;
  ssize_t sent = send(fd, send_buffer, 4 + length, MSG_NOSIGNAL);
  return sent < 0 ? -1 : static_cast<int>(sent);
}

void frame_set_end_pause_ms(unsigned ms) { end_pause_ms.store(ms); }
