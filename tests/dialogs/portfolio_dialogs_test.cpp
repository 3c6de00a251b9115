// SPDX-License-Identifier: GPL-3.0-or-later
// The portfolio's dialogs over the real model: what "Dodaj transakcję" opens with, the boxes it
// refuses with a box, the sell beyond the held; and the list that deletes with a question.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dialogs/dialogs.h"
#include "dialogs/portfolio_dialogs.h"
#include "market/model_fixture.h"
#include "market/portfolio.h"
#include "market/portfolio_fixture.h"
#include "platform/platform.h"
#include "util/convert.h"
#include "util/text.h"

using namespace model_test;

namespace {

// Drives the add-transaction dialog and the transaction list as a person would: open, fill the
// boxes, press a soft key, answer the questions. Each test starts from an empty portfolio and a
// known price for two instruments, and empties the portfolio again afterwards. The results are
// read back from the model, the dialog's own fields and the message boxes that the headless
// platform records. Answers to questions are queued before the call that asks them.
class PortfolioDialogTest : public ModelTest {
 protected:
  // The base set-up comes first, since the rest needs its model. The two prices cover both
  // precisions: 13150 without extra digits shows as 131,50, and 401 with the extra digits 25 shows
  // as 4,0125. Only KGHM is put on a watch list.
  void SetUp() override {
    ModelTest::SetUp();
    clear_portfolio();
    serve_list({"KGHM", "EURPLN"});
    ASSERT_EQ(add_watch_entry("KGHM", "KGHM SA"), 1);
    MarketGuard guard(market_lock());
    find_instrument("KGHM")->last_price = 13150;
    find_instrument("KGHM")->last_price_x = NO_EXTRA_DIGITS;
    find_instrument("EURPLN")->last_price = 401;
    find_instrument("EURPLN")->last_price_x = 25;
  }
  void TearDown() override {
    clear_portfolio();
    ModelTest::TearDown();
  }
  // Gives 0 when there is no position. The quantity is copied out under the lock, so the pointer
  // into the portfolio is not used after it.
  int64_t held(const char* code) {
    MarketGuard guard(market_lock());
    const PortfolioPosition* p = portfolio_position_of(code);
    return p ? p->quantity : 0;
  }
};

TEST_F(PortfolioDialogTest, OpensWithTodayAndTheCurrentPrice) {
  AddTransactionDialog d;
  ASSERT_EQ(add_transaction_open(&d, "KGHM"), 1);
  const CalendarTime today = from_epoch_seconds(platform_utc_seconds(), true);
  char date[32];
  // The remainders bound each number to its width, at most 9999-99-99, so the text is ten
  // characters long and fits the buffer.
  std::snprintf(date, sizeof date, "%04u-%02u-%02u", today.year % 10000u, today.month % 100u, today.day % 100u);
  EXPECT_STREQ(d.date_text, date);
  EXPECT_STREQ(d.price_text, "131,50");
  EXPECT_STREQ(d.commission_text, "0");
  EXPECT_STREQ(d.multiplier_text, "1");
  EXPECT_STREQ(d.hint, "");
  // The same dialog object is opened a second time, so the open must replace the price and the
  // decimals left from KGHM.
  ASSERT_EQ(add_transaction_open(&d, "EURPLN"), 1);
  EXPECT_STREQ(d.price_text, "4,0125");
  EXPECT_EQ(d.decimals, 4);
}

TEST_F(PortfolioDialogTest, AddsOrRefusesWithABox) {
  struct Case {
    const char* name;
    bool sell;
    const char* date;
    const char* quantity;
    const char* price;
    const char* commission;
    const char* multiplier;
    int result;        // IDOK or 0
    int64_t held;      // after it
    const char* box;   // the refusal's text, "" none
  };
  // The order matters, as the cases share one portfolio: 100 bought, 10 more make 110, a sell of
  // 111 is refused, a sell of 60 leaves 50. The refusals after that must leave the 50 alone.
  const Case cases[] = {
      {"a buy", false, "2008-01-04", "100", "131,50", "19", "1", IDOK, 100, ""},
      {"a date without dashes", false, "20080104", "10", "131", "0", "1", IDOK, 110, ""},
      {"a sell beyond the held", true, "2008-01-05", "111", "131", "0", "1", 0, 110, "Sprzedaż większa niż posiadana liczba."_pl},
      {"a partial sell", true, "2008-01-05", "60", "135", "5", "1", IDOK, 50, ""},
      {"no date", false, "", "1", "1", "0", "1", 0, 50, "Nieprawidłowa data: RRRR-MM-DD."_pl},
      {"a February 30", false, "2008-02-30", "1", "1", "0", "1", 0, 50, "Nieprawidłowa data: RRRR-MM-DD."_pl},
      {"no quantity", false, "2008-01-05", "", "1", "0", "1", 0, 50, "Nieprawidłowa liczba: od 1 do 1 000 000 000."_pl},
      {"a fraction of a share", false, "2008-01-05", "1,5", "1", "0", "1", 0, 50, "Nieprawidłowa liczba: od 1 do 1 000 000 000."_pl},
      {"no price", false, "2008-01-05", "1", "", "0", "1", 0, 50, "Nieprawidłowa cena."_pl},
      {"five places", false, "2008-01-05", "1", "1,00001", "0", "1", 0, 50, "Nieprawidłowa cena."_pl},
      {"a negative commission", false, "2008-01-05", "1", "1", "-1", "1", 0, 50, "Nieprawidłowa prowizja."_pl},
      {"no multiplier", false, "2008-01-05", "1", "1", "0", "0", 0, 50, "Nieprawidłowy mnożnik: od 1 do 1 000 000."_pl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Boxes are forgotten before each case, so the count below is that of this case alone.
    headless::clear_boxes();
    AddTransactionDialog d;
    ASSERT_EQ(add_transaction_open(&d, "KGHM"), 1);
    add_transaction_set_sell(&d, c.sell);
    add_transaction_set_text(&d, TRANSACTION_CONTROL_DATE, c.date);
    add_transaction_set_text(&d, TRANSACTION_CONTROL_QUANTITY, c.quantity);
    add_transaction_set_text(&d, TRANSACTION_CONTROL_PRICE, c.price);
    add_transaction_set_text(&d, TRANSACTION_CONTROL_COMMISSION, c.commission);
    add_transaction_set_text(&d, TRANSACTION_CONTROL_MULTIPLIER, c.multiplier);
    EXPECT_EQ(add_transaction_soft_key(&d, 1), c.result);
    EXPECT_EQ(held("KGHM"), c.held);
    if (c.box[0]) {
      ASSERT_EQ(headless::box_count(), 1);
      // The recorded box carries the title "Portfel: " before the text, while the dialog's error
      // field holds the text alone.
      EXPECT_EQ(std::string(headless::box_at(0)), std::string("Portfel: ") + c.box);
      EXPECT_STREQ(d.error, c.box);
    } else {
      EXPECT_EQ(headless::box_count(), 0);
    }
  }
  AddTransactionDialog d;
  ASSERT_EQ(add_transaction_open(&d, "KGHM"), 1);
  // 100 + 10 - 60 = 50. With an empty portfolio the hint is empty, as the first test checks.
  EXPECT_STREQ(d.hint, "Posiadane: 50");
  EXPECT_EQ(add_transaction_soft_key(&d, 2), IDCANCEL);
  // Three cases were accepted, two buys and one sell; the cancelled dialog added nothing.
  EXPECT_EQ(portfolio_transaction_count(), 3);
}

TEST_F(PortfolioDialogTest, ListDeletesAfterAskingAndRefusesWhatALaterSellNeeds) {
  PortfolioTransaction t = portfolio_test::tx("KGHM", 'K', 100, "131,50", "19", 1, 20080104);
  ASSERT_EQ(add_portfolio_transaction(t), PortfolioRefusal::none);
  // The same record becomes the sell: the code, price, commission and multiplier stay as in the
  // buy.
  t.date = 20080105;
  t.side = PORTFOLIO_SELL;
  t.quantity = 40;
  ASSERT_EQ(add_portfolio_transaction(t), PortfolioRefusal::none);
  TransactionListDialog d;
  transaction_list_open(&d);
  ASSERT_EQ(d.count, 2);
  char row[TRANSACTION_ROW_CAP];
  EXPECT_STREQ(transaction_list_row(0, row, sizeof row), "2008-01-04  K  KGHM  100 × 131,50  prow. 19,00"_pl);
  headless::clear_boxes();
  // The question is asked inside the delete call, so its answer has to be waiting already.
  headless::push_answer(IDNO);
  EXPECT_EQ(transaction_list_delete(&d), 0);
  EXPECT_EQ(portfolio_transaction_count(), 2);
  // Row 0, the buy, is still selected. Without its 100 shares the sell of 40 on the next day would
  // have nothing to sell from, so even a "yes" deletes nothing.
  headless::push_answer(IDYES);
  EXPECT_EQ(transaction_list_delete(&d), 0) << "the sell needs the buy";
  EXPECT_EQ(headless::box_count(), 3);  // two questions and the refusal
  transaction_list_select(&d, 1);
  headless::push_answer(IDYES);
  EXPECT_EQ(transaction_list_delete(&d), 1);
  EXPECT_EQ(d.count, 1);
  // Row 1 was selected and is gone, so the selection has to move back to the one row left.
  EXPECT_EQ(d.selected, 0);
  EXPECT_EQ(transaction_list_soft_key(&d, 1), IDOK);
}

}  // namespace
