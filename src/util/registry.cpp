// SPDX-License-Identifier: GPL-3.0-or-later
// The registry file: parsing and writing the REGEDIT4 subset, the in-memory keys, and the reading
// rule and write operations the settings are built on. Start at read_setting.
#include "util/registry.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "util/file.h"
#include "util/text.h"

namespace {

struct RegValue {
  std::string name;     // UTF-8, case kept as first written
  bool is_text = false; // string value rather than DWORD
  uint32_t number = 0;  // the DWORD, when !is_text
  std::string text;     // the string, UTF-8, when is_text
};

struct RegKey {
  std::string path;  // below the root, e.g. "SOFTWARE\Qobline\Tarvik\Setting", UTF-8
  std::vector<RegValue> values;
};

// The one registry of the process. Every member is guarded by lock.
struct Registry {
  std::mutex lock;
  bool has_file = false;   // registry_open succeeded; writes go to folder/REGISTRY_FILE
  std::string folder;      // home folder, the file system's bytes as the file helpers take them
  std::vector<RegKey> keys;
  // A failed write is said once until a write succeeds again: at start every missing value is
  // written, and a read-only home would otherwise say it some thirty times.
  bool failure_said = false;
  bool failure_due = false;     // a failure to say once the lock is released
  WriteOutcome failure;         // the write that failed
  bool kept_due = false;        // the damaged file was kept as .bad: to say once the lock is released
};

Registry& registry() {
  static Registry r;
  return r;
}

constexpr const char* ROOT_PREFIX = "HKEY_CURRENT_USER\\";
constexpr const char* HEADER = "REGEDIT4";
// The program's own file holds a few dozen values; of anything far larger only this much is read.
constexpr uint32_t FILE_LIMIT = 16u << 20;
// Our longest line is a path of PATH_MAX - 1 bytes, every one escaped, with its name: a longer line
// is not ours and is skipped without being held whole.
constexpr size_t LINE_LIMIT = 2 * PATH_CAPACITY + 256;
// Read in pieces of this size.
constexpr uint32_t READ_CHUNK = 64u * 1024;
// Where the skipped lines are noted, in the trace folder.
constexpr const char* SKIPPED_LOG = "registry-skipped.log";
// Of a skipped line the note keeps this many bytes.
constexpr size_t NOTE_LIMIT = 160;
// Of the notes of one start the log takes this many bytes: a file of junk would otherwise fill the
// trace folder with as much again at every start. The rest is only counted.
constexpr size_t NOTES_LIMIT = 64u * 1024;

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

bool has_line_break(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

RegKey* find_key(std::vector<RegKey>& keys, const std::string& path) {
  for (RegKey& k : keys)
    if (same_name(k.path, path)) return &k;
  return nullptr;
}

RegValue* find_value(RegKey* key, const std::string& name) {
  if (!key) return nullptr;
  for (RegValue& v : key->values)
    if (same_name(v.name, name)) return &v;
  return nullptr;
}

RegValue& make_value(std::vector<RegKey>& keys, const std::string& path, const std::string& name) {
  RegKey* key = find_key(keys, path);
  if (!key) {
    keys.push_back(RegKey{path, {}});
    key = &keys.back();
  }
  if (RegValue* v = find_value(key, name)) return *v;
  key->values.push_back(RegValue{name, false, 0, {}});
  return key->values.back();
}

// ---- parsing ----

// A quoted text at line[*pos] with \\ and \" escapes; false on anything else.
bool parse_quoted(const std::string& line, size_t* pos, std::string* out) {
  size_t i = *pos;
  if (i >= line.size() || line[i] != '"') return false;
  out->clear();
  for (++i; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      *pos = i + 1;
      return true;
    }
    if (c == '\\') {
      if (++i >= line.size() || (line[i] != '\\' && line[i] != '"')) return false;
      c = line[i];
    }
    out->push_back(c);
  }
  return false;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "name"=dword:XXXXXXXX or "name"="text", the whole line.
bool parse_value_line(const std::string& line, RegValue* out) {
  size_t pos = 0;
  if (!parse_quoted(line, &pos, &out->name) || out->name.empty()) return false;
  if (pos >= line.size() || line[pos] != '=') return false;
  ++pos;
  if (line.compare(pos, 6, "dword:") == 0) {
    pos += 6;
    if (line.size() - pos != 8) return false;
    uint32_t n = 0;
    for (; pos < line.size(); ++pos) {
      int d = hex_digit(line[pos]);
      if (d < 0) return false;
      n = (n << 4) | static_cast<uint32_t>(d);
    }
    out->is_text = false;
    out->number = n;
    return true;
  }
  if (!parse_quoted(line, &pos, &out->text) || pos != line.size()) return false;
  out->is_text = true;
  return true;
}

// The lines of the file, one at a time, each parsed alone: a line that is not of the form we write
// costs only itself. A value line under a section that did not parse is skipped too, since its key
// is unknown. Skipped lines are collected for the trace folder.
struct RegistryParser {
  std::vector<RegKey>* keys;
  std::string path;           // current section; empty before the first and after a bad one
  bool first_line = true;
  std::vector<std::string> notes;  // "line N: TEXT" of the skipped lines, NOTES_LIMIT bytes at most
  size_t notes_bytes = 0;
  size_t more = 0;                 // skipped lines beyond those
  bool header_seen = false;        // a line other than an empty one came
  bool bad_header = false;         // and it held a NUL: not a text file of ours (UTF-16, say)

  void skip(size_t number, const std::string& line, const char* why) {
    if (notes_bytes >= NOTES_LIMIT) {
      ++more;
      return;
    }
    std::string note = "line " + std::to_string(number) + " (" + why + "): ";
    for (size_t i = 0; i < line.size() && i < NOTE_LIMIT; ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if (c < 0x20 || c == 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        note += hex;
      } else {
        note.push_back(static_cast<char>(c));
      }
    }
    if (line.size() > NOTE_LIMIT) note += "... (" + std::to_string(line.size()) + " bytes)";
    notes_bytes += note.size() + 1;
    notes.push_back(std::move(note));
  }

  void take(size_t number, std::string& line, bool overlong) {
    if (first_line && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    first_line = false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!header_seen && !line.empty()) {
      header_seen = true;
      bad_header = line.find('\0') != std::string::npos;
    }
    if (overlong) return skip(number, line, "too long");
    if (line.find('\0') != std::string::npos) return skip(number, line, "NUL");
    if (line.empty() || line[0] == ';' || line == HEADER) return;
    if (line[0] == '[') {
      const size_t prefix = std::strlen(ROOT_PREFIX);
      if (line.back() != ']' || line.size() < prefix + 3 || line.compare(1, prefix, ROOT_PREFIX) != 0) {
        path.clear();
        return skip(number, line, "section");
      }
      path = line.substr(1 + prefix, line.size() - prefix - 2);
      if (!find_key(*keys, path)) keys->push_back(RegKey{path, {}});
      return;
    }
    RegValue v;
    if (path.empty()) return skip(number, line, "outside a section");
    if (!parse_value_line(line, &v)) return skip(number, line, "value");
    make_value(*keys, path, v.name) = v;
  }
};

// What reading the file found beyond its values.
struct RegistryRead {
  std::vector<std::string> notes;  // of skipped lines
  size_t more = 0;                 // skipped lines not noted
  bool bad_header = false;         // the file is not ours to parse: keep it before replacing it
  bool unreadable = false;         // there but not read whole: it must not be replaced
  FileFault fault = FileFault::none;  // why, when unreadable
};

// Reads folder/REGISTRY_FILE line by line into *keys.
void read_registry_file(const char* folder, std::vector<RegKey>* keys, RegistryRead* read) {
  uint32_t size = 0;
  const FileState state = check_file(folder, REGISTRY_FILE, &size, &read->fault);
  read->unreadable = state == FileState::unreadable;
  if (state != FileState::regular || size == 0) return;
  if (size > FILE_LIMIT) size = FILE_LIMIT;
  RegistryParser parser{keys, {}, true, {}, 0, 0, false, false};
  std::string line;
  bool overlong = false;
  size_t number = 1;
  std::vector<char> chunk(READ_CHUNK);
  for (uint32_t offset = 0; offset < size;) {
    const uint32_t want = size - offset < READ_CHUNK ? size - offset : READ_CHUNK;
    const uint32_t got = read_file(chunk.data(), folder, REGISTRY_FILE, offset, want);
    if (got == 0) {
      // Cut short: what is held is not the whole file. (It may have shrunk meanwhile; the read
      // error is the case that matters.)
      read->unreadable = true;
      read->fault = FileFault::io;
      break;
    }
    offset += got;
    for (uint32_t i = 0; i < got; ++i) {
      const char c = chunk[i];
      if (c == '\n') {
        parser.take(number++, line, overlong);
        line.clear();
        overlong = false;
      } else if (line.size() < LINE_LIMIT) {
        line.push_back(c);
      } else {
        overlong = true;  // the rest of the line is counted, not kept
      }
    }
  }
  // A last line without its line end is taken as it is: cut inside a value, it does not parse.
  if (!line.empty() || overlong) parser.take(number, line, overlong);
  read->notes = std::move(parser.notes);
  read->more = parser.more;
  read->bad_header = parser.bad_header;
}

// Notes the skipped lines in the trace folder, one line each, with the time of the start; past
// NOTES_LIMIT bytes one line counts the rest.
void note_skipped_lines(const std::string& trace_folder, const std::vector<std::string>& notes, size_t more) {
  if (notes.empty() || trace_folder.empty()) return;
  char stamp[32];
  trace_stamp(stamp, sizeof stamp);
  std::string text;
  for (const std::string& n : notes) {
    std::string line = std::string(stamp) + " " + REGISTRY_FILE + " skipped " + n + "\n";
    if (text.size() + line.size() > NOTES_LIMIT) {
      ++more;
      continue;
    }
    text += line;
  }
  if (more > 0) text += std::string(stamp) + " " + REGISTRY_FILE + " ... " + std::to_string(more) + " more skipped\n";
  // A note for whoever traces: the values read do not depend on it.
  (void)append_file(text.data(), trace_folder.c_str(), SKIPPED_LOG, static_cast<uint32_t>(text.size()));
}

// ---- writing ----

void append_quoted(std::string* out, const std::string& s) {
  out->push_back('"');
  for (char c : s) {
    if (c == '\\' || c == '"') out->push_back('\\');
    out->push_back(c);
  }
  out->push_back('"');
}

std::string serialize(const std::vector<RegKey>& keys) {
  static const char hex[] = "0123456789abcdef";
  std::string out = std::string(HEADER) + "\n";
  for (const RegKey& k : keys) {
    out += "\n[";
    out += ROOT_PREFIX;
    out += k.path;
    out += "]\n";
    for (const RegValue& v : k.values) {
      append_quoted(&out, v.name);
      out.push_back('=');
      if (v.is_text) {
        append_quoted(&out, v.text);
      } else {
        out += "dword:";
        for (int shift = 28; shift >= 0; shift -= 4) out.push_back(hex[(v.number >> shift) & 15]);
      }
      out.push_back('\n');
    }
  }
  return out;
}

// Caller holds the lock.
int flush(Registry& r) {
  if (!r.has_file) return 0;
  std::string data = serialize(r.keys);
  WriteOutcome outcome;
  const int result =
      write_file(data.data(), r.folder.c_str(), REGISTRY_FILE, static_cast<uint32_t>(data.size()), &outcome);
  if (outcome.kept_damaged) r.kept_due = true;
  if (result == 0) {
    r.failure_said = false;
  } else if (!r.failure_said) {
    r.failure_said = r.failure_due = true;
    r.failure = outcome;
  }
  return result;
}

// After the lock is released: says a failed write of the file (a box waits for the person).
void say_failure(Registry& r) {
  WriteOutcome failure;
  bool kept = false, failed = false;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    kept = r.kept_due;
    failed = r.failure_due;
    r.kept_due = r.failure_due = false;
    failure = r.failure;
  }
  if (kept) {
    WriteOutcome outcome;
    outcome.kept_damaged = true;
    report_file_write(REGISTRY_FILE, 0, outcome);
  }
  if (failed) report_file_write(REGISTRY_FILE, -1, failure);
}

// Caller holds the lock. Leaves the file alone when the value already holds exactly this.
int store(Registry& r, const std::string& path, const std::string& name, bool is_text, uint32_t number,
          const std::string& text) {
  RegValue* existing = find_value(find_key(r.keys, path), name);
  if (existing && existing->is_text == is_text &&
      (is_text ? existing->text == text : existing->number == number))
    return 0;
  RegValue& v = make_value(r.keys, path, name);
  v.is_text = is_text;
  v.number = is_text ? 0 : number;
  v.text = is_text ? text : std::string();
  return flush(r);
}

// UTF-16 code units of a UTF-8 text.
size_t utf16_length(const std::string& s) {
  size_t units = 0;
  for (size_t i = 0; i < s.size();) {
    char32_t u = cp1250::decode_utf8(s.data(), s.size(), &i);
    units += u > 0xFFFF ? 2 : 1;
  }
  return units;
}

bool names_usable(const std::string& path, const std::string& name) {
  return !path.empty() && !name.empty() && !has_line_break(path) && !has_line_break(name) &&
         path.find(']') == std::string::npos;
}

}  // namespace

