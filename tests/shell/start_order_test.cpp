// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up's order as the back-end sees it: the splash banner, then the main window with its ticks,
// then the automatic connect, whose login prompt may wait for the person.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "net/credentials.h"
#include "net/session.h"
#include "shell/app.h"
#include "shell/main_window.h"
#include "temp_folder.h"

namespace {

std::vector<std::string> g_order;  // what start-up asked of the back-end, in order

TEST(StartOrder, BannerAndWindowComeBeforeTheAutomaticConnectsLoginPrompt) {
  TempFolder scratch{"start-order"};
  ASSERT_FALSE(scratch.path().empty());
  const std::string home = scratch.path() + "/", run = home + "run";
  ASSERT_EQ(::mkdir((home + "QEL data").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(run.c_str(), 0700), 0);
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  std::ofstream(home + "registry.reg")
      << "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]\n\"bAutonet\"=dword:00000001\n";
  // A user name and a server, but no password anywhere: the automatic connect asks for it.
  std::string image(1472, '\0');
  image.replace(128, 3, "710");
  image.replace(160, 4, "demo");
  image.replace(1088, 9, "127.0.0.1");
  std::ofstream(home + "QEL data/sserver.nfo", std::ios::binary) << image;
  credentials_reset();

  static const ShellHost shell = {
      .show_banner = [] { g_order.emplace_back("banner"); },
      .remove_banner = [] { g_order.emplace_back("banner gone"); },
      .show_main_window = [] { g_order.emplace_back("window"); },
  };
  static const SessionHooks session = {.login_dialog = [](char*, int, char*, int) {
    g_order.emplace_back("login prompt");
    return 0;  // cancelled: no transmission
  }};
  shell_set_host(&shell);
  set_session_hooks(&session);
  main_window_reset();
  g_order.clear();
  const AppStart started = app_start(home.c_str());
  app_shutdown();
  shell_set_host(nullptr);
  set_session_hooks(nullptr);
  ASSERT_EQ(started, AppStart::running);
  EXPECT_EQ(g_order, (std::vector<std::string>{"banner", "window", "login prompt"}));
}

}  // namespace
