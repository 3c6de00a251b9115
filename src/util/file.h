// SPDX-License-Identifier: GPL-3.0-or-later
// File helpers: whole or partial reads, atomic whole-file writes, appends and sizes, by folder and
// name. Paths are the file system's own bytes (UTF-8), "/" as separator, and reach the system call
// unchanged: a folder name the program's code page cannot spell still names that folder.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

// The system's own limit: a joined path holds at most PATH_MAX - 1 bytes, as every call takes.
inline constexpr int PATH_CAPACITY = PATH_MAX;
inline constexpr uint32_t FILE_SIZE_NONE = 0xFFFFFFFFu;

// folder + name with exactly one "/" between them, into out (PATH_CAPACITY bytes). A folder
// ending in "/" or "\\" gets no second separator; a leading "/" or "\\" of the name is dropped. A
// result longer than PATH_CAPACITY - 1 bytes gives the empty text (no path) rather than a cut one.
const char* join_path(const char* folder, const char* name, char* out);
// Bytes read into buffer from offset; 0 when the file cannot be opened or read (a folder is not a
// file). Bytes beyond a short file are left as they were.
[[nodiscard]] uint32_t read_file(void* buffer, const char* folder, const char* name, uint32_t offset, uint32_t count);
// Why a write failed, by meaning rather than by errno, so that the person can be told.
enum class FileFault : uint8_t {
  none,
  no_space,       // ENOSPC, EDQUOT
  read_only,      // EROFS
  no_permission,  // EACCES, EPERM
  not_a_file,     // a folder, FIFO or device stands where the file should be
  io,             // EIO
  other,
};
FileFault file_fault_of(int error);
// The reason in Polish (CP1250), lower case, without a full stop: "brak miejsca na dysku".
const char* file_fault_text(FileFault fault);

// What write_file did beyond its result.
struct WriteOutcome {
  FileFault fault = FileFault::none;  // why it failed; none on success
  bool kept_damaged = false;          // the old file was marked damaged and is now NAME.bad
  bool unread = false;                // the file was marked unreadable and is left as it is
};

// Creates or replaces the file with count bytes: a temporary file beside it, fsync, rename, so a
// failure never leaves an empty or half file. A symbolic link is written through: its target is
// replaced beside itself. Anything but a regular file in the target's place is left alone and the
// write fails, as does a dangling link or a loop. A target marked damaged is first kept as NAME.bad; when that
// fails, so does the write. 0 on success, -1 on failure; outcome (may be nullptr) says more.
[[nodiscard]] int write_file(const void* buffer, const char* folder, const char* name, uint32_t count,
               WriteOutcome* outcome = nullptr);
// Appends count bytes, creating the file when missing. 0 or -1.
[[nodiscard]] int append_file(const void* buffer, const char* folder, const char* name, uint32_t count);
// The local time a note appended to a file of the trace folder begins with, "2026-12-22 10:15:02",
// into out (cap bytes, 20 are enough); empty when the clock cannot be read.
void trace_stamp(char* out, std::size_t cap);
// Size in bytes (low 32 bits); FILE_SIZE_NONE when the file cannot be opened.
uint32_t file_size(const char* folder, const char* name);

// What stands at folder/name, for a loader deciding between missing and damaged. Opening never
// blocks: a FIFO is not_a_file, not a hang.
enum class FileState : uint8_t { missing, regular, unreadable, not_a_file };
// *size receives the size of a regular file (low 32 bits), else 0; *fault (may be nullptr) why it
// is unreadable or not_a_file, else none.
FileState check_file(const char* folder, const char* name, uint32_t* size, FileFault* fault = nullptr);
// A small text file read whole into *text for its loader: the state check_file gives. A file that
// cannot be had whole — not regular, longer than limit, or read short — leaves *text empty and
// *why saying so (else nullptr); a regular one of them is damaged, the others are not its own to
// mark.
// *fault (may be nullptr) as check_file gives it.
FileState read_text_file(const char* folder, const char* name, uint32_t limit, std::string* text, const char** why,
                         FileFault* fault = nullptr);

