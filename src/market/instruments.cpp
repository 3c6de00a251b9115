// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument list (lookups through the code index, growth, statuses), the model's hooks, and
// loading and saving "PWIns.dat" and "PWWal.dat". Start reading at add_instrument and load_lists.
#include "market/instruments.h"

#include <cstdlib>
#include <cstring>

#include "market/alerts.h"
#include "market/link.h"
#include "market/lock.h"
#include "market/model_internal.h"
#include "market/name_index.h"
#include "market/portfolio.h"
#include "market/quotes.h"
#include "market/server_messages.h"
#include "market/trades.h"
#include "market/watch_lists.h"
#include "platform/platform.h"
#include "util/file.h"
#include "util/text.h"

InstrumentList g_instruments;
WatchList g_watch;
ListMarks g_list_marks;

namespace {

constexpr uint32_t GROWTH_RECORDS = 100;  // the list grows 40 800 bytes at a time
constexpr uint32_t WATCH_FILE_SIZE = sizeof(WatchEntry) * WATCH_SLOTS;

int always_ready() { return 1; }
std::atomic<int> g_own_selection{WATCH_SLOTS};
int own_selected() { return g_own_selection.load(); }
void own_select(int slot) { g_own_selection.store(slot); }

const MarketHooks default_hooks = {always_ready, platform_utc_seconds, own_selected, own_select};
InstalledHost<MarketHooks> g_hooks{default_hooks};

std::atomic<void* (*)(void*, std::size_t)> g_reallocate{std::realloc};

// Set only by the benchmark, before its threads start.
std::atomic<bool> g_linear_lookup{false};

// Written only by set_data_folder, under the market lock.
char g_data_folder[PATH_CAPACITY];

const InstrumentRecord built_in_instrument = [] {
  InstrumentRecord r{};
  copy_field(r.short_name, sizeof r.short_name, "WIG", sizeof r.short_name);
  copy_field(r.isin, sizeof r.isin, "PL9999999995", sizeof r.isin);
  copy_field(r.segment, sizeof r.segment, "IB", sizeof r.segment);
  copy_field(r.group_code, sizeof r.group_code, "00I", sizeof r.group_code);
  copy_field(r.full_name, sizeof r.full_name, "WIG", sizeof r.full_name);
  copy_field(r.market, sizeof r.market, "gpw", sizeof r.market);
  return r;
}();

// Texts of a record read from a file may lack their terminator; every lookup relies on it.
void terminate_texts(InstrumentRecord& r) {
  r.short_name[sizeof r.short_name - 1] = 0;
  r.isin[sizeof r.isin - 1] = 0;
  r.segment[sizeof r.segment - 1] = 0;
  r.group_code[sizeof r.group_code - 1] = 0;
  r.full_name[sizeof r.full_name - 1] = 0;
  r.market[sizeof r.market - 1] = 0;
}

const char* record_key(int32_t i) { return g_instruments.records[i].short_name; }

// Links record i (just appended) into the index: the first record of a code heads its chain.
void index_append(uint32_t i) {
  InstrumentList& list = g_instruments;
  list.next_same[i] = -1;
  if (!list.index.slots) return;
  const char* code = list.records[i].short_name;
  uint32_t h = name_hash(code);
  int32_t head = name_index_find(list.index, code, h, record_key);
  if (head < 0) {
    if (list.index.used * 2 + 2 > list.index.mask + 1 && name_index_reserve(list.index, list.index.used + 1) < 0)
      return;  // no memory: lookups scan until the next rebuild
    name_index_insert(list.index, h, static_cast<int32_t>(i));
    return;
  }
  while (list.next_same[head] >= 0) head = list.next_same[head];
  list.next_same[head] = static_cast<int32_t>(i);
}

void index_rebuild() {
  InstrumentList& list = g_instruments;
  name_index_clear(list.index);
  if (name_index_reserve(list.index, list.count) < 0) return;
  for (uint32_t i = 0; i < list.count; ++i) index_append(i);
}

void release_list() {
  InstrumentList& list = g_instruments;
  std::free(list.records);
  std::free(list.next_same);
  name_index_release(list.index);
  list.records = nullptr;
  list.next_same = nullptr;
  list.count = list.capacity = 0;
  list.unusable = true;
}

// Installs records (capacity of them, count used) as the list; nullptr marks it unusable.
void install_list(InstrumentRecord* records, uint32_t capacity, uint32_t count) {
  release_list();
  if (!records) return;
  auto* next = static_cast<int32_t*>(market_reallocate(nullptr, sizeof(int32_t) * capacity));
  if (!next) {
    std::free(records);
    return;
  }
  InstrumentList& list = g_instruments;
  list.records = records;
  list.next_same = next;
  list.capacity = capacity;
  list.count = count;
  list.unusable = false;
  index_rebuild();
}

bool same_instrument(const InstrumentRecord& a, const InstrumentRecord& b) {
  return std::strcmp(a.full_name, b.full_name) == 0 && std::strcmp(a.isin, b.isin) == 0 &&
         std::strcmp(a.segment, b.segment) == 0 && std::strcmp(a.market, b.market) == 0;
}

// A record with the same five texts is in the list already.
bool already_listed(const InstrumentRecord& r) {
  const InstrumentList& list = g_instruments;
  if (list.index.slots) {
    const InstrumentRecord* head = find_instrument(r.short_name);
    for (int32_t i = head ? static_cast<int32_t>(head - list.records) : -1; i >= 0; i = list.next_same[i])
      if (same_instrument(list.records[i], r)) return true;
    return false;
  }
  for (uint32_t i = 0; i < list.count; ++i)
    if (std::strcmp(list.records[i].short_name, r.short_name) == 0 && same_instrument(list.records[i], r))
      return true;
  return false;
}

}  // namespace

