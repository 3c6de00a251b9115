// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the alert file: the input becomes "Alarmy.txt" beside a watch list of a few
// instruments and is loaded. A file that loads must write back as a file that loads to the same
// alerts, and trades of the watched instruments (each held in the portfolio) then run through the
// loaded alerts.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_files.h"
#include "market/alerts.h"
#include "market/dispatch.h"
#include "market/instruments.h"
#include "market/link.h"
#include "market/lock.h"
#include "market/portfolio.h"
#include "market/quotes.h"
#include "frontends/headless/headless.h"
#include "util/file.h"

namespace {

const char* const WATCHED[] = {"KGHM", "PKOBP", "FW20", "EURPLN", "WIG20"};

void feed(const std::string& m) { process_frame(m.c_str(), static_cast<int>(m.size()), '1'); }

std::string g_folder;

void set_up() {
  g_folder = fuzz_files::scratch_folder("fuzz_alerts");
  fuzz_files::quiet_market();
  register_market_handlers();
  feed("LS");
  for (const char* c : WATCHED) feed(std::string("0L,") + c + ",PL" + c + ",IB," + c + " SA,gpw,01A");
  g_list_marks.loading = false;
  for (const char* c : WATCHED) (void)add_watch_entry(c, c);
  set_alert_folders(g_folder.c_str(), g_folder.c_str());
  // Positions held, so that a loss level has something to lose (the portfolio has no folder).
  for (const char* c : WATCHED) {
    PortfolioTransaction t{};
    std::snprintf(t.code, sizeof t.code, "%s", c);
    t.date = 20080110;
    t.side = PORTFOLIO_BUY;
    t.quantity = 10;
    t.price = 1000000;
    t.multiplier = 1;
    if (add_portfolio_transaction(t) != PortfolioRefusal::none) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (set_up(), true);
  (void)ready;
  fuzz_files::write_input(g_folder, ALERT_FILE, data, size);
  if (load_alerts() != 0) {
    if (price_alert_count() != 0) std::abort();  // damage must leave no alerts
    return 0;
  }
  PriceAlert before[sizeof WATCHED / sizeof *WATCHED];
  for (size_t i = 0; i < sizeof WATCHED / sizeof *WATCHED; ++i) (void)get_price_alert(WATCHED[i], &before[i]);
  if (save_alerts() != 0 || load_alerts() != 0) std::abort();
  for (size_t i = 0; i < sizeof WATCHED / sizeof *WATCHED; ++i) {
    PriceAlert after;
    (void)get_price_alert(WATCHED[i], &after);
    if (std::strcmp(after.code, before[i].code) != 0 || after.upper != before[i].upper ||
        after.lower != before[i].lower || after.flags != before[i].flags || after.loss != before[i].loss)
      std::abort();
  }
  for (const char* c : WATCHED) {
    feed(std::string("T2,") + c + ",093015,20080111,1,0.0001,1,,,1,1,");
    feed(std::string("T2,") + c + ",093015,20080111,2,21474836.47,1,,,1,1,");
  }
  deliver_fired_alerts();
  return 0;
}
