// SPDX-License-Identifier: GPL-3.0-or-later
// The history database: the buffer the network thread fills, the writer thread that empties it
// into SQLite, the start-up check of the file and the reads of the chart. See history.h.
#include "history/history.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "history/trade_blocks.h"

#include "market/instruments.h"
#include "market/lock.h"
#include "market/trades.h"
#include "platform/platform.h"
#include "util/registry.h"
#include "util/text.h"
#include "util/version.h"

namespace {

constexpr int CODE_CAP = 32;
constexpr int BAR_BUFFER = 8192;  // finished days between two commits; the whole list fits

struct PendingTrade {
  char code[CODE_CAP];
  TradeEntry trade;
};
struct PendingBar {
  char code[CODE_CAP];
  DayBar bar;
};

// The writer's prepared statements on its own connection.
struct WriterStatements {
  sqlite3_stmt* put_block = nullptr;
  sqlite3_stmt* day_blocks = nullptr;
  sqlite3_stmt* put_bar = nullptr;
  sqlite3_stmt* find_code = nullptr;
  sqlite3_stmt* add_code = nullptr;
};

// What the writer knows of one instrument's day: the trade numbers stored (a bit each, 64 to a
// word, so a day of dense numbers costs a few bits a trade), and the block it fills. The block is
// written again at every commit until it is full; then the next one is begun.
struct StoredDay {
  std::unordered_map<uint32_t, uint64_t> stored;  // trade_no / 64 → bit trade_no % 64
  int64_t instrument = 0;
  uint32_t day = 0;
  int64_t seq = 0;  // the block being filled
  TradeBlock block;
  bool dirty = false;  // the block has trades its stored row has not

  bool note(uint32_t trade_no) {
    uint64_t& word = stored[trade_no >> 6];
    const uint64_t bit = uint64_t{1} << (trade_no & 63);
    if (word & bit) return false;
    word |= bit;
    return true;
  }
};

struct History {
  // The buffer: the network thread fills `filling`; the writer swaps it with `draining` under the
  // lock and commits the rows outside it. Its own cache lines, so the writer's work on the rest
  // of this record does not slow the network thread's copy.
  alignas(64) std::mutex lock;
  std::condition_variable wake;   // the writer waits here
  std::condition_variable done;   // history_flush waits here
  PendingTrade* filling = nullptr;
  PendingTrade* draining = nullptr;
  int filled = 0;
  PendingBar* bars = nullptr;
  PendingBar* bars_draining = nullptr;
  int bars_filled = 0;
  uint64_t flush_asked = 0, flush_done = 0;
  bool stop = false;
  std::atomic<bool> accepting{false};  // the sink copies; off once the writer stopped
  std::atomic<uint64_t> dropped{0};

  alignas(64) std::atomic<uint64_t> written{0};
  std::atomic<uint64_t> writer_cpu_ns{0};  // the writer thread's own time in its commits
  std::atomic<bool> stopped{false};
  std::thread writer;

