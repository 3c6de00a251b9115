// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the registry file: the exact bytes written, the reading rule, escaping, files that do not
// parse, names without case, HKEY_LOCAL_MACHINE served from HKEY_CURRENT_USER, and concurrent writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "temp_folder.h"
#include "util/file.h"
#include "util/registry.h"
#include "util/text.h"

namespace {

constexpr const char* KEY = "SOFTWARE\\Qobline\\Tarvik\\Setting";

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.empty());
    path_ = home_ + "/registry.reg";
  }
  void TearDown() override {
    registry_close();
  }
  std::string file() {
    std::string text;
    FILE* f = std::fopen(path_.c_str(), "rb");
    if (!f) return "<missing>";
    char chunk[512];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, f)) text.append(chunk, n);
    std::fclose(f);
    return text;
  }
  void put_file(const std::string& text) {
    FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  TempFolder scratch_{"registry"};
  std::string home_ = scratch_.path(), path_;
};

TEST_F(Registry, WritesTheFileFormAndReadsItBack) {
  ASSERT_EQ(registry_open(home_.c_str()), 0);
  EXPECT_EQ(write_setting(HKEY_CURRENT_USER, KEY, "bAutonet", 1), 0);
  EXPECT_EQ(write_text_setting(KEY, "RunPath", "C:\\\"Qel\" zażółć"_pl), 0);
  EXPECT_EQ(write_setting(HKEY_CURRENT_USER, "ControlPanel\\Backlight", "ACTimeout", 0xDEADBEEF), 0);
  EXPECT_EQ(file(),
            "REGEDIT4\n"
            "\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]\n"
            "\"bAutonet\"=dword:00000001\n"
            "\"RunPath\"=\"C:\\\\\\\"Qel\\\" zażółć\"\n"
            "\n"
            "[HKEY_CURRENT_USER\\ControlPanel\\Backlight]\n"
            "\"ACTimeout\"=dword:deadbeef\n");

  registry_close();
  ASSERT_EQ(registry_open(home_.c_str()), 0);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, KEY, "bAutonet", 7), 1u);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, "ControlPanel\\Backlight", "ACTimeout", 7), 0xDEADBEEFu);
  char text[64];
  ASSERT_EQ(read_text_setting(HKEY_CURRENT_USER, KEY, "RunPath", sizeof text, text), 0);
  EXPECT_STREQ(text, "C:\\\"Qel\" zażółć"_pl);
}

TEST_F(Registry, ReadingRuleStoresTheDefaultOfAMissingValue) {
  ASSERT_EQ(registry_open(home_.c_str()), 0);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, KEY, "bShowOpen", 1), 1u);
  EXPECT_EQ(file(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]\n\"bShowOpen\"=dword:00000001\n");
  // Once stored, the value wins over any later default.
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, KEY, "bShowOpen", 0), 1u);

  // The stored type plays no part: four bytes of a text are its first character and the terminator.
  ASSERT_EQ(write_text_setting(KEY, "empty", ""), 0);
  ASSERT_EQ(write_text_setting(KEY, "one", "A"), 0);
  ASSERT_EQ(write_text_setting(KEY, "two", "AB"), 0);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, KEY, "empty", 9), 0u);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, KEY, "one", 9), 65u);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, KEY, "two", 9), 9u) << "longer than four bytes";
  EXPECT_NE(file().find("\"two\"=dword:00000009\n"), std::string::npos) << file();
}

