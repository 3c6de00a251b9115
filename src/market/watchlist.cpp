// SPDX-License-Identifier: GPL-3.0-or-later
// The watch list: lookups through the code index, the user's commands (add, remove, move, sort,
// offer lines), the flash decay of the ticker and the subscription messages.
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "market/alerts.h"
#include "market/instruments.h"
#include "market/link.h"
#include "market/lock.h"
#include "market/model_internal.h"
#include "market/name_index.h"
#include "market/watch_lists.h"
#include "platform/platform.h"
#include "util/name_match.h"
#include "util/settings.h"
#include "util/text.h"
#include "util/version.h"

namespace {

constexpr int SUBSCRIPTION_CAP = 256;  // longest text: "SA", 63-character code, number, market, date
constexpr uint32_t RESUME_WINDOW = 900;  // seconds after the last stored trade that "SA" may resume

const char* const currency_pairs[] = {"EURUSD", "EURCHF", "EURGBP", "EURPLN", "CHFUSD", "GBPEUR",
                                      "GBPUSD", "USDPLN", "CHFPLN", "GBPPLN", "GBPCHF", "CHFJPY"};

bool is_currency_pair(const char* text) {
  for (const char* pair : currency_pairs)
    if (equal_nocase(text, pair) == 0) return true;
  return false;
}

const char* slot_key(int32_t slot) { return g_watch.slots[slot].short_name; }

bool used(int slot) { return g_watch.slots[slot].short_name[0] != 0; }

// Number of used slots (they form a prefix).
int used_count() {
  int n = 0;
  while (n < WATCH_SLOTS && used(n)) ++n;
  return n;
}

// The ordering key of the name mode: the code in short-name mode, else the full name.
const char* sort_key(const WatchEntry& e) { return g_settings.wNameMode == 1 ? e.short_name : e.full_name; }

// a must come after b: the pair is out of order.
bool after(int a, int b) { return compare_names(sort_key(g_watch.slots[a]), sort_key(g_watch.slots[b])) == -1; }

// Slot moves carry the side tables (trade arrays, limit marks) along.
void swap_slots(int a, int b) {
  WatchEntry t = g_watch.slots[a];
  g_watch.slots[a] = g_watch.slots[b];
  g_watch.slots[b] = t;
  TradeEntry* p = g_watch.trades[a];
  g_watch.trades[a] = g_watch.trades[b];
  g_watch.trades[b] = p;
  const uint8_t said = g_watch.limit_said[a];
  g_watch.limit_said[a] = g_watch.limit_said[b];
  g_watch.limit_said[b] = said;
}

// Slot from goes to position to (to < from); the slots between move one place down.
void move_slot_up_to(int from, int to) {
  for (int i = from; i > to; --i) swap_slots(i, i - 1);
}

// Stable adjacent-swap sort of slots [0, n): the result is the one the repeated "swap the first
// out-of-order pair" gives, because compare_names is a consistent ordering.
void sort_range(int n, bool (*out_of_order)(int, int)) {
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && out_of_order(j - 1, j); --j) swap_slots(j - 1, j);
}

bool pinned(int slot) { return (g_watch.slots[slot].pin_flags & WATCH_PINNED) != 0; }

// Sorts the used slots: all by name, then the pinned ones to the front, in name order.
void sort_slots() {
  int n = used_count();
  sort_range(n, after);
  for (;;) {
    int i = 1;
    while (i < n && !(pinned(i) && !pinned(i - 1))) ++i;
    if (i >= n) break;
    move_slot_up_to(i, 0);
  }
  int p = 0;
  while (p < n && pinned(p)) ++p;
  sort_range(p, after);
  watch_index_rebuild();
}

// Appends value in decimal, zero-padded to min_digits, to the text in out.
void append_uint(char* out, size_t cap, uint32_t value, int min_digits) {
  char digits[12];
  auto r = std::to_chars(digits, digits + sizeof digits - 1, value);  // 10 digits at most
  *r.ptr = 0;
  for (int pad = min_digits - static_cast<int>(r.ptr - digits); pad > 0; --pad) append_text(out, cap, "0");
  append_text(out, cap, digits);
}

