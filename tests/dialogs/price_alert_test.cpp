// SPDX-License-Identifier: GPL-3.0-or-later
// The price-alert dialog's logic over the real model: start values, the instrument's decimals,
// refused boxes, clearing both, and "Anuluj".
#include <gtest/gtest.h>

#include "dialogs/dialogs.h"
#include "dialogs/price_alert.h"
#include "market/model_fixture.h"

using namespace model_test;

namespace {

class PriceAlertDialogTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    clear_alerts();
    serve_list({"KGHM", "EURPLN", "NEW"});
    ASSERT_EQ(add_watch_entry("KGHM", "KGHM SA"), 1);
    ASSERT_EQ(add_watch_entry("EURPLN", "EUR/PLN"), 1);
    ASSERT_EQ(add_watch_entry("NEW", "NEW SA"), 1);
    MarketGuard guard(market_lock());
    find_instrument("KGHM")->last_price = 13150;
    find_instrument("KGHM")->last_price_x = NO_EXTRA_DIGITS;
    find_instrument("EURPLN")->last_price = 401;
    find_instrument("EURPLN")->last_price_x = 25;
    find_instrument("NEW")->last_price = PRICE_PCRO;
    find_instrument("NEW")->theoretical_open = 2050;
    find_instrument("NEW")->theoretical_open_x = NO_EXTRA_DIGITS;
  }
  void TearDown() override {
    clear_alerts();
    ModelTest::TearDown();
  }
};

TEST_F(PriceAlertDialogTest, StartsWithTheCurrentPriceInTheInstrumentsDecimals) {
  struct Row {
    const char* code;
    const char* start;
    int decimals;
  } rows[] = {{"KGHM", "131,50", 2}, {"EURPLN", "4,0125", 4}, {"NEW", "20,50", 2}};
  for (const Row& r : rows) {
    PriceAlertDialog d;
    ASSERT_EQ(price_alert_open(&d, r.code), 1);
    EXPECT_STREQ(d.upper_text, r.start) << r.code;
    EXPECT_STREQ(d.lower_text, r.start) << r.code;
    EXPECT_EQ(d.decimals, r.decimals) << r.code;
  }
  PriceAlertDialog d;
  EXPECT_EQ(price_alert_open(&d, "PKOBP"), 0) << "not watched";
}

TEST_F(PriceAlertDialogTest, OkSetsRefusesClearsAndCancelKeeps) {
  PriceAlertDialog d;
  ASSERT_EQ(price_alert_open(&d, "KGHM"), 1);
  price_alert_set_text(&d, ALERT_CONTROL_UPPER, "140");
  price_alert_set_text(&d, ALERT_CONTROL_LOWER, "");
  EXPECT_EQ(price_alert_soft_key(&d, 1), IDOK);
  PriceAlert a;
  ASSERT_EQ(get_price_alert("KGHM", &a), 1);
  EXPECT_EQ(a.upper, parse_alert_level("140"));
  EXPECT_EQ(a.lower, 0);
  // Reopened: the level set is shown, the empty one starts at the price.
  ASSERT_EQ(price_alert_open(&d, "KGHM"), 1);
  EXPECT_STREQ(d.upper_text, "140,00");
  EXPECT_STREQ(d.lower_text, "131,50");
  // Texts a level cannot be: the dialog stays open and says why, nothing changes.
  for (const char* bad : {"abc", "131,505", "-5", "0", "1,2,3"}) {
    price_alert_set_text(&d, ALERT_CONTROL_LOWER, bad);
    EXPECT_EQ(price_alert_soft_key(&d, 1), 0) << bad;
    EXPECT_NE(d.error[0], 0) << bad;
    EXPECT_EQ(price_alert_deactivated(&d), IDCANCEL);
  }
  ASSERT_EQ(get_price_alert("KGHM", &a), 1);
  EXPECT_EQ(a.lower, 0);
  // "Anuluj" keeps the alert as it was.
  price_alert_set_text(&d, ALERT_CONTROL_LOWER, "120");
  EXPECT_EQ(price_alert_soft_key(&d, 2), IDCANCEL);
  ASSERT_EQ(get_price_alert("KGHM", &a), 1);
  EXPECT_EQ(a.lower, 0);
  // Clearing both removes it.
  ASSERT_EQ(price_alert_open(&d, "KGHM"), 1);
  price_alert_clear(&d);
  EXPECT_EQ(price_alert_soft_key(&d, 1), IDOK);
  EXPECT_EQ(price_alert_deactivated(&d), 0);
  EXPECT_EQ(get_price_alert("KGHM", &a), 0);
  // Four decimals for a currency pair.
  ASSERT_EQ(price_alert_open(&d, "EURPLN"), 1);
  price_alert_set_text(&d, ALERT_CONTROL_UPPER, "4,0200");
  price_alert_set_text(&d, ALERT_CONTROL_LOWER, "3.99");
  EXPECT_EQ(price_alert_soft_key(&d, 1), IDOK);
  ASSERT_EQ(get_price_alert("EURPLN", &a), 1);
  EXPECT_EQ(a.upper, 40200);
  EXPECT_EQ(a.lower, 39900);
}

}  // namespace