  sqlite3* wdb = nullptr;  // the writer's connection
  sqlite3* rdb = nullptr;  // the interface thread's
  WriterStatements w;
  sqlite3_stmt* read_bars = nullptr;
  sqlite3_stmt* read_trades = nullptr;
  sqlite3_stmt* read_code = nullptr;
  sqlite3_stmt* add_code = nullptr;
  sqlite3_stmt* has_bar = nullptr;
  sqlite3_stmt* put_bar = nullptr;
  std::unordered_map<std::string, int64_t> code_ids;  // the writer's
  std::unordered_map<uint64_t, StoredDay> days;         // the writer's, by instrument and day
  std::vector<StoredDay*> dirty_days;                   // the writer's, within one commit
  std::vector<TradeEntry> read_day;                     // the interface thread's, one day read
  char path[4096] = {};
  // Set on the interface thread, read by the writer for its daily retention.
  std::atomic<uint32_t> keep_days{HISTORY_DAYS_DEFAULT};
  uint32_t today = 0;  // fixed by the options (tests), else 0
  std::atomic<uint32_t> last_retention_day{0};
};

History g_h;

const char SCHEMA[] =
    "CREATE TABLE IF NOT EXISTS instruments(id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE);"
    // One instrument's trades of one day in blocks (trade_blocks.h), in the order they were
    // stored; count is the block's trades. A table with row ids keeps a block within one page.
    "CREATE TABLE IF NOT EXISTS trade_blocks(instrument INTEGER NOT NULL, day INTEGER NOT NULL,"
    " seq INTEGER NOT NULL, count INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(instrument, day, seq));"
    "CREATE TABLE IF NOT EXISTS day_bars(instrument INTEGER NOT NULL, date INTEGER NOT NULL,"
    " open4 INTEGER NOT NULL, high4 INTEGER NOT NULL, low4 INTEGER NOT NULL, close4 INTEGER NOT NULL,"
    " volume INTEGER NOT NULL, turnover INTEGER NOT NULL, open_interest INTEGER NOT NULL,"
    " PRIMARY KEY(instrument, date)) WITHOUT ROWID;";

constexpr uint32_t SECONDS_PER_DAY = 86400;
constexpr size_t SQLITE_PATH_LIMIT = 512;

// The days since 1970 of a YYYYMMDD date.
uint32_t day_number(uint32_t date) {
  std::tm t{};
  t.tm_year = static_cast<int>(date / 10000) - 1900;
  t.tm_mon = static_cast<int>(date / 100 % 100) - 1;
  t.tm_mday = static_cast<int>(date % 100);
  t.tm_hour = 12;
  const time_t s = timegm(&t);
  return s < 0 ? 0 : static_cast<uint32_t>(s / SECONDS_PER_DAY);
}

uint32_t today_day() {
  if (g_h.today) return day_number(g_h.today);
  return platform_utc_seconds() / SECONDS_PER_DAY;
}

void box(const char* text) { platform_notice_box(text, MAIN_CAPTION, MB_ICONHAND | MB_TOPMOST); }

bool prepare(sqlite3* db, const char* sql, sqlite3_stmt** out) {
  return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) == SQLITE_OK;
}

void finalize(sqlite3_stmt** s) {
  sqlite3_finalize(*s);
  *s = nullptr;
}

// The first row of PRAGMA integrity_check is "ok" on a sound file; a file that is no database fails
// earlier, at its first read.
bool file_sound(sqlite3* db) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) != SQLITE_OK) return false;
  bool ok = sqlite3_step(s) == SQLITE_ROW && std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok") == 0;
  sqlite3_finalize(s);
  return ok;
}

sqlite3* open_connection(const char* path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 5000);
  return db;
}

// WAL: a kill loses at most the transaction under way; NORMAL: a commit is one write, with no sync
// until the checkpoint, and still survives the process dying.
bool set_up_schema(sqlite3* db) {
  return sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr) == SQLITE_OK &&
         sqlite3_exec(db, SCHEMA, nullptr, nullptr, nullptr) == SQLITE_OK;
}

int64_t single_value(sqlite3* db, const char* sql, int64_t otherwise) {
  sqlite3_stmt* s = nullptr;
  int64_t v = otherwise;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
      sqlite3_column_type(s, 0) != SQLITE_NULL)
    v = sqlite3_column_int64(s, 0);
  sqlite3_finalize(s);
  return v;
}

// The days kept are counted back from the newest stored day, not from the clock: a program left
// unused for weeks finds its last days still there, and days of a simulated or replayed market
// (dated years back) are not all gone at the next start.
void delete_old_trades(sqlite3* db) {
  const uint32_t today = today_day();
  const int64_t newest = single_value(db, "SELECT MAX(day) FROM trade_blocks", -1);
  if (newest >= 0) {
    const int64_t oldest_kept = newest - g_h.keep_days.load();
    char sql[96];
    std::snprintf(sql, sizeof sql, "DELETE FROM trade_blocks WHERE day < %lld", static_cast<long long>(oldest_kept));
    (void)sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    // The writer forgets all days but the newest: any it meets again it reads back from the file.
    for (auto it = g_h.days.begin(); it != g_h.days.end();)
      it = it->second.day < newest ? g_h.days.erase(it) : std::next(it);
  }
  g_h.last_retention_day = today;
}

// ---- the writer ----