namespace {

int open_registry(const char* home_folder, const char* trace_folder, bool writable) {
  if (!home_folder || !*home_folder || std::strlen(home_folder) >= PATH_CAPACITY - 16) return -1;
  std::vector<RegKey> keys;
  RegistryRead read;
  read_registry_file(home_folder, &keys, &read);
  if (writable) {
    note_skipped_lines(trace_folder ? trace_folder : "", read.notes, read.more);
    // As the data files: a file that is not ours is kept beside before the first write replaces it,
    // and one that could not be read is not replaced at all in this run, since every setting in it
    // would go.
    if (read.bad_header) mark_file_damaged(home_folder, REGISTRY_FILE);
    hold_unreadable_file(home_folder, REGISTRY_FILE, read.unreadable);
    if (read.unreadable) report_file_read(REGISTRY_FILE, read.fault);
  }
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.folder = writable ? home_folder : "";
  r.has_file = writable;
  r.keys = std::move(keys);
  r.failure_said = r.failure_due = r.kept_due = false;
  return 0;
}

}  // namespace

int registry_open(const char* home_folder, const char* trace_folder) {
  return open_registry(home_folder, trace_folder, true);
}

int registry_open_read_only(const char* home_folder) { return open_registry(home_folder, nullptr, false); }

void registry_close() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.has_file = false;
  r.folder.clear();
  r.keys.clear();
  r.failure_said = r.failure_due = r.kept_due = false;
}

