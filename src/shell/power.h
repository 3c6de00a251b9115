// SPDX-License-Identifier: GPL-3.0-or-later
// Continuous backlight and keep-awake: the system's backlight timeouts under
// "ControlPanel\Backlight" set to 0 while the program keeps the screen lit and restored afterwards,
// and the idle reset every ten seconds. The real effect on this system (inhibiting the screen saver,
// simulating activity) is the front-end's, through its shell host (ShellHost::backlight_changed and
// keep_awake, shell/main_window.h). User-interface thread only.
#pragma once

#include <cstdint>

// The timeouts to restore are g_settings.ACTimeout and BatteryTimeout (read at start); this is
// the rest of the state.
struct PowerState {
  bool forced = false;           // continuous backlight was applied during this run
  bool service_missing = false;  // the front-end found nothing that keeps the screen lit
};
extern PowerState g_power;

// Used when a saved timeout is 0 ("never"), as after a run that ended without restoring: seconds.
inline constexpr uint32_t FALLBACK_AC_TIMEOUT = 300;
inline constexpr uint32_t FALLBACK_BATTERY_TIMEOUT = 60;

// Brings the system timeouts in line with g_settings.bBacklight: on sets both to 0; off restores
// the saved values where the system still holds 0 and adopts the values the user set meanwhile.
void apply_backlight();
// The exit step: when continuous backlight was applied, clear it in memory (the stored bBacklight
// keeps its value) and restore the timeouts.
void restore_backlight_at_exit();
// Every 10 s under continuous backlight (the main tick).
void keep_awake();
// The front-end's word on its service: missing when nothing took the inhibition (the backlight's
// menu item then says so), not missing once something did.
void backlight_service_missing(bool missing);
