// SPDX-License-Identifier: GPL-3.0-or-later
// File helpers over POSIX: join a folder and a name, then read at an offset, replace a file
// atomically, append, take a size or create a folder. Paths go to the system call byte for byte.
//
// No file stays open between calls and every path is built in the caller's stack frame, so the
// interface thread and the network thread may use these at the same time.
#include "util/file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <atomic>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/installed_host.h"
#include "util/text.h"

namespace {

constexpr int SYSTEM_PATH_CAPACITY = PATH_CAPACITY;
// Room for the temporary file's own name beside the target; one past PATH_MAX the system refuses
// it, which the write reports as any other failure.
constexpr int TEMP_PATH_CAPACITY = SYSTEM_PATH_CAPACITY + 64;

// Numbers the temporary files of this process, so two threads replacing files never collide.
std::atomic<unsigned> temp_counter{0};

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The joined path for the system; -1 when there is no path (absent, empty or too long).
int system_path(const char* folder, const char* name, char* out) {
  join_path(folder, name, out);
  return out[0] == 0 ? -1 : 0;
}

int write_all(int fd, const void* buffer, uint32_t count) {
  const char* p = static_cast<const char*>(buffer);
  size_t left = count;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

// Opens an existing regular file for reading; -1 when it is missing, unreadable or not a file
// (a folder cannot be read as a file). O_NONBLOCK keeps a FIFO in the file's place from holding
// the caller in open until a writer comes; a regular file ignores the flag.
int open_regular(const char* path, struct stat* st) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

// The temporary file's name for path: ".tarvik-PID-N.tmp" in the same folder, so that the rename
// never crosses file systems and remove_stale_temporaries knows it.
void temp_path_for(const char* path, char* temp) {
  const char* slash = std::strrchr(path, '/');
  const int folder_length = slash ? static_cast<int>(slash - path + 1) : 0;
  std::snprintf(temp, TEMP_PATH_CAPACITY, "%.*s.tarvik-%ld-%u.tmp", folder_length, path,
                static_cast<long>(::getpid()), temp_counter.fetch_add(1, std::memory_order_relaxed));
}

// Writes count bytes to a new temporary file beside path and syncs it; its name in temp. 0, or -1
// with errno and no temporary left.
int write_temp(const char* path, const void* buffer, uint32_t count, char* temp) {
  temp_path_for(path, temp);
  const int fd = ::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  int error = 0;
  if (write_all(fd, buffer, count) != 0 || ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temp);
    errno = error;
    return -1;
  }
  return 0;
}

// Files marked by their loaders, by joined path; a handful at most (the four data files and
// the registry). One table holds the files found damaged, another those that could not be read.
struct MarkedFiles {
  std::mutex lock;
  char paths[8][PATH_CAPACITY] = {};  // empty = free entry
  int next_evicted = 0;               // the entry a mark replaces when all are taken
};

MarkedFiles& damaged_files() {
  static MarkedFiles d;
  return d;
}

MarkedFiles& unreadable_files() {
  static MarkedFiles u;
  return u;
}

// Looks for the mark of joined (true when it was marked); take clears it, so that the old damaged
// file is kept only once.
bool find_mark(MarkedFiles& d, const char* joined, bool take) {
  std::lock_guard<std::mutex> guard(d.lock);
  for (char* p : d.paths)
    if (p[0] && std::strcmp(p, joined) == 0) {
      if (take) p[0] = 0;
      return true;
    }
  return false;
}

bool take_damage_mark(const char* joined) { return find_mark(damaged_files(), joined, true); }

void put_mark(MarkedFiles& d, const char* joined) {
  std::lock_guard<std::mutex> guard(d.lock);
  for (char* p : d.paths)
    if (p[0] && std::strcmp(p, joined) == 0) return;
  for (char* p : d.paths)
    if (!p[0]) {
      std::strcpy(p, joined);
      return;
    }
  // Full: marks of files never saved again (folders of earlier runs in one process) give way,
  // oldest first.
  std::strcpy(d.paths[d.next_evicted], joined);
  d.next_evicted = (d.next_evicted + 1) % 8;
}

void put_damage_mark(const char* joined) { put_mark(damaged_files(), joined); }

// path + ".bad", replacing an older one: a hard link costs no space and keeps the bytes exactly;
// where links are not allowed the content is copied. 0 or -1 with errno.
int keep_as_bad(const char* path) {
  char bad[TEMP_PATH_CAPACITY];
  std::snprintf(bad, sizeof bad, "%s.bad", path);
  char temp[TEMP_PATH_CAPACITY];
  temp_path_for(path, temp);
  if (::link(path, temp) == 0) {
    if (::rename(temp, bad) == 0) return 0;
    const int error = errno;
    ::unlink(temp);
    errno = error;
    return -1;
  }
  if (errno == ENOENT) return 0;  // gone meanwhile: nothing left to keep
  struct stat st;
  const int fd = open_regular(path, &st);
  if (fd < 0) return -1;
  // The loaders mark only files they could size, which fit in 32 bits.
  const size_t size = static_cast<size_t>(st.st_size);
  char* copy = static_cast<char*>(std::malloc(size ? size : 1));
  size_t done = 0;
  while (copy && done < size) {
    const ssize_t n = ::pread(fd, copy + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  int error = copy ? (done == size ? 0 : (errno ? errno : EIO)) : ENOMEM;
  ::close(fd);
  if (error == 0 && (write_temp(bad, copy, static_cast<uint32_t>(size), temp) != 0 || ::rename(temp, bad) != 0)) {
    error = errno;
    ::unlink(temp);
  }
  std::free(copy);
  errno = error;
  return error ? -1 : 0;
}

// A file's name is the file system's bytes; a box says it in the program's code page. A name is one
// folder entry, at most NAME_MAX bytes, and no longer in CP1250.
constexpr int FILE_NAME_SHOWN = NAME_MAX + 1;
void shown_name(const char* name, char* out) { utf8_to_cp1250(name ? name : "", out, FILE_NAME_SHOWN); }

void say_nothing(const char*, bool) {}
const FileHooks no_file_hooks = {say_nothing};
InstalledHost<FileHooks> g_file_hooks{no_file_hooks};

// ".tarvik-PID-N.tmp" with both numbers in decimal: the process id into *pid.
bool parse_temp_name(const char* name, long* pid) {
  constexpr const char* PREFIX = ".tarvik-";
  const size_t prefix = std::strlen(PREFIX);
  if (std::strncmp(name, PREFIX, prefix) != 0) return false;
  const char* p = name + prefix;
  long value = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9' && digits < 10; ++p, ++digits) value = value * 10 + (*p - '0');
  if (digits == 0 || *p++ != '-') return false;
  digits = 0;
  for (; *p >= '0' && *p <= '9' && digits < 10; ++p) ++digits;
  if (digits == 0 || std::strcmp(p, ".tmp") != 0) return false;
  *pid = value;
  return value > 0 && value <= 0x7FFFFFFF;  // a larger number is no process id
}

// Makes a rename in the folder of path durable; best effort, as not every file system allows it.
void sync_folder_of(const char* path) {
  char folder[SYSTEM_PATH_CAPACITY];
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    std::strcpy(folder, ".");
  } else {
    const size_t n = slash == path ? 1 : static_cast<size_t>(slash - path);
    std::memcpy(folder, path, n);
    folder[n] = 0;
  }
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

const char* join_path(const char* folder, const char* name, char* out) {
  const char* first = folder;
  const char* second = nullptr;
  bool add_separator = false;
  if (name == nullptr) {
    first = folder ? folder : "";
  } else if (folder == nullptr || folder[0] == 0) {
    first = name;
  } else {
    const size_t n = std::strlen(folder);
    add_separator = !is_separator(folder[n - 1]);
    second = is_separator(name[0]) ? name + 1 : name;
  }
  const size_t a = std::strlen(first);
  const size_t b = second ? std::strlen(second) : 0;
  const size_t total = a + (add_separator ? 1 : 0) + b;
  // A cut path would name another file: an overlong one becomes no path at all.
  if (total >= static_cast<size_t>(PATH_CAPACITY)) {
    out[0] = 0;
    return out;
  }
  std::memcpy(out, first, a);
  size_t o = a;
  if (add_separator) out[o++] = '/';
  if (b) std::memcpy(out + o, second, b);
  out[o + b] = 0;
  return out;
}

FileFault file_fault_of(int error) {
  switch (error) {
    case 0: return FileFault::none;
    case ENOSPC:
    case EDQUOT: return FileFault::no_space;
    case EROFS: return FileFault::read_only;
    case EACCES:
    case EPERM: return FileFault::no_permission;
    case EISDIR: return FileFault::not_a_file;
    case EIO: return FileFault::io;
    default: return FileFault::other;
  }
}

const char* file_fault_text(FileFault fault) {
  switch (fault) {
    case FileFault::none: return "";
    case FileFault::no_space: return "brak miejsca na dysku";
    case FileFault::read_only: return "system plików tylko do odczytu"_pl;
    case FileFault::no_permission: return "brak uprawnień"_pl;
    case FileFault::not_a_file: return "w jego miejscu nie ma zwykłego pliku"_pl;
    case FileFault::io: return "błąd zapisu"_pl;
    case FileFault::other: break;
  }
  return "błąd systemu plików"_pl;
}

uint32_t read_file(void* buffer, const char* folder, const char* name, uint32_t offset, uint32_t count) {
  char path[SYSTEM_PATH_CAPACITY];
  if (system_path(folder, name, path) != 0) return 0;
  struct stat st;
  const int fd = open_regular(path, &st);
  if (fd < 0) return 0;
  char* p = static_cast<char*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, p + done, count - done, static_cast<off_t>(offset) + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      done = 0;  // a failed read reports nothing read
      break;
    }
    if (n == 0) break;  // end of file: the rest of the buffer stays as it was
    done += static_cast<uint32_t>(n);
  }
  ::close(fd);
  return done;
}

int write_file(const void* buffer, const char* folder, const char* name, uint32_t count, WriteOutcome* outcome) {
  WriteOutcome local;
  WriteOutcome& out = outcome ? *outcome : local;
  out = WriteOutcome{};
  auto fail = [&out](int error) {
    out.fault = file_fault_of(error);
    return -1;
  };
  if (buffer == nullptr && count > 0) return fail(EINVAL);
  char joined[PATH_CAPACITY];
  join_path(folder, name, joined);
  char path[SYSTEM_PATH_CAPACITY];
  if (system_path(folder, name, path) != 0) return fail(ENAMETOOLONG);
  // What could not be read is not what the program holds: replacing it would lose it.
  if (find_mark(unreadable_files(), joined, false)) {
    out.unread = true;
    return -1;
  }
  // A rename onto a symbolic link would replace the link and leave its target stale: the file it
  // points to is replaced instead, beside itself. A dangling link or a loop fails here.
  struct stat st;
  if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
    char* target = ::realpath(path, nullptr);
    if (target == nullptr) return fail(errno);
    const size_t length = std::strlen(target);
    if (length < sizeof path) std::memcpy(path, target, length + 1);
    std::free(target);
    if (length >= sizeof path) return fail(ENAMETOOLONG);
  }