// Sends texts built under the lock, one message each, after the lock is released.
int send_texts(const char* texts, int count) {
  int sent = 0;
  for (int i = 0; i < count; ++i)
    if (market_send(texts + i * SUBSCRIPTION_CAP) > 0) ++sent;
  return sent;
}

}  // namespace

// ---- lookups ----

// Bumped by every rebuild of the index, which follows every change of membership and order.
static uint32_t g_watch_changes = 0;

uint32_t watch_list_changes() { return g_watch_changes; }

void watch_index_rebuild() {
  ++g_watch_changes;
  NameIndex& index = g_watch.index;
  if (name_index_reserve(index, WATCH_SLOTS) < 0) return;
  name_index_clear(index);
  for (int i = 0; i < WATCH_SLOTS && used(i); ++i) {
    uint32_t h = name_hash(g_watch.slots[i].short_name);
    if (name_index_find(index, g_watch.slots[i].short_name, h, slot_key) < 0) name_index_insert(index, h, i);
  }
  alerts_reindex();
}

WatchEntry* find_watch_entry_linear(const char* short_name) {
  if (!short_name[0]) return nullptr;
  for (WatchEntry& e : g_watch.slots)
    if (std::strcmp(e.short_name, short_name) == 0) return &e;
  return nullptr;
}

WatchEntry* find_watch_entry_key(const CodeKey& key) {
  if (!g_watch.index.slots || linear_lookup()) return find_watch_entry_linear(key.text);
  if (key.length == 0 || key.length >= sizeof(WatchEntry::short_name)) return nullptr;
  int32_t slot = name_index_find(g_watch.index, key.text, key.hash, slot_key);
  return slot >= 0 ? &g_watch.slots[slot] : nullptr;
}

WatchEntry* find_watch_entry(const char* short_name) { return find_watch_entry_key(code_key(short_name)); }

WatchEntry* watch_entry_at(int index) {
  if (index < 0 || index >= WATCH_SLOTS || !used(index)) return nullptr;
  return &g_watch.slots[index];
}

int watch_slot_of(const WatchEntry* entry) {
  if (entry < g_watch.slots || entry >= g_watch.slots + WATCH_SLOTS) return -1;
  return static_cast<int>(entry - g_watch.slots);
}

int offer_lines_of(const char* short_name) {
  const WatchEntry* e = find_watch_entry(short_name);
  if (!e) return 0;
  return e->offer_lines > BOOK_LINES ? BOOK_LINES : e->offer_lines;
}

int price_decimals_of(const char* short_name, const char* full_name) {
  if (std::strncmp(short_name, "FW2", 3) == 0) return 0;
  if (is_currency_pair(short_name) || (full_name && is_currency_pair(full_name))) return 4;
  return 2;
}

// ---- user commands ----