// A text file its loader found damaged at line (1: the file as a whole) for why: a note appended to
// trace_folder/trace_file ("NAME damaged at line N: why; outcome, the file is kept as NAME.bad"),
// when there is a trace folder, and a regular file marked damaged (mark_file_damaged).
void report_damaged_text_file(const char* folder, const char* name, FileState state, const char* trace_folder,
                              const char* trace_file, int line, const char* why, const char* outcome);

// Marks folder/name as found damaged by its loader: the next write_file of it keeps the old file
// as NAME.bad (one generation) before replacing it. Eight marks are held; past that the oldest
// gives way (the program marks at most its five files).
void mark_file_damaged(const char* folder, const char* name);

// Marks folder/name as one its loader could not read (unreadable), or takes the mark away: while
// marked, write_file leaves the file alone and fails with outcome.unread, since what the program
// holds is not what the file holds.
void hold_unreadable_file(const char* folder, const char* name, bool unreadable);

// Who tells the person about data-file trouble; installed by the shell as every host is (see the top
// of platform/platform.h). Without one nothing is said.
struct FileHooks {
  // Shows text (CP1250) in a box, as an error or as a warning. Called on the thread that saved the
  // file, holding no lock: UI (at exit and after commands), where it returns when the box is
  // answered, and NET (the lists after "LE", the alerts after a fire, the network choice in the
  // registry), where it must return at once (platform_notice_box).
  void (*notice)(const char* text, bool error) = nullptr;
};
void set_file_hooks(const FileHooks* hooks);
// After a write of the data file name (UTF-8, shown in CP1250 with '?' for what it lacks): says a failure («Nie zapisano pliku NAME: REASON.») and that
// a damaged file was kept as NAME.bad. Call it holding no lock that the box could wait on.
// A write left alone as unread says nothing: the load said it.
void report_file_write(const char* name, int result, const WriteOutcome& outcome);
// After a load that could not read the data file name: «Nie można odczytać pliku NAME: REASON.»
void report_file_read(const char* name, FileFault fault);

// Removes the temporary files that write_file leaves when a process dies mid-save
// (".tarvik-PID-N.tmp") from folder, where PID no longer runs. Also those of this process's own
// PID, which at start can only be a dead earlier holder of the same number: call it before the
// first write. The count removed.
int remove_stale_temporaries(const char* folder);
// Creates the folder (one level) when missing; 0 or -1.
[[nodiscard]] int make_folder(const char* folder);

// A small text file of the data folder that one loader reads whole and parses.
struct TextFileKind {
  const char* name;        // in the data folder
  uint32_t limit;          // longer than this is damaged
  const char* trace_file;  // where a damaged file is noted, in the trace folder
  const char* outcome;     // what the note says the program does about it
};
// Reads folder/kind.name and hands its text to parse(text, &why), which gives 0, or the first bad
// line (1: the file as a whole) with why. 1 when parsed; 0 without a folder or a file (nothing to
// load); -1 when it could not be had: a file there but unreadable is said (report_file_read) and
// held, so that no save replaces what the program never read; a damaged one is reported by
// report_damaged_text_file.
template <typename Parse>
int load_text_file(const char* folder, const char* trace_folder, const TextFileKind& kind, Parse parse) {
  if (!folder[0]) return 0;
  std::string text;
  const char* why = nullptr;
  FileFault fault = FileFault::none;
  const FileState state = read_text_file(folder, kind.name, kind.limit, &text, &why, &fault);
  hold_unreadable_file(folder, kind.name, state == FileState::unreadable);
  if (state == FileState::missing) return 0;
  if (state == FileState::unreadable) {
    report_file_read(kind.name, fault);
    return -1;
  }
  const int bad_line = why ? 1 : parse(text, &why);
  if (!bad_line) return 1;
  report_damaged_text_file(folder, kind.name, state, trace_folder, kind.trace_file, bad_line, why, kind.outcome);
  return -1;
}
