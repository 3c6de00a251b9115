// SPDX-License-Identifier: GPL-3.0-or-later
// The server's messages of the day: the list of the newest 200, what is told at once (status line,
// the hook, or a notice box), and that nothing the network thread meets waits for a person.
#include "market/server_messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "market/model_fixture.h"
#include "util/text.h"

using namespace model_test;

namespace {

std::vector<std::string> g_told;  // the hook's messages, "SERIAL TEXT"

void record_message(const ServerMessage& m) { g_told.push_back(std::to_string(m.serial) + " " + m.text); }

class ServerMessages : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    g_told.clear();
    static const ServerMessageHooks hooks = {.received = record_message};
    set_server_message_hooks(&hooks);
  }
  void TearDown() override {
    server_messages_reset();
    ModelTest::TearDown();
  }
};

TEST_F(ServerMessages, TheListKeepsTheNewestTwoHundredNewestFirst) {
  for (int i = 1; i <= SERVER_MESSAGES_KEPT + 5; ++i) keep_server_message(("m" + std::to_string(i)).c_str(), i);
  EXPECT_EQ(server_message_count(), SERVER_MESSAGES_KEPT);
  EXPECT_EQ(server_message_serial(), uint32_t{SERVER_MESSAGES_KEPT + 5});
  ServerMessage m;
  ASSERT_TRUE(server_message_at(0, &m));
  EXPECT_STREQ(m.text, "m205");
  EXPECT_EQ(m.number, 205u);
  EXPECT_STREQ(m.caption, "Komunikat:");
  ASSERT_TRUE(server_message_at(SERVER_MESSAGES_KEPT - 1, &m));
  EXPECT_STREQ(m.text, "m6") << "the five oldest went";
  EXPECT_FALSE(server_message_at(SERVER_MESSAGES_KEPT, &m));
  EXPECT_FALSE(server_message_at(-1, &m));
  EXPECT_EQ(server_messages_unread(), SERVER_MESSAGES_KEPT) << "no more unread than kept";
  server_messages_seen();
  EXPECT_EQ(server_messages_unread(), 0);
  keep_server_message(std::string(SERVER_MESSAGE_TEXT_MAX + 50, 'x').c_str(), 0);
  ASSERT_TRUE(server_message_at(0, &m));
  EXPECT_EQ(std::string(m.text), std::string(SERVER_MESSAGE_TEXT_MAX, 'x')) << "a long text is cut, not lost";
  EXPECT_EQ(server_messages_unread(), 1);
}

// Told at once either way: on the status line (for 10 s) and, by default, to the hook (the desktop
// notification); with "Komunikaty w okienkach" in a notice box instead, and then it counts as read.
TEST_F(ServerMessages, ToldAtOnceOnTheStatusLineAndByTheHookOrABox) {
  struct Row {
    uint32_t boxes;
    std::vector<std::string> told;
    int box_count;
    int unread;
  };
  const Row rows[] = {
      {0, {"1 Przerwa\r\ntechniczna"}, 0, 1},
      {1, {}, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.boxes);
    server_messages_reset();
    set_server_message_hooks(nullptr);
    static const ServerMessageHooks hooks = {.received = record_message};
    set_server_message_hooks(&hooks);
    g_told.clear();
    headless::clear_boxes();
    set_market_link(nullptr);  // the status line goes straight to the platform
    g_settings.bMsgBoxes = r.boxes;
    // The status line may ask with a tick taken just before the message came (the user-interface
    // thread's, while the network thread keeps it): it shows the message all the same.
    const uint64_t before = platform_tick_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    keep_server_message("Przerwa\r\ntechniczna", 17);
    EXPECT_EQ(g_told, r.told);
    ASSERT_EQ(headless::box_count(), r.box_count);
    if (r.box_count) {
      EXPECT_EQ(std::string(headless::box_at(0)), "Komunikat:: Przerwa\r\ntechniczna");
      EXPECT_FALSE(headless::box_waited_at(0)) << "the caller waited for the box";
    }
    EXPECT_EQ(server_messages_unread(), r.unread);
    char status[256];
    headless::last_status(status, sizeof status);
    EXPECT_STREQ(status, "Komunikat: Przerwa techniczna");
    ASSERT_TRUE(server_message_status_text(before, status, sizeof status));
    EXPECT_STREQ(status, "Komunikat: Przerwa techniczna");
    EXPECT_FALSE(server_message_status_text(platform_tick_ms() + 10000, status, sizeof status)) << "10 s on the line";
  }
  g_settings.bMsgBoxes = 0;
}

// A front-end whose boxes take a person two seconds to answer.
std::atomic<int> g_waited{0};
int slow_person(const char*, const char*, unsigned) {
  ++g_waited;
  std::this_thread::sleep_for(std::chrono::seconds(2));
  return IDOK;
}
std::atomic<bool> g_fail_allocations{false};
void* failing_realloc(void* block, std::size_t size) { return g_fail_allocations ? nullptr : std::realloc(block, size); }

// Whatever the network thread meets while data flows (a server message, with or without its box;
// the trade store out of memory) it tells without waiting: a person away from the screen never
// stops the data.
TEST_F(ServerMessages, NothingTheNetworkThreadMeetsWaitsForAPerson) {
  PlatformHost slow = *headless::platform_host();
  slow.message_box = slow_person;
  platform_set_host(&slow);
  g_waited = 0;
  serve_list({"KGHM"});
  watch_with_history("KGHM");
  set_market_allocator(failing_realloc);
  const auto started = std::chrono::steady_clock::now();
  std::thread net([] {
    feed("KO,Przerwa##techniczna##1");
    g_settings.bMsgBoxes = 1;
    feed("KO,Koniec przerwy##2");
    g_fail_allocations = true;
    feed("T2,KGHM,093015,20080111,1,110,1");
    g_fail_allocations = false;
  });
  net.join();
  const auto took = std::chrono::steady_clock::now() - started;
  set_market_allocator(nullptr);
  g_settings.bMsgBoxes = 0;
  platform_set_host(headless::platform_host());
  EXPECT_EQ(g_waited.load(), 0) << "a box made the network thread wait";
  EXPECT_LT(took, std::chrono::milliseconds(1000));
  EXPECT_EQ(server_message_count(), 2);
  std::vector<std::string> boxes;
  for (int i = 0; i < headless::box_count(); ++i) boxes.push_back(headless::box_at(i));
  EXPECT_EQ(boxes, (std::vector<std::string>{"Komunikat:: Koniec przerwy\r\n",
                                             std::string("Qel v2.15: ") + "Brak pamięci dla transakcji."_pl}));
}

}  // namespace