// Every line is parsed alone: a bad one is skipped and noted in the trace folder, every other value
// keeps its meaning, and the next write keeps them. "keep" under G is the bystander of each row.
TEST_F(Registry, BadLinesCostOnlyThemselves) {
  const std::string head = "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n";
  const std::string good = "\n[HKEY_CURRENT_USER\\G]\n\"keep\"=dword:00000007\n";
  struct Row {
    std::string text;
    uint32_t expected;  // of "v" under K, default 9
    bool noted;         // a line of the file was skipped
  } rows[] = {
      {head + "\"v\"=dword:00000005\n" + good, 5, false},
      {"\xEF\xBB\xBFREGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"v\"=dword:0000000A\r\n" + good, 10, false},
      {head + "; a comment\n\"w\"=\"x\"\n\"v\"=dword:00000001\n\"v\"=dword:00000002\n" + good, 2, false},  // last wins
      {"REGEDIT4\n[HKEY_CURRENT_USER\\k]\n\"V\"=dword:00000003\n" + good, 3, false},  // names without case
      {"\n" + head + "\"v\"=dword:00000005\n" + good, 5, false},  // header after an empty line
      {good + head + "\"v\"=dword:00000005\n", 5, false},          // no header at all
      {"REGEDIT5\n\n[HKEY_CURRENT_USER\\K]\n\"v\"=dword:00000005\n" + good, 5, true},
      {"REGEDIT4\n\"v\"=dword:00000005\n" + good, 9, true},  // value outside a section
      {head + "\"v\"=dword:0000005\n" + good, 9, true},      // seven digits
      {head + "\"v\"=dword:000000050\n" + good, 9, true},
      {head + "\"v\"=dword:0000005g\n" + good, 9, true},
      {head + "\"v\"=dword:zz\n" + good, 9, true},
      {head + "\"v\"=hex:05,00,00,00\n" + good, 9, true},
      {head + "\"v\"=dword:00000005 \n" + good, 9, true},
      {head + "\"v\"=\"a\\nb\"\n" + good, 9, true},  // an escape the form does not have
      {head + "\"v\"=\"open\n" + good, 9, true},
      {head + "v=dword:00000005\n" + good, 9, true},
      {head + "stray\n\"v\"=dword:00000005\n" + good, 5, true},  // a stray word costs only its line
      {head + "\"\"=dword:00000005\n" + good, 9, true},
      {head + std::string("\"v\"=dword:0000\0" "0005\n", 20) + good, 9, true},  // a NUL inside
      {head + std::string("\0\n\"v\"=dword:00000005\n", 21) + good, 5, true},   // a NUL line
      {head + "\"v\"=\"" + std::string(1 << 20, 'x') + "\"\n\"w\"=dword:00000001\n" + good, 9, true},  // 1 MB value
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=dword:00000005\n" + good, 9, true},
      {"REGEDIT4\n\n[HKEY_CURRENT_USER\\]\n\"v\"=dword:00000005\n" + good, 9, true},
      // A section that does not parse: its values are skipped rather than filed under the last key.
      {head + "[HKEY_CURRENT_USER\\K2\n\"v\"=dword:00000005\n" + good, 9, true},
      {good + head + "\"v\"=dword:0000", 9, true},  // the last line cut off
      {good + head + "\"v\"=dword:00000005", 5, false},  // the last line whole, only its end missing
  };
  const std::string trace = home_ + "/DEBUG/";
  const std::string log = trace + "registry-skipped.log";
  ASSERT_EQ(mkdir(trace.c_str(), 0755), 0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text.substr(0, 120));
    std::remove(log.c_str());
    put_file(r.text);
    ASSERT_EQ(registry_open(home_.c_str(), trace.c_str()), 0);
    EXPECT_EQ(read_setting(HKEY_CURRENT_USER, "K", "v", 9), r.expected);
    EXPECT_EQ(read_setting(HKEY_CURRENT_USER, "G", "keep", 9), 7u);
    FILE* f = std::fopen(log.c_str(), "rb");
    EXPECT_EQ(f != nullptr, r.noted);
    if (f) {
      char line[512] = "";
      EXPECT_NE(std::fgets(line, sizeof line, f), nullptr);
      EXPECT_NE(std::strstr(line, "registry.reg skipped line "), nullptr) << line;
      EXPECT_LT(std::strlen(line), 400u) << "a note keeps only the start of a long line";
      std::fclose(f);
    }
    // The next write keeps the bystander and holds no bad line: it reads back without a note.
    ASSERT_EQ(write_setting(HKEY_CURRENT_USER, "K", "written", 1), 0);
    registry_close();
    std::remove(log.c_str());
    ASSERT_EQ(registry_open(home_.c_str(), trace.c_str()), 0);
    EXPECT_EQ(read_setting(HKEY_CURRENT_USER, "G", "keep", 9), 7u);
    EXPECT_EQ(read_setting(HKEY_CURRENT_USER, "K", "v", 8), r.expected);
    EXPECT_NE(file().find("\"keep\"=dword:00000007\n"), std::string::npos);
    EXPECT_NE(access(log.c_str(), F_OK), 0) << "the rewritten file has no bad line";
    registry_close();
  }
}

