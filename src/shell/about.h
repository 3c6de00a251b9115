// SPDX-License-Identifier: GPL-3.0-or-later
// The about page and the system information page: the facts about this machine collected once at
// start, and the texts of both pages as data for a back-end to show. User-interface thread only.
#pragma once

#include "util/file.h"

// What the system says about itself; CP1250, empty when unknown. Written once by
// collect_platform_info at start; the platform type comes from the back-end.
struct PlatformInfo {
  char os_release[65];         // the kernel release (uname), e.g. "6.1.0-18-amd64"
  char oem_info[260];          // maker and product of the machine: "sys_vendor product_name"
  char platform_type[260];     // the window system the back-end runs on; empty headless
  char device_name[261];       // the host name
};
extern PlatformInfo g_platform_info;

// Start-up: the kernel release, the machine's maker and product from dmi_folder ("sys_vendor" and
// "product_name"; nullptr: /sys/class/dmi/id), the host name. Missing facts stay empty.
void collect_platform_info(const char* dmi_folder = nullptr);
// The back-end names its platform (CP1250), e.g. "Qt 6.4.2 xcb".
void set_platform_type(const char* text);

// Control ids of the pages.
enum : int {
  CONTROL_VERSION = 900,        // about: ABOUT_VERSION
  CONTROL_TITLE = 100,          // system: MAIN_CAPTION
  CONTROL_LOCATION_LABEL = 9000,
  CONTROL_PROGRAM_FOLDER = 101,
  CONTROL_DATA_FOLDER = 102,
  CONTROL_OS = 103,
  CONTROL_OEM = 901,
  CONTROL_PLATFORM = 902,
  CONTROL_DEVICE = 903,
  CONTROL_SCREEN = 1904,
};

inline constexpr int PAGE_FIELDS = 10;

// One read-only full-window page with the soft keys "OK" (1) and "Anuluj" (2).
struct InfoPage {
  const char* name;      // "about" or "system", for scripts and traces
  const char* caption;   // the page's title, CP1250
  int count;             // fields used
  struct Field {
    int control;                 // control id
    char text[PATH_CAPACITY + 32];  // CP1250
  } fields[PAGE_FIELDS];
  bool closing;          // a soft key ended it; a deactivation after that does not cancel again
};

// The about page (command 212).
void about_page(InfoPage* page);
// The system information page (command 312) for a screen of width × height at dpi dots per inch;
// the screen's size and the wide-screen flag are taken again first.
void system_page(InfoPage* page, int screen_width, int screen_height, int dpi);
// The text of one control of a page, nullptr when the page has none.
const char* page_text(const InfoPage& page, int control);
// A soft key (1 "OK", 2 "Anuluj") ends the page: returns the key as the page's result, or 0 for
// another key (the page stays).
int page_soft_key(InfoPage* page, int key);
// The page lost activation: it ends as by "Anuluj" unless a soft key already ended it. Returns
// the result (2), or 0 when it was closing anyway.
int page_deactivated(InfoPage* page);
