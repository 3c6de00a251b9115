// SPDX-License-Identifier: GPL-3.0-or-later
// Price alerts through the real handlers: the crossing rules as a table, the row marks, removal and
// re-arming, and the alert file's round trip and damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "market/alerts.h"
#include "market/portfolio.h"
#include "model_fixture.h"
#include "portfolio_fixture.h"
#include "util/file.h"
#include "util/text.h"

using namespace model_test;

namespace {

// Feeds quote messages to the market model and checks which price alerts fire, how rows are marked
// and what the alert file holds. The fixture installs a hook that turns each fired alert into a
// short string in a shared, locked list; a test sets levels, feeds trades or snapshots, then
// drains the list with take_fired and compares it. Alerts, hook, folders and watched rows are
// state shared with the program's model, so the fixture resets the alerts around each test. Levels
// and prices are integers in ten-thousandths, so 112.5 is 1125000. The last test needs no model
// and checks only parsing and texts.
std::mutex g_fired_lock;
std::vector<std::string> g_fired;  // "U 11210" / "L 10890": the level kind and the price

// The division drops the decimals, so a trade at 112.10 (1121000) is recorded as "U 112" and one
// at 108.90 as "L 108". The expected strings name the price that fired, not the level that was
// set.
void record_fire(const AlertEvent& e) {
  std::lock_guard<std::mutex> guard(g_fired_lock);
  g_fired.push_back(std::string(e.upper ? "U " : "L ") + std::to_string(e.price / 10000));
}

// The swap empties the list under the lock, so an event is returned by one call only and the next
// check starts from nothing.
std::vector<std::string> take_fired() {
  std::lock_guard<std::mutex> guard(g_fired_lock);
  std::vector<std::string> out;
  out.swap(g_fired);
  return out;
}

// Binary mode keeps the bytes as they are on disk, which the exact comparisons of file text rely
// on. A file that cannot be opened reads as an empty string.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream closes on return, so the text is in the file before a following load_alerts reads it.
void write_all(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The price is passed as text so that a case can put an order code such as "PKC", or nothing,
// where the number belongs.
std::string trade(const std::string& code, const std::string& price, int no) {
  return "T2," + code + ",093015,20080111," + std::to_string(no) + "," + price + ",100,,,5000,550000,";
}
std::string futures_trade(const std::string& code, const std::string& price, int no) {
  return "T3," + code + ",093015,20080111," + std::to_string(no) + "," + price + ",1,10,5000,550000,,,";
}
// Carries the last price in the sixth field, the place where trade has its price; it takes no
// trade number.
std::string snapshot(const std::string& code, const std::string& last) {
  return "CS," + code + ",7,093015,20080111," + last + ",10,20,30,,109,108,111,,,120,90,,S0,";
}

// Watches KGHM and FW20 only. PKOBP is in the served list but not watched, which the tests use for
// an instrument that must neither fire nor accept an alert.
class AlertTest : public ModelTest {
 protected:
  std::string trace;

  void SetUp() override {
    ModelTest::SetUp();
    trace = folder + "DEBUG/";
    std::filesystem::create_directory(trace);
    // Static because a pointer to it is handed over: the table has to outlive SetUp, until
    // TearDown passes null.
    static const AlertHooks hooks = {record_fire};
    set_alert_hooks(&hooks);
    set_alert_folders(folder.c_str(), trace.c_str());
    clear_alerts();
    // Drops events left in the global list by an earlier test.
    take_fired();
    serve_list({"KGHM", "PKOBP", "FW20", "EURPLN"});
    ASSERT_EQ(add_watch_entry("KGHM", "KGHM SA"), 1);
    ASSERT_EQ(add_watch_entry("FW20", "FW20 SA"), 1);
  }
  void TearDown() override {
    // Clears the alerts in memory; the file is left alone, which is why the tests can call
    // clear_alerts and then load_alerts to imitate a restart.
    clear_alerts();
    set_alert_hooks(nullptr);
    set_alert_folders(nullptr, nullptr);
    ModelTest::TearDown();
  }

  // The entry is looked up and its slot used under one hold of the market lock, so the row cannot
  // move between the two steps. Callers must not hold the lock already.
  AlertMark mark_of(const char* code) {
    MarketGuard guard(market_lock());
    return alert_mark_of_slot(watch_slot_of(find_watch_entry(code)));
  }
  std::string alert_file() { return read_all(folder + ALERT_FILE); }
};

// An empty text gives 0, which stands for no level; the table of crossing rules uses that for the
// side it leaves unset.
AlertLevel L(const char* text) { return parse_alert_level(text); }

TEST_F(AlertTest, CrossingRules) {
  struct Case {
    const char* name;
    const char* upper;   // "" none
    const char* lower;
    std::vector<std::string> messages;
    std::vector<std::string> fired;
  };
  // A level fires at or beyond its value, and no earlier price on the other side is needed: a
  // first trade at 113 fires an upper level of 112. Decimals count in full, so 4.1234 (41234)
  // stays below 4.1235 (41235).
  const std::vector<Case> cases = {
      {"rises to the upper level", "112", "", {trade("KGHM", "110.50", 1), trade("KGHM", "111.90", 2), trade("KGHM", "112.10", 3)}, {"U 112"}},
      {"falls to the lower level", "", "109", {trade("KGHM", "110", 1), trade("KGHM", "109.01", 2), trade("KGHM", "108.90", 3)}, {"L 108"}},
      {"exactly the upper level", "111", "", {trade("KGHM", "111", 1)}, {"U 111"}},
      {"exactly the lower level", "", "111", {trade("KGHM", "111.00", 1)}, {"L 111"}},
      {"a gap across the level", "111", "", {trade("KGHM", "110", 1), trade("KGHM", "118", 2)}, {"U 118"}},
      {"fires once, then disarmed", "111", "", {trade("KGHM", "112", 1), trade("KGHM", "110", 2), trade("KGHM", "113", 3)}, {"U 112"}},
      {"both levels, each once", "112", "108", {trade("KGHM", "113", 1), trade("KGHM", "107", 2), trade("KGHM", "114", 3)}, {"U 113", "L 107"}},
      {"one cent short of each level", "112", "108", {trade("KGHM", "111.99", 1), trade("KGHM", "108.01", 2)}, {}},
      {"order codes never fire", "1", "", {trade("KGHM", "PCRO", 1), trade("KGHM", "PKC", 2), snapshot("KGHM", "PKC")}, {}},
      {"a missing price never fires", "1", "", {trade("KGHM", "", 1)}, {}},
      {"a snapshot whose price crosses", "112", "", {snapshot("KGHM", "113.50")}, {"U 113"}},
      {"a futures trade", "2500", "", {futures_trade("FW20", "2499", 1), futures_trade("FW20", "2501", 2)}, {"U 2501"}},
      {"another instrument does not fire it", "100", "", {trade("PKOBP", "200", 1)}, {}},
      {"the fourth decimal counts", "4.1235", "", {trade("KGHM", "4.1234", 1), trade("KGHM", "4.1235", 2)}, {"U 4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Offset 3 skips the "T3," prefix. An alert for KGHM is set in the PKOBP case too, since that
    // case checks that another instrument's trade leaves it armed.
    const char* code = c.messages[0].compare(3, 4, "FW20") == 0 ? "FW20" : "KGHM";
    ASSERT_EQ(set_price_alert(code, L(c.upper), L(c.lower)), 1);
    // Setting a level fires nothing by itself, even when the row's last trade is already past it;
    // only a later message with a price does.
    EXPECT_EQ(mark_of(code), AlertMark::armed);
    for (const std::string& m : c.messages) feed(m);
    const std::vector<std::string> fired = take_fired();
    EXPECT_EQ(fired, c.fired);
    EXPECT_EQ(mark_of(code), fired.empty() ? AlertMark::armed : AlertMark::fired);
    // Two zero levels remove the alert. The cases share one watch list, so without this a level
    // left armed could fire in the next case.
    ASSERT_EQ(set_price_alert(code, 0, 0), 1);
    EXPECT_EQ(mark_of(code), AlertMark::none);
  }
}

TEST_F(AlertTest, SeenRearmedAndRemoved) {
  ASSERT_EQ(set_price_alert("KGHM", L("112"), 0), 1);
  feed(trade("KGHM", "113", 1));
  EXPECT_EQ(take_fired(), std::vector<std::string>{"U 113"});
  int slot;
  {
    // The guard ends with this block, before mark_of takes the same lock itself.
    MarketGuard guard(market_lock());
    slot = watch_slot_of(find_watch_entry("KGHM"));
  }
  price_alert_seen(slot);
  EXPECT_EQ(mark_of("KGHM"), AlertMark::none) << "fired, seen and no level armed";
  // Seeing an alert clears the row's mark but does not delete the alert. In the file a star after
  // a level means it has fired, and "-" means no level.
  EXPECT_NE(alert_file().find("KGHM\t112.0000*\t-\n"), std::string::npos) << alert_file();

  // Set again: armed again, and fires again.
  ASSERT_EQ(set_price_alert("KGHM", L("114"), 0), 1);
  EXPECT_EQ(mark_of("KGHM"), AlertMark::armed);
  feed(trade("KGHM", "114", 2));
  EXPECT_EQ(take_fired(), std::vector<std::string>{"U 114"});

  // The row moves with a sort and keeps its alert.
  ASSERT_EQ(set_price_alert("FW20", 0, L("2000")), 1);
  // FW20 may be able to move one way only, so either direction will do; the || stops after the
  // first success, so the row moves just once.
  ASSERT_TRUE(move_watch_entry("FW20", false) == 1 || move_watch_entry("FW20", true) == 1);
  EXPECT_EQ(mark_of("FW20"), AlertMark::armed);
  feed(futures_trade("FW20", "1999", 1));
  EXPECT_EQ(take_fired(), std::vector<std::string>{"L 1999"});

  // Removing the instrument removes its alert, in memory and in the file; watching it again brings
  // no alert back.
  ASSERT_EQ(set_price_alert("KGHM", L("200"), L("1")), 1);
  // The upper level of 200 is chosen so that the trade at 300 below would fire it if the alert
  // outlived the removal.
  ASSERT_EQ(remove_watch_entry("KGHM"), 1);
  PriceAlert a;
  EXPECT_EQ(get_price_alert("KGHM", &a), 0);
  EXPECT_EQ(alert_file().find("KGHM"), std::string::npos) << alert_file();
  ASSERT_EQ(add_watch_entry("KGHM", "KGHM SA"), 1);
  feed(trade("KGHM", "300", 3));
  EXPECT_TRUE(take_fired().empty());
  // Not watched: refused.
  EXPECT_EQ(set_price_alert("PKOBP", L("1"), 0), 0);
  EXPECT_EQ(set_price_alert("KGHM", -1, 0), 0);
}

TEST_F(AlertTest, ALevelConfirmedAsFiredStaysDisarmed) {
  // The dialog's "OK" on a fired level it did not change: kept, written as fired, never fires.
  ASSERT_EQ(set_price_alert_armed("KGHM", L("112"), L("98"), ALERT_LOWER_ARMED), 1);
  // The upper level's bit is missing from the mask, so 112 is stored as already fired and the
  // trade at 113 passes it silently, while 98 is armed and fires at 97.
  EXPECT_NE(alert_file().find("KGHM\t112.0000*\t98.0000\n"), std::string::npos) << alert_file();
  feed(trade("KGHM", "113", 1));
  feed(trade("KGHM", "97", 2));
  EXPECT_EQ(take_fired(), std::vector<std::string>{"L 97"});
  // A level that is not set is never armed, whatever the mask.
  ASSERT_EQ(set_price_alert_armed("FW20", 0, L("2000"), ALERT_UPPER_ARMED | ALERT_LOWER_ARMED), 1);
  PriceAlert a;
  ASSERT_EQ(get_price_alert("FW20", &a), 1);
  // The upper bit was passed with a level of 0 and is dropped, so a set flag implies a level to
  // compare with.
  EXPECT_EQ(a.flags, ALERT_LOWER_ARMED);
}

TEST_F(AlertTest, FileRoundTrip) {
  // Typed levels may use a comma or a point; the file is written with a point and four decimals,
  // and a comma there counts as damage.
  ASSERT_EQ(set_price_alert("KGHM", L("112.5"), L("98,25")), 1);
  ASSERT_EQ(set_price_alert("FW20", 0, L("2400")), 1);
  feed(futures_trade("FW20", "2399", 1));  // the lower level of FW20 fired: kept, disarmed
  take_fired();
  const std::string text = alert_file();
  // No save is called before this: both setting an alert and firing one rewrite the file, hence
  // the star on 2400.
  EXPECT_EQ(text, "TARVIK-ALERTS 1\nKGHM\t112.5000\t98.2500\nFW20\t-\t2400.0000*\n");

  clear_alerts();
  ASSERT_EQ(load_alerts(), 0);
  PriceAlert a;
  ASSERT_EQ(get_price_alert("KGHM", &a), 1);
  EXPECT_EQ(a.upper, 1125000);
  EXPECT_EQ(a.lower, 982500);
  EXPECT_EQ(a.flags, ALERT_UPPER_ARMED | ALERT_LOWER_ARMED);
  ASSERT_EQ(get_price_alert("FW20", &a), 1);
  EXPECT_EQ(a.lower, 24000000);
  EXPECT_EQ(a.flags, 0) << "a fired level stays disarmed across a restart";
  ASSERT_EQ(save_alerts(), 0);
  EXPECT_EQ(alert_file(), text);

  // An alert of an instrument that is not watched goes at load.
  write_all(folder + ALERT_FILE, "TARVIK-ALERTS 1\nKGHM\t1\t-\nNOPE\t2\t-\n");
  // An unwatched code is dropped without making the load fail, unlike a malformed line, which
  // rejects the whole file.
  ASSERT_EQ(load_alerts(), 0);
  EXPECT_EQ(price_alert_count(), 1);
}

// The loss level: the position held valued at each trade price against its average cost; it fires
// once at or beyond the level, never without a position, and lives in the file as a fourth field
// that a file of three fields (the older form) goes without.
TEST_F(AlertTest, PositionLossLevel) {
  // 100 at 100 zł with 10 zł of commission: the cost is 10 010 zł.
  ASSERT_EQ(add_portfolio_transaction(portfolio_test::tx("KGHM", 'K', 100, "100", "10", 1, 20080110)),
            PortfolioRefusal::none);
  // The loss level is in hundredths of a percent, so 500 is 5.00%.
  ASSERT_EQ(set_price_alert_levels("KGHM", 0, 0, 500, ALERT_LOSS_ARMED), 1);
  ASSERT_EQ(set_price_alert_levels("FW20", 0, 0, 100, ALERT_LOSS_ARMED), 1);
  EXPECT_EQ(mark_of("KGHM"), AlertMark::armed);
  // Value 9 510 against cost 10 010 is a loss of 500, or 4.995%. Rounded to two decimals that
  // would read 5.00 and fire too early, so the comparison must not round up. At 95.09 the loss is
  // 501, or 5.005%, and the level is reached.
  feed(trade("KGHM", "95.10", 1));  // 4,99% lost
  feed(futures_trade("FW20", "1", 1));  // not held: no loss to reach
  EXPECT_EQ(take_fired(), std::vector<std::string>{});
  feed(trade("KGHM", "95.09", 2));  // 5,00%
  feed(trade("KGHM", "90", 3));
  // A loss event arrives with upper false, so it is recorded like a lower level; the trade at 90
  // adds no second one.
  EXPECT_EQ(take_fired(), std::vector<std::string>{"L 95"});
  EXPECT_EQ(mark_of("KGHM"), AlertMark::fired);
  // The price levels set later keep the loss level as it stands, fired.
  ASSERT_EQ(set_price_alert("KGHM", L("120"), 0), 1);
  PriceAlert a;
  ASSERT_EQ(get_price_alert("KGHM", &a), 1);
  EXPECT_EQ(a.loss, 500);
  EXPECT_EQ(a.flags, ALERT_UPPER_ARMED);
  EXPECT_EQ(alert_file(), "TARVIK-ALERTS 1\nKGHM\t120.0000\t-\t5.00*\nFW20\t-\t-\t1.00\n");
  clear_alerts();
  ASSERT_EQ(load_alerts(), 0);
  ASSERT_EQ(get_price_alert("FW20", &a), 1);
  EXPECT_EQ(a.loss, 100);
  EXPECT_EQ(a.flags, ALERT_LOSS_ARMED);
  ASSERT_EQ(get_price_alert("KGHM", &a), 1);
  EXPECT_EQ(a.loss, 500);
  EXPECT_EQ(a.flags, ALERT_UPPER_ARMED);
  // Damaged loss fields.
  for (const char* bad : {"KGHM\t-\t-\t-\n", "KGHM\t-\t-\t0.00\n", "KGHM\t-\t-\t5.001\n", "KGHM\t-\t-\t5,00\n",
                          "KGHM\t-\t-\t1000.01\n", "KGHM\t1\t-\t5.00\t1\n"}) {
    // A missing loss level is written by leaving the field out, so "-" or 0.00 in fourth place is
    // damage, as is a fifth field.
    write_all(folder + ALERT_FILE, std::string("TARVIK-ALERTS 1\n") + bad);
    EXPECT_EQ(load_alerts(), -1) << bad;
  }
  EXPECT_EQ(set_price_alert_levels("KGHM", 0, 0, ALERT_LOSS_MAX + 1, ALERT_LOSS_ARMED), 0);
  EXPECT_EQ(set_price_alert_levels("KGHM", 0, 0, -1, ALERT_LOSS_ARMED), 0);
  // Drops the position so that later tests do not value their trades against it.
  clear_portfolio();
}

TEST_F(AlertTest, DamagedFilesGiveNoAlertsAndATraceLine) {
  // One bad line rejects the whole file, including good lines before it. The binary case gives its
  // length because the text starts with a zero byte, which would otherwise end it at once.
  const std::vector<std::pair<const char*, std::string>> files = {
      {"no header", "KGHM\t1\t-\n"},
      {"another header", "TARVIK-ALERTS 2\nKGHM\t1\t-\n"},
      {"empty", ""},
      {"cut short", "TARVIK-ALERTS 1\nKGHM\t1\t-\nFW20\t2"},
      {"two fields", "TARVIK-ALERTS 1\nKGHM\t1\n"},
      {"four fields", "TARVIK-ALERTS 1\nKGHM\t1\t-\t-\n"},
      {"no level at all", "TARVIK-ALERTS 1\nKGHM\t-\t-\n"},
      {"a negative level", "TARVIK-ALERTS 1\nKGHM\t-5\t-\n"},
      {"five decimals", "TARVIK-ALERTS 1\nKGHM\t1.00001\t-\n"},
      {"a comma", "TARVIK-ALERTS 1\nKGHM\t1,5\t-\n"},
      {"too big", "TARVIK-ALERTS 1\nKGHM\t99999999999\t-\n"},
      {"twice", "TARVIK-ALERTS 1\nKGHM\t1\t-\nKGHM\t2\t-\n"},
      {"a control byte in the code", "TARVIK-ALERTS 1\nKG\x01HM\t1\t-\n"},
      {"an empty code", "TARVIK-ALERTS 1\n\t1\t-\n"},
      {"binary", std::string("\0\xff\x13TARVIK", 9)},
      {"longer than any alert file", "TARVIK-ALERTS 1\n" + std::string(ALERT_FILE_LIMIT, '#') + "\n"},
  };
  for (const auto& [name, content] : files) {
    SCOPED_TRACE(name);
    // This alert shows that a failed load also empties what was in memory. It has to be set before
    // the bad content is written, because setting an alert rewrites the file.
    ASSERT_EQ(set_price_alert("KGHM", L("5"), 0), 1);
    // Removed so that the note read below can only come from this load.
    std::filesystem::remove(trace + ALERT_TRACE_FILE);
    write_all(folder + ALERT_FILE, content);
    EXPECT_EQ(load_alerts(), -1);
    EXPECT_EQ(price_alert_count(), 0);
    EXPECT_EQ(mark_of("KGHM"), AlertMark::none);
    const std::string note = read_all(trace + ALERT_TRACE_FILE);
    EXPECT_NE(note.find("Alarmy.txt damaged at line"), std::string::npos) << note;
    // The next write keeps the damaged file beside.
    ASSERT_EQ(set_price_alert("KGHM", L("7"), 0), 1);
    EXPECT_EQ(read_all(folder + ALERT_FILE + ".bad"), content);
    // Removed so that the next case finds only its own copy.
    std::filesystem::remove(folder + ALERT_FILE + ".bad");
  }
  // A folder in the file's place is damage too, and nothing is written over it.
  std::filesystem::remove(folder + ALERT_FILE);
  // The last case left a file of this name, and a folder cannot be created while it is there.
  std::filesystem::create_directory(folder + ALERT_FILE);
  EXPECT_EQ(load_alerts(), -1);
  EXPECT_EQ(price_alert_count(), 0);
}

TEST(AlertTexts, LevelsAndEvents) {
  // A result of 0 means both "no level" and "refused". The largest accepted value here,
  // 21474836.47, becomes 214748364700, which does not fit 32 bits, so a level needs a wider type.
  const std::vector<std::pair<const char*, AlertLevel>> levels = {
      {"1", 10000}, {"1.5", 15000}, {"0,01", 100}, {"4.1235", 41235}, {"21474836.47", 214748364700},
      {"0", 0}, {"", 0}, {"-1", 0}, {"1.", 0}, {".5", 0}, {"1.23456", 0}, {"1e3", 0}, {"12 ", 0},
      {"21474836.4800", 0},
  };
  for (const auto& [text, level] : levels) EXPECT_EQ(parse_alert_level(text), level) << text;
  char out[48];
  EXPECT_STREQ(alert_price_text(1125000, 2, ',', out, sizeof out), "112,50");
  // The decimals asked for are a minimum: 1125010 has a non-zero fourth decimal, so all four are
  // shown rather than a rounded price.
  EXPECT_STREQ(alert_price_text(1125010, 2, ',', out, sizeof out), "112,5010");
  EXPECT_STREQ(alert_price_text(41235, 4, '.', out, sizeof out), "4.1235");

  AlertEvent e{};
  std::strcpy(e.code, "KGHM");
  e.price = 1315000;
  e.level = 1300000;
  e.upper = true;
  e.decimals = 2;
  e.time = {2008, 1, 5, 11, 10, 15, 2, 0};
  char summary[128], body[160];
  alert_event_texts(e, summary, sizeof summary, body, sizeof body);
  // The summary carries the price that fired, 131,50, and the body the level it reached, 130,00,
  // both with the event's two decimals.
  EXPECT_STREQ(summary, "KGHM 131,50");
  EXPECT_STREQ(body, "Kurs osiągnął górny poziom 130,00 o 10:15:02"_pl);
}

}  // namespace
