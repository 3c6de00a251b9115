// SPDX-License-Identifier: GPL-3.0-or-later
// The facts of the system information page and the texts of both pages.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "frontends/headless/headless.h"
#include "shell/about.h"
#include "shell/app.h"
#include "shell/main_window.h"
#include "temp_folder.h"
#include "util/text.h"

namespace {

// Each test gets an empty scratch folder in place of the machine's own facts, plus fixed program
// and data folders. A test writes the fact files it needs, calls collect_platform_info on that
// folder, then builds a page and looks its texts up by control number.
class InfoPages : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty path would make write() aim at the root of the file system; a fatal failure here
    // keeps the test body from running.
    ASSERT_FALSE(dmi_.empty());
    main_window_reset();
    std::snprintf(g_folders.home, sizeof g_folders.home, "/home/anna/.local/share/tarvik/");
    std::snprintf(g_folders.data, sizeof g_folders.data, "%s", ("/home/anna/.local/share/tarvik/QEL data/"));
  }
  void TearDown() override {
    // The folders and facts are globals that outlive a test, so they are emptied for the next one.
    g_folders = AppFolders{};
    main_window_reset();
    g_platform_info = PlatformInfo{};
  }
  void write(const char* name, const char* text) {
    FILE* f = std::fopen((dmi_ + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
  }
  TempFolder scratch_{"dmi"};
  // Must stay declared after scratch_: members are built in the order of declaration, and this one
  // reads the folder's path.
  std::string dmi_ = scratch_.path();
};

TEST_F(InfoPages, FactsOfThisMachine) {
  write("sys_vendor", "LENOVO\n");
  write("product_name", "20XW00 Zaŝ\n");  // a character CP1250 lacks becomes '?'
  collect_platform_info(dmi_.c_str());
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  EXPECT_STREQ(g_platform_info.os_release, u.release);
  // The two files are joined by one space with their line ends dropped, and the two UTF-8 bytes of
  // the last letter give a single '?'.
  EXPECT_STREQ(g_platform_info.oem_info, "LENOVO 20XW00 Za?");
  // gethostname need not end a name it cuts short; the zeroed buffer and the length of one less
  // keep the last byte 0.
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  EXPECT_STREQ(g_platform_info.device_name, host);
  EXPECT_STREQ(g_platform_info.platform_type, "");
}

TEST_F(InfoPages, SystemPageFields) {
  write("sys_vendor", "QEMU");  // no product, no line end
  collect_platform_info(dmi_.c_str());
  // The release and the device name are overwritten only after collecting, which fills them from
  // the running machine.
  std::snprintf(g_platform_info.os_release, sizeof g_platform_info.os_release, "6.1.0-18-amd64");
  std::snprintf(g_platform_info.device_name, sizeof g_platform_info.device_name, "%s", "stół"_pl);
  set_platform_type("Qt xcb");
  InfoPage page;
  system_page(&page, 240, 320, 96);
  EXPECT_STREQ(page.caption, "System info");
  struct Row {
    int control;
    std::string text;
  };
  const Row rows[] = {
      {CONTROL_TITLE, "Qel v2.15"},
      {CONTROL_LOCATION_LABEL, "Lokalizacja:"},
      {CONTROL_PROGRAM_FOLDER, "/home/anna/.local/share/tarvik/"},
      {CONTROL_DATA_FOLDER, "/home/anna/.local/share/tarvik/QEL data/"},
      {CONTROL_OS, "Linux 6.1.0-18-amd64"},
      {CONTROL_SCREEN, "240 * 320 QVGA 96dpi"},
      {CONTROL_OEM, "OEM Info: QEMU"},
      {CONTROL_PLATFORM, "Platform Type: Qt xcb"},
      {CONTROL_DEVICE, std::string("Orig Name: ") + "stół"_pl},
  };
  // Together with the nine different controls looked up below, this count shows that the page
  // holds nothing else.
  EXPECT_EQ(page.count, 9);
  for (const Row& r : rows) {
    // Fatal, because a control that is not on the page gives null, which must not be compared with
    // a std::string.
    ASSERT_NE(page_text(page, r.control), nullptr) << r.control;
    EXPECT_EQ(page_text(page, r.control), r.text) << r.control;
  }
  EXPECT_EQ(page_text(page, CONTROL_VERSION), nullptr);
  EXPECT_FALSE(platform_wide_screen());
  system_page(&page, 320, 240, 0);  // the screen is taken again, and the wide-screen flag with it
  EXPECT_STREQ(page_text(page, CONTROL_SCREEN), "320 * 240 QVGA 0dpi");
  EXPECT_TRUE(platform_wide_screen());
  main_window_screen(240, 320, 0);
}

// The folders are the file system's bytes; the page shows them as its texts, in the code page.
TEST_F(InfoPages, FoldersAreShownInTheCodePage) {
  std::snprintf(g_folders.home, sizeof g_folders.home, "%s", "/home/дмитрий/Łódź/");
  std::snprintf(g_folders.data, sizeof g_folders.data, "%s", "/home/дмитрий/Łódź/QEL data/");
  InfoPage page;
  system_page(&page, 240, 320, 0);
  // The first name has seven letters but fourteen UTF-8 bytes, so a conversion byte by byte would
  // show twice as many marks.
  const std::string shown = "/home/" + std::string(7, '?') + "/Łódź/"_pl;  // one '?' a letter
  EXPECT_EQ(page_text(page, CONTROL_PROGRAM_FOLDER), shown);
  EXPECT_EQ(page_text(page, CONTROL_DATA_FOLDER), shown + "QEL data/");
}

TEST_F(InfoPages, MissingFactsLeaveTheLabelsAlone) {
  collect_platform_info(dmi_.c_str());  // an empty folder: no maker, no product
  // The device name comes from the host, not from the folder, so it has to be blanked by hand.
  g_platform_info.device_name[0] = 0;
  InfoPage page;
  system_page(&page, 240, 320, 0);
  EXPECT_STREQ(page_text(page, CONTROL_OEM), "OEM Info: ");
  EXPECT_STREQ(page_text(page, CONTROL_PLATFORM), "Platform Type: ");
  EXPECT_STREQ(page_text(page, CONTROL_DEVICE), "Orig Name: ");
}

TEST_F(InfoPages, AboutPageAndHowPagesEnd) {
  InfoPage page;
  about_page(&page);
  EXPECT_STREQ(page.caption, "Qel v2.15");
  EXPECT_STREQ(page_text(page, CONTROL_VERSION), "Tarvik v2.15");
  // A key that ends nothing gives 0 and leaves the page open, which is why the next call can still
  // cancel it.
  EXPECT_EQ(page_soft_key(&page, 5), 0);
  EXPECT_EQ(page_deactivated(&page), 2);   // losing activation cancels
  EXPECT_EQ(page_deactivated(&page), 0);   // once
  // Filling the page again makes it open once more, so it can be ended a second time.
  about_page(&page);
  EXPECT_EQ(page_soft_key(&page, 1), 1);
  EXPECT_EQ(page_deactivated(&page), 0);   // already closing: no second end
}

// The commands show the pages through the back-end.
TEST_F(InfoPages, CommandsShowThePages) {
  // Static, so that the lambda below can use it without a capture.
  static std::string shown;
  shown.clear();
  ShellHost host{};
  host.show_page = [](InfoPage* p) { shown += std::string(p->name) + ":" + p->caption + ";"; };
  shell_set_host(&host);
  EXPECT_EQ(main_command(CMD_ABOUT), COMMAND_DONE);
  EXPECT_EQ(main_command(CMD_SYSTEM), COMMAND_DONE);
  // The host above is a local of this test, so the headless back-end is set again before it goes.
  shell_set_host(headless::shell_host());
  EXPECT_EQ(shown, "about:Qel v2.15;system:System info;");
}

}  // namespace