// ---- hooks ----

void set_market_hooks(const MarketHooks* hooks) { g_hooks.install(hooks); }

void set_market_allocator(void* (*reallocate)(void*, std::size_t)) {
  g_reallocate = reallocate ? reallocate : std::realloc;
}

int selected_watch_slot() { return g_hooks(&MarketHooks::selected_slot)(); }
bool market_session_ready() { return g_hooks(&MarketHooks::session_ready)() != 0; }
uint32_t market_utc_clock() { return g_hooks(&MarketHooks::utc_clock)(); }
void market_select_slot(int slot) { g_hooks(&MarketHooks::select_slot)(slot); }
void* market_reallocate(void* block, std::size_t size) { return g_reallocate.load()(block, size); }

// The folder under the lock, copied so that file work can run without it.
bool copy_data_folder(char* out) {
  std::strcpy(out, g_data_folder);
  return out[0] != 0;
}

void market_reset() {
  set_data_folder("");
  close_lists();  // without a folder nothing is saved
  server_messages_reset();
  MarketGuard guard(market_lock());
  watch_lists_reset();
  g_list_marks.loading.store(false);
  g_list_marks.complete.store(false);
  g_list_marks.session_closed.store(false);
  trades_reset();
  alerts_reset();
  portfolio_reset();
  clear_ticker_event();
  g_hooks.install(nullptr);
  set_market_link(nullptr);
  g_reallocate.store(std::realloc);
  g_own_selection.store(WATCH_SLOTS);
  g_linear_lookup.store(false);
}

void set_data_folder(const char* folder) {
  MarketGuard guard(market_lock());
  copy_field(g_data_folder, sizeof g_data_folder, folder ? folder : "", sizeof g_data_folder);
}

// ---- instrument list ----

InstrumentRecord* find_instrument_linear(const char* short_name) {
  const InstrumentList& list = g_instruments;
  if (list.unusable) return nullptr;
  for (uint32_t i = 0; i < list.count; ++i)
    if (std::strcmp(list.records[i].short_name, short_name) == 0) return &list.records[i];
  return nullptr;
}

void set_linear_lookup(bool on) { g_linear_lookup = on; }
bool linear_lookup() { return g_linear_lookup.load(std::memory_order_relaxed); }

InstrumentRecord* find_instrument_key(const CodeKey& key) {
  const InstrumentList& list = g_instruments;
  if (list.unusable) return nullptr;
  if (!list.index.slots || linear_lookup()) return find_instrument_linear(key.text);
  // A record keeps at most 31 characters of its code, so a longer text matches none.
  if (key.length >= sizeof(InstrumentRecord::short_name)) return nullptr;
  int32_t i = name_index_find(list.index, key.text, key.hash, record_key);
  return i >= 0 ? &list.records[i] : nullptr;
}

InstrumentRecord* find_instrument(const char* short_name) { return find_instrument_key(code_key(short_name)); }

int instrument_count() { return g_instruments.unusable ? 0 : static_cast<int>(g_instruments.count); }

InstrumentRecord* instrument_at(int index) {
  if (index < 0 || index >= instrument_count()) return nullptr;
  return &g_instruments.records[index];
}

int add_instrument(const InstrumentRecord& record) {
  InstrumentList& list = g_instruments;
  if (list.unusable) return 0;
  InstrumentRecord copy = record;
  terminate_texts(copy);
  if (already_listed(copy)) return 1;
  if (list.count == list.capacity) {
    uint32_t capacity = list.capacity + GROWTH_RECORDS;
    auto* records = static_cast<InstrumentRecord*>(
        market_reallocate(list.records, std::size_t{capacity} * sizeof(InstrumentRecord)));
    if (!records) {
      release_list();
      return 0;
    }
    list.records = records;
    auto* next = static_cast<int32_t*>(market_reallocate(list.next_same, sizeof(int32_t) * capacity));
    if (!next) {
      release_list();
      return 0;
    }
    list.next_same = next;
    list.capacity = capacity;
  }
  list.records[list.count] = copy;
  index_append(list.count);
  ++list.count;
  return 1;
}

