// SPDX-License-Identifier: GPL-3.0-or-later
// The named lists: orderings over the watch list, each holding some of the watched instruments in
// its own order; the watch list stays the union the program subscribes to. One list is shown in
// the quote table. The lists live in "Listy.txt" in the data folder, UTF-8 text:
//
//   [Moje]
//   KGHM
//   PKOBP
//
//   [Banki]
//   PKOBP
//
// one block a list: its name in brackets on a line, then one code a line. Start reading at
// watch_lists_sync, which keeps the lists and the watch list in step.
//
// The lists are guarded by the market lock, as the watch list they order. Operations marked
// [locks] take it themselves and must be called without it; the others expect the caller to hold
// it. Every change is made on the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "market/records.h"

inline constexpr int LIST_COUNT = 16;        // lists at most; one menu item and command id each
inline constexpr int LIST_NAME_BYTES = 31;   // a name's longest form in the file, in UTF-8 bytes
inline constexpr const char* LISTS_FILE = "Listy.txt";
// The name of the list a first start makes, which holds the whole watch list.
inline constexpr const char* FIRST_LIST_NAME = "Moje";
// The registry value of the shown list's index (0 the first).
inline constexpr const char* SHOWN_LIST_VALUE = "Lista";

using ListCode = char[sizeof(WatchEntry::short_name)];

struct NamedList {
  char name[LIST_NAME_BYTES + 1];  // CP1250; its UTF-8 form fits LIST_NAME_BYTES
  int count;                       // codes used in codes[]
  ListCode codes[WATCH_SLOTS];     // watched codes (CP1250), top to bottom, each once
};

struct WatchLists {
  NamedList lists[LIST_COUNT];
  int count;          // lists in use, lists[0 .. count); 0 until the first sync or load
  int shown;          // the list the table shows
  uint32_t changes;   // bumped by every change of a list's members, order or name, or of the shown one
  uint32_t synced;    // watch_list_changes() when the lists were last brought in step with the watch list
  bool in_step;       // synced holds a value
  bool unsaved;       // changed since the file was written or read
  // The shown list's watch slots as shown_list_slots last worked them out, kept while neither the
  // watch list nor the lists change: every paint asks for them.
  int shown_slots[WATCH_SLOTS];
  int shown_slot_count;
  uint32_t slots_changes;  // changes, shown and watch_list_changes() they were made from
  int slots_shown;
  uint32_t slots_watch_changes;
  bool slots_made;
};
extern WatchLists g_lists;
// Back to no lists (test set-ups, market_reset). Caller holds the lock.
void watch_lists_reset();

// Brings the lists in step with the watch list once it changed: codes no longer watched leave
// every list, and a watched instrument in no list joins the shown one in its name place (the place
// add_watch_entry gives it in the watch list). With no list yet it makes the list "Moje" holding
// the whole watch list in its order. Linear in lists × codes.
void watch_lists_sync();
// The watch slots of the shown list, top to bottom, into slots (WATCH_SLOTS of room): their count.
// Syncs first.
int shown_list_slots(int* slots);
// A stamp of the lists: another value means the shown list's members, order or index changed.
uint32_t watch_lists_stamp();

// Reads "Listy.txt" from the data folder set by set_data_folder; watched instruments the file
// leaves out go to the first list, codes not watched are dropped. Missing: the first start's
// "Moje". Damaged: the same, and the file is kept as "Listy.txt.bad" at the next save (which
// says so in a box); unreadable: the same, and the file is left alone. 0, or -1 when the file was
// damaged or unreadable. Call after the watch list is loaded. [locks]
int load_watch_lists();
// Writes the lists when they changed since they were read or written (a failure is told in a
// box), or always with force. 0 or -1. [locks]
int save_watch_lists(bool force = false);
// The file's text for the lists as they stand (UTF-8), into out (cap bytes): its length, or -1 when
// it does not fit. Caller holds the lock.
int watch_lists_text(char* out, size_t cap);

// Why a name was refused.
enum : int {
  LIST_OK = 0,
  LIST_NAME_EMPTY = -1,   // nothing but spaces
  LIST_NAME_TAKEN = -2,   // another list has it (letters' case aside)
  LIST_NAME_LONG = -3,    // more than LIST_NAME_BYTES in UTF-8
  LIST_FULL = -4,         // LIST_COUNT lists already
  LIST_LAST = -5,         // the last list cannot go
  LIST_NONE = -6,         // no such list
};
// The check of a new name (CP1250) for list index (-1 for a new list): LIST_OK or why not. [locks]
int check_list_name(const char* name, int index);
// The box text (CP1250) of a refusal.
const char* list_refusal_text(int why);

// A new empty list of that name, shown at once: its index, or a refusal. [locks]
int create_watch_list(const char* name);
// The shown list renamed: LIST_OK or a refusal. [locks]
int rename_watch_list(const char* name);
// The shown list deleted; the one before it (the first for the first) is shown. Its members in
// no other list leave the watch list (unsubscribed). LIST_OK, LIST_LAST. [locks, no other lock]
int delete_watch_list();
// Shows list index: LIST_OK or LIST_NONE. The stored sort of that list becomes the table's. [locks]
int show_watch_list(int index);
// The index of the list of that name (letters' case aside), -1 for none. [locks]
int find_watch_list(const char* name);
int watch_list_count();  // [locks]
int shown_watch_list();  // [locks]
// The name (CP1250) of list index into out; false for no such list. [locks]
bool watch_list_name(int index, char* out, size_t cap);
// The registry value that holds list index's sort: "TabelaSort" for the first (as before the lists
// came), "TabelaSort2" … for the others.
const char* list_sort_value(int index, char* out, size_t cap);

// Whether list index holds the code. Caller holds the lock.
bool watch_list_holds(int index, const char* code);
// The watched code joins the shown list in its name place; false when it is there already (or not
// watched). Caller holds the lock.
bool add_to_shown_list(const char* code);
// The code leaves the shown list; an instrument then in no list leaves the watch list too, as the
// remove command always did (unsubscribed). 1 when it left the shown list, 0 when it was not in it.
// [locks, no other lock]
int remove_from_shown_list(const char* code);
// Every list ordered by name again, as the watch list is when the name mode changes (pinned ones
// keep their place on top in the table). [locks]
void sort_watch_lists_by_name();
