// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the file helpers on a fresh temporary folder: joining, partial reads, atomic replace
// (the old file survives a failed one), append, sizes, folders, names in any script and two threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "temp_folder.h"
#include "util/file.h"
#include "util/text.h"

namespace {

TEST(JoinPath, Table) {
  // The longest path is the system's own: PATH_MAX less the terminator.
  static_assert(PATH_CAPACITY == PATH_MAX);
  const std::string folder_most(PATH_CAPACITY - 2, 'd');
  const std::string joined_most = folder_most + "/";
  struct Row {
    const char* folder;
    const char* name;
    const char* expected;
  } rows[] = {
      {"\\data\\", "QELset.cfg", "\\data\\QELset.cfg"},
      {"\\data/", "\\f.dat", "\\data/f.dat"},
      {"\\data", "f.dat", "\\data/f.dat"},
      {"/home/u/QEL data/", "/PWWal.dat", "/home/u/QEL data/PWWal.dat"},
      {"/home/u", "\\x", "/home/u/x"},
      {nullptr, "f.dat", "f.dat"},
      {"", "f.dat", "f.dat"},
      {"/data", nullptr, "/data"},
      {nullptr, nullptr, ""},
      {folder_most.c_str(), "", joined_most.c_str()},  // PATH_MAX - 1 bytes: the most that fits
      {folder_most.c_str(), "x", ""},                  // PATH_MAX bytes: no path
  };
  for (const Row& r : rows) {
    char out[PATH_CAPACITY];
    EXPECT_STREQ(join_path(r.folder, r.name, out), r.expected)
        << (r.folder ? r.folder : "(none)") << " + " << (r.name ? r.name : "(none)");
  }
}

class FileHelpers : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }
  const char* dir() const { return dir_.c_str(); }
  std::string slurp(const std::string& path) const {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // Names in the folder, to see that no temporary file was left behind.
  std::vector<std::string> entries(const std::string& path) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename());
    return names;
  }

  TempFolder scratch_{"file"};
  std::string dir_ = scratch_.path();
};

// A trace note begins with the local date and time, digits where a clock has them; a buffer too
// short for the whole stamp gets none of it rather than a cut one.
TEST(TraceStamp, LocalDateAndTimeOrNothing) {
  char stamp[32];
  trace_stamp(stamp, sizeof stamp);
  ASSERT_EQ(std::strlen(stamp), 19u) << stamp;
  for (int i = 0; i < 19; ++i) {
    const char expected = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
    if (expected == '0')
      EXPECT_TRUE(stamp[i] >= '0' && stamp[i] <= '9') << stamp;
    else
      EXPECT_EQ(stamp[i], expected) << stamp;
  }
  char short_buffer[10] = "#########";
  trace_stamp(short_buffer, sizeof short_buffer);
  EXPECT_STREQ(short_buffer, "");
}