  // A rename would put the file in place of a FIFO or a device without a word; a folder it
  // refuses anyway.
  if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return fail(EISDIR);
  if (take_damage_mark(joined)) {
    if (keep_as_bad(path) != 0) {
      const int error = errno;
      put_damage_mark(joined);  // still unseen: try again at the next write
      return fail(error);
    }
    out.kept_damaged = true;
  }

  char temp[TEMP_PATH_CAPACITY];
  if (write_temp(path, buffer, count, temp) != 0) return fail(errno);
  if (::rename(temp, path) != 0) {
    const int error = errno;
    ::unlink(temp);
    return fail(error);
  }
  sync_folder_of(path);
  return 0;
}

int append_file(const void* buffer, const char* folder, const char* name, uint32_t count) {
  if (buffer == nullptr && count > 0) return -1;
  char path[SYSTEM_PATH_CAPACITY];
  if (system_path(folder, name, path) != 0) return -1;
  // A FIFO in the file's place would hold the caller until a reader came.
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  const bool ok = write_all(fd, buffer, count) == 0;
  return (::close(fd) == 0 && ok) ? 0 : -1;
}

uint32_t file_size(const char* folder, const char* name) {
  char path[SYSTEM_PATH_CAPACITY];
  if (system_path(folder, name, path) != 0) return FILE_SIZE_NONE;
  struct stat st;
  const int fd = open_regular(path, &st);
  if (fd < 0) return FILE_SIZE_NONE;
  ::close(fd);
  return static_cast<uint32_t>(static_cast<uint64_t>(st.st_size));
}

