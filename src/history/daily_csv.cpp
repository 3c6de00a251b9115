// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV of daily bars: the reader (header, fields, dates, numbers), the writer, the import into
// the database with its summary and the export. See daily_csv.h.
#include "history/daily_csv.h"

#include <cstdio>
#include <cstring>

#include "history/history.h"
#include "util/file.h"
#include "util/text.h"

namespace {

enum Column { DATE, OPEN, HIGH, LOW, CLOSE, VOLUME, OPEN_INT, COLUMNS };
const char* const COLUMN_NAMES[COLUMNS] = {"date", "open", "high", "low", "close", "volume", "openint"};
constexpr int MAX_FIELDS = 64;
constexpr int64_t PRICE_LIMIT = INT64_C(1) << 52;  // ten-thousandths; far past any price

// One line split into fields: quotes taken off, "" inside quotes as one quote, spaces around
// unquoted fields trimmed. The count of fields, at most MAX_FIELDS.
int split_line(const std::string& line, char separator, std::string* fields) {
  int n = 0;
  size_t i = 0;
  for (;;) {
    std::string f;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && line[i] == '"') {
      for (++i; i < line.size(); ++i) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            f += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          f += line[i];
        }
      }
      while (i < line.size() && line[i] != separator) ++i;
    } else {
      while (i < line.size() && line[i] != separator) f += line[i++];
      while (!f.empty() && (f.back() == ' ' || f.back() == '\t')) f.pop_back();
    }
    if (n < MAX_FIELDS) fields[n++] = f;
    if (i >= line.size()) break;
    ++i;  // the separator
  }
  return n;
}

bool equal_name(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

bool digits(const std::string& s, size_t from, size_t count) {
  if (from + count > s.size()) return false;
  for (size_t i = from; i < from + count; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

uint32_t number_of(const std::string& s, size_t from, size_t count) {
  uint32_t v = 0;
  for (size_t i = from; i < from + count; ++i) v = v * 10 + static_cast<uint32_t>(s[i] - '0');
  return v;
}

// YYYY-MM-DD or YYYYMMDD of a real day; 0 otherwise.
uint32_t parse_date(const std::string& s) {
  uint32_t y, m, d;
  if (s.size() == 10 && s[4] == '-' && s[7] == '-' && digits(s, 0, 4) && digits(s, 5, 2) && digits(s, 8, 2)) {
    y = number_of(s, 0, 4), m = number_of(s, 5, 2), d = number_of(s, 8, 2);
  } else if (s.size() == 8 && digits(s, 0, 8)) {
    y = number_of(s, 0, 4), m = number_of(s, 4, 2), d = number_of(s, 6, 2);
  } else {
    return 0;
  }
  static const uint32_t DAYS[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1800 || m < 1 || m > 12 || d < 1 || d > DAYS[m - 1]) return 0;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (m == 2 && d == 29 && !leap) return 0;
  return y * 10000 + m * 100 + d;
}

// A number of 0 or more with "." or "," before its decimals, as scale-ths (10000: ten-thousandths,
// 1: whole), rounded half up past them; false for anything else.
bool parse_number(const std::string& s, int64_t scale, int64_t* out) {
  if (s.empty()) return false;
  size_t i = 0;
  if (s[0] == '+') ++i;
  int64_t whole = 0;
  size_t whole_digits = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++whole_digits) {
    whole = whole * 10 + (s[i] - '0');
    if (whole > PRICE_LIMIT / scale) return false;
  }
  int64_t fraction = 0, unit = scale;
  bool round_up = false, decided = false;
  size_t fraction_digits = 0;
  if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++fraction_digits) {
      if (unit > 1) {
        unit /= 10;
        fraction += (s[i] - '0') * unit;
      } else if (!decided) {
        // The first digit past the scale decides the rounding; the rest count for nothing.
        round_up = s[i] >= '5';
        decided = true;
      }
    }
  }
  if (i != s.size() || whole_digits + fraction_digits == 0) return false;
  *out = whole * scale + fraction + (round_up ? 1 : 0);
  return true;
}

// The header's columns: where each is (-1 none); false when one it needs is missing.
bool read_header(const std::string* fields, int n, int* at) {
  for (int c = 0; c < COLUMNS; ++c) at[c] = -1;
  for (int i = 0; i < n; ++i) {
    std::string name = fields[i];
    // "<DATE>" and the like, as some exporters write them.
    if (name.size() > 2 && name.front() == '<' && name.back() == '>') name = name.substr(1, name.size() - 2);
    for (int c = 0; c < COLUMNS; ++c)
      if (at[c] < 0 && equal_name(name, COLUMN_NAMES[c])) at[c] = i;
  }
  for (int c = 0; c < OPEN_INT; ++c)
    if (at[c] < 0) return false;
  return true;
}

bool read_bar(const std::string* fields, int n, const int* at, DayBar* bar) {
  for (int c = 0; c < COLUMNS; ++c)
    if (at[c] >= n && c != OPEN_INT) return false;
  DayBar b{};
  b.date = parse_date(fields[at[DATE]]);
  int64_t volume = 0, interest = 0;
  if (!b.date || !parse_number(fields[at[OPEN]], 10000, &b.open4) || !parse_number(fields[at[HIGH]], 10000, &b.high4) ||
      !parse_number(fields[at[LOW]], 10000, &b.low4) || !parse_number(fields[at[CLOSE]], 10000, &b.close4) ||
      !parse_number(fields[at[VOLUME]], 1, &volume))
    return false;
  if (at[OPEN_INT] >= 0 && at[OPEN_INT] < n && !fields[at[OPEN_INT]].empty()) {
    if (!parse_number(fields[at[OPEN_INT]], 1, &interest) || interest > UINT32_MAX) return false;
  }
  // A bar whose extremes do not hold its open and close is not a day.
  if (b.low4 > b.high4 || b.open4 < b.low4 || b.open4 > b.high4 || b.close4 < b.low4 || b.close4 > b.high4) return false;
  b.volume = static_cast<uint64_t>(volume);
  b.open_interest = static_cast<uint32_t>(interest);
  *bar = b;
  return true;
}

