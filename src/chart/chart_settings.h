// SPDX-License-Identifier: GPL-3.0-or-later
// The chart settings dialog ("Ustawienia wykresu:") as a state machine without widgets: the chart
// type, the interval and black-and-white candles of the first chart settings set, and the period. A back-end shows
// the combo box, the interval box with its up-down control and the check box, fills them from the
// state after open and tells each change; it must not report changes while it fills them.
//
// User-interface thread only.
#pragma once

#include <cstdint>

// One entry of the type combo box.
struct ChartTypeEntry {
  const char* text;  // CP1250
  int value;         // the type stored in typWykresu1
};
inline constexpr int CHART_TYPE_COUNT = 4;
extern const ChartTypeEntry CHART_TYPES[CHART_TYPE_COUNT];

enum : int {
  CHART_CONTROL_TYPE = 500,
  CHART_CONTROL_INTERVAL = 201,
  CHART_CONTROL_UPDOWN = 1201,
  CHART_CONTROL_BLACK_WHITE = 505,
  CHART_CONTROL_PERIOD = 506,
};
// The up-down control's range and the largest interval shown on opening.
inline constexpr uint32_t CHART_INTERVAL_MAX = 60;

struct ChartSettingsDialog {
  uint32_t line_interval;   // L: the interval of types 0 and 1
  uint32_t other_interval;  // I: the interval of every other type
  int type;                 // the chart's current type while the dialog is open
  bool black_white;         // the check box
  int combo;                // selected item of CHART_TYPES, -1 none
  char interval_text[16];   // what the interval box shows, CP1250 digits
  bool closing;             // a soft key ended it
  int period;               // selected item of the period combo box (CHART_PERIOD_NAMES)
};

// Opens with the chart's current type and black-and-white flag (the chart resets both on every
// paint, so the program passes 0 and false).
void chart_settings_open(ChartSettingsDialog* dialog, int current_type, bool current_black_white);
// The combo box's selection was confirmed: the interval box shows L or I for the new type.
void chart_settings_select(ChartSettingsDialog* dialog, int item);
// The interval box now holds text (typed, or set by the up-down control): stored in L or I; for
// I a 0 becomes 1 and the box shows "1" (interval_text then differs from text).
void chart_settings_interval_changed(ChartSettingsDialog* dialog, const char* text);
// The up-down control's arrow: the box's number one up (+1) or down (-1), within 0..60.
void chart_settings_step(ChartSettingsDialog* dialog, int delta);
// The check box.
void chart_settings_black_white(ChartSettingsDialog* dialog, bool on);
// The period combo box's selection.
void chart_settings_period(ChartSettingsDialog* dialog, int item);
// 1 "OK": stores typWykresu1, WW_InterwalLIN1, WW_InterwalINN1, WW_BWcandles1, WW_Okres1, and returns IDOK
// (dialog->type and black_white are then the chart's new current ones); 2 "Anuluj" stores nothing
// and returns IDCANCEL; another key 0.
int chart_settings_soft_key(ChartSettingsDialog* dialog, int key);
// Lost activation: IDCANCEL unless a soft key ended it (then 0).
int chart_settings_deactivated(ChartSettingsDialog* dialog);
