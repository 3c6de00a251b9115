// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the settings store: a first start on an empty registry, values already stored, the save
// at exit, and "QELset.cfg" byte for byte with its column clamps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/settings_store.h"
#include "temp_folder.h"
#include "util/registry.h"
#include "util/settings.h"

namespace {

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.empty());
    ASSERT_EQ(registry_open(home_.c_str()), 0);
    reset_settings();
  }
  void TearDown() override {
    registry_close();
    reset_settings();
  }
  // g_settings back to its initial values (it holds atomics, so no plain assignment).
  static void reset_settings() {
    g_settings.~Settings();
    new (&g_settings) Settings();
  }
  std::string read(const char* name) {
    std::string text;
    FILE* f = std::fopen((home_ + "/" + name).c_str(), "rb");
    if (!f) return "<missing>";
    char chunk[512];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, f)) text.append(chunk, n);
    std::fclose(f);
    return text;
  }
  void put(const char* name, const std::string& bytes) {
    FILE* f = std::fopen((home_ + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  TempFolder scratch_{"settings"};
  std::string home_ = scratch_.path();
};

std::string dword_line(const char* name, uint32_t value) {
  char line[96];
  std::snprintf(line, sizeof line, "\"%s\"=dword:%08x\n", name, value);
  return line;
}

TEST_F(SettingsStore, FirstStartStoresEveryDefaultInLoadOrder) {
  struct Row {
    const char* name;
    uint32_t value;
  };
  const Row setting_key[] = {
      {"bWykresODNIESIENIE", 1}, {"bWykresBLACK", 1},  {"bWykresLOP", 0},      {"bWykresWolumen", 0},
      {"bInfoWykresODNIESIENIE", 1}, {"bInfoWykresBLACK", 0}, {"bInfoWykresLOP", 0},
      {"bInfoWykresWolumen", 0}, {"bShowOpen", 1},     {"bShowMinMax", 1},     {"bShowWidelki", 1},
      {"bTNsekundy", 0},         {"bAutonet", 0},      {"bBacklight", 0},      {"typWykresu1", 0},
      {"WW_InterwalLIN1", 0},    {"WW_InterwalINN1", 5}, {"WW_InterwalLIN2", 0}, {"WW_InterwalINN2", 5},
      {"WW_BWcandles1", 1},      {"typWykresu2", 0},   {"WW_BWcandles2", 1},   {"Paleta", 0},
      {"bLiveRefresh", 0},  {"bPanes", 1},  {"TabelaSort", 0},  {"WW_Okres1", 0},  {"bMsgBoxes", 0},  // the window's own, after the others
  };
  // Stored values that differ from the compiled-in ones, to see that loading takes the defaults of
  // the load list and not whatever memory held.
  g_settings.bWykresBLACK = 0;
  g_settings.WW_InterwalINN2 = 99;
  g_settings.ACTimeout = 30;
  g_settings.bBacklight = 1;
  g_settings.bMsgBoxes = 1;

  load_registry_settings();

  std::string expected = "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]\n";
  for (const Row& r : setting_key) expected += dword_line(r.name, r.value);
  // ACTimeout and BatteryTimeout come between bAutonet and bBacklight, in a key of their own.
  expected += "\n[HKEY_CURRENT_USER\\ControlPanel\\Backlight]\n" + dword_line("ACTimeout", 0) +
              dword_line("BatteryTimeout", 0);
  EXPECT_EQ(read(REGISTRY_FILE), expected);
  EXPECT_EQ(g_settings.bWykresBLACK, 1u);
  EXPECT_EQ(g_settings.WW_InterwalINN2, 5u);
  EXPECT_EQ(g_settings.ACTimeout, 0u);
  EXPECT_EQ(g_settings.bBacklight, 0u) << "a first start leaves the screen saver alone";
  EXPECT_EQ(g_settings.bMsgBoxes.load(), 0u);

  // Values read only when needed are not part of the load.
  EXPECT_EQ(read(REGISTRY_FILE).find("cxNazwy"), std::string::npos);
  load_name_column_widths();
  EXPECT_EQ(g_settings.cxNazwyHqvga2, 74u);
  EXPECT_EQ(g_settings.cxNazwyVqvga2, 68u);
  EXPECT_NE(read(REGISTRY_FILE).find(dword_line("cxNazwyVqvga2", 68)), std::string::npos);
}

TEST_F(SettingsStore, StoredValuesWinAndExitSavesOnlyTheChartValues) {
  put(REGISTRY_FILE,
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]\n"
      "\"bWykresBLACK\"=dword:00000000\n\"bAutonet\"=dword:00000001\n\"typWykresu1\"=dword:00000003\n"
      "\n[HKEY_CURRENT_USER\\ControlPanel\\Backlight]\n\"BatteryTimeout\"=dword:0000003c\n");
  ASSERT_EQ(registry_open(home_.c_str()), 0);
  load_registry_settings();
  EXPECT_EQ(g_settings.bWykresBLACK, 0u);
  EXPECT_EQ(g_settings.bAutonet, 1u);
  EXPECT_EQ(g_settings.typWykresu1, 3u);
  EXPECT_EQ(g_settings.BatteryTimeout, 60u);
  EXPECT_EQ(g_settings.bWykresODNIESIENIE, 1u);

  // On an empty registry the save shows its order; bAutonet, bBacklight and the table options
  // changed in memory are not part of it.
  std::remove((home_ + "/" + REGISTRY_FILE).c_str());
  ASSERT_EQ(registry_open(home_.c_str()), 0);
  Settings& s = g_settings;
  s.bWykresODNIESIENIE = 0, s.bWykresBLACK = 1, s.bWykresLOP = 1, s.bWykresWolumen = 1;
  s.bInfoWykresODNIESIENIE = 0, s.bInfoWykresBLACK = 1, s.bInfoWykresLOP = 1, s.bInfoWykresWolumen = 1;
  s.WW_InterwalLIN1 = 1, s.WW_InterwalINN1 = 15, s.WW_InterwalLIN2 = 2, s.WW_InterwalINN2 = 30;
  s.typWykresu1 = 5, s.WW_BWcandles1 = 0, s.typWykresu2 = 2, s.WW_BWcandles2 = 0, s.WW_Okres1 = 4;
  s.bAutonet = 0, s.bBacklight = 0, s.bShowOpen = 0, s.cxNazwyHqvga2 = 80;
  save_registry_settings();
  EXPECT_EQ(read(REGISTRY_FILE),
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]\n" +
                dword_line("bWykresODNIESIENIE", 0) + dword_line("bWykresBLACK", 1) + dword_line("bWykresLOP", 1) +
                dword_line("bWykresWolumen", 1) + dword_line("bInfoWykresODNIESIENIE", 0) +
                dword_line("bInfoWykresBLACK", 1) + dword_line("bInfoWykresLOP", 1) +
                dword_line("bInfoWykresWolumen", 1) + dword_line("WW_InterwalLIN1", 1) +
                dword_line("WW_InterwalINN1", 15) + dword_line("WW_InterwalLIN2", 2) +
                dword_line("WW_InterwalINN2", 30) + dword_line("typWykresu1", 5) + dword_line("WW_BWcandles1", 0) +
                dword_line("typWykresu2", 2) + dword_line("WW_BWcandles2", 0) + dword_line("WW_Okres1", 4));
}

