// SPDX-License-Identifier: GPL-3.0-or-later
// The chart settings dialog: the type combo, the interval of line charts (L) and of the others
// (I) in one edit box, the black-and-white check box, stored in the first settings set on "OK";
// the period beside them.
#include "chart/chart_settings.h"

#include "chart/chart.h"

#include <cstring>

#include "platform/platform.h"
#include "util/format.h"
#include "util/settings.h"
#include "util/text.h"

// Keeps two intervals side by side and lets the selected combo entry decide which of them the box
// shows and edits. Opening loads limited copies from g_settings; selecting, typing and stepping
// then change the dialog state alone, until the OK key writes it back. The stored type values
// differ from the combo positions, so selected_value translates through this table. The closing
// flag is set by whichever ending comes first and makes a later deactivation return 0.
const ChartTypeEntry CHART_TYPES[CHART_TYPE_COUNT] = {
    {"Liniowy", 0},
    {"Świecowy - candlesticks"_pl, 3},
    {"Świecowy - candlevolume"_pl, 2},
    {"Słupkowy"_pl, 5},
};

namespace {

// The edit box asked for an unsigned number: anything but digits, or a number past 32 bits,
// reads as 0.
uint32_t read_number(const char* text) {
  if (!text || !*text) return 0;
  uint64_t value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    // The limit is checked after each digit, so value is below 2^32 before the multiplication and
    // cannot overflow 64 bits: 4294967295 is accepted, 4294967296 gives 0.
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value > UINT32_MAX) return 0;
  }
  return static_cast<uint32_t>(value);
}

// With no entry selected this gives 0, a line type, so the box then works on line_interval.
int selected_value(const ChartSettingsDialog* d) {
  return d->combo >= 0 && d->combo < CHART_TYPE_COUNT ? CHART_TYPES[d->combo].value : 0;
}

bool line_type(int value) { return value == 0 || value == 1; }

void show_number(ChartSettingsDialog* d, uint32_t value) {
  copy_text(d->interval_text, sizeof d->interval_text, format_uint(value, 0, false));
  // Zero is written explicitly, so the box shows "0" whatever format_uint makes of it.
  if (value == 0) copy_text(d->interval_text, sizeof d->interval_text, "0");
}

void show_interval(ChartSettingsDialog* d) {
  show_number(d, line_type(selected_value(d)) ? d->line_interval : d->other_interval);
}

}  // namespace

void chart_settings_open(ChartSettingsDialog* d, int current_type, bool current_black_white) {
  std::memset(d, 0, sizeof *d);
  d->line_interval = g_settings.WW_InterwalLIN1 > CHART_INTERVAL_MAX ? CHART_INTERVAL_MAX : g_settings.WW_InterwalLIN1;
  d->other_interval = g_settings.WW_InterwalINN1 > CHART_INTERVAL_MAX ? CHART_INTERVAL_MAX : g_settings.WW_InterwalINN1;
  // Only the line interval may be 0; this is the same minimum that chart_settings_interval_changed
  // keeps.
  if (d->other_interval == 0) d->other_interval = 1;
  d->type = current_type > 7 || current_type < 0 ? 0 : current_type;
  d->black_white = current_black_white;
  d->combo = -1;
  for (int i = 0; i < CHART_TYPE_COUNT; ++i)
    if (CHART_TYPES[i].value == d->type) d->combo = i;
  // A type can pass the range check and still have no entry: 5 selects position 3, but 4 matches
  // nothing and falls back to position 0, type 0.
  if (d->combo < 0) {
    d->type = 0;
    d->combo = 0;
  }
  show_number(d, line_type(d->type) ? d->line_interval : d->other_interval);
  d->period = chart_period();
}

void chart_settings_select(ChartSettingsDialog* d, int item) {
  d->combo = item >= 0 && item < CHART_TYPE_COUNT ? item : -1;
  show_interval(d);
}

void chart_settings_interval_changed(ChartSettingsDialog* d, const char* text) {
  const uint32_t value = read_number(text);
  // Copied before the correction below, which may replace it: "abc" on a candle type ends as
  // interval 1 and text "1".
  copy_text(d->interval_text, sizeof d->interval_text, text);
  if (line_type(selected_value(d))) {
    d->line_interval = value;
    return;
  }
  d->other_interval = value;
  if (value == 0) {
    d->other_interval = 1;
    copy_text(d->interval_text, sizeof d->interval_text, "1");
  }
}

void chart_settings_step(ChartSettingsDialog* d, int delta) {
  // Signed and wider than the stored interval, so a step down from 0 gives -1, which is raised to
  // 0 instead of wrapping.
  int64_t value = read_number(d->interval_text);
  if (value > CHART_INTERVAL_MAX) value = CHART_INTERVAL_MAX;
  value += delta;
  if (value < 0) value = 0;
  if (value > CHART_INTERVAL_MAX) value = CHART_INTERVAL_MAX;
  char text[16];
  copy_text(text, sizeof text, format_int(static_cast<int32_t>(value), 0, false));
  // Goes through the same path as typing, so for a non-line type a step down from 1 reaches 0 and
  // comes back as 1.
  chart_settings_interval_changed(d, text);
}

void chart_settings_black_white(ChartSettingsDialog* d, bool on) { d->black_white = on; }

void chart_settings_period(ChartSettingsDialog* d, int item) {
  // An item out of range keeps the earlier period, whereas the type combo drops to no selection.
  if (item >= 0 && item < CHART_PERIOD_COUNT) d->period = item;
}

int chart_settings_soft_key(ChartSettingsDialog* d, int key) {
  if (key == IDCANCEL) {
    d->closing = true;
    return IDCANCEL;
  }
  if (key != IDOK) return 0;
  d->type = selected_value(d);
  g_settings.typWykresu1 = static_cast<uint32_t>(d->type);
  g_settings.WW_InterwalLIN1 = d->line_interval;
  g_settings.WW_InterwalINN1 = d->other_interval;
  g_settings.WW_BWcandles1 = d->black_white ? 1 : 0;
  // Another period starts every instrument's zoom again, as from the chart's own menu.
  if (d->period != chart_period()) chart_set_period(d->period);
  d->closing = true;
  return IDOK;
}

int chart_settings_deactivated(ChartSettingsDialog* d) {
  if (d->closing) return 0;
  d->closing = true;
  return IDCANCEL;
}