// Folder and file names are the file system's bytes, whatever script they are in: a name the
// program's code page cannot spell reaches the disk unchanged, and two such names of one length stay
// two files.
TEST_F(FileHelpers, NamesReachTheFileSystemByteForByte) {
  const mode_t mask = [] { mode_t m = umask(0); umask(m); return m; }();
  const char* folders[] = {"Łódź dane", "Домашняя папка", "Дом", "Кот"};
  for (const char* name : folders) {
    const std::string folder = dir_ + "/" + name;
    ASSERT_EQ(make_folder(folder.c_str()), 0) << name;
    const std::string data = std::string("zażółć gęślą jaźń ") + name;
    ASSERT_EQ(write_file(data.data(), folder.c_str(), "Żółw.dat", static_cast<uint32_t>(data.size())), 0) << name;
  }
  std::vector<std::string> names = entries(dir_);
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected(std::begin(folders), std::end(folders));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  for (const char* name : folders) {
    const std::string folder = dir_ + "/" + name;
    const std::string data = std::string("zażółć gęślą jaźń ") + name;
    struct stat st;
    ASSERT_EQ(stat((folder + "/Żółw.dat").c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
    EXPECT_EQ(file_size(folder.c_str(), "Żółw.dat"), data.size()) << name;
    std::string back(data.size(), '\0');
    EXPECT_EQ(read_file(back.data(), folder.c_str(), "Żółw.dat", 0, static_cast<uint32_t>(back.size())), data.size());
    EXPECT_EQ(back, data) << name;
    EXPECT_EQ(append_file("+", folder.c_str(), "Żółw.dat", 1), 0);
    EXPECT_EQ(slurp(folder + "/Żółw.dat"), data + "+") << name;
  }
}

TEST_F(FileHelpers, ShortAndOffsetReads) {
  ASSERT_EQ(write_file("0123456789AB", dir(), "twelve.dat", 12), 0);
  struct Row {
    uint32_t offset, count, expected;
    const char* bytes;  // what the buffer holds after the read; '#' is untouched
  } rows[] = {
      {0, 20, 12, "0123456789AB########"},  // bytes 12..19 stay as they were
      {8, 10, 4, "89AB######"},
      {12, 4, 0, "####"},
      {100, 4, 0, "####"},
      {3, 2, 2, "34"},
      {0, 0, 0, ""},
  };
  for (const Row& r : rows) {
    char buf[32];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(read_file(buf, dir(), "twelve.dat", r.offset, r.count), r.expected) << r.offset;
    EXPECT_EQ(std::string(buf, r.count), r.bytes) << r.offset;
  }
}

TEST_F(FileHelpers, MissingFilesAndFolders) {
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(file_size(dir(), "missing.dat"), FILE_SIZE_NONE);
  EXPECT_EQ(file_size(dir(), nullptr), FILE_SIZE_NONE);  // a folder is not a file
  EXPECT_EQ(read_file(buf, dir(), "missing.dat", 0, sizeof buf), 0u);
  EXPECT_EQ(read_file(buf, dir(), nullptr, 0, sizeof buf), 0u);
  EXPECT_EQ(std::string(buf, sizeof buf), "########");
  EXPECT_EQ(write_file("x", (dir_ + "/no such folder").c_str(), "f.dat", 1), -1);
  EXPECT_EQ(append_file("x", (dir_ + "/no such folder").c_str(), "f.dat", 1), -1);
  EXPECT_EQ(file_size(nullptr, nullptr), FILE_SIZE_NONE);
  ASSERT_EQ(write_file("", dir(), "empty.dat", 0), 0);
  EXPECT_EQ(file_size(dir(), "empty.dat"), 0u);
}

TEST_F(FileHelpers, ReplaceIsWholeOrNothing) {
  const std::string target = dir_ + "/PWWal.dat";
  ASSERT_EQ(write_file("old content, long", dir(), "PWWal.dat", 17), 0);
  ASSERT_EQ(write_file("new", dir(), "PWWal.dat", 3), 0);
  EXPECT_EQ(slurp(target), "new");  // a shorter replacement leaves no tail of the old file

  // The write itself fails halfway: the file-size limit stops it after 4 KiB.
  std::vector<char> big(64 * 1024, 'b');
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = write_file(big.data(), dir(), "PWWal.dat", static_cast<uint32_t>(big.size()));
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(slurp(target), "new");

  // The rename fails: a folder stands where the file should go.
  ASSERT_EQ(make_folder((dir_ + "/taken").c_str()), 0);
  EXPECT_EQ(write_file("x", dir(), "taken", 1), -1);
  // The name is too long for the file system.
  EXPECT_EQ(write_file("x", dir(), std::string(300, 'n').c_str(), 1), -1);
  // The joined path is longer than a path may be.
  EXPECT_EQ(write_file("x", dir(), std::string(1100, 'n').c_str(), 1), -1);

  std::vector<std::string> names = entries(dir_);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"PWWal.dat", "taken"}));  // no temporary left behind
}

TEST_F(FileHelpers, AppendCreatesThenExtends) {
  ASSERT_EQ(append_file("abc", dir(), "log.txt", 3), 0);
  ASSERT_EQ(append_file("de", dir(), "/log.txt", 2), 0);
  ASSERT_EQ(append_file("", dir(), "log.txt", 0), 0);
  EXPECT_EQ(slurp(dir_ + "/log.txt"), "abcde");
  EXPECT_EQ(file_size(dir(), "log.txt"), 5u);
}

