// SPDX-License-Identifier: GPL-3.0-or-later
// Open-addressing hash index from instrument codes to record or slot numbers, used by both lists.
#include "market/name_index.h"

#include <cstdlib>

// FNV-1a: codes are short, so a byte loop is as fast as anything wider.
uint32_t name_hash(const char* text) { return code_key(text).hash; }

CodeKey code_key(const char* text) {
  uint32_t h = 2166136261u;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (; *p; ++p) h = (h ^ *p) * 16777619u;
  return {text, h ^ (h >> 15), static_cast<uint32_t>(p - reinterpret_cast<const unsigned char*>(text))};
}

void name_index_clear(NameIndex& index) {
  if (!index.slots) return;
  for (uint32_t i = 0; i <= index.mask; ++i) index.slots[i] = {0, -1};
  index.used = 0;
}

void name_index_release(NameIndex& index) {
  std::free(index.slots);
  index = NameIndex{};
}

static void place(NameIndex::Slot* slots, uint32_t mask, uint32_t hash, int32_t item) {
  uint32_t i = hash & mask;
  while (slots[i].item >= 0) i = (i + 1) & mask;
  slots[i] = {hash, item};
}

int name_index_reserve(NameIndex& index, uint32_t items) {
  uint32_t want = 256;
  while (want < items * 2 + 2) {
    if (want >= 0x40000000u) {
      name_index_release(index);
      return -1;
    }
    want *= 2;
  }
  if (index.slots && index.mask + 1 >= want) return 0;
  auto* slots = static_cast<NameIndex::Slot*>(std::malloc(sizeof(NameIndex::Slot) * want));
  if (!slots) {
    name_index_release(index);
    return -1;
  }
  for (uint32_t i = 0; i < want; ++i) slots[i] = {0, -1};
  // Each code is held once (by its first record), so re-placing in any order keeps the answers.
  if (index.slots)
    for (uint32_t i = 0; i <= index.mask; ++i)
      if (index.slots[i].item >= 0) place(slots, want - 1, index.slots[i].hash, index.slots[i].item);
  std::free(index.slots);
  index.slots = slots;
  index.mask = want - 1;
  return 0;
}

void name_index_insert(NameIndex& index, uint32_t hash, int32_t item) {
  place(index.slots, index.mask, hash, item);
  ++index.used;
}