// 20 bytes of "QELset.cfg" with the five column words, the two flags and the message number.
std::string qelset(uint16_t name_mode, uint16_t k6, uint16_t extra, uint16_t k4, uint16_t k5) {
  unsigned char b[20] = {};
  const uint16_t words[5] = {name_mode, k6, extra, k4, k5};
  for (int i = 0; i < 5; ++i) {
    b[2 * i] = static_cast<unsigned char>(words[i] & 0xFF);
    b[2 * i + 1] = static_cast<unsigned char>(words[i] >> 8);
  }
  return std::string(reinterpret_cast<char*>(b), 20);
}

TEST_F(SettingsStore, QelsetColumnClamps) {
  struct Row {
    const char* what;
    std::string file;  // "<none>" for no file
    uint16_t k4, k5, k6, extra;
    int result;
  } rows[] = {
      {"no file", "<none>", 3, 12, 13, 0, -1},
      {"all zero", qelset(0, 0, 0, 0, 0), 3, 12, 13, 0, 0},
      {"codes 1 and 2", qelset(0, 1, 2, 2, 1), 3, 12, 13, 0, 0},
      {"code 14 and above", qelset(0, 14, 16, 0xFFFF, 100), 3, 12, 13, 0, 0},
      // The additional column alone also shows the portfolio's profit (14) and value (15).
      {"the portfolio's codes only in the additional column", qelset(0, 15, 14, 14, 15), 3, 12, 13, 14, 0},
      {"the value in the additional column", qelset(0, 14, 15, 15, 14), 3, 12, 13, 15, 0},
      {"the edges 3 and 13 stay", qelset(0, 3, 13, 13, 3), 13, 3, 3, 13, 0},
      {"other codes stay", qelset(1, 9, 5, 4, 11), 4, 11, 9, 5, 0},
      {"short file", qelset(0, 9, 5, 4, 11).substr(0, 6), 3, 12, 9, 5, -1},
      {"short file, half a word", qelset(0, 9, 5, 0x0104, 11).substr(0, 7), 4, 12, 9, 5, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::remove((home_ + "/" + QELSET_FILE).c_str());
    if (r.file != "<none>") put(QELSET_FILE, r.file);
    reset_settings();
    g_settings.typKol4 = 77;  // loading replaces every field, whatever memory held
    EXPECT_EQ(load_qelset(home_.c_str()), r.result);
    EXPECT_EQ(g_settings.typKol4, r.k4);
    EXPECT_EQ(g_settings.typKol5, r.k5);
    EXPECT_EQ(g_settings.typKol6, r.k6);
    EXPECT_EQ(g_settings.typKolDodatkowa, r.extra);
  }
}

TEST_F(SettingsStore, QelsetByteForByte) {
  const unsigned char bytes[20] = {
      0x01, 0x00,              // wNameMode 1
      0x09, 0x00,              // typKol6 9
      0x05, 0x00,              // typKolDodatkowa 5
      0x04, 0x00,              // typKol4 4
      0x0B, 0x00,              // typKol5 11
      0xA1, 0xB2, 0xC3, 0xD4,  // reserved
      0x01,                    // bSkipLastMsg
      0x78, 0x56, 0x34, 0x12,  // nLastMsg across the 4-byte boundary
      0x01,                    // bQwerty
  };
  const std::string image(reinterpret_cast<const char*>(bytes), 20);
  put(QELSET_FILE, image);
  ASSERT_EQ(load_qelset(home_.c_str()), 0);
  EXPECT_EQ(g_settings.wNameMode, 1);
  EXPECT_EQ(g_settings.bSkipLastMsg.load(), 1);
  EXPECT_EQ(g_settings.nLastMsg.load(), 0x12345678u);
  EXPECT_EQ(g_settings.bQwerty, 1);

  std::remove((home_ + "/" + QELSET_FILE).c_str());
  ASSERT_EQ(save_qelset(home_.c_str()), 0);
  EXPECT_EQ(read(QELSET_FILE), image) << "reserved bytes and every field written back as loaded";

  g_settings.nLastMsg = 0xFEDCBA98u;
  g_settings.typKolDodatkowa = 0;
  ASSERT_EQ(save_qelset(home_.c_str()), 0);
  std::string changed = image;
  changed[4] = 0;
  changed[15] = '\x98', changed[16] = '\xBA', changed[17] = '\xDC', changed[18] = '\xFE';
  EXPECT_EQ(read(QELSET_FILE), changed);

  EXPECT_EQ(save_qelset((home_ + "/missing-folder").c_str()), -1);
}

// Letters are the search's default on a first start: a file that does not hold the byte (none at all,
// or one cut short) leaves them, and a stored choice of the keypad is kept.
TEST_F(SettingsStore, QwertyByDefaultUnlessTheFileHoldsTheChoice) {
  struct Row {
    const char* what;
    int size;  // bytes of the file, -1 for none
    uint8_t stored;
    uint8_t loaded;
  } rows[] = {{"no file", -1, 0, 1}, {"short file", 19, 0, 1}, {"keypad stored", 20, 0, 0}, {"letters stored", 20, 1, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::remove((home_ + "/" + QELSET_FILE).c_str());
    if (r.size >= 0) {
      std::string image(20, '\0');
      image[19] = static_cast<char>(r.stored);
      put(QELSET_FILE, image.substr(0, static_cast<size_t>(r.size)));
    }
    g_settings.bQwerty = r.loaded ? 0 : 1;  // what the load must change
    (void)load_qelset(home_.c_str());
    EXPECT_EQ(g_settings.bQwerty, r.loaded);
  }
}

}  // namespace
