// SPDX-License-Identifier: GPL-3.0-or-later
// The one instance of the preferences, and the single-value reads and writes used while running;
// loading and saving at start and exit live with the settings store of the shell.
#include "util/settings.h"

#include <new>

#include "util/registry.h"

Settings g_settings;

void settings_reset() {
  // The atomics make the record impossible to assign; it is built anew in place instead.
  g_settings.~Settings();
  new (&g_settings) Settings();
}

uint32_t settings_read(const char* name, uint32_t default_value) {
  return read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, name, default_value);
}

void settings_write(const char* name, uint32_t value) {
  write_setting(HKEY_CURRENT_USER, SETTINGS_KEY, name, value);
}

void load_name_column_widths() {
  g_settings.cxNazwyHqvga2 = settings_read("cxNazwyHqvga2", 74);
  g_settings.cxNazwyVqvga2 = settings_read("cxNazwyVqvga2", 68);
}
