// File helpers over POSIX: join a folder and a name, then read at an offset, replace a file
// atomically, append, take a size or create a folder. CP1250 paths become UTF-8 at the system call.
//
// No file stays open between calls and every path is built in the caller's stack frame, so the
// interface thread and the network thread may use these at the same time.
#include "util/file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/text.h"

namespace {

// A CP1250 byte takes at most three bytes of UTF-8.
constexpr int SYSTEM_PATH_CAPACITY = 3 * PATH_CAPACITY;
// Room for the temporary file's own name beside the target.
constexpr int TEMP_PATH_CAPACITY = SYSTEM_PATH_CAPACITY + 64;

// Numbers the temporary files of this process, so two threads replacing files never collide.
std::atomic<unsigned> temp_counter{0};

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The joined path in UTF-8 for the system; -1 when there is no path (absent, empty or too long).
int system_path(const char* folder, const char* name, char* out) {
  char joined[PATH_CAPACITY];
  join_path(folder, name, joined);
  if (joined[0] == 0) return -1;
  cp1250_to_utf8(joined, out, SYSTEM_PATH_CAPACITY);
  return 0;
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
// (a folder cannot be read as a file).
int open_regular(const char* path, struct stat* st) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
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

int write_file(const void* buffer, const char* folder, const char* name, uint32_t count) {
  if (buffer == nullptr && count > 0) return -1;
  char path[SYSTEM_PATH_CAPACITY];
  if (system_path(folder, name, path) != 0) return -1;

  // The temporary file lives in the target's folder, so the rename never crosses file systems.
  char temp[TEMP_PATH_CAPACITY];
  const char* slash = std::strrchr(path, '/');
  const int folder_length = slash ? static_cast<int>(slash - path + 1) : 0;
  std::snprintf(temp, sizeof temp, "%.*s.tarvik-%ld-%u.tmp", folder_length, path, static_cast<long>(::getpid()),
                temp_counter.fetch_add(1, std::memory_order_relaxed));

  const int fd = ::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  bool ok = write_all(fd, buffer, count) == 0;
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp, path) == 0;
  if (!ok) {
    ::unlink(temp);
    return -1;
  }
  sync_folder_of(path);
  return 0;
}

int append_file(const void* buffer, const char* folder, const char* name, uint32_t count) {
  if (buffer == nullptr && count > 0) return -1;
  char path[SYSTEM_PATH_CAPACITY];
  if (system_path(folder, name, path) != 0) return -1;
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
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

int make_folder(const char* folder) {
  char path[SYSTEM_PATH_CAPACITY];
  if (system_path(folder, nullptr, path) != 0) return -1;
  if (::mkdir(path, 0755) == 0) return 0;
  struct stat st;
  return errno == EEXIST && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}
