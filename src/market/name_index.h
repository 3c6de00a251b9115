// SPDX-License-Identifier: GPL-3.0-or-later
// Hash index from an instrument code to the first record or slot holding it. Internal to the model.
#pragma once

#include <cstdint>
#include <cstring>

#include "market/instruments.h"

uint32_t name_hash(const char* text);

// A code hashed once for both lists' lookups.
struct CodeKey {
  const char* text;
  uint32_t hash;
  uint32_t length;
};
CodeKey code_key(const char* text);
// Empties the index, keeping its memory.
void name_index_clear(NameIndex& index);
// Makes room for items entries at half load at most; 0, or -1 when memory failed (the index is
// then released, and lookups fall back to a scan until the next rebuild).
[[nodiscard]] int name_index_reserve(NameIndex& index, uint32_t items);
// Adds an item that the index does not yet hold under this code.
void name_index_insert(NameIndex& index, uint32_t hash, int32_t item);
void name_index_release(NameIndex& index);

// The item whose key (key_of(item)) equals text, or -1.
template <typename KeyOf>
int32_t name_index_find(const NameIndex& index, const char* text, uint32_t hash, KeyOf key_of) {
  for (uint32_t i = hash & index.mask;; i = (i + 1) & index.mask) {
    const NameIndex::Slot& s = index.slots[i];
    if (s.item < 0) return -1;
    if (s.hash == hash && std::strcmp(key_of(s.item), text) == 0) return s.item;
  }
}
