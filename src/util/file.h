// File helpers: whole or partial reads, atomic whole-file writes, appends and sizes, by folder and
// name. Paths are CP1250 with "/" as separator and become UTF-8 at the system call.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int PATH_CAPACITY = 1024;  // a joined path holds at most 1023 bytes
inline constexpr uint32_t FILE_SIZE_NONE = 0xFFFFFFFFu;

// folder + name with exactly one "/" between them, into out (PATH_CAPACITY bytes). A folder
// ending in "/" or "\\" gets no second separator; a leading "/" or "\\" of the name is dropped. A
// result longer than 1023 bytes gives the empty text (no path) rather than a cut one.
const char* join_path(const char* folder, const char* name, char* out);
// Bytes read into buffer from offset; 0 when the file cannot be opened or read (a folder is not a
// file). Bytes beyond a short file are left as they were.
uint32_t read_file(void* buffer, const char* folder, const char* name, uint32_t offset, uint32_t count);
// Creates or replaces the file with count bytes: a temporary file beside it, fsync, rename, so a
// failure never leaves an empty or half file. 0 on success, -1 on failure.
int write_file(const void* buffer, const char* folder, const char* name, uint32_t count);
// Appends count bytes, creating the file when missing. 0 or -1.
int append_file(const void* buffer, const char* folder, const char* name, uint32_t count);
// Size in bytes (low 32 bits); FILE_SIZE_NONE when the file cannot be opened.
uint32_t file_size(const char* folder, const char* name);
// Creates the folder (one level) when missing; 0 or -1.
int make_folder(const char* folder);
