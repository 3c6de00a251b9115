// SPDX-License-Identifier: GPL-3.0-or-later
// CSV export of the quote table, of the selected instrument's transactions and of its chart
// intervals: RFC 4180 (CRLF, fields quoted when they hold a comma, quote or line end), UTF-8, a
// header row, ISO 8601 times of the exchange (Warsaw) with their offset, "." as the decimal point
// with the instrument's decimals, order codes as "PCRO"/"PKC", every value whole; text cells that
// a spreadsheet would take for a formula are marked as text.
//
// User-interface thread (the intervals are cut with the chart's own tables). Every function takes
// market_lock() itself and must be called without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class CsvExport : uint8_t {
  table,      // every watched instrument with its quote values and offer book
  trades,     // the transactions of the selected instrument
  intervals,  // the selected instrument's newest day per interval of the chart's length
  portfolio,  // the positions held, then every transaction, one table with a kind column
};

// What export_csv did.
enum : int {
  CSV_WRITTEN = 0,
  CSV_FAILED = -1,       // the file could not be written; the box said why
  CSV_NO_SELECTION = -2, // trades or intervals without a selected instrument; nothing written
  CSV_BAD_PATH = -3,     // the path has no file name, or is longer than the system takes
};

// The CSV text of what into *out (UTF-8). 0, or CSV_NO_SELECTION.
int csv_export_text(CsvExport what, std::string* out);
// The name a save dialog offers (UTF-8): "KGHM-2008-01-11-transakcje.csv",
// "KGHM-2008-01-11-interwaly-5min.csv", "tabela-2008-01-11.csv", "portfel-2008-01-11.csv"; the date is the data's (the
// newest trade, else the quote time), else today's in Warsaw. Characters that cannot stand in a
// file name become "_".
void csv_default_name(CsvExport what, char* out, size_t cap);
// A code (CP1250) as a part of a file name, UTF-8: separators, control characters and a leading
// dot become "_".
std::string csv_name_part(const char* code);
// Writes the export to path (UTF-8) atomically through write_file; a failure is said in a box as
// other failed saves are. CSV_WRITTEN, CSV_FAILED, CSV_NO_SELECTION or CSV_BAD_PATH.
int export_csv(CsvExport what, const char* path);

// ---- the pieces (any thread, tests) ----

// Appends one field, quoted when it must be.
void csv_field(std::string* line, const char* text, bool first);
// Appends a text field that came from the server (a code, a name): one beginning with "=", "+",
// "-", "@", a tab or a carriage return gets a leading "'", so that a spreadsheet shows it as text
// instead of running it as a formula. Numbers go through csv_field untouched.
void csv_text_field(std::string* line, const char* text, bool first);
// A price field of the protocol with its extra digits: "" for no value (0 without extra digits,
// -10), "PCRO", "PKC", else the value with decimals (2 or 4) places, more when it has them.
const char* csv_price(int32_t price, uint8_t extra, int decimals, char* out, size_t cap);
// Exchange time as seconds since 1970 without zone: "2008-01-11T10:15:02+01:00".
const char* csv_time(uint32_t local_seconds, char* out, size_t cap);
