// SPDX-License-Identifier: GPL-3.0-or-later
// Message dispatch: splits each frame into the field table and runs the handler of its type; start
// reading at process_frame. Server messages ("KO") go to their list (server_messages.h), compressed
// kinds are inflated.
#include "market/dispatch.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "market/lock.h"
#include "market/server_messages.h"
#include "platform/platform.h"
#include "util/convert.h"
#include "util/settings.h"
#include "util/text.h"

namespace {

// One registered type. Rows are found through row_of_type, so lookup costs one index per message.
struct HandlerRow {
  MessageHandler handler;  // nullptr: the type was cleared and is ignored again
  HandlerLock lock;        // whether the market lock is held around the handler
};

// The value limit of a slot: 63 characters and a NUL, whatever the slot size above it.
constexpr int VALUE_LIMIT = FIELD_MAX_CHARS + 1;
// Room in front of a kind "2" message for the rebuilt plain header (kind and five digits).
constexpr int PLAIN_HEADER = 6;

// All of this belongs to the network thread (or, in tests, to the one thread feeding frames).
struct DispatchState {
  uint8_t row_of_type[65536];        // type bytes (first << 8 | second) -> row + 1, 0 = none
  HandlerRow rows[255];              // registered types, in order of first registration
  int row_count;                     // rows in use
  MessageHeader header;              // the message being handled
  alignas(64) char fields[FIELD_SLOTS * FIELD_SLOT_SIZE];  // the field table
  int fields_touched;                // slots that may hold a value: those the last message wrote
  uint8_t value_length[FIELD_SLOTS];  // length of each slot's value; the slot is zero after it
  const char* compressed;            // body of the compressed frame being unpacked
  int compressed_length;             // its length
  unsigned char* inflate_buffer;     // INFLATE_CAPACITY bytes and the read padding, taken at the first
                                     // compressed frame and kept
  char server_text[FRAME_CAPACITY + 1];  // working copy of a "KO" body: a whole frame body fits
};

DispatchState g;

const char* const EMPTY_FIELD = "";

int type_key(char a, char b) {
  return (static_cast<unsigned char>(a) << 8) | static_cast<unsigned char>(b);
}

bool is_server_message(const char* type) { return type[0] == 'K' && type[1] == 'O'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Empties the field table. Slot i holds a value in its first value_length[i] bytes and zeros after
// them; nothing writes past byte 64 of a slot, so clearing the touched slots' values restores a
// table of empty fields without a 64 KiB clear per message.
void clear_slot(int i) {
  if (g.value_length[i] == 0) return;
  std::memset(g.fields + i * FIELD_SLOT_SIZE, 0, g.value_length[i] < 16 ? 16 : VALUE_LIMIT);
  g.value_length[i] = 0;
}

void clear_fields() {
  for (int i = 0; i < g.fields_touched; ++i) clear_slot(i);
  g.fields_touched = 0;
}

// Characters that end a field besides the separator: NUL, CR and LF. Indexed by byte.
struct StopTable {
  bool stop[256];
};

constexpr StopTable stop_table_for(char separator) {
  StopTable t{};
  t.stop[0] = t.stop[static_cast<unsigned char>('\r')] = t.stop[static_cast<unsigned char>('\n')] = true;
  t.stop[static_cast<unsigned char>(separator)] = true;
  return t;
}

constexpr StopTable COMMA_STOPS = stop_table_for(',');

// Where a split writes. The field table keeps the length of each slot's value (lengths != nullptr),
// so a value can be stored with one 16-byte store when the new and the old one are short; any other
// table is assumed empty beyond what each store writes, as its owner zeroes it.
struct SplitTarget {
  char* table;
  int slots;
  int slot_size;
  uint8_t* lengths;
};

// Stores a value of n characters in slot i, the rest of its first 64 bytes zero (a slot smaller
// than 64 bytes: the value and its NUL).
void store_value_bytes(const SplitTarget& t, int i, const unsigned char* value, int n) {
  char* slot = t.table + i * t.slot_size;
  std::memcpy(slot, value, static_cast<size_t>(n));
  if (t.slot_size >= VALUE_LIMIT) {
    std::memset(slot + n, 0, static_cast<size_t>(VALUE_LIMIT - n));
    if (t.lengths) t.lengths[i] = static_cast<uint8_t>(n);
  } else {
    slot[n] = 0;
  }
}

// The splitting pass, one byte at a time. Reads only text[0..length): the position `length` counts
// as the terminating NUL, so a body inside a larger buffer (an inner frame of a batch) is never read
// past its end. *touched receives the number of slots written.
int split_bytes(const char* text, int length, const SplitTarget& t, char separator, int* touched) {
  StopTable local{};
  const StopTable* stops = &COMMA_STOPS;
  if (separator != ',') {
    local = stop_table_for(separator);
    stops = &local;
  }
  const int limit = (t.slot_size < VALUE_LIMIT ? t.slot_size : VALUE_LIMIT) - 1;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = s + length;
  int count = 0;
  int slot = 0;
  for (;;) {
    while (s < end && *s == ' ') ++s;
    const unsigned char* start = s;
    while (s < end && !stops->stop[*s]) ++s;
    int n = static_cast<int>(s - start);
    if (n > limit) n = limit;
    while (n > 0 && start[n - 1] == ' ') --n;
    store_value_bytes(t, slot, start, n);
    if (n > 0) ++count;
    ++slot;
    if (s >= end || *s != static_cast<unsigned char>(separator) || slot == t.slots) break;
    ++s;
  }
  *touched = slot;
  return count;
}

#if defined(__SSE2__)

// The same pass on 64-byte blocks: a bit mask of the bytes that end a field, then masked 16-byte
// stores per field. Field lengths vary from message to message, and a byte loop pays a mispredicted
// branch at the end of every field; this pays none. Blocks and stores read up to 64 bytes past the
// text, so the text must be followed by READ_PADDING readable bytes (their content does not matter);
// texts without them are first copied into a padded scratch area, which holds any frame body.
alignas(64) unsigned char scratch[FRAME_CAPACITY + FRAME_READ_PADDING];

uint64_t stop_mask(const unsigned char* block, __m128i separator) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
    __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, separator), _mm_cmpeq_epi8(v, zero)),
                               _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    mask |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(hit))) << (16 * k);
  }
  return mask;
}

