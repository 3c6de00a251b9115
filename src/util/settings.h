// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences: registry values and the fields of "QELset.cfg", as process-wide variables.
// The user-interface thread owns them; the network thread reads bSkipLastMsg and bMsgBoxes and
// writes nLastMsg when a server message arrives, so those three are atomic.
#pragma once

#include <atomic>
#include <cstdint>

struct Settings {
  // Registry values under the settings key, with their defaults.
  uint32_t bWykresODNIESIENIE = 1;  // chart: reference line shown
  uint32_t bWykresBLACK = 1;        // chart: black background
  uint32_t bWykresLOP = 0;          // chart: 1 = open interest hidden
  uint32_t bWykresWolumen = 0;      // chart: 1 = volume hidden
  uint32_t bInfoWykresODNIESIENIE = 1;
  uint32_t bInfoWykresBLACK = 0;
  uint32_t bInfoWykresLOP = 0;
  uint32_t bInfoWykresWolumen = 0;
  uint32_t bShowOpen = 1;     // wide quote table: "Otw:" beside the book
  uint32_t bShowMinMax = 1;   // wide quote table: "max:", "min:"
  uint32_t bShowWidelki = 1;  // wide quote table: "w.max:", "w.min:"
  uint32_t bTNsekundy = 0;    // times shown with seconds
  uint32_t bAutonet = 0;      // connect at start
  // Continuous backlight: the screen saver inhibited while the program runs. Off on a first start,
  // so a desktop left alone with the program open can still lock.
  uint32_t bBacklight = 0;
  uint32_t bLiveRefresh = 0;  // the window paints data changes as they arrive, not only every 1.1 s
  uint32_t bPanes = 1;        // the four views at once in panes when the window is wide enough
  uint32_t TabelaSort = 0;    // the quote table's sort: its key, plus 0x100 for descending; 0 the list's order
  uint32_t ACTimeout = 0;     // system backlight timeouts, seconds
  uint32_t BatteryTimeout = 0;
  uint32_t typWykresu1 = 0;
  uint32_t WW_InterwalLIN1 = 0;
  uint32_t WW_InterwalINN1 = 5;
  uint32_t WW_BWcandles1 = 1;
  uint32_t WW_Okres1 = 0;  // the chart's period: 0 today, 1 five days, 2 .. 5 a month to everything
  uint32_t typWykresu2 = 0;
  uint32_t WW_InterwalLIN2 = 0;
  uint32_t WW_InterwalINN2 = 5;
  uint32_t WW_BWcandles2 = 1;
  uint32_t cxNazwyHqvga2 = 74;  // quote table name column, wide screen
  uint32_t cxNazwyVqvga2 = 68;  // the same, narrow screen
  uint32_t cselCbWW = 0;
  uint32_t cselCbWG = 0;
  uint32_t Paleta = 0;  // rise and fall colours: 0 green and red, 1 blue and orange
  // Server messages also in a box ("Komunikaty w okienkach"), posted to the user-interface thread;
  // 0: the list, the status line and a desktop notification only. Read by the network thread.
  std::atomic<uint32_t> bMsgBoxes{0};

  // Fields of "QELset.cfg" (after the clamps of loading).
  uint16_t wNameMode = 0;        // 1 short name, 0 full name
  uint16_t typKol6 = 13;         // content code of column 6
  uint16_t typKolDodatkowa = 0;  // additional column, 0 hidden
  uint16_t typKol4 = 3;
  uint16_t typKol5 = 12;
  uint8_t reserved[4] = {};      // written back as loaded
  std::atomic<uint8_t> bSkipLastMsg{0};  // do not show again the server message numbered nLastMsg
  std::atomic<uint32_t> nLastMsg{0};     // number of the last server message shown
  // Name search by letters rather than keypad classes. Letters by default: a desktop's keyboard,
  // physical or on the screen, types letters, not keypad digits.
  uint8_t bQwerty = 1;
};

extern Settings g_settings;
// Every preference back to its default. No other thread may use them meanwhile; test set-ups.
void settings_reset();

// One value under the settings key by the reading rule (a missing value gets the default stored),
// and the write of one value, for the settings read or written while the program runs: "hWnd",
// "bAutonet", "bBacklight", "bLiveRefresh" and "bMsgBoxes" when toggled, "cselCbWW", "cselCbWG".
uint32_t settings_read(const char* name, uint32_t default_value);
void settings_write(const char* name, uint32_t value);
// cxNazwyHqvga2 and cxNazwyVqvga2 into g_settings, read when the quote table first needs them.
void load_name_column_widths();