// The id of a code on the writer's connection, made when new; -1 on failure (rc in *rc).
int64_t writer_code_id(const char* code, int* rc) {
  auto it = g_h.code_ids.find(code);
  if (it != g_h.code_ids.end()) return it->second;
  sqlite3_stmt* s = g_h.w.add_code;
  sqlite3_bind_text(s, 1, code, -1, SQLITE_STATIC);
  *rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (*rc != SQLITE_DONE) return -1;
  s = g_h.w.find_code;
  sqlite3_bind_text(s, 1, code, -1, SQLITE_STATIC);
  int64_t id = -1;
  if ((*rc = sqlite3_step(s)) == SQLITE_ROW) id = sqlite3_column_int64(s, 0), *rc = SQLITE_OK;
  sqlite3_reset(s);
  if (id >= 0) g_h.code_ids.emplace(code, id);
  return id;
}

int bind_bar(sqlite3_stmt* s, int64_t id, const DayBar& b) {
  sqlite3_bind_int64(s, 1, id);
  sqlite3_bind_int64(s, 2, b.date);
  sqlite3_bind_int64(s, 3, b.open4);
  sqlite3_bind_int64(s, 4, b.high4);
  sqlite3_bind_int64(s, 5, b.low4);
  sqlite3_bind_int64(s, 6, b.close4);
  sqlite3_bind_int64(s, 7, static_cast<int64_t>(b.volume));
  sqlite3_bind_int64(s, 8, b.turnover);
  sqlite3_bind_int64(s, 9, b.open_interest);
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  return rc;
}