// Stores the n characters at value in slot, zeros after them: bytes 0..15 always, bytes 16..63 too
// when whole is set.
inline void store_masked(char* slot, const unsigned char* value, int n, bool whole) {
  const __m128i count = _mm_set1_epi8(static_cast<char>(n));
  const __m128i index0 = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i sixteen = _mm_set1_epi8(16);
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(slot), _mm_and_si128(v, _mm_cmpgt_epi8(count, index0)));
  if (!whole) return;
  __m128i index = index0;
  for (int k = 1; k < 4; ++k) {
    index = _mm_add_epi8(index, sixteen);
    v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(value + 16 * k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(slot + 16 * k), _mm_and_si128(v, _mm_cmpgt_epi8(count, index)));
  }
}

// Tracked: the target is the field table with its value lengths (slot size FIELD_SLOT_SIZE).
template <bool Tracked>
int split_blocks(const unsigned char* s, int length, const SplitTarget& target, char separator, int* touched) {
  // Locals, not the target's members: the stores below are char stores and would make the compiler
  // reload every member after each of them.
  char* const table = target.table;
  uint8_t* const lengths = target.lengths;
  const int slots = target.slots;
  const int slot_size = Tracked ? FIELD_SLOT_SIZE : target.slot_size;
  const __m128i sep = _mm_set1_epi8(separator);
  const unsigned char sep_byte = static_cast<unsigned char>(separator);
  int count = 0;
  int slot = 0;
  int start = 0;
  for (int base = 0;; base += 64) {
    // Fields are taken in order, so start never lies beyond this block's first byte.
    uint64_t mask = stop_mask(s + base, sep);
    int left = length - base;
    // The end of the text ends the last field; bytes after it are not looked at.
    if (left < 64) mask = (mask & ((uint64_t{1} << left) - 1)) | (uint64_t{1} << left);
    while (mask) {
      int end = base + __builtin_ctzll(static_cast<unsigned long long>(mask));
      mask &= mask - 1;
      int a = start;
      while (a < end && s[a] == ' ') ++a;
      int n = end - a;
      if (n > FIELD_MAX_CHARS) n = FIELD_MAX_CHARS;
      while (n > 0 && s[a + n - 1] == ' ') --n;
      char* out = table + slot * slot_size;
      if (Tracked) {
        // A short value over a short one: bytes 16..63 are zero already.
        store_masked(out, s + a, n, n >= 16 || lengths[slot] >= 16);
        lengths[slot] = static_cast<uint8_t>(n);
      } else {
        store_masked(out, s + a, n, true);
      }
      count += n > 0;
      ++slot;
      if (end == length || s[end] != sep_byte || slot == slots) {
        *touched = slot;
        return count;
      }
      start = end + 1;
    }
  }
}