TEST_F(FileHelpers, MakeFolder) {
  const std::string sub = dir_ + "/QEL data";
  EXPECT_EQ(make_folder(sub.c_str()), 0);
  EXPECT_EQ(make_folder(sub.c_str()), 0);  // existing is fine
  EXPECT_EQ(make_folder((sub + "/").c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(sub));
  struct stat st;
  ASSERT_EQ(stat(sub.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0700, 0700u);
  EXPECT_EQ(make_folder((dir_ + "/a/b").c_str()), -1);  // one level only
  ASSERT_EQ(write_file("x", dir(), "plain", 1), 0);
  EXPECT_EQ(make_folder((dir_ + "/plain").c_str()), -1);  // a file is in the way
  EXPECT_EQ(make_folder(""), -1);
}

// The interface thread and the network thread save files at the same time.
TEST_F(FileHelpers, TwoThreadsReplaceAndReadTheirOwnFiles) {
  auto work = [this](char tag, int* failures) {
    const std::string name = std::string("thread-") + tag + ".dat";
    for (int i = 0; i < 30; ++i) {
      char data[64];
      std::memset(data, tag, sizeof data);
      data[0] = static_cast<char>(i);
      char back[64] = {};
      if (write_file(data, dir(), name.c_str(), sizeof data) != 0 ||
          read_file(back, dir(), name.c_str(), 0, sizeof back) != sizeof back ||
          std::memcmp(back, data, sizeof data) != 0)
        ++*failures;
    }
  };
  int fa = 0, fb = 0;
  std::thread a(work, 'a', &fa), b(work, 'b', &fb);
  a.join();
  b.join();
  EXPECT_EQ(fa, 0);
  EXPECT_EQ(fb, 0);
  EXPECT_EQ(entries(dir_).size(), 2u);
}

// A loaded file found damaged is kept as NAME.bad by the first write that replaces it: exactly its
// bytes, once, replacing an older .bad; files not marked are replaced without a copy.
TEST_F(FileHelpers, DamagedFileIsKeptOnceBeforeItIsReplaced) {
  ASSERT_EQ(write_file("older bad", dir(), "PWWal.dat.bad", 9), 0);
  ASSERT_EQ(write_file("damaged!", dir(), "PWWal.dat", 8), 0);
  mark_file_damaged(dir(), "PWWal.dat");
  WriteOutcome outcome;
  ASSERT_EQ(write_file("first", dir(), "PWWal.dat", 5, &outcome), 0);
  EXPECT_TRUE(outcome.kept_damaged);
  EXPECT_EQ(slurp(dir_ + "/PWWal.dat"), "first");
  EXPECT_EQ(slurp(dir_ + "/PWWal.dat.bad"), "damaged!");
  ASSERT_EQ(write_file("second", dir(), "PWWal.dat", 6, &outcome), 0);
  EXPECT_FALSE(outcome.kept_damaged);
  EXPECT_EQ(slurp(dir_ + "/PWWal.dat.bad"), "damaged!") << "one generation, kept once";

  // A mark on a file that is gone by the save keeps nothing and does not stop the write.
  mark_file_damaged(dir(), "gone.dat");
  ASSERT_EQ(write_file("x", dir(), "gone.dat", 1, &outcome), 0);
  std::vector<std::string> names = entries(dir_);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"PWWal.dat", "PWWal.dat.bad", "gone.dat"}));
}

