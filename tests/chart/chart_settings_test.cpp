// SPDX-License-Identifier: GPL-3.0-or-later
// The chart settings dialog: what it opens with, the interval box between L and I, the "1"
// replacement, and what "OK" and the cancel paths store.
#include <gtest/gtest.h>

#include <string>

#include "chart/chart_settings.h"
#include "platform/platform.h"
#include "chart/chart.h"
#include "util/settings.h"

namespace {

struct ChartSettingsTest : ::testing::Test {
  Settings saved_;
  ChartSettingsDialog d{};
  void SetUp() override {
    g_settings.typWykresu1 = 0;
    g_settings.WW_InterwalLIN1 = 7;
    g_settings.WW_InterwalINN1 = 15;
    g_settings.WW_BWcandles1 = 0;
    g_settings.WW_Okres1 = 1;
  }
};

TEST_F(ChartSettingsTest, Opening) {
  struct Row {
    uint32_t lin, inn;
    int type;
    bool bw;
    int combo, opened_type;
    const char* shown;
    uint32_t l, i;
  } rows[] = {
      {7, 15, 0, false, 0, 0, "7", 7, 15},    // what the program always opens with
      {99, 99, 0, false, 0, 0, "60", 60, 60},  // both shown as at most 60
      {5, 0, 3, true, 1, 3, "1", 5, 1},        // I of 0 becomes 1
      {5, 9, 5, false, 3, 5, "9", 5, 9},
      {5, 9, 1, false, 0, 0, "5", 5, 9},       // 1 is in no item: the first item, type 0
      {5, 9, 8, false, 0, 0, "5", 5, 9},       // above 7: 0
  };
  for (const Row& r : rows) {
    g_settings.WW_InterwalLIN1 = r.lin;
    g_settings.WW_InterwalINN1 = r.inn;
    chart_settings_open(&d, r.type, r.bw);
    EXPECT_EQ(d.combo, r.combo) << r.type;
    EXPECT_EQ(d.type, r.opened_type) << r.type;
    EXPECT_EQ(d.black_white, r.bw);
    EXPECT_STREQ(d.interval_text, r.shown) << r.type;
    EXPECT_EQ(d.line_interval, r.l);
    EXPECT_EQ(d.other_interval, r.i);
  }
}

TEST_F(ChartSettingsTest, IntervalBoxFollowsTheTypeAndZeroBecomesOneForBars) {
  chart_settings_open(&d, 0, false);
  chart_settings_select(&d, 1);  // "Świecowy - candlesticks": I
  EXPECT_STREQ(d.interval_text, "15");
  chart_settings_select(&d, 0);  // "Liniowy": L
  EXPECT_STREQ(d.interval_text, "7");
  chart_settings_interval_changed(&d, "0");  // L may be 0
  EXPECT_EQ(d.line_interval, 0u);
  EXPECT_STREQ(d.interval_text, "0");
  chart_settings_select(&d, 3);  // "Słupkowy"
  chart_settings_interval_changed(&d, "0");
  EXPECT_STREQ(d.interval_text, "1");  // replaced at once
  EXPECT_EQ(d.other_interval, 1u);
  chart_settings_interval_changed(&d, "abc");  // not a number: 0, so 1 again
  EXPECT_EQ(d.other_interval, 1u);
  chart_settings_interval_changed(&d, "75");  // stored as typed
  EXPECT_EQ(d.other_interval, 75u);
  chart_settings_step(&d, +1);  // the up-down control stays within 0..60
  EXPECT_STREQ(d.interval_text, "60");
  chart_settings_step(&d, -1);
  EXPECT_STREQ(d.interval_text, "59");
  chart_settings_interval_changed(&d, "1");
  chart_settings_step(&d, -1);  // to 0, which bars turn into 1
  EXPECT_STREQ(d.interval_text, "1");
  chart_settings_black_white(&d, true);
  chart_settings_period(&d, 4);  // "1 rok"
  chart_settings_period(&d, CHART_PERIOD_COUNT);  // no such item: kept
  EXPECT_EQ(chart_settings_soft_key(&d, 7), 0);
  EXPECT_EQ(chart_settings_soft_key(&d, IDOK), IDOK);
  EXPECT_EQ(chart_settings_deactivated(&d), 0);
  EXPECT_EQ(g_settings.typWykresu1, 5u);
  EXPECT_EQ(g_settings.WW_InterwalINN1, 1u);
  EXPECT_EQ(g_settings.WW_InterwalLIN1, 0u);
  EXPECT_EQ(g_settings.WW_BWcandles1, 1u);
  EXPECT_EQ(g_settings.WW_Okres1, 4u);
  EXPECT_EQ(d.type, 5);
  EXPECT_TRUE(d.black_white);
}

TEST_F(ChartSettingsTest, CancelAndLeavingStoreNothing) {
  for (bool by_key : {true, false}) {
    chart_settings_open(&d, 0, false);
    EXPECT_EQ(d.period, 1);  // the stored period
    chart_settings_period(&d, 5);
    chart_settings_select(&d, 2);
    chart_settings_interval_changed(&d, "30");
    chart_settings_black_white(&d, true);
    EXPECT_EQ(by_key ? chart_settings_soft_key(&d, IDCANCEL) : chart_settings_deactivated(&d), IDCANCEL);
    EXPECT_EQ(g_settings.typWykresu1, 0u);
    EXPECT_EQ(g_settings.WW_InterwalINN1, 15u);
    EXPECT_EQ(g_settings.WW_BWcandles1, 0u);
    EXPECT_EQ(g_settings.WW_Okres1, 1u);
  }
}

}  // namespace