// A file of junk notes 64 kB of its lines per start and counts the rest in one line, however large.
TEST_F(Registry, SkippedLinesAreNotedUpToACap) {
  const std::string trace = home_ + "/DEBUG/";
  const std::string log = trace + "registry-skipped.log";
  ASSERT_EQ(mkdir(trace.c_str(), 0755), 0);
  struct Row {
    int lines;
    bool capped;
  } rows[] = {{10, false}, {20000, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lines);
    std::remove(log.c_str());
    std::string junk = "REGEDIT4\n";
    for (int i = 0; i < r.lines; ++i) junk += "junk " + std::string(100, 'x') + "\n";
    put_file(junk);
    ASSERT_EQ(registry_open(home_.c_str(), trace.c_str()), 0);
    registry_close();
    std::string text;
    FILE* f = std::fopen(log.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char chunk[4096];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, f)) text.append(chunk, n);
    std::fclose(f);
    const size_t last = text.rfind('\n', text.size() - 2);
    const std::string tail = text.substr(last + 1);
    if (r.capped) {
      EXPECT_LE(last + 1, 64u * 1024) << "the notes stay within the cap";
      EXPECT_GT(last + 1, 60u * 1024) << "the cap is used, not far undercut";
      const size_t noted = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) - 1;
      EXPECT_NE(tail.find(" registry.reg ... " + std::to_string(r.lines - noted) + " more skipped\n"),
                std::string::npos)
          << tail;
    } else {
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), r.lines);
      EXPECT_EQ(tail.find("more skipped"), std::string::npos) << tail;
    }
  }
}

std::vector<std::string> g_boxes;

// A registry that is not ours to parse (a NUL in its first line, as UTF-16 has) is kept as
// registry.reg.bad by the first write, with one box; one that is there but cannot be read (a link
// loop: root reads any mode) is never replaced in the run, and the box says why.
TEST_F(Registry, ForeignOrUnreadableFileIsNotLostToTheNextWrite) {
  static const FileHooks hooks = {[](const char* text, bool) { g_boxes.push_back(text); }};
  const std::string kept = "Plik registry.reg był uszkodzony; zachowano go jako registry.reg.bad."_pl;
  const std::string unread = "Nie można odczytać pliku registry.reg: błąd systemu plików."_pl;
  struct Row {
    const char* what;
    std::string text;  // empty: a link to itself
    std::string box;   // the one box; empty: none
  } rows[] = {
      {"NUL in the header", std::string("REGEDIT4\0", 9) + "\n\n[HKEY_CURRENT_USER\\K]\n\"v\"=dword:00000005\n", kept},
      {"UTF-16", std::string("\xFF\xFER\0E\0G\0E\0D\0I\0T\0004\0\n\0", 20), kept},
      {"link loop", "", unread},
      {"ours", "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"v\"=dword:00000005\n", ""},
  };
  set_file_hooks(&hooks);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::remove(path_.c_str());
    std::remove((path_ + ".bad").c_str());
    g_boxes.clear();
    if (r.text.empty()) {
      ASSERT_EQ(symlink("registry.reg", path_.c_str()), 0);
    } else {
      put_file(r.text);
    }
    ASSERT_EQ(registry_open(home_.c_str()), 0);
    read_setting(HKEY_CURRENT_USER, KEY, "bShowOpen", 1);
    write_setting(HKEY_CURRENT_USER, KEY, "hWnd", 2);
    registry_close();
    EXPECT_EQ(g_boxes, r.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.box});
    if (r.text.empty()) {
      struct stat st;
      ASSERT_EQ(lstat(path_.c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << "left as it was";
      EXPECT_NE(access((path_ + ".bad").c_str(), F_OK), 0);
      continue;
    }
    EXPECT_NE(file().find("\"hWnd\"=dword:00000002\n"), std::string::npos) << "written";
    std::string bad = "<missing>";
    if (FILE* f = std::fopen((path_ + ".bad").c_str(), "rb")) {
      bad.clear();
      char chunk[256];
      while (size_t n = std::fread(chunk, 1, sizeof chunk, f)) bad.append(chunk, n);
      std::fclose(f);
    }
    EXPECT_EQ(bad, r.box.empty() ? "<missing>" : r.text);
  }
  set_file_hooks(nullptr);
}

