// Tests of the registry file: the exact bytes written, the reading rule, escaping, files that do not
// parse, names without case, HKEY_LOCAL_MACHINE served from HKEY_CURRENT_USER, and concurrent writers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "util/registry.h"
#include "util/text.h"

namespace {

constexpr const char* KEY = "SOFTWARE\\Qobline\\Tarvik\\Setting";

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/tarvik-registry-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    home_ = dir;
    path_ = home_ + "/registry.reg";
  }
  void TearDown() override {
    registry_close();
    std::system(("rm -rf '" + home_ + "'").c_str());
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
  std::string home_, path_;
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

TEST_F(Registry, UnparsableFilesReadAsEmpty) {
  const std::string head = "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n";
  struct Row {
    std::string text;
    uint32_t expected;  // of "v" under K, default 9
  } rows[] = {
      {head + "\"v\"=dword:00000005\n", 5},
      {"\xEF\xBB\xBFREGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"v\"=dword:0000000A\r\n", 10},
      {head + "; a comment\n\"w\"=\"x\"\n\"v\"=dword:00000001\n\"v\"=dword:00000002", 2},  // last wins
      {"REGEDIT4\n[HKEY_CURRENT_USER\\k]\n\"V\"=dword:00000003\n", 3},  // names without case
      {"", 9},
      {"REGEDIT5\n\n[HKEY_CURRENT_USER\\K]\n\"v\"=dword:00000005\n", 9},
      {"\n" + head + "\"v\"=dword:00000005\n", 9},  // header not first
      {"REGEDIT4\n\"v\"=dword:00000005\n", 9},      // value outside a section
      {head + "\"v\"=dword:0000005\n", 9},           // seven digits
      {head + "\"v\"=dword:000000050\n", 9},
      {head + "\"v\"=dword:0000005g\n", 9},
      {head + "\"v\"=hex:05,00,00,00\n", 9},
      {head + "\"v\"=dword:00000005 \n", 9},
      {head + "\"v\"=\"a\\nb\"\n", 9},  // an escape the form does not have
      {head + "\"v\"=\"open\n", 9},
      {head + "v=dword:00000005\n", 9},
      {head + "\"\"=dword:00000005\n", 9},
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=dword:00000005\n", 9},
      {"REGEDIT4\n\n[HKEY_CURRENT_USER\\]\n\"v\"=dword:00000005\n", 9},
      {"REGEDIT4\n\n[HKEY_CURRENT_USER\\K\n\"v\"=dword:00000005\n", 9},
      {head + std::string("\"v\"=dword:00000005\n\0", 20), 9},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    put_file(r.text);
    ASSERT_EQ(registry_open(home_.c_str()), 0);
    EXPECT_EQ(read_setting(HKEY_CURRENT_USER, "K", "v", 9), r.expected);
    if (r.expected == 9) {
      // The default's write replaces the unreadable file with a whole, parsable one.
      EXPECT_EQ(file(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"v\"=dword:00000009\n");
    }
    registry_close();
  }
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
