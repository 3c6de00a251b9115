// SPDX-License-Identifier: GPL-3.0-or-later
// The named lists over the watch list and their file "Listy.txt"; see watch_lists.h. Start reading
// at watch_lists_sync, then load_watch_lists.
#include "market/watch_lists.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "market/instruments.h"
#include "market/lock.h"
#include "market/model_internal.h"
#include "util/file.h"
#include "util/name_match.h"
#include "util/settings.h"
#include "util/text.h"

WatchLists g_lists;

namespace {

// The longest file the loader reads: every list full of the longest codes is about 270 kB.
constexpr uint32_t LISTS_FILE_LIMIT = 1u << 20;
constexpr size_t TEXT_CAP = LIST_COUNT * (WATCH_SLOTS + 2) * (2 * sizeof(ListCode) + 1) + 64;

void changed() {
  ++g_lists.changes;
  g_lists.unsaved = true;
}

// The ordering key of the name mode, as the watch list orders by.
const char* name_key(const WatchEntry* e) { return g_settings.wNameMode == 1 ? e->short_name : e->full_name; }

int index_of(const NamedList& l, const char* code) {
  for (int i = 0; i < l.count; ++i)
    if (std::strcmp(l.codes[i], code) == 0) return i;
  return -1;
}

void remove_at(NamedList& l, int at) {
  for (int i = at; i + 1 < l.count; ++i) std::memcpy(l.codes[i], l.codes[i + 1], sizeof(ListCode));
  --l.count;
  std::memset(l.codes[l.count], 0, sizeof(ListCode));
}

// The watched code goes into l before the first member it sorts before; one not watched, or a
// full list, is left out.
void insert_by_name(NamedList& l, const char* code) {
  const WatchEntry* fresh = find_watch_entry(code);
  if (!fresh || l.count >= WATCH_SLOTS) return;
  int at = 0;
  while (at < l.count) {
    const WatchEntry* e = find_watch_entry(l.codes[at]);
    if (e && compare_names(name_key(fresh), name_key(e)) != -1) break;
    ++at;
  }
  for (int i = l.count; i > at; --i) std::memcpy(l.codes[i], l.codes[i - 1], sizeof(ListCode));
  copy_field(l.codes[at], sizeof(ListCode), code, sizeof(ListCode));
  ++l.count;
}

// A list of that name holding the whole watch list in slot order.
void make_first_list(NamedList& l, const char* name) {
  l = NamedList{};
  copy_text(l.name, sizeof l.name, name);
  for (int i = 0; i < WATCH_SLOTS; ++i) {
    const WatchEntry* e = watch_entry_at(i);
    if (!e) break;
    copy_field(l.codes[l.count++], sizeof(ListCode), e->short_name, sizeof e->short_name);
  }
}

// Drops unwatched codes from every list and puts each watched code that no list holds into list
// target.
void bring_in_step(int target) {
  bool any = false;
  for (int k = 0; k < g_lists.count; ++k) {
    NamedList& l = g_lists.lists[k];
    for (int i = l.count - 1; i >= 0; --i)
      if (!find_watch_entry(l.codes[i])) {
        remove_at(l, i);
        any = true;
      }
  }
  for (int s = 0; s < WATCH_SLOTS; ++s) {
    const WatchEntry* e = watch_entry_at(s);
    if (!e) break;
    bool held = false;
    for (int k = 0; k < g_lists.count && !held; ++k) held = index_of(g_lists.lists[k], e->short_name) >= 0;
    if (!held) {
      insert_by_name(g_lists.lists[target], e->short_name);
      any = true;
    }
  }
  if (any) changed();
}

// ---- the file ----

// Whether text (UTF-8, n bytes) is whole UTF-8 of characters CP1250 has, without control
// characters; such a text converts to CP1250 and back unchanged.
bool cp1250_spellable(const char* text, size_t n) {
  size_t i = 0;
  while (i < n) {
    const size_t start = i;
    const char32_t u = cp1250::decode_utf8(text, n, &i);
    if (u == 0xFFFD || u < 0x20 || u == 0x7F || cp1250::from_unicode(u) < 0) return false;
    // Overlong forms decode but would not be written back the same.
    const size_t length = i - start;
    if (length != (u < 0x80 ? 1u : u < 0x800 ? 2u : u < 0x10000 ? 3u : 4u)) return false;
  }
  return true;
}

// A name in the file's form is usable: not empty nor only spaces, short enough, spellable.
bool usable_name(const std::string& name) {
  if (name.empty() || name.size() > LIST_NAME_BYTES) return false;
  if (name.find_first_not_of(' ') == std::string::npos) return false;
  return cp1250_spellable(name.data(), name.size());
}

struct Parsed {
  NamedList lists[LIST_COUNT];
  int count;
};

// Parses the whole file; false when it is damaged. Codes not watched are left out (caller holds
// the lock for the lookups).
bool parse_lists(const std::string& text, Parsed* out) {
  out->count = 0;
  size_t at = 0;
  std::string line;
  for (int got; (got = next_text_line(text, &at, &line)) != 0;) {
    if (got < 0) return false;  // cut short
    if (line.empty()) continue;
    if (line[0] == '[') {
      if (line.size() < 2 || line.back() != ']' || out->count == LIST_COUNT) return false;
      const std::string name = line.substr(1, line.size() - 2);
      if (!usable_name(name)) return false;
      NamedList& l = out->lists[out->count];
      l = NamedList{};
      utf8_to_cp1250(name.c_str(), l.name, sizeof l.name);
      for (int k = 0; k < out->count; ++k)
        if (equal_nocase(out->lists[k].name, l.name) == 0) return false;
      ++out->count;
      continue;
    }
    if (out->count == 0) return false;  // a code before the first list
    if (line.size() >= sizeof(ListCode) || !cp1250_spellable(line.data(), line.size())) return false;
    ListCode code = {};
    utf8_to_cp1250(line.c_str(), code, sizeof code);
    NamedList& l = out->lists[out->count - 1];
    // An unwatched code is no damage: the watch list lost it since (its last remove, a list
    // without it); a code twice keeps its first place.
    if (!find_watch_entry(code) || index_of(l, code) >= 0) continue;
    copy_field(l.codes[l.count++], sizeof(ListCode), code, sizeof code);
  }
  return out->count > 0;
}

int write_lists_file(const char* folder) {
  char* text = static_cast<char*>(std::malloc(TEXT_CAP));
  if (!text) return -1;
  int length;
  {
    MarketGuard guard(market_lock());
    watch_lists_sync();
    length = watch_lists_text(text, TEXT_CAP);
    if (length >= 0) g_lists.unsaved = false;
  }
  int result = -1;
  if (length >= 0) {
    WriteOutcome outcome;
    result = write_file(text, folder, LISTS_FILE, static_cast<uint32_t>(length), &outcome);
    report_file_write(LISTS_FILE, result, outcome);
    if (result != 0) {
      MarketGuard guard(market_lock());
      g_lists.unsaved = true;
    }
  }
  std::free(text);
  return result;
}

// The first start's lists (also after a damaged or unreadable file).
void first_start_lists() {
  g_lists.count = 1;
  g_lists.shown = 0;
  make_first_list(g_lists.lists[0], FIRST_LIST_NAME);
  g_lists.synced = watch_list_changes();
  g_lists.in_step = true;
  changed();
}

// List index's stored sort becomes the table's. Without the lock: the registry may be written.
void take_sort_of(int index) {
  char name[24];
  const uint32_t sort = settings_read(list_sort_value(index, name, sizeof name), 0);
  MarketGuard guard(market_lock());
  g_settings.TabelaSort = sort;
}

bool equal_name_other(const char* name, int except) {
  for (int k = 0; k < g_lists.count; ++k)
    if (k != except && equal_nocase(g_lists.lists[k].name, name) == 0) return true;
  return false;
}

int check_name_locked(const char* name, int index) {
  if (!name) return LIST_NAME_EMPTY;
  bool blank = true;
  for (const char* p = name; *p; ++p) blank = blank && *p == ' ';
  if (blank) return LIST_NAME_EMPTY;
  char utf8[4 * (LIST_NAME_BYTES + 1)];
  if (std::strlen(name) > LIST_NAME_BYTES || cp1250_to_utf8(name, utf8, sizeof utf8) > LIST_NAME_BYTES)
    return LIST_NAME_LONG;
  for (const char* p = name; *p; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return LIST_NAME_EMPTY;
  if (equal_name_other(name, index)) return LIST_NAME_TAKEN;
  return LIST_OK;
}

}  // namespace

// ---- keeping in step ----

void watch_lists_reset() { g_lists = WatchLists{}; }

void watch_lists_sync() {
  if (g_lists.count == 0) {
    first_start_lists();
    return;
  }
  const uint32_t now = watch_list_changes();
  if (g_lists.in_step && g_lists.synced == now) return;
  bring_in_step(g_lists.shown);
  g_lists.synced = now;
  g_lists.in_step = true;
}

int shown_list_slots(int* slots) {
  watch_lists_sync();
  const uint32_t watch_changes = watch_list_changes();
  if (!g_lists.slots_made || g_lists.slots_changes != g_lists.changes || g_lists.slots_shown != g_lists.shown ||
      g_lists.slots_watch_changes != watch_changes) {
    const NamedList& l = g_lists.lists[g_lists.shown];
    int n = 0;
    for (int i = 0; i < l.count; ++i)
      if (const WatchEntry* e = find_watch_entry(l.codes[i])) g_lists.shown_slots[n++] = watch_slot_of(e);
    g_lists.shown_slot_count = n;
    g_lists.slots_changes = g_lists.changes;
    g_lists.slots_shown = g_lists.shown;
    g_lists.slots_watch_changes = watch_changes;
    g_lists.slots_made = true;
  }
  std::memcpy(slots, g_lists.shown_slots, sizeof(int) * static_cast<size_t>(g_lists.shown_slot_count));
  return g_lists.shown_slot_count;
}

uint32_t watch_lists_stamp() {
  watch_lists_sync();
  return g_lists.changes * 31u + static_cast<uint32_t>(g_lists.shown);
}

// ---- the file ----

int watch_lists_text(char* out, size_t cap) {
  std::string text;
  for (int k = 0; k < g_lists.count; ++k) {
    const NamedList& l = g_lists.lists[k];
    if (k) text += '\n';
    text += '[';
    text += utf8_of(l.name);
    text += "]\n";
    for (int i = 0; i < l.count; ++i) {
      // A code the file cannot carry as a line of its own stays out; the next load puts it in the
      // first list, as any watched code the file leaves out.
      const std::string code = utf8_of(l.codes[i]);
      if (code.empty() || code[0] == '[' || !cp1250_spellable(code.data(), code.size())) continue;
      text += code;
      text += '\n';
    }
  }
  if (text.size() + 1 > cap) return -1;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}

int load_watch_lists() {
  char folder[PATH_CAPACITY] = "";
  {
    MarketGuard guard(market_lock());
    watch_lists_reset();
    (void)copy_data_folder(folder);
  }
  uint32_t size = 0;
  FileFault fault = FileFault::none;
  const FileState state = folder[0] ? check_file(folder, LISTS_FILE, &size, &fault) : FileState::missing;
  hold_unreadable_file(folder, LISTS_FILE, state == FileState::unreadable);
  if (state == FileState::unreadable) report_file_read(LISTS_FILE, fault);
  std::string text;
  bool damaged = state == FileState::regular && size > LISTS_FILE_LIMIT;
  if (state == FileState::regular && !damaged) {
    text.assign(size, '\0');
    if (size && read_file(text.data(), folder, LISTS_FILE, 0, size) != size) damaged = true;
  }
  static Parsed parsed;
  const uint32_t stored_shown = settings_read(SHOWN_LIST_VALUE, 0);
  int shown = 0, result = 0;
  {
    MarketGuard guard(market_lock());
    if (state == FileState::regular && !damaged) damaged = !parse_lists(text, &parsed);
    if (state != FileState::regular || damaged) {
      if (damaged) mark_file_damaged(folder, LISTS_FILE);
      first_start_lists();
      result = state == FileState::missing ? 0 : -1;
    } else {
      g_lists.count = parsed.count;
      std::memcpy(g_lists.lists, parsed.lists, sizeof(NamedList) * static_cast<size_t>(parsed.count));
      bring_in_step(0);  // what the file leaves out goes to the first list
      g_lists.synced = watch_list_changes();
      g_lists.in_step = true;
      g_lists.shown = stored_shown < static_cast<uint32_t>(g_lists.count) ? static_cast<int>(stored_shown) : 0;
      g_lists.unsaved = false;
    }
    shown = g_lists.shown;
  }
  take_sort_of(shown);
  return result;
}

int save_watch_lists(bool force) {
  char folder[PATH_CAPACITY] = "";
  {
    MarketGuard guard(market_lock());
    if (!copy_data_folder(folder) || (!force && !g_lists.unsaved)) return 0;
  }
  return write_lists_file(folder);
}

// ---- names and commands ----

int check_list_name(const char* name, int index) {
  MarketGuard guard(market_lock());
  return check_name_locked(name, index);
}

const char* list_refusal_text(int why) {
  switch (why) {
    case LIST_NAME_EMPTY: return "Podaj nazwę listy."_pl;
    case LIST_NAME_TAKEN: return "Lista o tej nazwie już jest."_pl;
    case LIST_NAME_LONG: return "Nazwa listy jest za długa."_pl;
    case LIST_FULL: return "Nie można dodać kolejnej listy: jest ich już 16."_pl;
    case LIST_LAST: return "Nie można usunąć jedynej listy."_pl;
    default: return "Nie ma takiej listy."_pl;
  }
}

int create_watch_list(const char* name) {
  int index;
  {
    MarketGuard guard(market_lock());
    watch_lists_sync();
    const int why = check_name_locked(name, -1);
    if (why != LIST_OK) return why;
    if (g_lists.count >= LIST_COUNT) return LIST_FULL;
    index = g_lists.count++;
    NamedList& l = g_lists.lists[index];
    l = NamedList{};
    copy_text(l.name, sizeof l.name, name);
    changed();
  }
  // A new list starts with the table in the list's own order.
  char value[24];
  settings_write(list_sort_value(index, value, sizeof value), 0);
  show_watch_list(index);
  return index;
}

int rename_watch_list(const char* name) {
  MarketGuard guard(market_lock());
  watch_lists_sync();
  const int why = check_name_locked(name, g_lists.shown);
  if (why != LIST_OK) return why;
  copy_text(g_lists.lists[g_lists.shown].name, sizeof g_lists.lists[0].name, name);
  changed();
  return LIST_OK;
}

int delete_watch_list() {
  // The members no other list holds leave the watch list, each as the remove command removes.
  ListCode* orphans = static_cast<ListCode*>(std::calloc(WATCH_SLOTS, sizeof(ListCode)));
  if (!orphans) return LIST_NONE;
  int orphan_count = 0;
  int gone;
  {
    MarketGuard guard(market_lock());
    watch_lists_sync();
    if (g_lists.count <= 1) {
      std::free(orphans);
      return LIST_LAST;
    }
    gone = g_lists.shown;
    const NamedList& l = g_lists.lists[gone];
    for (int i = 0; i < l.count; ++i) {
      bool elsewhere = false;
      for (int k = 0; k < g_lists.count && !elsewhere; ++k) elsewhere = k != gone && index_of(g_lists.lists[k], l.codes[i]) >= 0;
      if (!elsewhere) std::memcpy(orphans[orphan_count++], l.codes[i], sizeof(ListCode));
    }
    for (int k = gone; k + 1 < g_lists.count; ++k) g_lists.lists[k] = g_lists.lists[k + 1];
    --g_lists.count;
    g_lists.lists[g_lists.count] = NamedList{};
    g_lists.shown = gone > 0 ? gone - 1 : 0;
    changed();
  }
  // The sorts of the lists after it move down with them.
  char from[24], to[24];
  for (int k = gone; k < LIST_COUNT - 1; ++k)
    settings_write(list_sort_value(k, to, sizeof to), settings_read(list_sort_value(k + 1, from, sizeof from), 0));
  for (int i = 0; i < orphan_count; ++i) (void)remove_watch_entry(orphans[i]);
  std::free(orphans);
  show_watch_list(gone > 0 ? gone - 1 : 0);
  return LIST_OK;
}

int show_watch_list(int index) {
  {
    MarketGuard guard(market_lock());
    watch_lists_sync();
    if (index < 0 || index >= g_lists.count) return LIST_NONE;
    if (g_lists.shown != index) {
      g_lists.shown = index;
      ++g_lists.changes;
    }
  }
  take_sort_of(index);
  settings_write(SHOWN_LIST_VALUE, static_cast<uint32_t>(index));
  return LIST_OK;
}

int find_watch_list(const char* name) {
  MarketGuard guard(market_lock());
  watch_lists_sync();
  for (int k = 0; k < g_lists.count; ++k)
    if (equal_nocase(g_lists.lists[k].name, name) == 0) return k;
  return -1;
}

int watch_list_count() {
  MarketGuard guard(market_lock());
  watch_lists_sync();
  return g_lists.count;
}

int shown_watch_list() {
  MarketGuard guard(market_lock());
  watch_lists_sync();
  return g_lists.shown;
}

bool watch_list_name(int index, char* out, size_t cap) {
  MarketGuard guard(market_lock());
  watch_lists_sync();
  if (index < 0 || index >= g_lists.count) {
    if (cap) out[0] = 0;
    return false;
  }
  copy_text(out, cap, g_lists.lists[index].name);
  return true;
}

const char* list_sort_value(int index, char* out, size_t cap) {
  if (index <= 0)
    copy_text(out, cap, "TabelaSort");
  else
    std::snprintf(out, cap, "TabelaSort%d", index + 1);
  return out;
}

bool watch_list_holds(int index, const char* code) {
  watch_lists_sync();
  return index >= 0 && index < g_lists.count && index_of(g_lists.lists[index], code) >= 0;
}

bool add_to_shown_list(const char* code) {
  watch_lists_sync();
  NamedList& l = g_lists.lists[g_lists.shown];
  if (!find_watch_entry(code) || index_of(l, code) >= 0) return false;
  insert_by_name(l, code);
  changed();
  return true;
}

int remove_from_shown_list(const char* code) {
  bool last;
  {
    MarketGuard guard(market_lock());
    watch_lists_sync();
    NamedList& l = g_lists.lists[g_lists.shown];
    const int at = index_of(l, code);
    if (at < 0) return 0;
    remove_at(l, at);
    changed();
    last = true;
    for (int k = 0; k < g_lists.count && last; ++k) last = index_of(g_lists.lists[k], code) < 0;
  }
  if (last) (void)remove_watch_entry(code);
  return 1;
}

void sort_watch_lists_by_name() {
  MarketGuard guard(market_lock());
  watch_lists_sync();
  ListCode t;
  // Stable: members of one name keep their order. Quadratic in a list: at most 256 codes.
  for (int k = 0; k < g_lists.count; ++k) {
    NamedList& l = g_lists.lists[k];
    for (int i = 1; i < l.count; ++i)
      for (int j = i; j > 0; --j) {
        const WatchEntry* a = find_watch_entry(l.codes[j - 1]);
        const WatchEntry* b = find_watch_entry(l.codes[j]);
        if (!a || !b || compare_names(name_key(a), name_key(b)) != -1) break;
        std::memcpy(t, l.codes[j - 1], sizeof t);
        std::memcpy(l.codes[j - 1], l.codes[j], sizeof t);
        std::memcpy(l.codes[j], t, sizeof t);
      }
  }
  changed();
}
