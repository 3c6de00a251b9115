// SPDX-License-Identifier: GPL-3.0-or-later
// Framing, compression, protocol number texts and the recording file of the quote simulator.
#include "sim_wire.h"

#include <zlib.h>

#include <cstring>

#include "quote_sim.h"

namespace qsim {

// record_frame and replay_load place the fields by offsetof, so these offsets are the file layout.
// Reordering the struct stops the build here instead of making existing recordings unreadable.
static_assert(offsetof(SimRecordHeader, time_ms) == 0);
static_assert(offsetof(SimRecordHeader, connection) == 4);
static_assert(offsetof(SimRecordHeader, length) == 8);

void outbox_add(Outbox* box, const char* body, size_t length) {
  box->bytes.append(body, length);
  box->ends.push_back(static_cast<uint32_t>(box->bytes.size()));
}

void outbox_clear(Outbox* box) {
  box->bytes.clear();
  box->ends.clear();
}

size_t outbox_count(const Outbox& box) { return box.ends.size(); }

// Only ends are stored, so a body starts where the previous one ended: bodies of 3 and 5 bytes
// give ends {3, 8}, and body 1 starts at 3 with length 5. `i` must be below outbox_count, and the
// pointer holds only until the box is next changed.
const char* outbox_body(const Outbox& box, size_t i, size_t* length) {
  uint32_t start = i == 0 ? 0 : box.ends[i - 1];
  *length = box.ends[i] - start;
  return box.bytes.data() + start;
}

static void header_append(char kind, size_t length, std::string* out) {
  char head[8];
  // The modulo holds the length to five digits, so the text and its NUL take 7 of the 8 bytes.
  // Only the first 6 are appended, without the NUL.
  std::snprintf(head, sizeof head, "%c%05u", kind, static_cast<unsigned>(length % 100000));
  out->append(head, FRAME_HEADER);
}

void frame_append(char kind, const char* body, size_t length, std::string* out) {
  header_append(kind, length, out);
  out->append(body, length);
}

// zlib stream of `length` bytes into `packed`; the size, or 0 on failure.
static size_t deflate_into(const unsigned char* data, size_t length, std::vector<unsigned char>* packed) {
  // `size` goes into compress2 as the capacity and comes back as the bytes written. `packed` keeps
  // its worst-case size, so callers must use the returned size and not packed->size().
  uLongf size = compressBound(static_cast<uLong>(length));
  packed->resize(size);
  if (compress2(packed->data(), &size, data, static_cast<uLong>(length), Z_DEFAULT_COMPRESSION) != Z_OK)
    return 0;
  return size;
}

int frame_append_compressed(const char* body, size_t length, std::string* out) {
  // The client inflates behind a 6-byte header it writes itself.
  if (length == 0 || length > CLIENT_INFLATE_LIMIT - FRAME_HEADER) return -1;
  std::vector<unsigned char> packed;
  size_t size = deflate_into(reinterpret_cast<const unsigned char*>(body), length, &packed);
  // Checked before header_append, so a failure leaves `out` as it was.
  if (size == 0 || size > CLIENT_FRAME_LIMIT) return -1;
  header_append('2', size, out);
  out->append(reinterpret_cast<const char*>(packed.data()), size);
  return 0;
}

static void batch_flush(const std::string& inner, std::string* out) {
  std::vector<unsigned char> packed;
  size_t size = deflate_into(reinterpret_cast<const unsigned char*>(inner.data()), inner.size(), &packed);
  header_append('3', size, out);
  out->append(reinterpret_cast<const char*>(packed.data()), size);
}

int frame_append_batches(const Outbox& box, size_t first, size_t count, std::string* out) {
  std::string inner;
  int frames = 0;
  for (size_t i = first; i < first + count; ++i) {
    size_t length = 0;
    const char* body = outbox_body(box, i, &length);
    // An inner frame costs its header too: with 29000 bytes collected, a body of 994 reaches
    // exactly 30000 and still fits, while 995 starts a new batch. The empty test keeps a body that
    // is over the limit by itself from flushing an empty batch first.
    if (!inner.empty() && inner.size() + FRAME_HEADER + length > BATCH_LIMIT) {
      batch_flush(inner, out);
      ++frames;
      inner.clear();
    }
    frame_append('1', body, length, &inner);
  }
  if (!inner.empty()) {
    batch_flush(inner, out);
    ++frames;
  }
  return frames;
}

int price_text(char* out, int64_t value, int decimals) {
  // The sign is kept apart because the whole part can be zero: -5000 with 4 decimals is "-0.5000".
  const char* sign = value < 0 ? "-" : "";
  uint64_t v = value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
  unsigned long long whole = v / 10000, frac = v % 10000;
  if (decimals == 4) return std::snprintf(out, 32, "%s%llu.%04llu", sign, whole, frac);
  // Cuts off instead of rounding: 123456 becomes "12.34".
  if (decimals == 2) return std::snprintf(out, 32, "%s%llu.%02llu", sign, whole, frac / 100);
  return std::snprintf(out, 32, "%s%llu", sign, whole);
}

void time_text(char* out, uint32_t seconds) {
  // Wraps at midnight, which keeps the hours to two digits: 86400 gives "000000" and 45296 gives
  // "123456".
  seconds %= 86400;
  std::snprintf(out, 7, "%02u%02u%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

void date_text(char* out, uint32_t yyyymmdd) { std::snprintf(out, 9, "%08u", yyyymmdd % 100000000); }

// Lowest byte first whatever the host's byte order, matching get_u32.
static void put_u32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

static uint32_t get_u32(const unsigned char* p) {
  // The top byte is cast before the shift because it would otherwise promote to a signed int, and
  // 24 places could reach the sign bit.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Replaces an existing file. On success the caller owns the open file; on failure `*out` is not
// set.
int record_open(const char* path, FILE** out) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return -1;
  if (std::fwrite(SIM_RECORD_MAGIC, 1, 8, file) != 8) {
    std::fclose(file);
    return -1;
  }
  *out = file;
  return 0;
}

// A write that stops midway can leave a cut-off record at the end of the file, for which
// replay_load rejects the whole recording.
int record_frame(FILE* file, uint32_t time_ms, uint32_t connection, const char* frame, size_t length) {
  unsigned char head[sizeof(SimRecordHeader)];
  put_u32(head + offsetof(SimRecordHeader, time_ms), time_ms);
  put_u32(head + offsetof(SimRecordHeader, connection), connection);
  put_u32(head + offsetof(SimRecordHeader, length), static_cast<uint32_t>(length));
  if (std::fwrite(head, 1, sizeof head, file) != sizeof head) return -1;
  if (std::fwrite(frame, 1, length, file) != length) return -1;
  return 0;
}

int replay_load(const char* path, uint32_t connection, std::string* bytes,
                std::vector<ReplayFrame>* frames) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return -1;
  std::string all;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) all.append(chunk, n);
  std::fclose(file);
  if (all.size() < 8 || std::memcmp(all.data(), SIM_RECORD_MAGIC, 8) != 0) return -1;
  // Cleared only once the magic matches. A malformed record further on still returns -1 with the
  // earlier frames left in both outputs, so use them only after a 0.
  bytes->clear();
  frames->clear();
  size_t at = 8;
  const auto* p = reinterpret_cast<const unsigned char*>(all.data());
  while (at < all.size()) {
    if (all.size() - at < sizeof(SimRecordHeader)) return -1;
    uint32_t time_ms = get_u32(p + at + offsetof(SimRecordHeader, time_ms));
    uint32_t conn = get_u32(p + at + offsetof(SimRecordHeader, connection));
    uint32_t length = get_u32(p + at + offsetof(SimRecordHeader, length));
    at += sizeof(SimRecordHeader);
    // Compares with the bytes that remain, since adding a length read from the file to `at` could
    // wrap where size_t is 32 bits.
    if (all.size() - at < length) return -1;
    if (conn == connection) {
      // The offset is the size before the append, so the order of these two lines matters. Frames
      // of other connections are skipped, and a connection with none gives 0 and empty outputs.
      frames->push_back({time_ms, static_cast<uint32_t>(bytes->size()), length});
      bytes->append(all, at, length);
    }
    at += length;
  }
  return 0;
}

}  // namespace qsim
