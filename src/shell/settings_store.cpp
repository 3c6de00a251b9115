// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences at start and exit: registry values in their load and save orders, and the
// 20-byte "QELset.cfg" with its column clamps.
#include "shell/settings_store.h"

#include <bit>
#include <cstring>

#include "util/file.h"
#include "util/registry.h"
#include "util/settings.h"
#include "views/quote_table.h"

// The file image is copied to and from memory as it lies; the layout is little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {

struct RegistrySetting {
  const char* key;
  const char* name;
  uint32_t Settings::*field;
  uint32_t default_value;
};

struct SavedSetting {
  const char* key;
  const char* name;
  uint32_t Settings::*field;
};

constexpr const char* S = SETTINGS_KEY;

// The load order at start. The defaults are those of a first start on an empty registry.
const RegistrySetting load_order[] = {
    {S, "bWykresODNIESIENIE", &Settings::bWykresODNIESIENIE, 1},
    {S, "bWykresBLACK", &Settings::bWykresBLACK, 1},
    {S, "bWykresLOP", &Settings::bWykresLOP, 0},
    {S, "bWykresWolumen", &Settings::bWykresWolumen, 0},
    {S, "bInfoWykresODNIESIENIE", &Settings::bInfoWykresODNIESIENIE, 1},
    {S, "bInfoWykresBLACK", &Settings::bInfoWykresBLACK, 0},
    {S, "bInfoWykresLOP", &Settings::bInfoWykresLOP, 0},
    {S, "bInfoWykresWolumen", &Settings::bInfoWykresWolumen, 0},
    {S, "bShowOpen", &Settings::bShowOpen, 1},
    {S, "bShowMinMax", &Settings::bShowMinMax, 1},
    {S, "bShowWidelki", &Settings::bShowWidelki, 1},
    {S, "bTNsekundy", &Settings::bTNsekundy, 0},
    {S, "bAutonet", &Settings::bAutonet, 0},
    {BACKLIGHT_KEY, "ACTimeout", &Settings::ACTimeout, 0},
    {BACKLIGHT_KEY, "BatteryTimeout", &Settings::BatteryTimeout, 0},
    // Off on a first start: on a desktop the screen saver is the person's own (it also locks).
    {S, "bBacklight", &Settings::bBacklight, 0},
    {S, "typWykresu1", &Settings::typWykresu1, 0},
    {S, "WW_InterwalLIN1", &Settings::WW_InterwalLIN1, 0},
    {S, "WW_InterwalINN1", &Settings::WW_InterwalINN1, 5},
    {S, "WW_InterwalLIN2", &Settings::WW_InterwalLIN2, 0},
    {S, "WW_InterwalINN2", &Settings::WW_InterwalINN2, 5},
    {S, "WW_BWcandles1", &Settings::WW_BWcandles1, 1},
    {S, "typWykresu2", &Settings::typWykresu2, 0},
    {S, "WW_BWcandles2", &Settings::WW_BWcandles2, 1},
    {S, "Paleta", &Settings::Paleta, 0},
    // The window's own, after the values the program always had.
    {S, "bLiveRefresh", &Settings::bLiveRefresh, 0},
    {S, "bPanes", &Settings::bPanes, 1},
    {S, "TabelaSort", &Settings::TabelaSort, 0},
    {S, "WW_Okres1", &Settings::WW_Okres1, 0},
};

// The save order at exit: only what the chart and information views change while running.
const SavedSetting save_order[] = {
    {S, "bWykresODNIESIENIE", &Settings::bWykresODNIESIENIE},
    {S, "bWykresBLACK", &Settings::bWykresBLACK},
    {S, "bWykresLOP", &Settings::bWykresLOP},
    {S, "bWykresWolumen", &Settings::bWykresWolumen},
    {S, "bInfoWykresODNIESIENIE", &Settings::bInfoWykresODNIESIENIE},
    {S, "bInfoWykresBLACK", &Settings::bInfoWykresBLACK},
    {S, "bInfoWykresLOP", &Settings::bInfoWykresLOP},
    {S, "bInfoWykresWolumen", &Settings::bInfoWykresWolumen},
    {S, "WW_InterwalLIN1", &Settings::WW_InterwalLIN1},
    {S, "WW_InterwalINN1", &Settings::WW_InterwalINN1},
    {S, "WW_InterwalLIN2", &Settings::WW_InterwalLIN2},
    {S, "WW_InterwalINN2", &Settings::WW_InterwalINN2},
    {S, "typWykresu1", &Settings::typWykresu1},
    {S, "WW_BWcandles1", &Settings::WW_BWcandles1},
    {S, "typWykresu2", &Settings::typWykresu2},
    {S, "WW_BWcandles2", &Settings::WW_BWcandles2},
    {S, "WW_Okres1", &Settings::WW_Okres1},
};

