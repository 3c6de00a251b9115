// SPDX-License-Identifier: GPL-3.0-or-later
// The add dialog open while a running quote-sim fills the instrument list: its "0L" messages add
// instruments between refreshes, and dropped connections start the list again ("LS"). Under
// AddressSanitizer this shows the match bitmap is never read or written past its end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "dialogs/add_instrument.h"
#include "gfx/font.h"
#include "market/dispatch.h"
#include "market/instruments.h"
#include "market/lock.h"
#include "market/quotes.h"
#include "net/frame.h"
#include "net/server_settings.h"
#include "net/session.h"
#include "net/session_state.h"
#include "frontends/headless/headless.h"
#include "platform/platform.h"
#include "quote_sim.h"
#include "util/text.h"

namespace {

int session_ready_now() { return session_ready(); }

TEST(AddDialogWithQuoteSim, ListGrowsAndRestartsWhileOpen) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvik-dialogs-growth", 1);
  headless::set_output(nullptr);
  set_font_resource_finder(nullptr);
  ASSERT_TRUE(load_font_tables());
  resize_surface(nullptr, Rect{0, 0, 240, 200});
  ASSERT_EQ(frame_buffer_init(), 0);
  (void)load_lists();
  register_market_handlers();
  session_init();
  static const MarketHooks hooks = {.session_ready = session_ready_now};
  set_market_hooks(&hooks);

  SimConfig config;
  copy_text(config.user, sizeof config.user, "growth");
  copy_text(config.password, sizeof config.password, "growth-pw");
  config.step_ms = 10;
  QuoteSim* sim = nullptr;
  char error[256] = "";
  ASSERT_EQ(quote_sim_start(&config, &sim, error, sizeof error), 0) << error;

  std::memset(&g_server, 0, sizeof g_server);
  copy_text(g_server.user_name, sizeof g_server.user_name, "growth");
  copy_text(g_server.server_address, sizeof g_server.server_address, "127.0.0.1");
  copy_text(g_server.gateway1_address, sizeof g_server.gateway1_address, "127.0.0.1");
  copy_text(g_server.gateway2_address, sizeof g_server.gateway2_address, "127.0.0.1");
  ASSERT_EQ(store_session_password("growth-pw"), 0);
  g_session_config.wait_percent.store(0);
  g_session_config.gateway1_port.store(quote_sim_port(sim, SimPort::gateway1));
  g_session_config.gateway2_port.store(quote_sim_port(sim, SimPort::gateway2));
  g_session_config.gateway_server_port.store(quote_sim_port(sim, SimPort::server));

  static AddInstrument state;
  group_dialog_open(&state);
  ASSERT_EQ(group_dialog_soft_key(&state, IDOK), IDOK);
  add_dialog_open(&state, 236, 200);
  ASSERT_EQ(start_transmission(), 1);

  const int total = quote_sim_instrument_count(sim);
  uint32_t largest = 0;
  int refreshes = 0, drops = 0, partial = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
    // A refresh at every pass, whatever the list is doing; the typed text changes now and then.
    if (i % 40 == 10) add_dialog_key_down(&state, '2');
    if (i % 40 == 30) add_dialog_back(&state);
    add_dialog_tick(&state);
    state.refresh_posted = true;
    add_dialog_refresh(&state);
    ++refreshes;
    add_dialog_paint_list(&state, Rect{0, 0, 236, 200});
    list_key_down(&state.list, 0x28);
    if (state.bits_count > largest) largest = state.bits_count;
    if (state.bits_count > 0 && state.bits_count < static_cast<uint32_t>(total)) ++partial;
    // Every half second the connection drops; the reconnect countdown is run fast.
    if (i % 100 == 99 && g_list_marks.complete.load()) {
      quote_sim_inject(sim, SimInject::drop);
      ++drops;
    }
    session_tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(refreshes, 100);
  EXPECT_GT(drops, 0);
  std::printf("instruments %d, refreshes %d, drops %d, refreshes of a part of the list %d\n", total, refreshes, drops, partial);
  EXPECT_EQ(largest, static_cast<uint32_t>(total));
  add_instrument_end(&state);
  end_transmission();
  quote_sim_stop(sim);
  close_lists();
  frame_buffer_free();
  headless::clear_boxes();
}

}  // namespace
