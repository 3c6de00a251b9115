// The registry file: parsing and writing the REGEDIT4 subset, the in-memory keys, and the reading
// rule and write operations the settings are built on. Start at read_setting.
#include "util/registry.h"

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
  std::string folder;      // home folder, CP1250 as the file helpers take it
  std::vector<RegKey> keys;
};

Registry& registry() {
  static Registry r;
  return r;
}

constexpr const char* ROOT_PREFIX = "HKEY_CURRENT_USER\\";
constexpr const char* HEADER = "REGEDIT4";
// The program's own file holds a few dozen values; anything far larger is not ours.
constexpr uint32_t FILE_LIMIT = 1u << 20;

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

std::string utf8_of(const char* cp1250) {
  size_t n = std::strlen(cp1250);
  std::vector<char> out(n * 3 + 1);
  cp1250_to_utf8(cp1250, out.data(), out.size());
  return std::string(out.data());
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

// The keys of a whole file, or false when any line is not of the form we write.
bool parse_registry(const std::string& data, std::vector<RegKey>* keys) {
  if (data.find('\0') != std::string::npos) return false;
  size_t start = data.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  bool header_seen = false;
  std::string path;  // current section; empty before the first
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!header_seen) {
      if (line != HEADER) return false;
      header_seen = true;
      continue;
    }
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t prefix = std::strlen(ROOT_PREFIX);
      if (line.back() != ']' || line.size() < prefix + 3 || line.compare(1, prefix, ROOT_PREFIX) != 0)
        return false;
      path = line.substr(1 + prefix, line.size() - prefix - 2);
      if (!find_key(*keys, path)) keys->push_back(RegKey{path, {}});
      continue;
    }
    RegValue v;
    if (path.empty() || !parse_value_line(line, &v)) return false;
    make_value(*keys, path, v.name) = v;
  }
  return header_seen;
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
  return write_file(data.data(), r.folder.c_str(), REGISTRY_FILE, static_cast<uint32_t>(data.size()));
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

int registry_open(const char* home_folder) {
  if (!home_folder || !*home_folder || std::strlen(home_folder) >= PATH_CAPACITY - 16) return -1;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.folder = home_folder;
  r.has_file = true;
  r.keys.clear();
  uint32_t size = file_size(home_folder, REGISTRY_FILE);
  if (size == FILE_SIZE_NONE || size == 0 || size > FILE_LIMIT) return 0;
  std::string data(size, '\0');
  if (read_file(data.data(), home_folder, REGISTRY_FILE, 0, size) != size) return 0;
  std::vector<RegKey> keys;
  if (parse_registry(data, &keys)) r.keys = std::move(keys);
  return 0;
}

void registry_close() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.has_file = false;
  r.folder.clear();
  r.keys.clear();
}

uint32_t read_setting(uint32_t root, const char* key, const char* value, uint32_t default_value) {
  std::string path = utf8_of(key), name = utf8_of(value);
  if (!names_usable(path, name)) return default_value;
  Registry& r = registry();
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
  return default_value;
}

int write_setting(uint32_t root, const char* key, const char* value, uint32_t number) {
  std::string path = utf8_of(key), name = utf8_of(value);
  if (!names_usable(path, name)) return -1;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return store(r, path, name, false, number, {});
}

int write_text_setting(const char* key, const char* value, const char* text) {
  std::string path = utf8_of(key), name = utf8_of(value), content = utf8_of(text ? text : "");
  if (!names_usable(path, name) || has_line_break(content)) return -1;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return store(r, path, name, true, 0, content);
}

int read_text_setting(uint32_t root, const char* key, const char* value, int capacity, char* out) {
  if (!out || capacity <= 0) return -1;
  out[0] = 0;
  std::string path = utf8_of(key), name = utf8_of(value);
  if (!names_usable(path, name)) return -1;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  const RegValue* v = find_value(find_key(r.keys, path), name);
  if (!v || !v->is_text || utf16_length(v->text) + 1 > static_cast<size_t>(capacity)) return -1;
  utf8_to_cp1250(v->text.c_str(), out, static_cast<size_t>(capacity));
  return 0;
}