// Column content codes run from 3 (volume) to 13 (time of the last update); anything outside
// becomes the column's default.
uint16_t clamp_column(uint16_t code, uint16_t fallback) { return code < 3 || code > 13 ? fallback : code; }

}  // namespace

void load_registry_settings() {
  for (const RegistrySetting& s : load_order)
    g_settings.*s.field = read_setting(HKEY_CURRENT_USER, s.key, s.name, s.default_value);
  // Atomic, for the network thread reads it, so it cannot stand in the table of plain fields.
  g_settings.bMsgBoxes.store(read_setting(HKEY_CURRENT_USER, S, "bMsgBoxes", 0));
}

void save_registry_settings() {
  for (const SavedSetting& s : save_order)
    write_setting(HKEY_CURRENT_USER, s.key, s.name, g_settings.*s.field);
}

int load_qelset(const char* data_folder) {
  unsigned char bytes[sizeof(QelsetImage)] = {};
  uint32_t size = 0;
  const FileState state = check_file(data_folder, QELSET_FILE, &size);
  uint32_t got = state == FileState::regular ? read_file(bytes, data_folder, QELSET_FILE, 0, sizeof bytes) : 0;
  // Anything but the whole 20 bytes (an empty file holds nothing to lose) is kept before the save.
  if (state == FileState::unreadable || (state == FileState::regular && size != 0 && (size != sizeof bytes || got != size)))
    mark_file_damaged(data_folder, QELSET_FILE);
  QelsetImage image;
  std::memcpy(&image, bytes, sizeof image);
  Settings& s = g_settings;
  s.wNameMode = image.wNameMode;
  s.typKol4 = clamp_column(image.typKol4, 3);
  s.typKol5 = clamp_column(image.typKol5, 12);
  s.typKol6 = clamp_column(image.typKol6, 13);
  // The additional column also shows the portfolio's profit or value.
  s.typKolDodatkowa = image.typKolDodatkowa == COLUMN_PROFIT || image.typKolDodatkowa == COLUMN_VALUE
                          ? image.typKolDodatkowa
                          : clamp_column(image.typKolDodatkowa, 0);
  std::memcpy(s.reserved, image.reserved, sizeof s.reserved);
  s.bSkipLastMsg.store(image.bSkipLastMsg);
  s.nLastMsg.store(image.nLastMsg);
  // A file too short to hold the byte, as on a first start, leaves the default.
  s.bQwerty = got > offsetof(QelsetImage, bQwerty) ? image.bQwerty : Settings{}.bQwerty;
  return got == sizeof bytes ? 0 : -1;
}

int save_qelset(const char* data_folder) {
  const Settings& s = g_settings;
  QelsetImage image;
  image.wNameMode = s.wNameMode;
  image.typKol6 = s.typKol6;
  image.typKolDodatkowa = s.typKolDodatkowa;
  image.typKol4 = s.typKol4;
  image.typKol5 = s.typKol5;
  std::memcpy(image.reserved, s.reserved, sizeof image.reserved);
  image.bSkipLastMsg = s.bSkipLastMsg.load();
  image.nLastMsg = s.nLastMsg.load();
  image.bQwerty = s.bQwerty;
  unsigned char bytes[sizeof image];
  std::memcpy(bytes, &image, sizeof bytes);
  WriteOutcome outcome;
  const int result = write_file(bytes, data_folder, QELSET_FILE, sizeof bytes, &outcome);
  report_file_write(QELSET_FILE, result, outcome);
  return result;
}