void begin_instrument_list() {
  if (g_instruments.unusable) return;
  g_instruments.count = 0;
  index_rebuild();  // also brings back an index lost to a failed allocation
}

void set_segment_status(const char* segment, char code) {
  for (int i = 0, n = instrument_count(); i < n; ++i) {
    InstrumentRecord& r = g_instruments.records[i];
    if (std::strcmp(r.segment, segment) == 0) set_trading_status(r, code, 0);
  }
}

void set_market_status(const char* market, char code) {
  for (int i = 0, n = instrument_count(); i < n; ++i) {
    InstrumentRecord& r = g_instruments.records[i];
    if (std::strcmp(r.market, market) == 0) set_trading_status(r, code, 0);
  }
}

void clear_all_quotes() {
  for (int i = 0, n = instrument_count(); i < n; ++i) {
    InstrumentRecord& r = g_instruments.records[i];
    if (r.short_name[0])
      std::memset(reinterpret_cast<char*>(&r) + QUOTE_BLOCK_OFFSET, 0, QUOTE_BLOCK_SIZE + OFFER_BOOK_SIZE);
  }
}

// ---- files ----

namespace {

// Resets the run-time state of the slots read from the file.
void reset_loaded_slots(WatchEntry* slots) {
  bool free_seen = false;
  for (int i = 0; i < WATCH_SLOTS; ++i) {
    WatchEntry& e = slots[i];
    e.short_name[sizeof e.short_name - 1] = 0;
    e.full_name[sizeof e.full_name - 1] = 0;
    if (!e.short_name[0]) free_seen = true;
    if (free_seen) e.short_name[0] = 0, e.full_name[0] = 0;  // used slots stay a prefix
    e.price_flash = e.row_flash = 0;
    std::memset(e.book_flash, 0, sizeof e.book_flash);
    e.watch_flags = e.history_pending = 0;
    e.chart_scroll = 0;
    e.last_trade_no = e.last_store_clock = e.last_trade_time = 0;
    e.trades_handle = e.trades = e.trades_capacity = e.trades_count = 0;
    e.list_first = 0;
    e.list_follow = 1;
    // The quote table draws this many book lines: a damaged file must not ask for more than 5.
    if (e.offer_lines > BOOK_LINES) e.offer_lines = BOOK_LINES;
    e.price_decimals = watch_decimals(e.short_name, e.full_name);
  }
}

// A file that exists but cannot be read is not damaged: the person is told why, and the empty list
// of this run does not replace it. (Something else in its place is refused by the save, which says
// so.) No lock is held here (a box waits for the person).
void hold_unreadable(const char* folder, const char* name, FileState state, FileFault fault) {
  const bool unreadable = state == FileState::unreadable;
  hold_unreadable_file(folder, name, unreadable);
  if (unreadable) report_file_read(name, fault);
}

// Reads "PWIns.dat" into a new block; *capacity and *count describe it. nullptr when no memory.
InstrumentRecord* read_instrument_file(const char* folder, uint32_t* capacity, uint32_t* count) {
  const uint32_t record = sizeof(InstrumentRecord);
  uint32_t size = 0;
  FileFault fault = FileFault::none;
  const FileState state = folder[0] ? check_file(folder, INSTRUMENT_FILE, &size, &fault) : FileState::missing;
  bool valid = state == FileState::regular && size > 0 && size % record == 0;
  // The server sends the list again at every login, but the old file is still kept before the save.
  if (state == FileState::regular && size > 0 && !valid) mark_file_damaged(folder, INSTRUMENT_FILE);
  hold_unreadable(folder, INSTRUMENT_FILE, state, fault);
  std::size_t bytes = valid && size > GROWTH_RECORDS * record ? size : GROWTH_RECORDS * record;
  auto* records = static_cast<InstrumentRecord*>(market_reallocate(nullptr, bytes));
  if (!records) return nullptr;
  *capacity = static_cast<uint32_t>(bytes / record);
  uint32_t got = valid ? read_file(records, folder, INSTRUMENT_FILE, 0, size) : 0;
  if (valid && got != size) mark_file_damaged(folder, INSTRUMENT_FILE);
  std::memset(reinterpret_cast<char*>(records) + got, 0, bytes - got);  // what the file did not fill
  if (!valid || got == 0) {
    records[0] = built_in_instrument;
    *count = 1;
    return records;
  }
  // The file may have shrunk since its size was taken: only whole records read count.
  uint32_t n = 0;
  while (n < got / record && records[n].full_name[0]) terminate_texts(records[n++]);
  *count = n;
  return records;
}

}  // namespace