// A FIFO, a folder or a device where a file should be: nothing blocks, reads find no file, and a
// write leaves the thing alone and says why.
TEST_F(FileHelpers, OnlyRegularFilesAreOpenedOrReplaced) {
  const std::string fifo = dir_ + "/QELset.cfg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(make_folder((dir_ + "/PWWal.dat").c_str()), 0);
  struct Row {
    const char* folder;
    const char* name;
  } rows[] = {{dir(), "QELset.cfg"}, {dir(), "PWWal.dat"}, {"/dev", "null"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    char buffer[4] = "abc";
    uint32_t size = 7;
    EXPECT_EQ(check_file(r.folder, r.name, &size), FileState::not_a_file);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(read_file(buffer, r.folder, r.name, 0, 3), 0u);
    EXPECT_EQ(file_size(r.folder, r.name), FILE_SIZE_NONE);
    if (std::strcmp(r.folder, "/dev") == 0) continue;
    WriteOutcome outcome;
    EXPECT_EQ(write_file("new", r.folder, r.name, 3, &outcome), -1);
    EXPECT_EQ(outcome.fault, FileFault::not_a_file);
    EXPECT_EQ(append_file("new", r.folder, r.name, 3), -1);
  }
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is still there";
  uint32_t size = 0;
  EXPECT_EQ(check_file(dir(), "missing.dat", &size), FileState::missing);
  ASSERT_EQ(write_file("12345", dir(), "plain.dat", 5), 0);
  EXPECT_EQ(check_file(dir(), "plain.dat", &size), FileState::regular);
  EXPECT_EQ(size, 5u);
}

// A file that is a symbolic link is written through it: the link stays, its target (however many
// links away) gets the bytes, and no temporary is left in either folder. A dangling link or a loop
// is a failure, and the link is left as it was.
TEST_F(FileHelpers, SymbolicLinksAreWrittenThrough) {
  const std::string home = dir_ + "/home", elsewhere = dir_ + "/elsewhere";
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  ASSERT_EQ(write_file("old", elsewhere.c_str(), "real.dat", 3), 0);
  ASSERT_EQ(symlink((elsewhere + "/real.dat").c_str(), (home + "/PWWal.dat").c_str()), 0);
  ASSERT_EQ(symlink("PWWal.dat", (home + "/QELset.cfg").c_str()), 0);  // relative, a link to a link
  ASSERT_EQ(symlink((elsewhere + "/none.dat").c_str(), (home + "/dangling.dat").c_str()), 0);
  ASSERT_EQ(symlink("loop.dat", (home + "/loop.dat").c_str()), 0);
  struct Row {
    const char* name;
    int result;
  } rows[] = {{"PWWal.dat", 0}, {"QELset.cfg", 0}, {"dangling.dat", -1}, {"loop.dat", -1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string link = home + "/" + r.name;
    char before[256] = "", after[256] = "";
    ASSERT_GT(readlink(link.c_str(), before, sizeof before - 1), 0);
    WriteOutcome outcome;
    EXPECT_EQ(write_file(r.name, home.c_str(), r.name, static_cast<uint32_t>(std::strlen(r.name)), &outcome),
              r.result);
    EXPECT_EQ(outcome.fault == FileFault::none, r.result == 0);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is still a link";
    ASSERT_GT(readlink(link.c_str(), after, sizeof after - 1), 0);
    EXPECT_STREQ(after, before);
    if (r.result == 0) {
      EXPECT_EQ(slurp(elsewhere + "/real.dat"), r.name);
    }
  }
  std::vector<std::string> names = entries(elsewhere);
  EXPECT_EQ(names, std::vector<std::string>{"real.dat"}) << "nothing created beside the target";
  EXPECT_EQ(entries(home).size(), 4u);
}

// Temporaries of a dead process go; one of a live process and every other name stay.
TEST_F(FileHelpers, StaleTemporariesOfDeadProcessesAreRemoved) {
  const pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const pid_t live = getppid();  // the test runner's parent outlives the test
  auto temp = [](long pid, int n) { return ".tarvik-" + std::to_string(pid) + "-" + std::to_string(n) + ".tmp"; };
  const std::vector<std::string> stale = {temp(dead, 0), temp(dead, 17)};
  const std::vector<std::string> kept = {temp(live, 3), ".tarvik-x-1.tmp", ".tarvik-" + std::to_string(dead) + "-1.bak",
                                         "tarvik-" + std::to_string(dead) + "-1.tmp", "PWWal.dat"};
  for (const std::string& n : stale) ASSERT_EQ(write_file("t", dir(), n.c_str(), 1), 0);
  for (const std::string& n : kept) ASSERT_EQ(write_file("t", dir(), n.c_str(), 1), 0);
  EXPECT_EQ(remove_stale_temporaries(dir()), 2);
  std::vector<std::string> names = entries(dir_);
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

std::string cp1250_of(const char* utf8) {
  char out[512];
  utf8_to_cp1250(utf8, out, sizeof out);
  return out;
}

// The texts the person sees, from the notice box, for each reason by its errno.
TEST(FileNotice, SaysTheFileAndTheReason) {
  static std::vector<std::string> said;
  said.clear();
  static const FileHooks hooks = {
      [](const char* text, bool error) { said.push_back(std::string(text) + (error ? "|error" : "|warning")); }};
  set_file_hooks(&hooks);
  struct Row {
    int error;
    const char* text;
  } rows[] = {
      {ENOSPC, "Nie zapisano pliku PWWal.dat: brak miejsca na dysku."},
      {EDQUOT, "Nie zapisano pliku PWWal.dat: brak miejsca na dysku."},
      {EROFS, "Nie zapisano pliku PWWal.dat: system plików tylko do odczytu."},
      {EACCES, "Nie zapisano pliku PWWal.dat: brak uprawnień."},
      {EPERM, "Nie zapisano pliku PWWal.dat: brak uprawnień."},
      {EISDIR, "Nie zapisano pliku PWWal.dat: w jego miejscu nie ma zwykłego pliku."},
      {EIO, "Nie zapisano pliku PWWal.dat: błąd zapisu."},
      {EFBIG, "Nie zapisano pliku PWWal.dat: błąd systemu plików."},
  };
  for (const Row& r : rows) {
    WriteOutcome outcome;
    outcome.fault = file_fault_of(r.error);
    report_file_write("PWWal.dat", -1, outcome);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], cp1250_of(r.text) + "|error") << r.text;
    said.clear();
  }
  // A name is the file system's bytes; the box says it in the code page, '?' for what it lacks.
  WriteOutcome full;
  full.fault = FileFault::no_space;
  report_file_write("Żółw-Дом.csv", -1, full);
  report_file_read("Żółw-Дом.csv", FileFault::io);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0], cp1250_of("Nie zapisano pliku Żółw-???.csv: brak miejsca na dysku.") + "|error");
  EXPECT_EQ(said[1], cp1250_of("Nie można odczytać pliku Żółw-???.csv: błąd odczytu.") + "|error");
  said.clear();
  WriteOutcome kept;
  kept.kept_damaged = true;
  report_file_write("PWWal.dat", 0, kept);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], cp1250_of("Plik PWWal.dat był uszkodzony; zachowano go jako PWWal.dat.bad.") + "|warning");
  said.clear();
  report_file_write("PWWal.dat", 0, WriteOutcome{});
  EXPECT_TRUE(said.empty()) << "a write that worked says nothing";
  set_file_hooks(nullptr);
}

