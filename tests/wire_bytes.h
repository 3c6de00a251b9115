// SPDX-License-Identifier: GPL-3.0-or-later
// Frames as the quote server sends them, for the tests that feed the transport or the dispatcher
// real bytes: a kind, five length digits, the body; kinds "2" and "3" carry zlib-compressed bytes.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>

inline std::string zlib_bytes(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                     static_cast<uLong>(text.size())),
            Z_OK);
  out.resize(size);
  return out;
}

// A complete frame of the given kind: header with five length digits, then the body.
inline std::string frame(char kind, const std::string& body) {
  char header[7];
  std::snprintf(header, sizeof header, "%c%05zu", kind, body.size());
  return header + body;
}
