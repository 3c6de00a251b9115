// SPDX-License-Identifier: GPL-3.0-or-later
// The history database: every stored trade of the watched instruments and one daily bar per
// instrument whose session the program saw end, in one SQLite file of the data folder (WAL).
//
// Threads: the network thread only copies trades and finished days into a buffer under the
// buffer's own small lock (history_note_trade, history_note_session_end, through the market's trade
// sink); the writer thread, this module's own, commits the buffer one transaction a second or
// every BATCH_ROWS rows. Everything else is called on the user-interface thread, which reads
// through a connection of its own (WAL lets it read while the writer writes).
#pragma once

#include <cstdint>

#include "chart/chart_history.h"
#include "market/records.h"

inline constexpr const char* HISTORY_FILE = "Historia.db";
// Days of trades kept ("HistoriaDni" in the registry); daily bars are kept for ever.
inline constexpr const char* HISTORY_DAYS_SETTING = "HistoriaDni";
inline constexpr uint32_t HISTORY_DAYS_DEFAULT = 30;
inline constexpr uint32_t HISTORY_DAYS_MAX = 3650;
// Trades the buffer holds between two commits; past it trades are counted as dropped.
inline constexpr int HISTORY_BUFFER_ROWS = 1 << 17;
// The writer commits as soon as this many trades wait, else once a second.
inline constexpr int HISTORY_BATCH_ROWS = 4096;

struct HistoryOptions {
  uint32_t keep_days = HISTORY_DAYS_DEFAULT;  // trades older than this many days go at open and daily;
                                              // out of 1 .. HISTORY_DAYS_MAX, the default
  uint32_t max_pages = 0;                     // 0: no bound; else the file's bound in pages (tests)
  uint32_t today = 0;                         // YYYYMMDD of the retention; 0: the clock's
};

enum class HistoryOpen {
  opened,            // the file was sound (or new)
  replaced_damaged,  // the file failed its check: kept as NAME.bad, a new one started, a box said so
  failed,            // no database this run; the program runs on without history
};

// Start-up, after the single-instance lock: opens (or creates) data_folder/HISTORY_FILE, checks
// it, deletes trades past the retention, starts the writer, installs the market's trade sink and
// the chart's provider.
HistoryOpen history_open(const char* data_folder, const HistoryOptions& options = {});
// The end, after the network thread has stopped: a daily bar for every instrument whose session
// ended, the last batch committed, the writer joined, the file closed. Safe when not open.
void history_close();
bool history_is_open();
// Commits what the buffer holds now and waits for it; 0, or -1 when the writer has stopped.
int history_flush();

// ---- the network thread (holding the market lock) ----

void history_note_trade(const char* code, const TradeEntry& trade);
void history_note_session_end(const InstrumentRecord& record);
// The day of a record as a bar (its date the quote time's); false when the record saw no day.
bool day_bar_of(const InstrumentRecord& record, DayBar* out);

// ---- the chart's provider (user-interface thread) ----

int history_day_bars(const char* code, uint32_t from_date, uint32_t to_date, DayBar* out, int cap);
int history_trades(const char* code, uint32_t from_time, uint32_t to_time, TradeEntry* out, int cap);
const ChartHistory* history_chart_provider();

// ---- daily bars in and out, settings (user-interface thread) ----

// Stores one day of code: 1 added, 2 replaced a stored day, -1 failed.
int history_put_day_bar(const char* code, const DayBar& bar);
// Stores count days of code in one transaction, counting those added and those that replaced a
// stored day; 0, or -1 when nothing was stored.
int history_put_day_bars(const char* code, const DayBar* bars, int count, int* added, int* replaced);
// The file's size with its journal, in bytes; 0 when not open.
uint64_t history_disk_bytes();
// The retention, stored in the registry: the writer deletes the trades older than days within a
// second (history_flush waits for it).
void history_set_keep_days(uint32_t days);
uint32_t history_keep_days();

struct HistoryStats {
  uint64_t written;   // trades committed (repeats ignored by the database included)
  uint64_t dropped;   // trades that found the buffer full
  bool stopped;       // the writer stopped on a failed write (a full disk)
  uint64_t writer_cpu_ns;  // the writer thread's processor time in its commits
};
HistoryStats history_stats();
