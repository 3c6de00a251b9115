// SPDX-License-Identifier: GPL-3.0-or-later
// The facts of the about and system information pages and their texts; see about.h.
#include "shell/about.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "shell/app.h"
#include "shell/main_window.h"
#include "util/format.h"
#include "util/text.h"
#include "util/version.h"

// Turns facts read from the operating system into short CP1250 texts and lays them out as pages of
// control id and text pairs. The facts are gathered into one global, which the system page reads
// each time it is built. Both page builders first reset the caller's page and then append fields
// in order; a back-end looks the texts up by control id. The two closing functions share the
// page's closing flag, so a page reports its end by deactivation at most once.
PlatformInfo g_platform_info;

namespace {

inline constexpr const char* DMI_FOLDER = "/sys/class/dmi/id";

// The first line of a small system file, UTF-8 without its line end; empty when unreadable.
std::string first_line(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[256];
    // Takes at most 255 bytes, so a longer line is cut; a failed read leaves the result empty.
    if (std::fgets(buffer, sizeof buffer, f)) out = buffer;
    std::fclose(f);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

void set_cp1250(char* out, size_t cap, const char* utf8) { utf8_to_cp1250(utf8, out, cap); }

void add_field(InfoPage* page, int control, const char* label, const char* value) {
  // A full page drops further fields silently; the system page uses 9 of the 10 slots.
  if (page->count >= PAGE_FIELDS) return;
  InfoPage::Field& f = page->fields[page->count++];
  f.control = control;
  // The label goes in as an argument, not as the format, so a '%' in a folder name prints
  // literally.
  std::snprintf(f.text, sizeof f.text, "%s%s", label, value ? value : "");
}

void start_page(InfoPage* page, const char* name, const char* caption) {
  *page = InfoPage{};
  // Only the pointers are kept, so both strings must outlive the page.
  page->name = name;
  page->caption = caption;
}

}  // namespace

void collect_platform_info(const char* dmi_folder) {
  // This clears the platform type too, so set_platform_type has to come after this call.
  g_platform_info = PlatformInfo{};
  utsname u{};
  if (::uname(&u) == 0) set_cp1250(g_platform_info.os_release, sizeof g_platform_info.os_release, u.release);
  const std::string folder = dmi_folder ? dmi_folder : DMI_FOLDER;
  std::string oem = first_line(folder + "/sys_vendor");
  const std::string product = first_line(folder + "/product_name");
  // The space is added only between two known parts: "Maker" and "Box 5" give "Maker Box 5",
  // either alone stays as it is.
  if (!oem.empty() && !product.empty()) oem += " ";
  oem += product;
  set_cp1250(g_platform_info.oem_info, sizeof g_platform_info.oem_info, oem.c_str());
  char host[256] = "";
  // The zeroed last byte, kept out of the call, ends the name even if it was cut.
  if (::gethostname(host, sizeof host - 1) == 0) set_cp1250(g_platform_info.device_name, sizeof g_platform_info.device_name, host);
}

void set_platform_type(const char* text) {
  copy_text(g_platform_info.platform_type, sizeof g_platform_info.platform_type, text);
}

void about_page(InfoPage* page) {
  start_page(page, "about", MAIN_CAPTION);
  add_field(page, CONTROL_VERSION, ABOUT_VERSION, nullptr);
}

void system_page(InfoPage* page, int screen_width, int screen_height, int dpi) {
  main_window_screen(screen_width, screen_height, g_main_window.bar_thickness);
  start_page(page, "system", "System info");
  add_field(page, CONTROL_TITLE, MAIN_CAPTION, nullptr);
  add_field(page, CONTROL_LOCATION_LABEL, "Lokalizacja:", nullptr);
  // The folders are the file system's bytes; shown, they are CP1250 texts like every other, and a
  // character the code page lacks shows as '?'.
  char folder[PATH_CAPACITY];
  set_cp1250(folder, sizeof folder, g_folders.home);
  add_field(page, CONTROL_PROGRAM_FOLDER, folder, nullptr);
  // The buffer can be reused because add_field has already copied the first folder's text.
  set_cp1250(folder, sizeof folder, g_folders.data);
  add_field(page, CONTROL_DATA_FOLDER, folder, nullptr);
  add_field(page, CONTROL_OS, "Linux ", g_platform_info.os_release);
  char screen[64];
  std::snprintf(screen, sizeof screen, "%d * %d QVGA %ddpi", screen_width, screen_height, dpi);
  add_field(page, CONTROL_SCREEN, screen, nullptr);
  add_field(page, CONTROL_OEM, "OEM Info: ", g_platform_info.oem_info);
  add_field(page, CONTROL_PLATFORM, "Platform Type: ", g_platform_info.platform_type);
  add_field(page, CONTROL_DEVICE, "Orig Name: ", g_platform_info.device_name);
}

// The pointer leads into the page itself and is good only until the page is rebuilt or gone.
const char* page_text(const InfoPage& page, int control) {
  for (int i = 0; i < page.count; ++i)
    if (page.fields[i].control == control) return page.fields[i].text;
  return nullptr;
}

int page_soft_key(InfoPage* page, int key) {
  if (key != 1 && key != 2) return 0;
  page->closing = true;
  return key;
}

// After soft key 1 this returns 0, so the "OK" result stands.
int page_deactivated(InfoPage* page) {
  if (page->closing) return 0;
  page->closing = true;
  return 2;
}
