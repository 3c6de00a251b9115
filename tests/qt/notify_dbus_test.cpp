// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop notifications: an alert fired by a trade, or a server message, on another thread reaches
// a notification service that the test registers on a private session bus; without that service,
// or without a bus, the row mark, the status line and the list of messages still tell it.
#include <gtest/gtest.h>

// The model's headers come before Qt's, whose "slots" keyword would clash with the watch list's.
#include "market/alerts.h"
#include "market/model_fixture.h"
#include "market/server_messages.h"

#include <string>
#include <thread>
#include <vector>

#include "frontends/qt/notify_dbus.h"
#include "qt/notification_service.h"
#include "qt/private_bus.h"
#include "util/text.h"

using namespace model_test;
using namespace notification_test;
using private_bus::pump_until;

namespace {

// The trade that reaches the upper level, handled on a thread of its own as the network's.
void trade_on_network_thread() {
  std::thread net([] { feed("T2,KGHM,093015,20080111,1,131.5,100,,,5000,550000,"); });
  net.join();
}

class AlertNotification : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    static const AlertHooks hooks = {.fired = dbus_alert_fired};  // as the window front-end installs it
    set_alert_hooks(&hooks);
    clear_alerts();
    serve_list({"KGHM"});
    ASSERT_EQ(add_watch_entry("KGHM", "KGHM SA"), 1);
    ASSERT_EQ(set_price_alert("KGHM", parse_alert_level("130"), parse_alert_level("90,5")), 1);
  }
  void TearDown() override {
    clear_alerts();
    set_alert_hooks(nullptr);
    ModelTest::TearDown();
  }
};

TEST_F(AlertNotification, ReachesTheNotificationService) {
  RUN_INNER(true);
  NotificationsOnBus service;
  ASSERT_TRUE(service.registered());
  DbusAlertNotifier notifier;
  trade_on_network_thread();
  ASSERT_TRUE(pump_until([&] { return !service.received().empty(); }));
  pump_until([] { return false; }, 200);  // a second notification would be here by now
  const std::vector<Notification> got = service.received();
  ASSERT_EQ(got.size(), 1u) << "fired once";
  EXPECT_EQ(got[0].app, NOTIFY_APPLICATION);
  EXPECT_EQ(got[0].replaces, 0u);
  EXPECT_EQ(got[0].summary, "KGHM 131,50");
  EXPECT_EQ(got[0].body, "Kurs osiągnął górny poziom 130,00 o 09:30:15");
  // A click on it is its default action: the window comes up (QtNotificationAction.*).
  EXPECT_EQ(got[0].actions, (std::vector<std::string>{"default", "Pokaż"}));
  EXPECT_EQ(got[0].image_width, 48) << "the icon's picture, wherever the icon is installed";
  EXPECT_EQ(got[0].image_height, 48);
  EXPECT_TRUE(got[0].image_complete);
  EXPECT_EQ(got[0].desktop_entry, got[0].icon);
  EXPECT_FALSE(got[0].icon.empty());
  EXPECT_EQ(got[0].timeout, -1);
  EXPECT_EQ(notifier.sent(), 1);
}

// Nobody to show it: the fire is still marked on its row and said on the status line.
void told_without_notifications() {
  DbusAlertNotifier notifier;
  trade_on_network_thread();
  pump_until([] { return false; }, 300);
  MarketGuard guard(market_lock());
  EXPECT_EQ(alert_mark_of_slot(watch_slot_of(find_watch_entry("KGHM"))), AlertMark::fired);
  char status[128];
  ASSERT_TRUE(alert_status_text(platform_tick_ms(), status, sizeof status));
  char utf8[256];
  cp1250_to_utf8(status, utf8, sizeof utf8);
  EXPECT_NE(std::string(utf8).find("KGHM"), std::string::npos) << utf8;
}

TEST_F(AlertNotification, ToldWithoutANotificationService) {
  RUN_INNER(true);
  told_without_notifications();
}

TEST_F(AlertNotification, ToldWithoutASessionBus) {
  RUN_INNER(false);
  ASSERT_FALSE(QDBusConnection::sessionBus().isConnected());
  told_without_notifications();
}

// A server message handled on another thread, as the network's: the notification carries its
// caption and its lines; with "Komunikaty w okienkach" the box tells it instead. It is in the list
// either way, with or without a service to show it.
class ServerMessageNotification : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    static const ServerMessageHooks hooks = {.received = dbus_server_message};  // as the window installs it
    set_server_message_hooks(&hooks);
  }
  void TearDown() override {
    g_settings.bMsgBoxes = 0;
    server_messages_reset();
    ModelTest::TearDown();
  }
};

void message_on_network_thread(const char* body) {
  std::thread net([body] { feed(body); });
  net.join();
}

TEST_F(ServerMessageNotification, ReachesTheNotificationServiceUnlessInABox) {
  RUN_INNER(true);
  NotificationsOnBus service;
  ASSERT_TRUE(service.registered());
  DbusAlertNotifier notifier;
  message_on_network_thread("KO,Przerwa##techniczna##1");
  ASSERT_TRUE(pump_until([&] { return !service.received().empty(); }));
  g_settings.bMsgBoxes = 1;
  message_on_network_thread("KO,Koniec przerwy##2");
  pump_until([] { return false; }, 300);
  const std::vector<Notification> got = service.received();
  ASSERT_EQ(got.size(), 1u) << "the box tells the second";
  EXPECT_EQ(got[0].app, NOTIFY_APPLICATION);
  EXPECT_EQ(got[0].summary, "Komunikat");
  EXPECT_EQ(got[0].body, "Przerwa\ntechniczna");
  EXPECT_EQ(got[0].desktop_entry, got[0].icon);
  EXPECT_EQ(got[0].actions, (std::vector<std::string>{"default", "Pokaż"}));
  EXPECT_TRUE(got[0].image_complete);
  EXPECT_EQ(server_message_count(), 2);
}

TEST_F(ServerMessageNotification, KeptWithoutASessionBus) {
  RUN_INNER(false);
  DbusAlertNotifier notifier;
  message_on_network_thread("KO,Przerwa##techniczna##1");
  pump_until([] { return false; }, 200);
  EXPECT_EQ(server_message_count(), 1);
  EXPECT_EQ(server_messages_unread(), 1);
}

}  // namespace