#endif

// padded: the text is followed by FRAME_READ_PADDING readable bytes. bytes_only: the byte loop
// whatever the build and the target, for tests that hold the two passes against each other.
int split_into(const char* text, int length, const SplitTarget& target, char separator, bool padded,
               bool bytes_only, int* touched) {
  *touched = 0;
  if (!text || !target.table || length < 3 || target.slot_size < 2 || target.slots <= 0) return 0;
  SplitTarget t = target;
  if (t.slots > FIELD_SLOTS) t.slots = FIELD_SLOTS;
#if defined(__SSE2__)
  if (!bytes_only && t.slot_size >= VALUE_LIMIT) {
    const unsigned char* blocks = reinterpret_cast<const unsigned char*>(text);
    if (!padded && length <= FRAME_CAPACITY) {
      std::memcpy(scratch, text, static_cast<size_t>(length));
      blocks = scratch;
      padded = true;
    }
    if (padded) {
      if (t.lengths && t.slot_size == FIELD_SLOT_SIZE) return split_blocks<true>(blocks, length, t, separator, touched);
      return split_blocks<false>(blocks, length, t, separator, touched);
    }
  }
#endif
  return split_bytes(text, length, t, separator, touched);
}

// Splits one message body into the field table. The touched slots are rewritten whole, so only the
// slots the previous message used beyond them need clearing.
void split_message(const char* text, int length, bool padded) {
  int touched = 0;
  split_into(text, length, SplitTarget{g.fields, FIELD_SLOTS, FIELD_SLOT_SIZE, g.value_length}, ',', padded, false,
             &touched);
  for (int i = touched; i < g.fields_touched; ++i) clear_slot(i);
  g.fields_touched = touched;
}

