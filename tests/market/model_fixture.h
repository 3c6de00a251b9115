// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh market model for each test: a temporary data folder, the handlers registered, the
// outgoing messages recorded, a settable UTC clock, message boxes recorded by the headless host.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "market/dispatch.h"
#include "market/instruments.h"
#include "market/link.h"
#include "market/lock.h"
#include "market/quotes.h"
#include "market/trades.h"
#include "frontends/headless/headless.h"
#include "platform/platform.h"
#include "temp_folder.h"
#include "util/settings.h"

namespace model_test {

inline std::mutex g_sent_lock;
inline std::vector<std::string> g_sent;      // every message the model sent, in order
inline std::atomic<uint32_t> g_now{1200000000};  // the UTC clock the model sees
inline std::atomic<int> g_ready{1};              // the session can send

inline int record_send(const char* text) {
  std::lock_guard<std::mutex> guard(g_sent_lock);
  g_sent.emplace_back(text);
  return static_cast<int>(std::strlen(text)) + 4;
}
inline void ignore_status(const char*) {}
inline int session_ready() { return g_ready.load(); }
inline uint32_t clock_now() { return g_now.load(); }

inline std::vector<std::string> take_sent() {
  std::lock_guard<std::mutex> guard(g_sent_lock);
  std::vector<std::string> out;
  out.swap(g_sent);
  return out;
}

// Feeds one plain message as the transport would.
inline void feed(const std::string& body) { process_frame(body.c_str(), static_cast<int>(body.size()), '1'); }

class ModelTest : public ::testing::Test {
 protected:
  TempFolder scratch{"market"};
  std::string folder = scratch.path() + "/";

  void SetUp() override {
    ASSERT_FALSE(scratch.path().empty());
    headless::set_output(nullptr);
    headless::reset();
    market_reset();
    settings_reset();
    static const MarketLink link = {record_send, ignore_status};
    static const MarketHooks hooks = {.session_ready = session_ready, .utc_clock = clock_now};
    set_market_link(&link);
    set_market_hooks(&hooks);
    g_ready = 1;
    g_now = 1200000000;
    g_settings.wNameMode = 1;
    clear_handlers();
    register_market_handlers();
    set_data_folder(folder.c_str());
    ASSERT_EQ(load_lists(), 0);
    take_sent();
  }

  void TearDown() override {
    close_lists();
    set_data_folder("");
  }

  // The instrument list from the server: "LS", one "0L" per code (ISIN, segment "IB", full name
  // "<code> SA", market "gpw", group "01A"), "LE".
  void serve_list(const std::vector<std::string>& codes) {
    feed("LS");
    for (const std::string& c : codes) feed("0L," + c + ",PL" + c + ",IB," + c + " SA,gpw,01A");
    feed("LE");
    take_sent();
  }

  // Watches code and starts its history: snapshot seen, "HY" requested, "HS" with count.
  void watch_with_history(const std::string& code, int count = 0) {
    add_watch_entry(code.c_str(), (code + " SA").c_str());
    feed("CS," + code);
    g_list_marks.complete = true;
    request_pending_history(code.c_str(), nullptr);
    feed("HS," + code + "," + std::to_string(count));
    take_sent();
  }
};

}  // namespace model_test
