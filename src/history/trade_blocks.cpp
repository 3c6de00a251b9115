// SPDX-License-Identifier: GPL-3.0-or-later
// Trades in blocks of differences: see trade_blocks.h.
#include "history/trade_blocks.h"

#include <cstddef>

namespace {

void put_varint(std::vector<uint8_t>* out, uint64_t v) {
  while (v >= 0x80) {
    out->push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out->push_back(static_cast<uint8_t>(v));
}

void put_difference(std::vector<uint8_t>* out, int64_t now, int64_t before) {
  const int64_t d = now - before;
  put_varint(out, d >= 0 ? static_cast<uint64_t>(d) << 1 : (static_cast<uint64_t>(-(d + 1)) << 1) | 1);
}

// The reading side: a cursor over the stored bytes that refuses to run past them.
struct Reader {
  const uint8_t* at;
  const uint8_t* end;

  bool varint(uint64_t* v) {
    if (at != end && *at < 0x80) {  // most fields of a quiet market take one byte
      *v = *at++;
      return true;
    }
    uint64_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      if (at == end) return false;
      const uint8_t b = *at++;
      value |= static_cast<uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) {
        *v = value;
        return true;
      }
    }
    return false;  // longer than any field's record
  }
  // before + the stored difference, within [low, high].
  bool difference(int64_t before, int64_t low, int64_t high, int64_t* v) {
    uint64_t z;
    if (!varint(&z)) return false;
    const int64_t d = (z & 1) ? -static_cast<int64_t>(z >> 1) - 1 : static_cast<int64_t>(z >> 1);
    *v = before + d;
    return *v >= low && *v <= high;
  }
};

constexpr int64_t U32_MAX = 0xFFFFFFFFll;
constexpr int64_t I32_MIN = -2147483648ll, I32_MAX = 2147483647ll;

}  // namespace

bool trade_block_has_room(const TradeBlock& b) {
  return b.bytes.empty() || b.bytes.size() + TRADE_RECORD_MAX <= static_cast<size_t>(TRADE_BLOCK_BYTES);
}

void trade_block_append(TradeBlock* b, const TradeEntry& t) {
  if (b->bytes.empty()) {
    b->bytes.reserve(TRADE_BLOCK_BYTES);
    b->bytes.push_back(TRADE_BLOCK_FORMAT);
    b->last = TradeEntry{};
  }
  put_difference(&b->bytes, t.time, b->last.time);
  put_difference(&b->bytes, t.trade_no, b->last.trade_no);
  put_difference(&b->bytes, t.price, b->last.price);
  b->bytes.push_back(t.price_x);
  put_varint(&b->bytes, t.volume);
  put_difference(&b->bytes, t.open_interest, b->last.open_interest);
  b->last = t;
  ++b->count;
}

void trade_block_clear(TradeBlock* b) {
  b->bytes.clear();
  b->count = 0;
  b->last = TradeEntry{};
}

int trade_block_decode(const uint8_t* data, int size, std::vector<TradeEntry>* out) {
  if (!data || size < 1 || data[0] != TRADE_BLOCK_FORMAT) return -1;
  // Room for the most records the bytes can hold (six bytes the shortest), written in place and
  // cut to those read: a push a trade cost as much as the decoding.
  const size_t first = out->size();
  out->resize(first + static_cast<size_t>(size - 1) / 6);
  TradeEntry* next = out->data() + first;
  Reader r{data + 1, data + size};
  TradeEntry last{};
  while (r.at != r.end) {
    int64_t time, no, price, oi;
    uint64_t volume;
    if (!r.difference(last.time, 0, U32_MAX, &time) || !r.difference(last.trade_no, 0, U32_MAX, &no) ||
        !r.difference(last.price, I32_MIN, I32_MAX, &price) || r.at == r.end) {
      out->resize(first);
      return -1;
    }
    const uint8_t price_x = *r.at++;
    if (!r.varint(&volume) || volume > static_cast<uint64_t>(U32_MAX) ||
        !r.difference(last.open_interest, 0, U32_MAX, &oi)) {
      out->resize(first);
      return -1;
    }
    last = TradeEntry{static_cast<uint32_t>(time), static_cast<uint32_t>(no), static_cast<int32_t>(price), price_x,
                      static_cast<uint32_t>(volume), static_cast<uint32_t>(oi)};
    *next++ = last;
  }
  const size_t count = static_cast<size_t>(next - (out->data() + first));
  out->resize(first + count);
  return static_cast<int>(count);
}
