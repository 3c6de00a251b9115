// SPDX-License-Identifier: GPL-3.0-or-later
// The session recording file, shared by the recorder and the replay. It is the quote simulator's
// recording format, so either side can play what the other recorded: the 8-byte magic "QSIMREC1",
// then per frame a 12-byte little-endian header (milliseconds since its connection began, the
// connection's number from 0, the frame's length) and the frame exactly as it arrived (kind, five
// length digits, body). Only frames from the server are written: nothing the client sends, so no
// login and no password, is ever in a recording.
#pragma once

#include <cstdint>

inline constexpr char RECORDING_MAGIC[9] = "QSIMREC1";
inline constexpr int RECORDING_MAGIC_SIZE = 8;
inline constexpr int RECORD_HEADER_SIZE = 12;

inline void put_record_u32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline uint32_t get_record_u32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
