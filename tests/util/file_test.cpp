// Tests of the file helpers on a fresh temporary folder: joining, partial reads, atomic replace
// (the old file survives a failed one), append, sizes, folders, CP1250 names and two threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include "util/file.h"
#include "util/text.h"

namespace {

TEST(JoinPath, Table) {
  const std::string folder1022(1022, 'd');
  const std::string joined1023 = folder1022 + "/";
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
      {folder1022.c_str(), "", joined1023.c_str()},  // 1023 bytes: the most that fits
      {folder1022.c_str(), "x", ""},                          // 1024 bytes: no path
  };
  for (const Row& r : rows) {
    char out[PATH_CAPACITY];
    EXPECT_STREQ(join_path(r.folder, r.name, out), r.expected)
        << (r.folder ? r.folder : "(none)") << " + " << (r.name ? r.name : "(none)");
  }
}

class FileHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tarvik-file-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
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

  std::string dir_;
};

TEST_F(FileHelpers, PolishFolderAndNameRoundTrip) {
  const std::string folder = dir_ + "/" + "Łódź dane"_pl;
  ASSERT_EQ(make_folder(folder.c_str()), 0);
  const char data[] = "zażółć gęślą jaźń";
  ASSERT_EQ(write_file(data, folder.c_str(), "Żółw.dat"_pl, sizeof data), 0);

  // On disk the names are UTF-8.
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/Łódź dane/Żółw.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, static_cast<off_t>(sizeof data));
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~[] { mode_t m = umask(0); umask(m); return m; }());

  EXPECT_EQ(file_size(folder.c_str(), "Żółw.dat"_pl), sizeof data);
  char back[sizeof data] = {};
  EXPECT_EQ(read_file(back, folder.c_str(), "Żółw.dat"_pl, 0, sizeof back), sizeof data);
  EXPECT_STREQ(back, data);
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

}  // namespace