uint32_t read_setting(uint32_t root, const char* key, const char* value, uint32_t default_value) {
  std::string path = utf8_of(key), name = utf8_of(value);
  if (!names_usable(path, name)) return default_value;
  Registry& r = registry();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    if (const RegValue* v = find_value(find_key(r.keys, path), name)) {
      if (!v->is_text) return v->number;
      // Queried as four bytes: an empty text is its terminator alone, one character its code and the
      // terminator; anything longer does not fit and counts as missing.
      size_t units = utf16_length(v->text);
      if (units == 0) return 0;
      if (units == 1) {
        size_t i = 0;
        return static_cast<uint32_t>(cp1250::decode_utf8(v->text.data(), v->text.size(), &i));
      }
    }
    store(r, path, name, false, default_value, {});
  }
  say_failure(r);
  return default_value;
}

int write_setting(uint32_t root, const char* key, const char* value, uint32_t number) {
  std::string path = utf8_of(key), name = utf8_of(value);
  if (!names_usable(path, name)) return -1;
  Registry& r = registry();
  int result;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    result = store(r, path, name, false, number, {});
  }
  say_failure(r);
  return result;
}

namespace {

// Stores content, already as the file holds it (UTF-8), as a string value.
int write_text_value(const char* key, const char* value, const std::string& content) {
  std::string path = utf8_of(key), name = utf8_of(value);
  if (!names_usable(path, name) || has_line_break(content)) return -1;
  Registry& r = registry();
  int result;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    result = store(r, path, name, true, 0, content);
  }
  say_failure(r);
  return result;
}

}  // namespace