// A full and a read-only file system, real ones: a small tmpfs (needs the right to mount).
TEST_F(FileHelpers, FullAndReadOnlyFileSystemsKeepTheOldFile) {
  const std::string mount_point = dir_ + "/small";
  ASSERT_EQ(mkdir(mount_point.c_str(), 0755), 0);
  if (mount("tarvik-test", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{mount_point};
  const std::vector<char> old_bytes(212 * 3, 'o');
  ASSERT_EQ(write_file(old_bytes.data(), mount_point.c_str(), "PWWal.dat", 212 * 3), 0);
  // Fill what is left.
  std::vector<char> filler(4096, 'f');
  for (int i = 0; append_file(filler.data(), mount_point.c_str(), "filler", 4096) == 0 && i < 64; ++i) {
  }
  const std::vector<char> new_bytes(54272, 'n');
  WriteOutcome outcome;
  EXPECT_EQ(write_file(new_bytes.data(), mount_point.c_str(), "PWWal.dat", 54272, &outcome), -1);
  EXPECT_EQ(outcome.fault, FileFault::no_space);
  EXPECT_EQ(slurp(mount_point + "/PWWal.dat"), std::string(old_bytes.begin(), old_bytes.end()));

  std::remove((mount_point + "/filler").c_str());
  ASSERT_EQ(mount(nullptr, mount_point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  EXPECT_EQ(write_file(new_bytes.data(), mount_point.c_str(), "PWWal.dat", 54272, &outcome), -1);
  EXPECT_EQ(outcome.fault, FileFault::read_only);
  EXPECT_EQ(slurp(mount_point + "/PWWal.dat"), std::string(old_bytes.begin(), old_bytes.end()));
  std::vector<std::string> names = entries(mount_point);
  EXPECT_EQ(names, (std::vector<std::string>{"PWWal.dat"})) << "no temporary left";
}

}  // namespace