// Stores a block as the row (instrument, day, seq), replacing the one stored before.
int put_block(sqlite3_stmt* s, int64_t instrument, uint32_t day, int64_t seq, const TradeBlock& block) {
  sqlite3_bind_int64(s, 1, instrument);
  sqlite3_bind_int64(s, 2, day);
  sqlite3_bind_int64(s, 3, seq);
  sqlite3_bind_int64(s, 4, block.count);
  sqlite3_bind_blob(s, 5, block.bytes.data(), static_cast<int>(block.bytes.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The writer's record of an instrument's day, read from the file the first time the day is met in
// this run: the trade numbers stored already, so that a day downloaded again is not stored twice,
// and the next block's number. A block that does not decode stores no numbers.
StoredDay* stored_day(int64_t instrument, uint32_t day, int* rc) {
  const uint64_t key = static_cast<uint64_t>(instrument) << 32 | day;
  auto it = g_h.days.find(key);
  if (it != g_h.days.end()) return &it->second;
  StoredDay d;
  d.instrument = instrument;
  d.day = day;
  sqlite3_stmt* s = g_h.w.day_blocks;
  sqlite3_bind_int64(s, 1, instrument);
  sqlite3_bind_int64(s, 2, day);
  std::vector<TradeEntry> trades;
  while ((*rc = sqlite3_step(s)) == SQLITE_ROW) {
    d.seq = sqlite3_column_int64(s, 0) + 1;
    trades.clear();
    (void)trade_block_decode(static_cast<const uint8_t*>(sqlite3_column_blob(s, 1)), sqlite3_column_bytes(s, 1), &trades);
    for (const TradeEntry& t : trades) (void)d.note(t.trade_no);
  }
  sqlite3_reset(s);
  if (*rc != SQLITE_DONE) return nullptr;
  *rc = SQLITE_OK;
  return &g_h.days.emplace(key, std::move(d)).first->second;
}

// One trade into its day's block, unless the day has it already.
int store_trade(const char* code, const TradeEntry& t) {
  int rc = SQLITE_OK;
  const int64_t id = writer_code_id(code, &rc);
  if (id < 0) return rc;
  StoredDay* d = stored_day(id, t.time / SECONDS_PER_DAY, &rc);
  if (!d) return rc;
  if (!d->note(t.trade_no)) return SQLITE_OK;
  if (!trade_block_has_room(d->block)) {
    if ((rc = put_block(g_h.w.put_block, d->instrument, d->day, d->seq, d->block)) != SQLITE_OK) return rc;
    ++d->seq;
    trade_block_clear(&d->block);
  }
  trade_block_append(&d->block, t);
  if (!d->dirty) {
    d->dirty = true;
    g_h.dirty_days.push_back(d);
  }
  return SQLITE_OK;
}

// One transaction of the drained rows; the SQLite result of the first failure, or SQLITE_OK.
int commit_batch(const PendingTrade* rows, int count, const PendingBar* bars, int bar_count) {
  sqlite3* db = g_h.wdb;
  int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  for (int i = 0; i < count && rc == SQLITE_OK; ++i) rc = store_trade(rows[i].code, rows[i].trade);
  for (StoredDay* d : g_h.dirty_days) {
    if (rc == SQLITE_OK) rc = put_block(g_h.w.put_block, d->instrument, d->day, d->seq, d->block);
    d->dirty = false;
  }
  g_h.dirty_days.clear();
  for (int i = 0; i < bar_count && rc == SQLITE_OK; ++i) {
    const int64_t id = writer_code_id(bars[i].code, &rc);
    if (id < 0) break;
    rc = bind_bar(g_h.w.put_bar, id, bars[i].bar);
    rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
  }
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    (void)sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    // Ids made and blocks filled inside the lost transaction are gone with it.
    g_h.code_ids.clear();
    g_h.days.clear();
  } else {
    g_h.written += static_cast<uint64_t>(count);
  }
  return rc;
}

// The writer stops for the rest of the run; the program runs on without history.
void writer_failed(int rc) {
  g_h.accepting = false;
  g_h.stopped = true;
  if (rc == SQLITE_FULL)
    box("Brak miejsca na dysku: zapis historii notowań wstrzymany do końca pracy programu."_pl);
  else
    box("Błąd zapisu historii notowań; zapis wstrzymany do końca pracy programu."_pl);
}

uint64_t thread_cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

void writer_loop() {
  // The retention of the open, before the first batch: a long deletion holds neither the start nor
  // the network thread, and no trade of this run is taken for an old one.
  delete_old_trades(g_h.wdb);
  std::unique_lock<std::mutex> guard(g_h.lock);
  for (;;) {
    g_h.wake.wait_for(guard, std::chrono::seconds(1), [] {
      return g_h.stop || g_h.filled >= HISTORY_BATCH_ROWS || g_h.flush_asked != g_h.flush_done;
    });
    const bool stopping = g_h.stop;
    const uint64_t flush = g_h.flush_asked;
    std::swap(g_h.filling, g_h.draining);
    std::swap(g_h.bars, g_h.bars_draining);
    const int count = g_h.filled, bar_count = g_h.bars_filled;
    g_h.filled = g_h.bars_filled = 0;
    guard.unlock();
    if (!g_h.stopped && (count > 0 || bar_count > 0)) {
      const uint64_t before = thread_cpu_ns();
      const int rc = commit_batch(g_h.draining, count, g_h.bars_draining, bar_count);
      g_h.writer_cpu_ns += thread_cpu_ns() - before;
      if (rc != SQLITE_OK) writer_failed(rc);
    }
    if (!g_h.stopped && today_day() != g_h.last_retention_day) delete_old_trades(g_h.wdb);
    guard.lock();
    g_h.flush_done = flush;
    g_h.done.notify_all();
    if (stopping) return;
  }
}

// ---- the sink the market calls ----

void sink_trade(const char* code, const TradeEntry& t) { history_note_trade(code, t); }
void sink_session_end(const InstrumentRecord& r) { history_note_session_end(r); }
const TradeSink SINK = {sink_trade, sink_session_end};

const ChartHistory PROVIDER = {history_day_bars, history_trades};

void close_statements() {
  for (sqlite3_stmt** s : {&g_h.w.put_block, &g_h.w.day_blocks, &g_h.w.put_bar, &g_h.w.find_code, &g_h.w.add_code, &g_h.read_bars,
                           &g_h.read_trades, &g_h.read_code, &g_h.add_code, &g_h.has_bar, &g_h.put_bar})
    finalize(s);
}

void close_connections() {
  close_statements();
  sqlite3_close(g_h.wdb);
  sqlite3_close(g_h.rdb);
  g_h.wdb = g_h.rdb = nullptr;
}

// Moves the damaged file and its journal aside: NAME.bad (and NAME.bad-wal), so that no part of
// it is taken into the new one.
void keep_damaged(const std::string& path) {
  (void)::rename(path.c_str(), (path + ".bad").c_str());
  (void)::rename((path + "-wal").c_str(), (path + ".bad-wal").c_str());
  (void)::unlink((path + "-shm").c_str());
}

// A file of an earlier build kept a row a trade in the table "trades": its trades move into blocks,
// an instrument's day after another, in one transaction, and the table goes. True when there was
// nothing to move or all of it moved.
bool blocks_from_rows(sqlite3* db) {
  if (single_value(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'trades'", 0) == 0) return true;
  sqlite3_stmt* rows = nullptr;
  sqlite3_stmt* put = nullptr;
  bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db,
                               "SELECT instrument, day, time, trade_no, price, price_x, volume, open_interest FROM trades"
                               " ORDER BY instrument, day, trade_no",
                               -1, &rows, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "INSERT INTO trade_blocks(instrument, day, seq, count, data) VALUES(?,?,?,?,?)", -1,
                               &put, nullptr) == SQLITE_OK;
  TradeBlock block;
  int64_t instrument = -1, seq = 0;
  uint32_t day = 0;
  int rc = SQLITE_DONE;
  while (ok && (rc = sqlite3_step(rows)) == SQLITE_ROW) {
    const int64_t i = sqlite3_column_int64(rows, 0);
    const auto d = static_cast<uint32_t>(sqlite3_column_int64(rows, 1));
    if (block.count > 0 && (i != instrument || d != day || !trade_block_has_room(block))) {
      ok = put_block(put, instrument, day, seq, block) == SQLITE_OK;
      seq = i == instrument && d == day ? seq + 1 : 0;
      trade_block_clear(&block);
    }
    instrument = i;
    day = d;
    trade_block_append(&block, TradeEntry{static_cast<uint32_t>(sqlite3_column_int64(rows, 2)),
                                          static_cast<uint32_t>(sqlite3_column_int64(rows, 3)),
                                          static_cast<int32_t>(sqlite3_column_int64(rows, 4)),
                                          static_cast<uint8_t>(sqlite3_column_int64(rows, 5)),
                                          static_cast<uint32_t>(sqlite3_column_int64(rows, 6)),
                                          static_cast<uint32_t>(sqlite3_column_int64(rows, 7))});
  }
  ok = ok && rc == SQLITE_DONE && (block.count == 0 || put_block(put, instrument, day, seq, block) == SQLITE_OK);
  sqlite3_finalize(rows);
  sqlite3_finalize(put);
  ok = ok && sqlite3_exec(db, "DROP TABLE trades; COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) (void)sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return ok;
}

bool open_file(const std::string& path, bool* damaged) {
  *damaged = false;
  sqlite3* db = open_connection(path.c_str());
  if (db && !file_sound(db)) {
    sqlite3_close(db);
    keep_damaged(path);
    *damaged = true;
    db = open_connection(path.c_str());
  }
  if (!db) return false;
  if (!set_up_schema(db) || !blocks_from_rows(db)) {
    sqlite3_close(db);
    return false;
  }
  g_h.wdb = db;
  g_h.rdb = open_connection(path.c_str());
  return g_h.rdb &&
         prepare(g_h.wdb,
                 "INSERT OR REPLACE INTO trade_blocks(instrument, day, seq, count, data) VALUES(?,?,?,?,?)",
                 &g_h.w.put_block) &&
         prepare(g_h.wdb, "SELECT seq, data FROM trade_blocks WHERE instrument = ? AND day = ? ORDER BY seq",
                 &g_h.w.day_blocks) &&
         prepare(g_h.wdb, "INSERT OR REPLACE INTO day_bars VALUES(?,?,?,?,?,?,?,?,?)", &g_h.w.put_bar) &&
         prepare(g_h.wdb, "SELECT id FROM instruments WHERE code = ?", &g_h.w.find_code) &&
         prepare(g_h.wdb, "INSERT OR IGNORE INTO instruments(code) VALUES(?)", &g_h.w.add_code) &&
         prepare(g_h.rdb,
                 "SELECT b.date, b.open4, b.high4, b.low4, b.close4, b.volume, b.turnover, b.open_interest"
                 " FROM day_bars b JOIN instruments i ON i.id = b.instrument"
                 " WHERE i.code = ? AND b.date BETWEEN ? AND ? ORDER BY b.date",
                 &g_h.read_bars) &&
         prepare(g_h.rdb,
                 "SELECT b.day, b.data FROM trade_blocks b JOIN instruments i ON i.id = b.instrument"
                 " WHERE i.code = ? AND b.day BETWEEN ? AND ? ORDER BY b.day, b.seq",
                 &g_h.read_trades) &&
         prepare(g_h.rdb, "SELECT id FROM instruments WHERE code = ?", &g_h.read_code) &&
         prepare(g_h.rdb, "INSERT OR IGNORE INTO instruments(code) VALUES(?)", &g_h.add_code) &&
         prepare(g_h.rdb, "SELECT 1 FROM day_bars WHERE instrument = ? AND date = ?", &g_h.has_bar) &&
         prepare(g_h.rdb, "INSERT OR REPLACE INTO day_bars VALUES(?,?,?,?,?,?,?,?,?)", &g_h.put_bar);
}


uint64_t size_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

}  // namespace

HistoryOpen history_open(const char* data_folder, const HistoryOptions& options) {
  history_close();
  std::string path = std::string(data_folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += HISTORY_FILE;
  copy_text(g_h.path, sizeof g_h.path, path.c_str());
  // A stored value out of its range (an edited registry) is the default's.
  g_h.keep_days = options.keep_days >= 1 && options.keep_days <= HISTORY_DAYS_MAX ? options.keep_days : HISTORY_DAYS_DEFAULT;
  g_h.today = options.today;
  // SQLite's own bound on a file's full name (512 bytes with the "-journal" of its names) is far
  // below the longest home folder the program takes: such a home runs without history, with no
  // box, as the rest of the program works there as it should.
  if (path.size() + sizeof "-journal" > SQLITE_PATH_LIMIT) return HistoryOpen::failed;
  bool damaged = false;
  if (!open_file(path, &damaged)) {
    close_connections();
    box("Nie można otworzyć bazy historii notowań; historia nie będzie zapisywana."_pl);
    return HistoryOpen::failed;
  }
  if (options.max_pages) {
    char sql[64];
    std::snprintf(sql, sizeof sql, "PRAGMA max_page_count=%u", options.max_pages);
    (void)sqlite3_exec(g_h.wdb, sql, nullptr, nullptr, nullptr);
  }
  g_h.filling = new PendingTrade[HISTORY_BUFFER_ROWS];
  g_h.draining = new PendingTrade[HISTORY_BUFFER_ROWS];
  g_h.bars = new PendingBar[BAR_BUFFER];
  g_h.bars_draining = new PendingBar[BAR_BUFFER];
  g_h.filled = g_h.bars_filled = 0;
  g_h.flush_asked = g_h.flush_done = 0;
  g_h.stop = false;
  g_h.written = g_h.dropped = g_h.writer_cpu_ns = 0;
  g_h.stopped = false;
  g_h.code_ids.clear();
  g_h.days.clear();
  g_h.dirty_days.clear();
  g_h.writer = std::thread(writer_loop);
  g_h.accepting = true;
  set_trade_sink(&SINK);
  chart_set_history(&PROVIDER);
  if (damaged) {
    char text[256];
    std::snprintf(text, sizeof text, "%s%s%s%s%s", "Baza historii notowań była uszkodzona. Zachowano ją jako "_pl,
                  HISTORY_FILE, ".bad; założono nową ("_pl, HISTORY_FILE, ").");
    box(text);
    return HistoryOpen::replaced_damaged;
  }
  return HistoryOpen::opened;
}

void history_close() {
  if (!g_h.writer.joinable()) return;
  {
    // Days whose session ended and whose bar may not have been written (the program ends after the
    // close): written now; a bar written already is the same day replaced by itself.
    MarketGuard guard(market_lock());
    for (int i = 0, n = instrument_count(); i < n; ++i) {
      const InstrumentRecord* r = instrument_at(i);
      if (r && r->status[0] == '1') history_note_session_end(*r);
    }
  }
  set_trade_sink(nullptr);
  chart_set_history(nullptr);
  {
    std::lock_guard<std::mutex> guard(g_h.lock);
    g_h.stop = true;
    g_h.wake.notify_one();
  }
  g_h.writer.join();
  g_h.accepting = false;
  close_connections();
  delete[] g_h.filling;
  delete[] g_h.draining;
  delete[] g_h.bars;
  delete[] g_h.bars_draining;
  g_h.filling = g_h.draining = nullptr;
  g_h.bars = g_h.bars_draining = nullptr;
  g_h.days.clear();
  g_h.read_day = {};
}

bool history_is_open() { return g_h.writer.joinable(); }

int history_flush() {
  if (!history_is_open()) return -1;
  std::unique_lock<std::mutex> guard(g_h.lock);
  const uint64_t ticket = ++g_h.flush_asked;
  g_h.wake.notify_one();
  g_h.done.wait(guard, [ticket] { return g_h.flush_done >= ticket; });
  return g_h.stopped ? -1 : 0;
}

void history_note_trade(const char* code, const TradeEntry& t) {
  if (!g_h.accepting.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> guard(g_h.lock);
  if (g_h.filled >= HISTORY_BUFFER_ROWS) {
    g_h.dropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  PendingTrade& p = g_h.filling[g_h.filled++];
  copy_text(p.code, sizeof p.code, code);
  p.trade = t;
  if (g_h.filled == HISTORY_BATCH_ROWS) g_h.wake.notify_one();
}

bool day_bar_of(const InstrumentRecord& r, DayBar* out) {
  const CalendarTime& t = r.quote_time;
  if (t.year <= 1979 || t.month == 0 || t.day == 0) return false;
  return day_bar_from_record(r, uint32_t{t.year} * 10000 + uint32_t{t.month} * 100 + t.day, out);
}

void history_note_session_end(const InstrumentRecord& r) {
  if (!g_h.accepting.load(std::memory_order_relaxed)) return;
  DayBar bar;
  if (!day_bar_of(r, &bar)) return;
  std::lock_guard<std::mutex> guard(g_h.lock);
  if (g_h.bars_filled >= BAR_BUFFER) return;
  PendingBar& p = g_h.bars[g_h.bars_filled++];
  copy_text(p.code, sizeof p.code, r.short_name);
  p.bar = bar;
}

int history_day_bars(const char* code, uint32_t from_date, uint32_t to_date, DayBar* out, int cap) {
  sqlite3_stmt* s = g_h.read_bars;
  if (!s || !code || cap < 0) return -1;
  sqlite3_bind_text(s, 1, code, -1, SQLITE_STATIC);
  sqlite3_bind_int64(s, 2, from_date);
  sqlite3_bind_int64(s, 3, to_date);
  int n = 0, rc;
  while (n < cap && (rc = sqlite3_step(s)) == SQLITE_ROW) {
    DayBar& b = out[n++];
    b.date = static_cast<uint32_t>(sqlite3_column_int64(s, 0));
    b.open4 = sqlite3_column_int64(s, 1);
    b.high4 = sqlite3_column_int64(s, 2);
    b.low4 = sqlite3_column_int64(s, 3);
    b.close4 = sqlite3_column_int64(s, 4);
    b.volume = static_cast<uint64_t>(sqlite3_column_int64(s, 5));
    b.turnover = sqlite3_column_int64(s, 6);
    b.open_interest = static_cast<uint32_t>(sqlite3_column_int64(s, 7));
  }
  const bool failed = n < cap && rc != SQLITE_DONE;
  sqlite3_reset(s);
  return failed ? -1 : n;
}

namespace {

// The trades of one day read, in the order of their numbers (a day downloaded after live trades
// were stored has blocks of lower numbers after higher ones), those of [from_time, to_time) written
// out from n up to cap; the new n.
int day_read(std::vector<TradeEntry>* day, uint32_t from_time, uint32_t to_time, TradeEntry* out, int n, int cap) {
  auto by_number = [](const TradeEntry& a, const TradeEntry& b) { return a.trade_no < b.trade_no; };
  if (!std::is_sorted(day->begin(), day->end(), by_number)) std::sort(day->begin(), day->end(), by_number);
  for (const TradeEntry& t : *day) {
    if (n == cap) break;
    if (t.time >= from_time && t.time < to_time) out[n++] = t;
  }
  day->clear();
  return n;
}

}  // namespace

// A block that does not decode (a file written by something else than this program) is passed
// over: the chart shows the rest of the period rather than nothing.
int history_trades(const char* code, uint32_t from_time, uint32_t to_time, TradeEntry* out, int cap) {
  sqlite3_stmt* s = g_h.read_trades;
  if (!s || !code || cap < 0) return -1;
  if (to_time <= from_time) return 0;
  sqlite3_bind_text(s, 1, code, -1, SQLITE_STATIC);
  sqlite3_bind_int64(s, 2, from_time / SECONDS_PER_DAY);
  sqlite3_bind_int64(s, 3, (to_time - 1) / SECONDS_PER_DAY);
  std::vector<TradeEntry>& day = g_h.read_day;
  day.clear();
  int64_t day_of_read = -1;
  int n = 0, rc = SQLITE_DONE;
  while (n < cap && (rc = sqlite3_step(s)) == SQLITE_ROW) {
    const int64_t d = sqlite3_column_int64(s, 0);
    if (d != day_of_read) n = day_read(&day, from_time, to_time, out, n, cap);
    day_of_read = d;
    (void)trade_block_decode(static_cast<const uint8_t*>(sqlite3_column_blob(s, 1)), sqlite3_column_bytes(s, 1), &day);
  }
  const bool failed = rc != SQLITE_DONE && rc != SQLITE_ROW;
  n = day_read(&day, from_time, to_time, out, n, cap);
  sqlite3_reset(s);
  return failed ? -1 : n;
}

const ChartHistory* history_chart_provider() { return &PROVIDER; }

int history_put_day_bar(const char* code, const DayBar& bar) {
  if (!g_h.rdb) return -1;
  sqlite3_stmt* s = g_h.add_code;
  sqlite3_bind_text(s, 1, code, -1, SQLITE_TRANSIENT);
  int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) return -1;
  s = g_h.read_code;
  sqlite3_bind_text(s, 1, code, -1, SQLITE_TRANSIENT);
  int64_t id = -1;
  if (sqlite3_step(s) == SQLITE_ROW) id = sqlite3_column_int64(s, 0);
  sqlite3_reset(s);
  if (id < 0) return -1;
  s = g_h.has_bar;
  sqlite3_bind_int64(s, 1, id);
  sqlite3_bind_int64(s, 2, bar.date);
  const bool had = sqlite3_step(s) == SQLITE_ROW;
  sqlite3_reset(s);
  if (bind_bar(g_h.put_bar, id, bar) != SQLITE_DONE) return -1;
  return had ? 2 : 1;
}

int history_put_day_bars(const char* code, const DayBar* bars, int count, int* added, int* replaced) {
  *added = *replaced = 0;
  if (!g_h.rdb || sqlite3_exec(g_h.rdb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return -1;
  int a = 0, r = 0;
  for (int i = 0; i < count; ++i) {
    const int rc = history_put_day_bar(code, bars[i]);
    if (rc < 0) {
      (void)sqlite3_exec(g_h.rdb, "ROLLBACK", nullptr, nullptr, nullptr);
      return -1;
    }
    (rc == 1 ? a : r) += 1;
  }
  if (sqlite3_exec(g_h.rdb, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    (void)sqlite3_exec(g_h.rdb, "ROLLBACK", nullptr, nullptr, nullptr);
    return -1;
  }
  *added = a;
  *replaced = r;
  return 0;
}

uint64_t history_disk_bytes() {
  if (!g_h.rdb) return 0;
  const std::string path = g_h.path;
  return size_of(path) + size_of(path + "-wal");
}

void history_set_keep_days(uint32_t days) {
  if (days < 1) days = 1;
  if (days > HISTORY_DAYS_MAX) days = HISTORY_DAYS_MAX;
  g_h.keep_days = days;
  (void)write_setting(HKEY_CURRENT_USER, SETTINGS_KEY, HISTORY_DAYS_SETTING, days);
  // The writer deletes within the second: a long deletion never holds the interface thread.
  g_h.last_retention_day = 0;
}

uint32_t history_keep_days() { return g_h.keep_days; }

HistoryStats history_stats() {
  return {g_h.written.load(), g_h.dropped.load(), g_h.stopped.load(), g_h.writer_cpu_ns.load()};
}
