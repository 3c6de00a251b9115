// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the portfolio file: the input becomes "Portfel.txt" and is loaded. A file that
// loads must hold only sound positions, write back byte for byte as read in its own form, and
// load again to the same transactions; a damaged one must leave the portfolio empty.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_files.h"
#include "market/lock.h"
#include "market/portfolio.h"
#include "frontends/headless/headless.h"

namespace {

std::string g_folder;

void set_up() {
  g_folder = fuzz_files::scratch_folder("fuzz_portfolio");
  set_portfolio_folders(g_folder.c_str(), g_folder.c_str());
}

PortfolioTransaction g_before[PORTFOLIO_TRANSACTIONS];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (set_up(), true);
  (void)ready;
  fuzz_files::write_input(g_folder, PORTFOLIO_FILE, data, size);
  if (load_portfolio() != 0) {
    if (portfolio_transaction_count() != 0) std::abort();  // damage must leave nothing
    return 0;
  }
  const int count = portfolio_transaction_count();
  for (int i = 0; i < count; ++i)
    if (!portfolio_transaction_at(i, &g_before[i])) std::abort();
  {
    MarketGuard guard(market_lock());
    for (int i = 0; i < portfolio_position_count(); ++i) {
      const PortfolioPosition* p = portfolio_position_at(i);
      if (p->quantity < 0 || p->cost < 0 || (p->quantity == 0 && p->cost != 0)) std::abort();
      InstrumentRecord r{};
      r.last_price = INT32_MAX;
      r.reference_price = 1;
      (void)portfolio_value(*p, &r, 4);
    }
  }
  if (save_portfolio() != 0 || load_portfolio() != 0 || portfolio_transaction_count() != count) std::abort();
  for (int i = 0; i < count; ++i) {
    PortfolioTransaction after;
    if (!portfolio_transaction_at(i, &after) || std::memcmp(&after, &g_before[i], sizeof after) != 0) std::abort();
  }
  return 0;
}