// Kind and five length digits of the current header, from a frame's announced length.
void set_header_frame(char kind, int length) {
  g.header.kind = kind;
  int v = length < 0 ? 0 : length > 99999 ? 99999 : length;
  for (int i = 4; i >= 0; --i) {
    g.header.length[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

// The type characters of a body of `length` bytes; a body shorter than two gives NULs in their place.
void set_header_type(const char* body, int length) {
  g.header.type[0] = length > 0 ? body[0] : 0;
  g.header.type[1] = length > 1 ? body[1] : 0;
}

unsigned char* inflate_buffer() {
  if (!g.inflate_buffer) g.inflate_buffer = static_cast<unsigned char*>(std::calloc(INFLATE_CAPACITY + FRAME_READ_PADDING, 1));
  return g.inflate_buffer;
}

// Inflates the pending compressed body into buffer[0..capacity); the inflated size, or -1 when the
// stream is not valid zlib or does not fit (a stream that inflates beyond capacity is dropped whole).
int inflate_into(unsigned char* buffer, int capacity) {
  if (!g.compressed || g.compressed_length <= 0) return -1;
  uLongf out_length = static_cast<uLongf>(capacity);
  int rc = uncompress(buffer, &out_length, reinterpret_cast<const Bytef*>(g.compressed),
                      static_cast<uLong>(g.compressed_length));
  if (rc != Z_OK) return -1;
  return static_cast<int>(out_length);
}

// Kind "2": one message, rebuilt as a plain frame (outer kind "1" header, then the inflated body).
void unpack_single(unsigned char* buffer) {
  int inflated = inflate_into(buffer + PLAIN_HEADER, INFLATE_CAPACITY - PLAIN_HEADER);
  if (inflated < 0) return;
  buffer[0] = '1';
  std::memcpy(buffer + 1, g.header.length, 5);
  const char* frame = reinterpret_cast<const char*>(buffer);
  g.header.kind = '1';
  set_header_type(frame + PLAIN_HEADER, inflated);
  if (is_server_message(g.header.type)) {
    clear_fields();
    show_server_message(frame + PLAIN_HEADER, inflated);
    return;
  }
  // The whole frame is split, header included: field 0 then carries the header before the type,
  // which no handler reads.
  split_message(frame, PLAIN_HEADER + inflated, true);
  dispatch_message();
}

// Kind "3": a batch of complete frames, each a 6-byte header and its body. A frame whose announced
// length runs past the inflated data ends the batch; so does a length that is negative.
void unpack_batch(unsigned char* buffer) {
  int inflated = inflate_into(buffer, INFLATE_CAPACITY);
  if (inflated < 0) return;
  const char* data = reinterpret_cast<const char*>(buffer);
  int pos = 0;
  while (inflated - pos >= 8) {
    const char* frame = data + pos;
    std::memcpy(&g.header, frame, sizeof g.header);
    // The digits are followed by the body, which may start with digits too: read exactly five.
    char digits[6];
    std::memcpy(digits, frame + 1, 5);
    digits[5] = 0;
    int length = parse_int(digits);
    if (length < 0 || length > inflated - pos - PLAIN_HEADER) break;
    const char* body = frame + PLAIN_HEADER;
    if (is_server_message(g.header.type)) {
      if (length > 6) show_server_message(body, length);
    } else {
      split_message(body, length, true);
      dispatch_message();
    }
    pos += PLAIN_HEADER + length;
  }
}

}  // namespace

void register_handler(const char* type, MessageHandler handler, HandlerLock lock) {
  if (!type || !type[0] || !type[1]) return;
  // Server messages are taken out before dispatch; a handler for them could never run.
  if (is_server_message(type)) return;
  int key = type_key(type[0], type[1]);
  int row = g.row_of_type[key];
  if (row == 0) {
    if (!handler || g.row_count >= static_cast<int>(sizeof g.rows / sizeof g.rows[0])) return;
    row = ++g.row_count;
    g.row_of_type[key] = static_cast<uint8_t>(row);
  }
  g.rows[row - 1] = {handler, lock};
}

void clear_handlers() {
  std::memset(g.row_of_type, 0, sizeof g.row_of_type);
  std::memset(g.rows, 0, sizeof g.rows);
  g.row_count = 0;
}

const char* message_field(int n) {
  if (n < 0 || n >= FIELD_SLOTS) return EMPTY_FIELD;
  return g.fields + n * FIELD_SLOT_SIZE;
}

const MessageHeader& current_message_header() { return g.header; }

namespace {

void process(const char* body, int length, char kind, bool padded) {
  if (!body || length < 0) return;
  set_header_frame(kind, length);
  if (kind == '1') {
    set_header_type(body, length);
    if (is_server_message(g.header.type)) {
      clear_fields();
      show_server_message(body, length);
      return;
    }
    split_message(body, length, padded);
    dispatch_message();
  } else if (kind == '2' || kind == '3') {
    g.compressed = body;
    g.compressed_length = length;
    unpack_compressed_frame(kind);
    g.compressed = nullptr;
    g.compressed_length = 0;
  }
}

}  // namespace

void process_frame(const char* body, int length, char kind) { process(body, length, kind, false); }

void process_padded_frame(const char* body, int length, char kind) { process(body, length, kind, true); }

namespace {

int split_table(const char* text, int length, int slots, int slot_size, char* table, char separator,
                bool bytes_only) {
  int touched = 0;
  bool own = table == g.fields;
  int count = split_into(text, length, SplitTarget{table, slots, slot_size, own ? g.value_length : nullptr},
                         separator, false, bytes_only, &touched);
  if (own && touched > g.fields_touched) g.fields_touched = touched;
  return count;
}

}  // namespace

int split_fields(const char* text, int length, int slots, int slot_size, char* table, char separator) {
  return split_table(text, length, slots, slot_size, table, separator, false);
}

int split_fields_bytes(const char* text, int length, int slots, int slot_size, char* table, char separator) {
  return split_table(text, length, slots, slot_size, table, separator, true);
}

namespace {
std::atomic<uint32_t> g_model_changes{0};  // changes counted (note_model_change); NET writes, any thread reads
ModelChangeTrace g_change_trace = nullptr;
}  // namespace

uint32_t model_change_count() { return g_model_changes.load(std::memory_order_relaxed); }

void set_model_change_trace(ModelChangeTrace trace) { g_change_trace = trace; }

void note_model_change() {
  // One writer (the network thread): a plain store, not a locked read-modify-write per message.
  const uint32_t change = g_model_changes.load(std::memory_order_relaxed) + 1;
  g_model_changes.store(change, std::memory_order_relaxed);
  if (g_change_trace) g_change_trace(change, g.header.type);
}

void dispatch_message() {
  int row = g.row_of_type[type_key(g.header.type[0], g.header.type[1])];
  if (row == 0) return;
  const HandlerRow& r = g.rows[row - 1];
  if (!r.handler) return;
  if (r.lock == HandlerLock::market) {
    {
      MarketGuard guard(market_lock());
      r.handler();
    }
    note_model_change();
  } else {
    r.handler();
  }
}

void show_server_message(const char* text, int length) {
  if (!text || length < 4) return;
  if (length > FRAME_CAPACITY) length = FRAME_CAPACITY;
  char* t = g.server_text;
  std::memcpy(t, text, static_cast<size_t>(length));
  int n = length;
  // A trailing "##" is the server's habit of ending a message; it is not a line break.
  if (t[n - 1] == '#' && t[n - 2] == '#') n -= 2;
  t[n] = 0;
  int after_last = -1;
  for (int i = 0; i + 1 < n;) {
    if (t[i] == '#' && t[i + 1] == '#') {
      t[i] = '\r';
      t[i + 1] = '\n';
      i += 2;
      after_last = i;
    } else {
      ++i;
    }
  }
  // Only messages that carry a line break are meant for the user.
  if (after_last < 0) return;
  // A number after the last break identifies the message, so a repeated one can be suppressed.
  uint32_t kept_number = 0;
  if (after_last < n && is_digit(t[after_last])) {
    int32_t number = parse_int(t + after_last);
    if (number > 0) {
      kept_number = static_cast<uint32_t>(number);
      if (g_settings.bSkipLastMsg.load() && static_cast<uint32_t>(number) == g_settings.nLastMsg.load())
        return;
      g_settings.nLastMsg.store(static_cast<uint32_t>(number));
    }
  }
  bool all_digits = true;
  for (int i = after_last; i < n; ++i)
    if (!is_digit(t[i])) {
      all_digits = false;
      break;
    }
  if (all_digits) {
    n = after_last;
    t[n] = 0;
    if (n < 4) return;
  }
  // Kept and told without waiting for anyone: the data goes on while the person is away.
  keep_server_message(t + 3, kept_number);
}

void unpack_compressed_frame(char kind) {
  if (kind != '2' && kind != '3') return;
  unsigned char* buffer = inflate_buffer();
  if (!buffer) {
    platform_notice_box("Brak pamięci"_pl, "ZP", MB_ICONEXCLAMATION | MB_TOPMOST);
    return;
  }
  if (kind == '2')
    unpack_single(buffer);
  else
    unpack_batch(buffer);
}
