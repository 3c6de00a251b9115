// SPDX-License-Identifier: GPL-3.0-or-later
// The price-alert dialog's logic over the real model: empty boxes with the price as a hint, the
// instrument's decimals, a fired level shown and kept disarmed, refused boxes, clearing both, and
// "Anuluj".
#include <gtest/gtest.h>

#include "dialogs/dialogs.h"
#include "dialogs/price_alert.h"
#include "market/model_fixture.h"
#include "util/text.h"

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

TEST_F(PriceAlertDialogTest, OpensEmptyWithTheCurrentPriceAsHintInTheInstrumentsDecimals) {
  struct Row {
    const char* code;
    const char* hint;
    int decimals;
  } rows[] = {{"KGHM", "Kurs: 131,50", 2}, {"EURPLN", "Kurs: 4,0125", 4}, {"NEW", "Kurs: 20,50", 2}};
  for (const Row& r : rows) {
    PriceAlertDialog d;
    ASSERT_EQ(price_alert_open(&d, r.code), 1);
    EXPECT_STREQ(d.upper_text, "") << r.code;
    EXPECT_STREQ(d.lower_text, "") << r.code;
    EXPECT_STREQ(d.hint, r.hint) << r.code;
    EXPECT_EQ(d.decimals, r.decimals) << r.code;
    EXPECT_STREQ(price_alert_label(&d, ALERT_CONTROL_UPPER), "Górny poziom:"_pl);
    // "OK" on what it opened with sets nothing that could fire at the next trade.
    EXPECT_EQ(price_alert_soft_key(&d, 1), IDOK) << r.code;
    PriceAlert a;
    EXPECT_EQ(get_price_alert(r.code, &a), 0) << r.code;
  }
  {
    MarketGuard guard(market_lock());
    find_instrument("NEW")->theoretical_open = -1000;
  }
  PriceAlertDialog d;
  ASSERT_EQ(price_alert_open(&d, "NEW"), 1);
  EXPECT_STREQ(d.hint, "") << "no price, no hint";
  EXPECT_EQ(price_alert_open(&d, "PKOBP"), 0) << "not watched";
}

