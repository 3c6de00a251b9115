// SPDX-License-Identifier: GPL-3.0-or-later
// The portfolio's pages from the main menu: a buy typed into "Dodaj transakcję" (the current price
// offered), the list that shows it, and the page "Portfel" with the painter's picture.
// The market's headers name a member "slots", which Qt's keywords would take: they come first.
#include "market/dispatch.h"
#include "market/instruments.h"
#include "market/lock.h"
#include "market/portfolio.h"

#include "dialogs/dialogs.h"
#include "frontends/qt/portfolio_pages.h"
#include "frontends/qt/qt_host.h"
#include "platform/platform.h"
#include "qt/qt_fixture.h"
#include "util/text.h"
#include "views/quote_table.h"

namespace {

using namespace qt_test;

// Drives the portfolio pages through the main menu. The fixture feeds one instrument, puts it on
// the watch list, prices it and selects it; the test then opens three pages in turn, each handled
// and closed in a callback. The list page shows the transaction entered on the first page, so the
// order of the steps matters.
void feed(const char* body) { process_frame(body, static_cast<int>(std::strlen(body)), '1'); }
QString utf8(const char* cp1250) { return qt_text(cp1250); }

class QtPortfolio : public QtProgram {
 protected:
  void SetUp() override {
    QtProgram::SetUp();
    clear_portfolio();
    feed("LS");
    feed("0L,KGHM,PLKGHM,IB,KGHM Polska Miedz,gpw,01A");
    feed("LE");
    ASSERT_EQ(add_watch_entry("KGHM", "KGHM Polska Miedz"), 1);
    {
      // Held for the record, the slot lookup and the selection, and released at the end of this
      // block, before the view calls.
      MarketGuard guard(market_lock());
      InstrumentRecord* r = find_instrument("KGHM");
      r->last_price = 13150;
      r->last_price_x = NO_EXTRA_DIGITS;
      set_table_selection(watch_slot_of(find_watch_entry("KGHM")));
    }
    switch_view(0);
    window_->relayout();
  }
  void TearDown() override {
    QtProgram::TearDown();
    clear_portfolio();
  }
};

TEST_F(QtPortfolio, BuyTypedListedAndShown) {
  run_from_menu(window_, utf8("Dodaj transakcję..."_pl), [&](PageWidget* page) {
    auto* p = qobject_cast<AddTransactionPage*>(page);
    // A failed ASSERT here leaves only the lambda; the test body goes on after it.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->caption->text(), utf8("Dodaj transakcję: KGHM"_pl));
    EXPECT_EQ(p->boxes[2]->text(), QStringLiteral("131,50"));  // the current price offered
    p->boxes[0]->setText(QStringLiteral("2008-01-04"));
    p->boxes[1]->setText(QStringLiteral("100"));
    p->boxes[3]->setText(QStringLiteral("19"));
    p->ok->click();
  });
  ASSERT_EQ(portfolio_transaction_count(), 1);
  PortfolioTransaction t;
  ASSERT_TRUE(portfolio_transaction_at(0, &t));
  EXPECT_EQ(t.date, 20080104u);
  EXPECT_EQ(t.quantity, 100);
  // Box 2 was left as offered, so 131,50 is stored in ten-thousandths: 131.50 × 10000 = 1315000.
  EXPECT_EQ(t.price, 1315000);
  // Commission is kept in hundredths, unlike the price: 19 becomes 1900.
  EXPECT_EQ(t.commission, 1900);
  run_from_menu(window_, QStringLiteral("Lista transakcji..."), [&](PageWidget* page) {
    auto* p = qobject_cast<TransactionListPage*>(page);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->list->count(), 1);
    EXPECT_EQ(p->list->item(0)->text(), utf8("2008-01-04  K  KGHM  100 × 131,50  prow. 19,00"_pl));
    p->ok->click();
  });
  run_from_menu(window_, utf8("Pokaż portfel"_pl), [&](PageWidget* page) {
    auto* p = qobject_cast<PortfolioPage*>(page);
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(p->picture->pixmap().isNull());
    // Integer division rounds the viewport's width down to a whole multiple of the zoom: 805 at
    // zoom 2 gives 804.
    EXPECT_EQ(p->picture->pixmap().width(), p->area->viewport()->width() / p->zoom() * p->zoom());
    p->ok->click();
  });
}

}  // namespace
