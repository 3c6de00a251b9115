// SPDX-License-Identifier: GPL-3.0-or-later
// Continuous backlight and keep-awake over the registry's backlight timeouts; see power.h.
#include "shell/power.h"

#include "shell/main_window.h"
#include "shell/settings_store.h"
#include "util/registry.h"
#include "util/settings.h"

PowerState g_power;

namespace {

// One timeout: restore the saved value where the system holds 0 ("never", our own doing), else the
// user changed it while we were not forcing it, and that value is the one to restore from now on.
void restore_timeout(const char* name, uint32_t* saved, uint32_t fallback) {
  const uint32_t current = read_setting(HKEY_CURRENT_USER, BACKLIGHT_KEY, name, 0);
  if (*saved == 0) *saved = fallback;
  if (current == 0)
    write_setting(HKEY_CURRENT_USER, BACKLIGHT_KEY, name, *saved);
  else
    *saved = current;
}

}  // namespace

void apply_backlight() {
  const bool on = g_settings.bBacklight != 0;
  if (on) {
    g_power.forced = true;
    write_setting(HKEY_CURRENT_USER, BACKLIGHT_KEY, "ACTimeout", 0);
    write_setting(HKEY_CURRENT_USER, BACKLIGHT_KEY, "BatteryTimeout", 0);
  } else {
    restore_timeout("ACTimeout", &g_settings.ACTimeout, FALLBACK_AC_TIMEOUT);
    restore_timeout("BatteryTimeout", &g_settings.BatteryTimeout, FALLBACK_BATTERY_TIMEOUT);
  }
  shell_host(&ShellHost::backlight_changed)(on);
}

void restore_backlight_at_exit() {
  if (!g_power.forced) return;
  g_settings.bBacklight = 0;
  apply_backlight();
}

void keep_awake() {
  shell_host(&ShellHost::keep_awake)();
}

void backlight_service_missing(bool missing) { g_power.service_missing = missing; }