int add_watch_entry(const char* short_name, const char* full_name) {
  char code[sizeof(WatchEntry::short_name)];
  copy_field(code, sizeof code, short_name ? short_name : "", sizeof code);
  if (!code[0]) return 0;
  char text[SUBSCRIPTION_CAP];
  int length = 0;
  int slot = -1;
  enum { added, joined, duplicate, full } outcome;
  {
    MarketGuard guard(market_lock());
    int n = used_count();
    if (const WatchEntry* e = find_watch_entry(code)) {
      // Watched already but not in the shown list: it joins that list, with no new subscription.
      outcome = add_to_shown_list(code) ? joined : duplicate;
      slot = watch_slot_of(e);
    } else if (n >= WATCH_SLOTS) {
      outcome = full;
    } else {
      outcome = added;
      WatchEntry fresh{};
      copy_field(fresh.short_name, sizeof fresh.short_name, code, sizeof fresh.short_name);
      copy_field(fresh.full_name, sizeof fresh.full_name, full_name ? full_name : "", sizeof fresh.full_name);
      int at = 0;
      while (at < n && compare_names(sort_key(fresh), sort_key(g_watch.slots[at])) == -1) ++at;
      free_slot_trades(n);  // a free slot holds no array; make sure before it moves
      for (int i = n; i > at; --i) swap_slots(i, i - 1);
      fresh.offer_lines = 0;
      fresh.list_first = 0;
      fresh.list_follow = 1;
      fresh.price_decimals = watch_decimals(fresh.short_name, fresh.full_name);
      g_watch.slots[at] = fresh;
      watch_index_rebuild();
      slot = at;
      length = subscription_text(g_watch.slots[at], true, false, text, sizeof text);
      // The new instrument goes into the shown list (the lists take every watched code that no
      // list holds into the shown one).
      watch_lists_sync();
    }
  }
  if (outcome == duplicate) {
    platform_message_box("Walor już jest na liście."_pl, code, MB_ICONASTERISK | MB_TOPMOST);
    return 0;
  }
  if (outcome == full) {
    platform_message_box("Lista jest już pełna"_pl, MAIN_CAPTION, MB_ICONHAND | MB_TOPMOST);
    return 0;
  }
  market_select_slot(slot);
  if (outcome == joined) return 1;
  // Offline the send finds no socket; the resubscription after the next list sends it then.
  if (length > 0) (void)market_send(text);
  return 1;
}

int remove_watch_entry(const char* short_name) {
  char text[SUBSCRIPTION_CAP];
  int length = 0;
  {
    MarketGuard guard(market_lock());
    WatchEntry* e = find_watch_entry(short_name);
    if (!e) return 0;
    int slot = watch_slot_of(e);
    length = subscription_text(*e, false, false, text, sizeof text);
    free_slot_trades(slot);
    e->watch_flags = 0;
    e->history_pending = 0;
    for (int i = slot; i + 1 < WATCH_SLOTS; ++i) swap_slots(i, i + 1);
    g_watch.slots[WATCH_SLOTS - 1] = WatchEntry{};
    watch_index_rebuild();
  }
  // The removed instrument's alert went with the index; the file follows.
  alerts_save_if_changed();
  // Offline there is no subscription to end: the next session subscribes only what is watched.
  if (length > 0) (void)market_send(text);
  return 1;
}

int move_watch_entry(const char* short_name, bool up) {
  MarketGuard guard(market_lock());
  WatchEntry* e = find_watch_entry(short_name);
  if (!e) return 0;
  int slot = watch_slot_of(e);
  if (up) {
    if (slot == 0) return 0;
    swap_slots(slot, slot - 1);
  } else {
    if (slot == WATCH_SLOTS - 1 || !used(slot + 1)) return 0;
    swap_slots(slot, slot + 1);
  }
  watch_index_rebuild();
  return 1;
}

void sort_watch_list() {
  platform_wait_cursor(true);
  int selected = selected_watch_slot();
  int reselect;
  {
    MarketGuard guard(market_lock());
    char name[sizeof(WatchEntry::short_name)] = "";
    if (selected >= 0 && selected < WATCH_SLOTS) std::strcpy(name, g_watch.slots[selected].short_name);
    sort_slots();
    const WatchEntry* e = name[0] ? find_watch_entry(name) : nullptr;
    reselect = e ? watch_slot_of(e) : WATCH_SLOTS;
  }
  market_select_slot(reselect);
  platform_wait_cursor(false);
}

void set_offer_lines(const char* short_name, int lines) {
  MarketGuard guard(market_lock());
  WatchEntry* e = find_watch_entry(short_name);
  if (e) e->offer_lines = static_cast<uint8_t>(lines < 0 ? 0 : lines > BOOK_LINES ? BOOK_LINES : lines);
}

