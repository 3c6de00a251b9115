// SPDX-License-Identifier: GPL-3.0-or-later
// The registry of the program: DWORD and text values under named keys, kept in memory and stored in
// one text file, "registry.reg" in the home folder, in the REGEDIT4 form:
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\SOFTWARE\Qobline\Tarvik\Setting]
//   "bAutonet"=dword:00000001
//   "RunPath"="/usr/local/bin/tarvik"
//
// Every change rewrites the whole file atomically. The file is read line by line: a line that does
// not parse is skipped (and noted in the trace folder) and every other value keeps its meaning; a
// failed write is told to the person once, through the file helpers' notice box. Requests for HKEY_LOCAL_MACHINE are served from
// HKEY_CURRENT_USER. Key and value names are CP1250 and compared without ASCII case, as the system
// registry does; texts are CP1250 in the program and UTF-8 in the file. Any thread may call.
#pragma once

#include <cstdint>

// Roots, with the values the program was written against; both lead to the same store.
enum : uint32_t {
  HKEY_CURRENT_USER = 0x80000001u,
  HKEY_LOCAL_MACHINE = 0x80000002u,
};

inline constexpr const char* REGISTRY_FILE = "registry.reg";
// The key of the program's preferences.
inline constexpr const char* SETTINGS_KEY = "SOFTWARE\\Qobline\\Tarvik\\Setting";

// Loads home_folder/registry.reg (a missing or unreadable file gives an empty registry) and makes
// every later write go to that file; skipped lines are noted in trace_folder (when given) as lines
// of "registry-skipped.log". 0, or -1 when the folder path is unusable. Until it is called, values
// live in memory only.
[[nodiscard]] int registry_open(const char* home_folder, const char* trace_folder = nullptr);
// Loads home_folder/registry.reg as registry_open does but keeps every later write in memory: for
// a copy that must not rewrite the file under the copy that owns it. 0, or -1 as registry_open.
[[nodiscard]] int registry_open_read_only(const char* home_folder);
// Forgets every value and the file; the next registry_open starts afresh.
void registry_close();

// The reading rule: the value as four bytes. A missing value, or one whose data is longer than four
// bytes, gets the default written in its place and returned, so every read leaves the value stored.
// The stored type plays no part: a text of at most one character reads as its UTF-16 code.
uint32_t read_setting(uint32_t root, const char* key, const char* value, uint32_t default_value);
// Stores number as a DWORD, creating the key when needed. 0, or -1 when the file write failed (the
// value is still kept in memory).
int write_setting(uint32_t root, const char* key, const char* value, uint32_t number);
// Stores a CP1250 text as a string value. -1 when the file write failed, or when the text holds a
// line break, which the file form cannot carry (nothing is stored then).
int write_text_setting(const char* key, const char* value, const char* text);
// Stores a path as a string value: the file system's bytes (UTF-8) go into the file unchanged, so a
// path the code page cannot spell is kept whole. -1 as write_text_setting.
int write_path_setting(const char* key, const char* value, const char* path);
// A path stored by write_path_setting, as the file system's bytes (UTF-8), into out (capacity
// bytes). 0; or -1 with out empty when the value is missing, not a text, or does not fit.
[[nodiscard]] int read_path_setting(const char* key, const char* value, int capacity, char* out);
// A DWORD value without the reading rule: 0 with it in *out when one is stored, -1 (nothing stored,
// *out untouched) when the value is missing or a text. For values whose absence means something.
[[nodiscard]] int peek_setting(const char* key, const char* value, uint32_t* out);
// A string value of at most capacity characters (terminator included) as CP1250 in out (capacity
// bytes). 0; or -1 with out empty when the value is missing, not a text, or too long.
[[nodiscard]] int read_text_setting(uint32_t root, const char* key, const char* value, int capacity, char* out);
