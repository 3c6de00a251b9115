// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's host: what the front-end does for the main window (menus, pages, layout, the save
// dialog, the screen saver), and the defaults of a window that shows nothing.
#include "shell/main_window.h"

namespace {

int no_popup(Menu, const bool*, PopupPlacement) { return 0; }
bool no_context_gesture(int, int) { return false; }
void same_point(int*, int*) {}
void nothing() {}
void no_page(InfoPage*) {}
int no_save_file_name(const char*, const char*, char*, int) { return 0; }
int no_open_file_name(const char*, char*, int) { return 0; }
int no_history_settings(uint32_t*, const char*) { return 0; }
void backlight_unchanged(bool) {}
void zoom_unchanged(int) {}

const ShellHost default_shell_host = {
    .track_popup = no_popup,
    .context_gesture = no_context_gesture,
    .client_to_screen = same_point,
    .layout_changed = nothing,
    .show_banner = nothing,
    .remove_banner = nothing,
    .show_main_window = nothing,
    .close_main_window = nothing,
    .show_page = no_page,
    .raise_main_window = nothing,
    .save_file_name = no_save_file_name,
    .backlight_changed = backlight_unchanged,
    .keep_awake = nothing,
    .show_messages = no_page,
    .change_zoom = zoom_unchanged,
    .set_zoom = zoom_unchanged,
    .show_keys = nothing,
    .open_filter = nothing,
    .open_file_name = no_open_file_name,
    .history_settings = no_history_settings,
    .show_portfolio = no_page,
};

}  // namespace

InstalledHost<ShellHost> shell_host{default_shell_host};

void shell_set_host(const ShellHost* host) { shell_host.install(host); }