void trace_stamp(char* out, std::size_t cap) {
  if (cap == 0) return;
  out[0] = 0;
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (localtime_r(&now, &tm) && std::strftime(out, cap, "%Y-%m-%d %H:%M:%S", &tm) == 0) out[0] = 0;
}

int make_folder(const char* folder) {
  char path[SYSTEM_PATH_CAPACITY];
  if (system_path(folder, nullptr, path) != 0) return -1;
  if (::mkdir(path, 0755) == 0) return 0;
  struct stat st;
  return errno == EEXIST && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

FileState check_file(const char* folder, const char* name, uint32_t* size, FileFault* fault) {
  *size = 0;
  FileFault ignored;
  FileFault& why = fault ? *fault : ignored;
  why = FileFault::none;
  char path[SYSTEM_PATH_CAPACITY];
  if (system_path(folder, name, path) != 0) return FileState::missing;
  struct stat st;
  if (::stat(path, &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return FileState::missing;
    why = file_fault_of(errno);
    return FileState::unreadable;
  }
  if (!S_ISREG(st.st_mode)) {
    why = FileFault::not_a_file;
    return FileState::not_a_file;
  }
  const int fd = open_regular(path, &st);
  if (fd < 0) {
    why = file_fault_of(errno);
    return FileState::unreadable;
  }
  ::close(fd);
  *size = static_cast<uint32_t>(static_cast<uint64_t>(st.st_size));
  return FileState::regular;
}

FileState read_text_file(const char* folder, const char* name, uint32_t limit, std::string* text, const char** why,
                         FileFault* fault) {
  text->clear();
  *why = nullptr;
  uint32_t size = 0;
  const FileState state = check_file(folder, name, &size, fault);
  if (state == FileState::missing) return state;
  if (state != FileState::regular) {
    *why = "not a readable file";
  } else if (size > limit) {
    *why = "too long";
  } else {
    text->assign(size, '\0');
    if (size && read_file(text->data(), folder, name, 0, size) != size) {
      text->clear();
      *why = "cannot be read";
    }
  }
  return state;
}

void report_damaged_text_file(const char* folder, const char* name, FileState state, const char* trace_folder,
                              const char* trace_file, int line, const char* why, const char* outcome) {
  if (state == FileState::regular) mark_file_damaged(folder, name);
  if (!trace_folder || !trace_folder[0]) return;
  char stamp[32];
  trace_stamp(stamp, sizeof stamp);
  char text[384];
  const int n = std::snprintf(text, sizeof text, "%s %s damaged at line %d: %s; %s, the file is kept as %s.bad\n", stamp,
                              name, line, why, outcome, name);
  // A note for whoever traces; the loaded state does not depend on it.
  if (n > 0) (void)append_file(text, trace_folder, trace_file, static_cast<uint32_t>(std::strlen(text)));
}

void mark_file_damaged(const char* folder, const char* name) {
  char joined[PATH_CAPACITY];
  join_path(folder, name, joined);
  if (joined[0]) put_damage_mark(joined);
}

void hold_unreadable_file(const char* folder, const char* name, bool unreadable) {
  char joined[PATH_CAPACITY];
  join_path(folder, name, joined);
  if (!joined[0]) return;
  if (unreadable) {
    put_mark(unreadable_files(), joined);
  } else {
    find_mark(unreadable_files(), joined, true);
  }
}

void set_file_hooks(const FileHooks* hooks) { g_file_hooks.install(hooks); }

void report_file_write(const char* name, int result, const WriteOutcome& outcome) {
  auto box = g_file_hooks(&FileHooks::notice);
  char shown[FILE_NAME_SHOWN];
  shown_name(name, shown);
  char text[FILE_NAME_SHOWN * 2 + 64];
  if (outcome.kept_damaged) {
    std::snprintf(text, sizeof text, "%s%s%s%s.bad.", "Plik "_pl, shown,
                  " był uszkodzony; zachowano go jako "_pl, shown);
    box(text, false);
  }
  if (result != 0 && !outcome.unread) {
    const FileFault fault = outcome.fault == FileFault::none ? FileFault::other : outcome.fault;
    std::snprintf(text, sizeof text, "Nie zapisano pliku %s: %s.", shown, file_fault_text(fault));
    box(text, true);
  }
}

void report_file_read(const char* name, FileFault fault) {
  if (fault == FileFault::none) fault = FileFault::other;
  // The reasons are worded for writes; of a read only the failing device differs.
  const char* reason = fault == FileFault::io ? "błąd odczytu"_pl : file_fault_text(fault);
  char shown[FILE_NAME_SHOWN];
  shown_name(name, shown);
  char text[FILE_NAME_SHOWN + 96];
  std::snprintf(text, sizeof text, "%s%s: %s.", "Nie można odczytać pliku "_pl, shown, reason);
  g_file_hooks(&FileHooks::notice)(text, true);
}

int remove_stale_temporaries(const char* folder) {
  char path[SYSTEM_PATH_CAPACITY];
  if (system_path(folder, nullptr, path) != 0) return 0;
  DIR* dir = ::opendir(path);
  if (!dir) return 0;
  const long self = static_cast<long>(::getpid());
  int removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    long pid = 0;
    if (!parse_temp_name(e->d_name, &pid)) continue;
    // Only a process that is gone: a live one may be in the middle of its save (EPERM: alive,
    // someone else's).
    const bool gone = pid == self || (::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH);
    if (!gone) continue;
    if (::unlinkat(::dirfd(dir), e->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}