int write_text_setting(const char* key, const char* value, const char* text) {
  return write_text_value(key, value, utf8_of(text));
}

int write_path_setting(const char* key, const char* value, const char* path) {
  return write_text_value(key, value, path ? path : "");
}

namespace {

// A text value's UTF-8 into out, by take (which says whether it fits and copies it), under the
// registry's lock; -1 when the value is absent, not text or too long for out.
template <typename Take>
int read_text_value(const char* key, const char* value, int capacity, char* out, Take take) {
  if (!out || capacity <= 0) return -1;
  out[0] = 0;
  std::string path = utf8_of(key), name = utf8_of(value);
  if (!names_usable(path, name)) return -1;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  const RegValue* v = find_value(find_key(r.keys, path), name);
  if (!v || !v->is_text) return -1;
  return take(v->text) ? 0 : -1;
}

}  // namespace

int read_text_setting(uint32_t, const char* key, const char* value, int capacity, char* out) {
  return read_text_value(key, value, capacity, out, [&](const std::string& text) {
    if (utf16_length(text) + 1 > static_cast<size_t>(capacity)) return false;
    utf8_to_cp1250(text.c_str(), out, static_cast<size_t>(capacity));
    return true;
  });
}

int read_path_setting(const char* key, const char* value, int capacity, char* out) {
  return read_text_value(key, value, capacity, out, [&](const std::string& text) {
    if (text.size() + 1 > static_cast<size_t>(capacity)) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
  });
}

int peek_setting(const char* key, const char* value, uint32_t* out) {
  std::string path = utf8_of(key), name = utf8_of(value);
  if (!out || !names_usable(path, name)) return -1;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  const RegValue* v = find_value(find_key(r.keys, path), name);
  if (!v || v->is_text) return -1;
  *out = v->number;
  return 0;
}
