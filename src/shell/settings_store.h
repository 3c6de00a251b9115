// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and saving the preferences: the registry values at start and exit, and "QELset.cfg" in the
// data folder. The values live in g_settings; see util/settings.h.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr const char* QELSET_FILE = "QELset.cfg";
// The system's backlight timeouts, read with the preferences.
inline constexpr const char* BACKLIGHT_KEY = "ControlPanel\\Backlight";

// The 20 bytes of "QELset.cfg", little-endian, no header. nLastMsg sits unaligned at offset 15, so
// the image is packed and its fields are copied by value, never through a pointer.
#pragma pack(push, 1)
struct QelsetImage {
  uint16_t wNameMode;        // quote-table naming: 1 short name, 0 full name
  uint16_t typKol6;          // content code of column 6 (wide screens only), 3..13
  uint16_t typKolDodatkowa;  // content code of the additional column, 0 hidden or 3..13
  uint16_t typKol4;          // content code of column 4, 3..13
  uint16_t typKol5;          // content code of column 5, 3..13
  uint8_t reserved[4];       // unknown use; written back as loaded
  uint8_t bSkipLastMsg;      // do not show again the server message numbered nLastMsg
  uint32_t nLastMsg;         // number of the last server message shown
  uint8_t bQwerty;           // name search by letters instead of keypad classes
};
#pragma pack(pop)
static_assert(sizeof(QelsetImage) == 20);
static_assert(offsetof(QelsetImage, wNameMode) == 0);
static_assert(offsetof(QelsetImage, typKol6) == 2);
static_assert(offsetof(QelsetImage, typKolDodatkowa) == 4);
static_assert(offsetof(QelsetImage, typKol4) == 6);
static_assert(offsetof(QelsetImage, typKol5) == 8);
static_assert(offsetof(QelsetImage, reserved) == 10);
static_assert(offsetof(QelsetImage, bSkipLastMsg) == 14);
static_assert(offsetof(QelsetImage, nLastMsg) == 15);
static_assert(offsetof(QelsetImage, bQwerty) == 19);

// Start: every registry preference in its fixed order by the reading rule, so a missing value is
// stored with its default. The registry must be open (registry_open) for this to persist.
void load_registry_settings();
// Exit: the chart preferences in their fixed order. bAutonet and bBacklight are written when toggled,
// the rest only read.
void save_registry_settings();

// Reads "QELset.cfg" (a missing or short file leaves the rest zero, but bQwerty at its default of
// letters) and applies the column clamps.
// A file of another size is marked damaged, so that the save keeps it as "QELset.cfg.bad".
// 0 when all 20 bytes were read, -1 when defaults filled in.
[[nodiscard]] int load_qelset(const char* data_folder);
// Replaces "QELset.cfg" with the current values; a failure is told (report_file_write). 0 or -1.
[[nodiscard]] int save_qelset(const char* data_folder);
