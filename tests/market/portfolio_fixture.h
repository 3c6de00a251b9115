// SPDX-License-Identifier: GPL-3.0-or-later
// A portfolio transaction as the tests write it: its price and commission as a person types them.
#pragma once

#include <cstdint>

#include "market/portfolio.h"
#include "util/text.h"

namespace portfolio_test {

// tx("KGHM", 'K', 100, "10,00", "5,00", 1): a buy of 100 at 10,00 with 5,00 zł of commission.
inline PortfolioTransaction tx(const char* code, char side, int64_t quantity, const char* price, const char* commission,
                               int32_t multiplier, uint32_t date = 20261201) {
  PortfolioTransaction t{};
  copy_text(t.code, sizeof t.code, code);
  t.date = date;
  t.side = static_cast<uint8_t>(side);
  t.quantity = quantity;
  t.price = parse_portfolio_price(price, 4);
  t.commission = parse_portfolio_money(commission);
  t.multiplier = multiplier;
  return t;
}

}  // namespace portfolio_test
