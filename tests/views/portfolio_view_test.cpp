// SPDX-License-Identifier: GPL-3.0-or-later
// The page "Portfel": goldens at a handheld's and a desktop's width (and the colour-blind palette),
// and the texts of one position as the table and the information view take them.
#include <gtest/gtest.h>

#include <vector>

#include "golden.h"
#include "market/portfolio.h"
#include "market/portfolio_fixture.h"
#include "views/portfolio_view.h"
#include "views_fixture.h"

using namespace views_test;

namespace {

void select_code(const char* code) { ASSERT_EQ(select_instrument_by_name(code), 1) << code; }

// A transaction with the instrument's own multiplier.
PortfolioTransaction held(const char* code, char side, int64_t quantity, const char* price, const char* commission,
                          uint32_t date) {
  return portfolio_test::tx(code, side, quantity, price, commission, portfolio_multiplier_of(code), date);
}

// The fixture model with a portfolio: a gain, a futures gain at 20 zł a point, a currency pair's
// loss, an order code without value, one sold out (realised only), and one not watched at all.
void build_portfolio() {
  build_fixture_model();
  const PortfolioTransaction list[] = {
      held("KGHM", 'K', 100, "118", "19", 20080102),      held("FW20M08", 'K', 2, "2430", "9,80", 20080102),
      held("EURPLN", 'K', 10000, "4,3500", "0", 20080103), held("PKOBP", 'K', 50, "40", "5", 20080103),
      held("ORLEN", 'K', 10, "50", "0", 20080103),         held("ORLEN", 'S', 10, "53", "1", 20080104),
      held("KGHM", 'S', 40, "121", "8", 20080104),         held("NIEMA", 'K', 5, "10", "0", 20080104),
  };
  for (const PortfolioTransaction& t : list) ASSERT_EQ(add_portfolio_transaction(t), PortfolioRefusal::none) << t.code;
}

void expect_page(int width, const char* name) {
  std::vector<uint8_t> rgb;
  int h = 0;
  portfolio_page_rgb(width, 0, &rgb, &h);
  EXPECT_TRUE(matches_golden(TARVIK_SOURCE_DIR "/tests/views/golden", name, rgb.data(), width, h));
}

TEST(PortfolioPage, Golden) {
  build_portfolio();
  expect_page(240, "portfolio_240");
  expect_page(480, "portfolio_480");
  g_settings.Paleta = 1;
  expect_page(240, "portfolio_240_colour_blind");
}

TEST(PortfolioPage, EmptyPortfolio) {
  reset_model();
  expect_page(240, "portfolio_empty");
}

TEST(PortfolioPage, PositionTexts) {
  build_portfolio();
  MarketGuard guard(market_lock());
  PositionTexts x;
  ASSERT_TRUE(position_texts("KGHM", &x));
  // 60 left of 100 bought at 118 with 19 zł: the cost 11819 × 0,6 = 7091,40.
  EXPECT_STREQ(x.quantity, "60");
  EXPECT_STREQ(x.average, "118,19");
  EXPECT_STREQ(x.price, "123,50");
  EXPECT_STREQ(x.value, "7 410,00");
  EXPECT_STREQ(x.profit, "+318,60");
  EXPECT_STREQ(x.profit_pct, "+4,49%");
  EXPECT_STREQ(x.day_change, "+210,00");
  ASSERT_TRUE(position_texts("FW20M08", &x));
  EXPECT_STREQ(x.price, "2 450");
  EXPECT_STREQ(x.value, "98 000,00");
  ASSERT_TRUE(position_texts("PKOBP", &x));
  EXPECT_STREQ(x.price, "PCRO");
  EXPECT_STREQ(x.value, "");
  EXPECT_FALSE(x.valued);
  EXPECT_FALSE(position_texts("ORLEN", &x)) << "sold out: nothing held";
  EXPECT_FALSE(position_texts("TPSA", &x));
}

}  // namespace

namespace {

// The table's additional column with the profit (coloured by its sign) and with the value: blank
// where nothing is held, where the price is an order code, and for a position sold out.
TEST(PortfolioPage, AdditionalColumnGolden) {
  build_portfolio();
  PanelSheet sheet(320);
  for (int code : {COLUMN_PROFIT, COLUMN_VALUE})
    for (int w : {240, 480})
      sheet.add(w, 320, VIEW_TABLE, [code] {
        g_settings.typKolDodatkowa = static_cast<uint16_t>(code);
        g_table.first_row = 0;
        set_table_selection(0);
      });
  EXPECT_TRUE(sheet.matches("table_portfolio_column"));
}

}  // namespace

namespace {

// The information view of a held instrument gains its position under the quote's rows, at the
// sixteen-row and at the compact layout; one not held keeps the view as it was.
TEST(PortfolioPage, InformationViewGolden) {
  build_portfolio();
  PanelSheet sheet(320);
  sheet.add(240, 320, VIEW_INFO, [] { select_code("KGHM"); });
  sheet.add(176, 320, VIEW_INFO, [] { select_code("EURPLN"); });
  sheet.add(240, 320, VIEW_INFO, [] { select_code("TPSA"); });
  EXPECT_TRUE(sheet.matches("information_position"));
}

}  // namespace
