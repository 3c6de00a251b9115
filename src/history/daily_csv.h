// SPDX-License-Identifier: GPL-3.0-or-later
// Daily bars in and out as the common CSV of daily quotes: a header naming Date, Open, High, Low,
// Close and Volume in any order and case, optionally OpenInt (other columns are passed over);
// dates YYYY-MM-DD or YYYYMMDD; "," or ";" between fields (the header's choice), a field in double
// quotes may hold either; a decimal comma is taken where it cannot be a separator. Writing gives
// "Date,Open,High,Low,Close,Volume,OpenInt" lines with ISO dates and "." decimals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chart/chart_history.h"

struct DailyCsv {
  std::vector<DayBar> bars;   // the lines taken, in the file's order
  std::vector<int> refused;   // numbers of the lines refused (the header is line 1)
};

// Reads the text (any thread): false when it has no header with the columns it needs, else the
// bars and the refused lines. Empty lines are neither.
bool read_daily_csv(const char* text, size_t size, DailyCsv* out);
// The CSV text of bars (CRLF lines, a header first).
std::string write_daily_csv(const DayBar* bars, int count);

// What an import did.
struct DailyImport {
  int added = 0;
  int replaced = 0;
  std::vector<int> refused;  // line numbers
  bool header_missing = false;
  bool unreadable = false;   // the file could not be read
  bool not_stored = false;   // the database refused the write (or is not open)
  bool imported() const { return !unreadable && !header_missing && !not_stored; }
};
// The longest file an import reads: a century of days is a few megabytes.
inline constexpr uint32_t DAILY_CSV_LIMIT = 64u << 20;
// Reads path (UTF-8) and merges its days into the stored bars of code, a stored day replaced by the
// file's. User-interface thread (or the command line), with the history open.
DailyImport import_daily_csv(const char* code, const char* path);
// The summary in Polish (CP1250): «Dni dodane: N, zastąpione: M, wiersze odrzucone: K (3, 7).»,
// or why nothing was imported.
std::string daily_import_summary(const DailyImport& result);
// Writes the stored bars of code to path (UTF-8) atomically: 0, -1 when it cannot be written, -2
// when there is no history or no bar of code.
int export_daily_csv(const char* code, const char* path);