TEST_F(Registry, LocalMachineIsServedFromCurrentUserAndNamesIgnoreCase) {
  ASSERT_EQ(registry_open(home_.c_str()), 0);
  write_setting(HKEY_LOCAL_MACHINE, "Ident", "Name", 3);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, "IDENT", "name", 0), 3u);
  write_setting(HKEY_CURRENT_USER, "ident", "NAME", 4);
  EXPECT_EQ(file(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Ident]\n\"Name\"=dword:00000004\n");
}

TEST_F(Registry, TextValues) {
  ASSERT_EQ(registry_open(home_.c_str()), 0);
  char out[8] = "junk";
  ASSERT_EQ(write_text_setting(KEY, "Ident", "abc"), 0);
  EXPECT_EQ(read_text_setting(HKEY_LOCAL_MACHINE, KEY, "Ident", 4, out), 0);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(read_text_setting(HKEY_CURRENT_USER, KEY, "Ident", 3, out), -1) << "no room for the end";
  EXPECT_STREQ(out, "");
  write_setting(HKEY_CURRENT_USER, KEY, "number", 5);
  EXPECT_EQ(read_text_setting(HKEY_CURRENT_USER, KEY, "number", 8, out), -1);
  EXPECT_EQ(read_text_setting(HKEY_CURRENT_USER, KEY, "missing", 8, out), -1);
  EXPECT_EQ(read_text_setting(HKEY_CURRENT_USER, KEY, "missing", 0, out), -1);

  // A line break would end the line in the file: refused, and the file stays whole.
  const std::string before = file();
  EXPECT_EQ(write_text_setting(KEY, "RunPath", "/opt/a\nb"), -1);
  EXPECT_EQ(write_text_setting(KEY, "RunPath", "/opt/a\rb"), -1);
  EXPECT_EQ(file(), before);
  EXPECT_EQ(read_text_setting(HKEY_CURRENT_USER, KEY, "RunPath", 8, out), -1);
}

TEST_F(Registry, UnchangedWriteLeavesTheFileAlone) {
  ASSERT_EQ(registry_open(home_.c_str()), 0);
  write_setting(HKEY_CURRENT_USER, KEY, "hWnd", 0);
  std::remove(path_.c_str());
  write_setting(HKEY_CURRENT_USER, KEY, "hWnd", 0);
  EXPECT_EQ(file(), "<missing>");
  write_setting(HKEY_CURRENT_USER, KEY, "hWnd", 1234);
  EXPECT_NE(file().find("\"hWnd\"=dword:000004d2\n"), std::string::npos);
}

TEST_F(Registry, WithoutAFileValuesLiveInMemory) {
  EXPECT_EQ(write_setting(HKEY_CURRENT_USER, KEY, "bAutonet", 1), 0);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, KEY, "bAutonet", 0), 1u);
  EXPECT_EQ(file(), "<missing>");
  EXPECT_EQ(registry_open(""), -1);
  EXPECT_EQ(registry_open(nullptr), -1);
}

// Opened read-only (a second copy beside the running one), the file's values are read and the
// reading rule's writes stay in memory: the file is never rewritten.
TEST_F(Registry, ReadOnlyOpenReadsAndNeverWritesTheFile) {
  const std::string before = "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]\n"
                             "\"hWnd\"=dword:000004d2\n";
  put_file(before);
  ASSERT_EQ(registry_open_read_only(home_.c_str()), 0);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, KEY, "hWnd", 0), 1234u);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, KEY, "bAutonet", 1), 1u);
  EXPECT_EQ(write_setting(HKEY_CURRENT_USER, KEY, "hWnd", 7), 0);
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, KEY, "hWnd", 0), 7u);
  EXPECT_EQ(file(), before);
}

TEST_F(Registry, ConcurrentWritersLoseNothing) {
  ASSERT_EQ(registry_open(home_.c_str()), 0);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([t] {
      char name[16];
      for (int i = 0; i < 10; ++i) {
        std::snprintf(name, sizeof name, "v%d_%d", t, i);
        write_setting(HKEY_CURRENT_USER, KEY, name, static_cast<uint32_t>(t * 100 + i));
      }
    });
  for (std::thread& w : writers) w.join();
  registry_close();
  ASSERT_EQ(registry_open(home_.c_str()), 0);
  char name[16];
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 10; ++i) {
      std::snprintf(name, sizeof name, "v%d_%d", t, i);
      EXPECT_EQ(read_setting(HKEY_CURRENT_USER, KEY, name, 999), static_cast<uint32_t>(t * 100 + i)) << name;
    }
}

}  // namespace