// ten-thousandths as "12.5" style text with two decimals at least, four at most.
void put_price(std::string* out, int64_t v) {
  char text[40];
  const int64_t whole = v / 10000, part = v % 10000;
  if (part % 100 == 0)
    std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(whole), static_cast<long long>(part / 100));
  else
    std::snprintf(text, sizeof text, "%lld.%04lld", static_cast<long long>(whole), static_cast<long long>(part));
  *out += text;
}

// folder and name of a path, as write_file takes them; false when it names no file.
bool split_path(const char* path, std::string* folder, std::string* name) {
  if (!path || !path[0] || std::strlen(path) >= static_cast<size_t>(PATH_CAPACITY)) return false;
  const char* slash = std::strrchr(path, '/');
  *name = slash ? slash + 1 : path;
  *folder = !slash ? "." : slash == path ? "/" : std::string(path, static_cast<size_t>(slash - path));
  return !name->empty() && *name != "." && *name != "..";
}

}  // namespace

bool read_daily_csv(const char* text, size_t size, DailyCsv* out) {
  out->bars.clear();
  out->refused.clear();
  size_t pos = 0;
  if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) pos = 3;
  int line_no = 0, at[COLUMNS];
  char separator = 0;
  std::string fields[MAX_FIELDS];
  while (pos < size) {
    size_t end = pos;
    while (end < size && text[end] != '\n') ++end;
    std::string line(text + pos, end - pos);
    pos = end + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (!separator) {
      // The header decides the separator: ";" when it has one, else ",".
      separator = line.find(';') != std::string::npos ? ';' : ',';
      const int n = split_line(line, separator, fields);
      if (!read_header(fields, n, at)) return false;
      continue;
    }
    const int n = split_line(line, separator, fields);
    DayBar bar;
    if (read_bar(fields, n, at, &bar))
      out->bars.push_back(bar);
    else
      out->refused.push_back(line_no);
  }
  return separator != 0;
}

std::string write_daily_csv(const DayBar* bars, int count) {
  std::string out = "Date,Open,High,Low,Close,Volume,OpenInt\r\n";
  for (int i = 0; i < count; ++i) {
    const DayBar& b = bars[i];
    char date[16];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", b.date / 10000, b.date / 100 % 100, b.date % 100);
    out += date;
    for (int64_t p : {b.open4, b.high4, b.low4, b.close4}) {
      out += ',';
      put_price(&out, p);
    }
    out += ',' + std::to_string(b.volume) + ',' + std::to_string(b.open_interest) + "\r\n";
  }
  return out;
}

DailyImport import_daily_csv(const char* code, const char* path) {
  DailyImport result;
  // Read as the program's own files are: a FIFO or a device is refused, not waited on for ever,
  // and a file far beyond any history of daily bars is not taken into memory.
  std::string folder, name, text;
  const char* why = nullptr;
  if (!split_path(path, &folder, &name) ||
      read_text_file(folder.c_str(), name.c_str(), DAILY_CSV_LIMIT, &text, &why) != FileState::regular || why) {
    result.unreadable = true;
    return result;
  }
  DailyCsv csv;
  if (!read_daily_csv(text.data(), text.size(), &csv)) {
    result.header_missing = true;
    return result;
  }
  result.refused = csv.refused;
  if (csv.bars.empty()) return result;
  if (history_put_day_bars(code, csv.bars.data(), static_cast<int>(csv.bars.size()), &result.added, &result.replaced) != 0)
    result.not_stored = true;
  return result;
}

std::string daily_import_summary(const DailyImport& r) {
  if (r.unreadable) return "Nie można odczytać pliku."_pl;
  if (r.header_missing) return "Plik nie ma nagłówka z kolumnami Date, Open, High, Low, Close, Volume."_pl;
  if (r.not_stored) return "Nie zapisano danych w bazie historii."_pl;
  std::string out = "Dni dodane: "_pl + std::to_string(r.added) + ", zastąpione: "_pl + std::to_string(r.replaced) +
                    ", wiersze odrzucone: " + std::to_string(r.refused.size());
  if (!r.refused.empty()) {
    out += " (";
    constexpr size_t SHOWN = 20;
    for (size_t i = 0; i < r.refused.size() && i < SHOWN; ++i) out += (i ? ", " : "") + std::to_string(r.refused[i]);
    if (r.refused.size() > SHOWN) out += ", ...";
    out += ")";
  }
  return out + ".";
}

int export_daily_csv(const char* code, const char* path) {
  std::string folder, name;
  if (!split_path(path, &folder, &name)) return -1;
  std::vector<DayBar> bars(1024);
  int n;
  // Read in growing buffers: every stored day of the instrument.
  while ((n = history_day_bars(code, 0, 99999999, bars.data(), static_cast<int>(bars.size()))) == static_cast<int>(bars.size()))
    bars.resize(bars.size() * 2);
  if (n <= 0) return -2;
  const std::string text = write_daily_csv(bars.data(), n);
  WriteOutcome outcome;
  const int result = write_file(text.data(), folder.c_str(), name.c_str(), static_cast<uint32_t>(text.size()), &outcome);
  report_file_write(name.c_str(), result, outcome);
  return result == 0 ? 0 : -1;
}