int load_lists() {
  char folder[PATH_CAPACITY];
  {
    MarketGuard guard(market_lock());
    copy_data_folder(folder);
  }
  // The watch file is read into a copy, without the lock. With no memory for the copy both lists
  // stay as they are: nothing has been read that could replace them.
  auto* slots = static_cast<WatchEntry*>(market_reallocate(nullptr, WATCH_FILE_SIZE));
  if (!slots) return -1;
  std::memset(slots, 0, WATCH_FILE_SIZE);
  if (folder[0]) {
    uint32_t size = 0;
    FileFault fault = FileFault::none;
    const FileState state = check_file(folder, WATCH_FILE, &size, &fault);
    hold_unreadable(folder, WATCH_FILE, state, fault);
    // A file of a wrong size is the user's list with a cut or a tail: every whole slot is taken (each
    // still checked as it is reset below), and the file is kept as it was before the first save.
    constexpr uint32_t SLOT = sizeof(WatchEntry);
    const uint32_t whole = size / SLOT * SLOT;
    bool damaged = state == FileState::regular && size != whole;
    if (state == FileState::regular && whole > 0) {
      uint32_t want = whole < WATCH_FILE_SIZE ? whole : WATCH_FILE_SIZE;
      uint32_t got = read_file(slots, folder, WATCH_FILE, 0, want);
      if (got != want) damaged = true;
      // A partial read keeps only whole slots.
      std::memset(reinterpret_cast<char*>(slots) + got / sizeof(WatchEntry) * sizeof(WatchEntry), 0,
                  WATCH_FILE_SIZE - got / sizeof(WatchEntry) * sizeof(WatchEntry));
    }
    if (damaged) mark_file_damaged(folder, WATCH_FILE);
  }
  uint32_t capacity = 0, count = 0;
  InstrumentRecord* records = read_instrument_file(folder, &capacity, &count);

  {
    MarketGuard guard(market_lock());
    for (int i = 0; i < WATCH_SLOTS; ++i) free_slot_trades(i);
    reset_loaded_slots(slots);
    std::memcpy(g_watch.slots, slots, WATCH_FILE_SIZE);
    watch_index_rebuild();
    watch_lists_reset();  // the named lists of another watch list: load_watch_lists reads them again
    install_list(records, capacity, count);
  }
  std::free(slots);
  sort_watch_list();
  return g_instruments.unusable ? -1 : 0;
}

int save_lists() {
  char folder[PATH_CAPACITY];
  auto* slots = static_cast<WatchEntry*>(market_reallocate(nullptr, WATCH_FILE_SIZE));
  if (!slots) return -1;
  InstrumentRecord* records = nullptr;
  uint32_t count = 0;
  bool usable;
  {
    MarketGuard guard(market_lock());
    usable = !g_instruments.unusable;
    count = usable ? g_instruments.count : 0;
    // + 1: an empty list still gets a block, so that no block means no memory.
    if (usable) records = static_cast<InstrumentRecord*>(
                    market_reallocate(nullptr, std::size_t{count} * sizeof(InstrumentRecord) + 1));
    // Without both copies nothing is written: the files keep the last lists saved whole.
    if (!copy_data_folder(folder) || (usable && !records)) {
      std::free(slots);
      std::free(records);
      return -1;
    }
    std::memcpy(slots, g_watch.slots, WATCH_FILE_SIZE);
    if (usable) std::memcpy(records, g_instruments.records, std::size_t{count} * sizeof(InstrumentRecord));
  }
  // The copies are written without the lock: a replaced file is synced to disk, which takes time.
  // Each failure is told here, where no lock is held (a box waits for the person).
  int result = 0;
  WriteOutcome outcome;
  int written = write_file(slots, folder, WATCH_FILE, WATCH_FILE_SIZE, &outcome);
  report_file_write(WATCH_FILE, written, outcome);
  if (written != 0) result = -1;
  if (usable) {
    written = write_file(records, folder, INSTRUMENT_FILE, count * static_cast<uint32_t>(sizeof(InstrumentRecord)),
                         &outcome);
    report_file_write(INSTRUMENT_FILE, written, outcome);
    if (written != 0) result = -1;
  }
  std::free(slots);
  std::free(records);
  return result;
}

void close_lists() {
  (void)save_lists();  // at exit: a failed write has told the person, and the lists go either way
  MarketGuard guard(market_lock());
  for (int i = 0; i < WATCH_SLOTS; ++i) free_slot_trades(i);
  release_list();
  watch_lists_reset();
}
