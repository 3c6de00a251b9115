// SPDX-License-Identifier: GPL-3.0-or-later
// Wire forms of the simulator: message bodies collected per round, server frames (plain, compressed
// single, compressed batch), the number and time texts of the protocol, and the recording file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qsim {

inline constexpr size_t FRAME_HEADER = 6;          // kind + five length digits
inline constexpr size_t CLIENT_FRAME_LIMIT = 33792;  // the client's frame buffer
inline constexpr size_t CLIENT_INFLATE_LIMIT = 32768;  // the client's inflate buffer
// Inflated bytes per kind "3" batch: below the client's inflate buffer with room to spare.
inline constexpr size_t BATCH_LIMIT = 30000;

// Message bodies (type, fields) of one round for one client, in order.
struct Outbox {
  std::string bytes;           // the bodies back to back
  std::vector<uint32_t> ends;  // end offset of each body in `bytes`
};

void outbox_add(Outbox* box, const char* body, size_t length);
void outbox_clear(Outbox* box);
size_t outbox_count(const Outbox& box);
// Body i: pointer and length.
const char* outbox_body(const Outbox& box, size_t i, size_t* length);

// Appends a frame of `kind` ("1", or anything for junk) with `body` to `out`.
void frame_append(char kind, const char* body, size_t length, std::string* out);
// Appends a kind "2" frame holding the zlib stream of one body; -1 when it cannot be compressed
// within the client's limits (nothing appended).
int frame_append_compressed(const char* body, size_t length, std::string* out);
// Appends kind "3" frames holding bodies [first, first + count) as inner kind "1" frames, as many
// frames as the batch limit needs. Returns the number of frames appended.
int frame_append_batches(const Outbox& box, size_t first, size_t count, std::string* out);

// Price text of a value in 1/10 000 with 0, 2 or 4 decimals ("12.34", "3.4712", "2641"); negative
// values keep their sign, so -200 000 with 2 decimals is "-20.00", the order code the client reads as
// -2000 hundredths. Returns the length.
int price_text(char* out, int64_t value, int decimals);
// "HHMMSS" of seconds since midnight and "YYYYMMDD" of a date; both write 7 or 9 bytes with the NUL.
void time_text(char* out, uint32_t seconds);
void date_text(char* out, uint32_t yyyymmdd);

// Recording: the magic, then a header and the frame bytes per record.
[[nodiscard]] int record_open(const char* path, FILE** out);
[[nodiscard]] int record_frame(FILE* file, uint32_t time_ms, uint32_t connection, const char* frame, size_t length);

// One recorded frame kept for replay.
struct ReplayFrame {
  uint32_t time_ms;  // when it was sent, after the accept
  uint32_t offset;   // into the replay bytes
  uint32_t length;
};

// Reads the frames of one connection from a recording; -1 when the file is missing or malformed.
[[nodiscard]] int replay_load(const char* path, uint32_t connection, std::string* bytes,
                std::vector<ReplayFrame>* frames);

}  // namespace qsim