TEST_F(PriceAlertDialogTest, AFiredLevelShowsFiredAndStaysDisarmedUntilANewOneIsTyped) {
  PriceAlertDialog d;
  ASSERT_EQ(price_alert_open(&d, "KGHM"), 1);
  price_alert_set_text(&d, ALERT_CONTROL_UPPER, "140");
  price_alert_set_text(&d, ALERT_CONTROL_LOWER, "120");
  ASSERT_EQ(price_alert_soft_key(&d, 1), IDOK);
  feed("T2,KGHM,093015,20080111,1,141,100,,,5000,550000,");  // the upper level fires
  PriceAlert a;
  ASSERT_EQ(get_price_alert("KGHM", &a), 1);
  ASSERT_EQ(a.flags & (ALERT_UPPER_ARMED | ALERT_LOWER_ARMED), ALERT_LOWER_ARMED);

  ASSERT_EQ(price_alert_open(&d, "KGHM"), 1);
  EXPECT_STREQ(d.upper_text, "140,00");
  EXPECT_TRUE(d.upper_fired);
  EXPECT_FALSE(d.lower_fired);
  EXPECT_STREQ(price_alert_label(&d, ALERT_CONTROL_UPPER), "Górny poziom (wyzwolony):"_pl);
  EXPECT_STREQ(price_alert_label(&d, ALERT_CONTROL_LOWER), "Dolny poziom:");
  // "OK" with the boxes as shown (a back-end hands their texts over again) keeps it fired: the
  // price is still above it.
  price_alert_set_text(&d, ALERT_CONTROL_UPPER, "140,00");
  price_alert_set_text(&d, ALERT_CONTROL_LOWER, "120,00");
  ASSERT_EQ(price_alert_soft_key(&d, 1), IDOK);
  ASSERT_EQ(get_price_alert("KGHM", &a), 1);
  EXPECT_EQ(a.upper, parse_alert_level("140"));
  EXPECT_EQ(a.flags & (ALERT_UPPER_ARMED | ALERT_LOWER_ARMED), ALERT_LOWER_ARMED);
  ASSERT_EQ(price_alert_open(&d, "KGHM"), 1);
  EXPECT_TRUE(d.upper_fired) << "still fired on the next opening";

  // A level typed anew is armed; so is one the clear button emptied and the person typed again.
  price_alert_set_text(&d, ALERT_CONTROL_UPPER, "150");
  EXPECT_FALSE(d.upper_fired);
  EXPECT_STREQ(price_alert_label(&d, ALERT_CONTROL_UPPER), "Górny poziom:"_pl);
  ASSERT_EQ(price_alert_soft_key(&d, 1), IDOK);
  ASSERT_EQ(get_price_alert("KGHM", &a), 1);
  EXPECT_EQ(a.flags & (ALERT_UPPER_ARMED | ALERT_LOWER_ARMED), ALERT_UPPER_ARMED | ALERT_LOWER_ARMED);
  feed("T2,KGHM,093016,20080111,2,119,100,,,5000,550000,");  // now the lower one
  ASSERT_EQ(price_alert_open(&d, "KGHM"), 1);
  EXPECT_TRUE(d.lower_fired);
  price_alert_clear(&d);
  EXPECT_FALSE(d.lower_fired);
  price_alert_set_text(&d, ALERT_CONTROL_LOWER, "120,00");
  ASSERT_EQ(price_alert_soft_key(&d, 1), IDOK);
  ASSERT_EQ(get_price_alert("KGHM", &a), 1);
  EXPECT_EQ(a.flags & (ALERT_UPPER_ARMED | ALERT_LOWER_ARMED), ALERT_LOWER_ARMED);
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
  // Reopened: the level set is shown, the other box stays empty.
  ASSERT_EQ(price_alert_open(&d, "KGHM"), 1);
  EXPECT_STREQ(d.upper_text, "140,00");
  EXPECT_STREQ(d.lower_text, "");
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

namespace {

// The third box: the position's loss in percent, at most two places; an empty box sets none, and
// a level that fired is shown so and stays disarmed when confirmed unchanged.
TEST_F(PriceAlertDialogTest, LossBoxSetsThePositionsLossLevel) {
  PriceAlertDialog d;
  ASSERT_EQ(price_alert_open(&d, "KGHM"), 1);
  EXPECT_STREQ(price_alert_label(&d, ALERT_CONTROL_LOSS), "Strata pozycji %:");
  for (const char* bad : {"5,001", "-1", "abc", "1000,01"}) {
    price_alert_set_text(&d, ALERT_CONTROL_LOSS, bad);
    EXPECT_EQ(price_alert_soft_key(&d, 1), 0) << bad;
    EXPECT_STRNE(d.error, "") << bad;
  }
  price_alert_set_text(&d, ALERT_CONTROL_LOSS, "7,5");
  ASSERT_EQ(price_alert_soft_key(&d, 1), IDOK);
  PriceAlert a;
  ASSERT_EQ(get_price_alert("KGHM", &a), 1);
  EXPECT_EQ(a.loss, 750);
  EXPECT_EQ(a.flags, ALERT_LOSS_ARMED);
  ASSERT_EQ(set_price_alert_levels("KGHM", 0, 0, 750, 0), 1);  // as after it fired
  ASSERT_EQ(price_alert_open(&d, "KGHM"), 1);
  EXPECT_STREQ(d.loss_text, "7,50");
  EXPECT_STREQ(price_alert_label(&d, ALERT_CONTROL_LOSS), "Strata pozycji % (wyzwolona):");
  ASSERT_EQ(price_alert_soft_key(&d, 1), IDOK);
  ASSERT_EQ(get_price_alert("KGHM", &a), 1);
  EXPECT_EQ(a.flags, 0);
  ASSERT_EQ(price_alert_open(&d, "KGHM"), 1);
  price_alert_clear(&d);
  ASSERT_EQ(price_alert_soft_key(&d, 1), IDOK);
  EXPECT_EQ(get_price_alert("KGHM", &a), 0);
}

}  // namespace