void set_offer_lines_all(int lines) {
  MarketGuard guard(market_lock());
  uint8_t n = static_cast<uint8_t>(lines < 0 ? 0 : lines > BOOK_LINES ? BOOK_LINES : lines);
  for (WatchEntry& e : g_watch.slots) e.offer_lines = n;
}

// Markers above 128 climb to 0 through the wrap, those from 1 to 128 fall to 0.
static inline uint8_t fade(uint8_t m) { return static_cast<uint8_t>(m > 128 ? m + 1 : m > 0 ? m - 1 : 0); }

void decay_flashes() {
  MarketGuard guard(market_lock());
  for (int i = 0; i < WATCH_SLOTS && used(i); ++i) {
    WatchEntry& e = g_watch.slots[i];
    if (e.row_flash > 0) --e.row_flash;
    e.price_flash = fade(e.price_flash);
    for (uint8_t& m : e.book_flash) m = fade(m);
  }
}

// ---- subscriptions ----

int subscription_text(const WatchEntry& e, bool on, bool resume, char* out, int cap) {
  if (!market_session_ready()) return 0;
  const InstrumentRecord* r = find_instrument(e.short_name);
  if (!r) return 0;
  out[0] = 0;
  const size_t room = cap > 0 ? static_cast<size_t>(cap) : 0;
  bool history = (e.watch_flags & (WATCH_HISTORY_STARTED | WATCH_HISTORY_REQUESTED)) ==
                 (WATCH_HISTORY_STARTED | WATCH_HISTORY_REQUESTED);
  if (on && resume && history) {
    CalendarTime t = from_epoch_seconds(e.last_trade_time, false);
    append_text(out, room, "SA,");
    append_text(out, room, e.short_name);
    append_text(out, room, ",");
    append_uint(out, room, e.last_trade_no + 1, 1);
    append_text(out, room, ",");
    append_text(out, room, r->market);
    append_text(out, room, ",");
    append_uint(out, room, 2000 + t.year % 100, 4);
    append_uint(out, room, t.month, 2);
    append_uint(out, room, t.day, 2);
  } else {
    append_text(out, room, on ? "S+," : "S-,");
    append_text(out, room, e.short_name);
    append_text(out, room, ",");
    append_text(out, room, r->market);
  }
  return static_cast<int>(std::strlen(out));
}

int subscribe(const char* short_name, bool on) {
  char text[SUBSCRIPTION_CAP];
  int length = 0;
  {
    MarketGuard guard(market_lock());
    const WatchEntry* e = find_watch_entry(short_name);
    if (e) length = subscription_text(*e, on, false, text, sizeof text);
  }
  return length > 0 ? send_texts(text, 1) : 0;
}

// Decides for each used entry whether it resumes, drops what does not, and queues the texts.
static int resubscription_texts(char* texts) {
  int count = 0;
  uint32_t now = market_utc_clock();
  for (int i = 0; i < WATCH_SLOTS && used(i); ++i) {
    WatchEntry& e = g_watch.slots[i];
    bool resume = e.last_trade_time && e.last_store_clock && e.last_trade_no &&
                  int64_t{now} - int64_t{e.last_store_clock} <= RESUME_WINDOW;
    if (!resume) {
      free_slot_trades(i);
      e.watch_flags = 0;
      e.history_pending = 0;
    }
    if (subscription_text(e, true, resume, texts + count * SUBSCRIPTION_CAP, SUBSCRIPTION_CAP) > 0) ++count;
  }
  return count;
}

void resubscribe_all() {
  char* texts = static_cast<char*>(market_reallocate(nullptr, WATCH_SLOTS * SUBSCRIPTION_CAP));
  if (!texts) return;
  int count;
  {
    MarketGuard guard(market_lock());
    count = resubscription_texts(texts);
  }
  send_texts(texts, count);
  std::free(texts);
}

void finish_instrument_list() {
  market_status("Inicjalizacja danych..");
  (void)save_lists();  // a failed write has been told; the next list and the exit save again
  market_status("Inicjalizacja danych...");
  resubscribe_all();
  g_list_marks.complete = true;
}
