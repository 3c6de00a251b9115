// SPDX-License-Identifier: GPL-3.0-or-later
// The portfolio: the profit arithmetic as a table of cases, the refusals of the commands, and the
// portfolio file's round trip and damaged forms.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "market/alerts.h"
#include "market/portfolio.h"
#include "platform/platform.h"
#include "portfolio_fixture.h"
#include "model_fixture.h"
#include "util/file.h"
#include "util/text.h"

using namespace model_test;

namespace {

using portfolio_test::tx;

// Prices go in as hundredths, with the x byte holding the third and fourth decimals: quote(432,
// 88, 431, 50) is a last price of 4,3288 against a reference of 4,3150. An x of 255 means there
// are no such digits, so 1100 with 255 counts as 11,00. All other fields of the record stay zero.
InstrumentRecord quote(int32_t last, uint8_t last_x, int32_t reference, uint8_t reference_x = 255) {
  InstrumentRecord r{};
  r.last_price = last;
  r.last_price_x = last_x;
  r.reference_price = reference;
  r.reference_price_x = reference_x;
  return r;
}

// PORTFOLIO_NO_VALUE is tested before formatting, so a position that cannot be valued shows as "-"
// and cannot be mistaken for an amount. The grouping flag is false, which is why the expected
// texts read "1005,00" with nothing between the thousands.
std::string money(int64_t grosze) {
  if (grosze == PORTFOLIO_NO_VALUE) return "-";
  char out[48];
  return portfolio_money_text(grosze, false, out, sizeof out);
}

// Each row nets a list of transactions and then values the result against one quote. In the second
// row 200 pieces cost 2200,00, so selling 50 removes 550,00 of cost; the proceeds of 650,00 less
// 2,00 commission leave 98,00 realised. The other 150 keep a cost of 1650,00 and at 12,50 are
// worth 1875,00.
TEST(PortfolioArithmetic, ProfitCases) {
  struct Case {
    const char* name;
    // Listed in the order they are netted, which matters because a sell takes its cost from what
    // the earlier rows left. Three bought for 30,01 and one sold removes 10,00 (1000,33 grosze
    // rounded); selling the other two removes the remaining 20,01 against 20,00 of proceeds, hence
    // the realised -0,01.
    std::vector<PortfolioTransaction> list;
    InstrumentRecord record;
    // expected, in zł as the page writes them ("-" for no value)
    int64_t quantity;
    const char* cost;
    const char* realised;
    // The quantity at the last price times the multiplier: two futures at 2410 with multiplier 20
    // give 96400,00. A last price of 0 falls back to the reference price, while the negative price
    // codes leave no value at all.
    const char* value;
    const char* profit;
    // Profit over cost in hundredths of a percent, rounded to nearest: 95,00 on 1005,00 is 945,
    // and -510,00 on 5010,00 is -1018. It is 0 where there is no value, and also where the cost is
    // 0, as in the row whose 0,0049 purchase rounds down to nothing.
    int32_t profit_bp;
    // Measured from the reference price and not from the purchase: 100 pieces at 11,00 against
    // 10,50 give 50,00 whatever they cost. With a reference of 0 there is nothing to measure from,
    // so "-" is expected even though the position itself has a value.
    const char* day_change;
  };
  const std::vector<Case> cases = {
      {"a buy with commission", {tx("A", 'K', 100, "10", "5", 1)}, quote(1100, 255, 1050),
       100, "1005,00", "0,00", "1100,00", "95,00", 945, "50,00"},
      {"two buys, a partial sell at the average cost",
       {tx("A", 'K', 100, "10", "0", 1), tx("A", 'K', 100, "12", "0", 1), tx("A", 'S', 50, "13", "2", 1)},
       quote(1250, 255, 1250), 150, "1650,00", "98,00", "1875,00", "225,00", 1364, "0,00"},
      {"a third of a cost rounds, the last sell takes the rest",
       {tx("A", 'K', 3, "10", "0,01", 1), tx("A", 'S', 1, "10", "0", 1), tx("A", 'S', 2, "10", "0", 1)},
       quote(1000, 255, 1000), 0, "0,00", "-0,01", "0,00", "0,00", 0, "0,00"},
      {"a sell of part keeps the cost to the grosz",
       {tx("A", 'K', 3, "10", "0,01", 1), tx("A", 'S', 1, "10", "0", 1)},
       quote(1000, 255, 1000), 2, "20,01", "0,00", "20,00", "-0,01", -5, "0,00"},
      {"WIG20 futures, 20 zł a point", {tx("FW20H27", 'K', 2, "2400", "9,80", 20)}, quote(241000, 255, 239500),
       2, "96009,80", "0,00", "96400,00", "390,20", 41, "600,00"},
      {"a currency pair's fourth decimal", {tx("EURPLN", 'K', 1000, "4,3215", "0", 1)}, quote(432, 88, 431, 50),
       1000, "4321,50", "0,00", "4328,80", "7,30", 17, "13,80"},
      {"a bond in percent of 1000 zł", {tx("DS0727", 'K', 10, "101,50", "0", 10)}, quote(10200, 255, 10150),
       10, "10150,00", "0,00", "10200,00", "50,00", 49, "50,00"},
      {"no trade today: the reference stands", {tx("A", 'K', 10, "10", "0", 1)}, quote(0, 255, 1200),
       10, "100,00", "0,00", "120,00", "20,00", 2000, "0,00"},
      {"PCRO: no value", {tx("A", 'K', 10, "10", "0", 1)}, quote(-2000, 255, 1200),
       10, "100,00", "0,00", "-", "-", 0, "-"},
      {"PKC: no value", {tx("A", 'K', 10, "10", "0", 1)}, quote(-10000, 255, 1200),
       10, "100,00", "0,00", "-", "-", 0, "-"},
      {"a missing price: no value", {tx("A", 'K', 10, "10", "0", 1)}, quote(-1000, 255, 0),
       10, "100,00", "0,00", "-", "-", 0, "-"},
      {"half a grosz rounds up", {tx("A", 'K', 1, "0,0050", "0", 1)}, quote(1, 0, 0),
       1, "0,01", "0,00", "0,01", "0,00", 0, "-"},
      {"less than half a grosz rounds down", {tx("A", 'K', 1, "0,0049", "0", 1)}, quote(1, 0, 0),
       1, "0,00", "0,00", "0,01", "0,01", 0, "-"},
      {"a loss", {tx("A", 'K', 100, "50", "10", 1)}, quote(4500, 255, 4600),
       100, "5010,00", "0,00", "4500,00", "-510,00", -1018, "-100,00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PortfolioPosition p;
    // The code comes from the first transaction, so a row must keep to one instrument. The
    // assertion stops the test if netting fails, because p would then hold nothing worth
    // comparing.
    ASSERT_TRUE(portfolio_net(c.list.data(), static_cast<int>(c.list.size()), c.list[0].code, &p));
    EXPECT_EQ(p.quantity, c.quantity);
    EXPECT_EQ(money(p.cost), c.cost);
    EXPECT_EQ(money(p.realised), c.realised);
    const PortfolioValuation v = portfolio_value(p, &c.record, 2);
    EXPECT_EQ(money(v.value), c.value);
    EXPECT_EQ(money(v.profit), c.profit);
    EXPECT_EQ(v.profit_bp, c.profit_bp);
    EXPECT_EQ(money(v.day_change), c.day_change);
  }
}

// Netting must fail as soon as a sell exceeds what the same code holds: 10 bought and 11 sold is
// one too many. The second half fixes the multiplier proposed for a group and code, where the
// futures of group 01F differ by the start of their code and the option OW20X2600 in that same
// group gets 1.
TEST(PortfolioArithmetic, OversellAndDefaults) {
  const PortfolioTransaction over[] = {tx("A", 'K', 10, "1", "0", 1), tx("A", 'S', 11, "1", "0", 1)};
  PortfolioPosition p;
  EXPECT_FALSE(portfolio_net(over, 2, "A", &p));
  const PortfolioTransaction other[] = {tx("B", 'K', 10, "1", "0", 1), tx("A", 'S', 1, "1", "0", 1)};
  EXPECT_FALSE(portfolio_net(other, 2, "A", &p)) << "another code's buy holds nothing of this one";

  const struct {
    const char* group;
    const char* code;
    int32_t multiplier;
  } defaults[] = {
      {"01A", "KGHM", 1},       {"00I", "WIG20", 1},     {"01S", "ABC", 1},       {"", "EURPLN", 1},
      {"01O", "DS0727", 10},    {"01F", "FW20H27", 20},  {"01F", "FW40M27", 10},  {"01F", "FUSDH27", 10000},
      {"01F", "FEURZ26", 10000}, {"01F", "FKGHH27", 100}, {"01F", "OW20X2600", 1},
  };
  for (const auto& d : defaults) EXPECT_EQ(portfolio_default_multiplier(d.group, d.code), d.multiplier) << d.code;
}

// Prices are parsed into ten-thousandths and commissions into grosze, so "12,5" is 125000 as a
// price while "19,5" is 1950 as money. The two parsers refuse differently: a price answers 0,
// which is no valid price, but a commission may be 0 and so answers -1.
TEST(PortfolioTexts, PricesAndMoney) {
  const struct {
    const char* text;
    // The most decimals the text may have, not a number it must have: "12" passes with 2, "12,345"
    // does not, and "2400,5" is refused with 0.
    int decimals;
    int64_t price;  // 0 refused
  } prices[] = {
      {"12", 2, 120000},    {"12,5", 2, 125000},  {"12.34", 2, 123400},  {"4,3215", 4, 43215},
      {"12,345", 2, 0},     {"1 234,50", 2, 12345000}, {"0", 2, 0},    {"-5", 2, 0},
      {"abc", 2, 0},        {"1,", 2, 0},         {"21474836.47", 2, PORTFOLIO_PRICE_MAX - 99},
      {"21474837", 2, 0},   {"2400", 0, 24000000}, {"2400,5", 0, 0},
  };
  // The top rows mark the limit: 21474836.47 is 214748364700 ten-thousandths, 99 below the
  // maximum, so the two further decimals still fit above it. 21474837 lies past the maximum and is
  // refused, not clipped.
  for (const auto& p : prices) EXPECT_EQ(parse_portfolio_price(p.text, p.decimals), p.price) << p.text;
  const struct {
    const char* text;
    int64_t grosze;
  } amounts[] = {{"", 0}, {"0", 0}, {"0,00", 0}, {"19", 1900}, {"19,5", 1950}, {"9.80", 980}, {"1,234", -1}, {"-1", -1}, {"x", -1}};
  // An empty commission counts as none and gives 0, whereas a third decimal, a minus sign or a
  // letter gives -1.
  for (const auto& a : amounts) EXPECT_EQ(parse_portfolio_money(a.text), a.grosze) << a.text;
  char out[48];
  // Here the grouping flag is true, so the thousands are set apart.
  EXPECT_STREQ(portfolio_money_text(-123456789, true, out, sizeof out), "-1 234 567,89");
  EXPECT_STREQ(portfolio_money_text(5, true, out, sizeof out), "0,05");
  EXPECT_STREQ(portfolio_price_text(43215, 4, true, out, sizeof out), "4,3215");
  EXPECT_STREQ(portfolio_price_text(24000000, 0, true, out, sizeof out), "2 400");
  EXPECT_STREQ(portfolio_price_text(1234500, 2, true, out, sizeof out), "123,45");
  // The decimals argument is a minimum when writing: 1234500 is shown as 123,45, but 1234567 has
  // digits beyond the second place and keeps all four, so no part of a stored price is hidden.
  EXPECT_STREQ(portfolio_price_text(1234567, 2, true, out, sizeof out), "123,4567");
}

// Points the portfolio at the test's temporary folder, with its trace notes in a DEBUG folder
// beneath it, and empties it before and after each test. The model is set up first and taken down
// last, since the portfolio's paths are built from the model fixture's folder.
class PortfolioTest : public ModelTest {
 protected:
  std::string trace;

  void SetUp() override {
    ModelTest::SetUp();
    trace = folder + "DEBUG/";
    // Made here because the damage notes are read back from this folder.
    std::filesystem::create_directory(trace);
    set_portfolio_folders(folder.c_str(), trace.c_str());
    clear_portfolio();
  }
  void TearDown() override {
    clear_portfolio();
    set_portfolio_folders(nullptr, nullptr);
    ModelTest::TearDown();
  }
  std::string file() { return read_whole(folder + PORTFOLIO_FILE); }
  // Puts exact bytes in place of the portfolio file. Binary mode keeps line ends and zero bytes as
  // given, and the size comes from the string, so content with a NUL inside is written whole. It
  // returns nothing because the fatal assertion inside needs a void function.
  void write(const std::string& text) {
    FILE* f = std::fopen((folder + PORTFOLIO_FILE).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // Tells two cases apart: 0 is a position that was opened and sold out, -1 a code with no
  // position. The quantity is copied out while the market lock is held, so no pointer into the
  // shared portfolio outlives the guard.
  int64_t held(const char* code) {
    MarketGuard guard(market_lock());
    const PortfolioPosition* p = portfolio_position_of(code);
    return p ? p->quantity : -1;
  }
};

// The commands check the whole history by date, not just the final sum. After the accepted calls
// the order is 50 bought on the 5th, 100 bought on the 10th and 150 sold on the 12th, although
// they were entered in another order.
TEST_F(PortfolioTest, CommandsKeepDateOrderAndRefuseOversells) {
  ASSERT_EQ(add_portfolio_transaction(tx("KGHM", 'K', 100, "120", "19", 1, 20261210)), PortfolioRefusal::none);
  EXPECT_EQ(add_portfolio_transaction(tx("KGHM", 'S', 101, "130", "0", 1, 20261211)), PortfolioRefusal::oversold);
  // A sell dated before the buy sells what was not yet held.
  EXPECT_EQ(add_portfolio_transaction(tx("KGHM", 'S', 10, "130", "0", 1, 20261209)), PortfolioRefusal::oversold);
  ASSERT_EQ(add_portfolio_transaction(tx("KGHM", 'K', 50, "110", "0", 1, 20261205)), PortfolioRefusal::none);
  ASSERT_EQ(add_portfolio_transaction(tx("KGHM", 'S', 150, "130", "0", 1, 20261212)), PortfolioRefusal::none);
  EXPECT_EQ(held("KGHM"), 0);
  PortfolioTransaction first;
  ASSERT_TRUE(portfolio_transaction_at(0, &first));
  // The purchase of the 5th was entered after that of the 10th, yet stands at index 0.
  EXPECT_EQ(first.date, 20261205u);
  // Removing a buy that the sell needed is refused; the sell goes first.
  EXPECT_EQ(remove_portfolio_transaction(0), PortfolioRefusal::oversold);
  // Index 2 is the sell of 150. Once it is gone, index 0, the purchase of 50, can go too, and the
  // 100 of the 10th remain.
  EXPECT_EQ(remove_portfolio_transaction(2), PortfolioRefusal::none);
  EXPECT_EQ(remove_portfolio_transaction(0), PortfolioRefusal::none);
  EXPECT_EQ(held("KGHM"), 100);

  const struct {
    PortfolioTransaction t;
    PortfolioRefusal why;
  } refused[] = {
      {tx("", 'K', 1, "1", "0", 1), PortfolioRefusal::bad_code},
      {tx("A B", 'K', 1, "1", "0", 1), PortfolioRefusal::bad_code},
      {tx("A", 'K', 1, "1", "0", 1, 20260230), PortfolioRefusal::bad_date},
      {tx("A", 'K', 1, "1", "0", 1, 20261301), PortfolioRefusal::bad_date},
      {tx("A", 'K', 0, "1", "0", 1), PortfolioRefusal::bad_quantity},
      {tx("A", 'K', PORTFOLIO_QUANTITY_MAX + 1, "1", "0", 1), PortfolioRefusal::bad_quantity},
      {tx("A", 'K', 1, "0", "0", 1), PortfolioRefusal::bad_price},
      {tx("A", 'K', 1, "1", "-1", 1), PortfolioRefusal::bad_commission},
      {tx("A", 'K', 1, "1", "0", 0), PortfolioRefusal::bad_multiplier},
      {tx("A", 'K', 1, "1", "0", PORTFOLIO_MULTIPLIER_MAX + 1), PortfolioRefusal::bad_multiplier},
  };
  // Each row breaks one rule, so the reason returned names the check that caught it. The price "0"
  // and the commission "-1" reach the command as the parsers' refusal values, 0 and -1, and must
  // be turned down there as well.
  for (const auto& r : refused) EXPECT_EQ(add_portfolio_transaction(r.t), r.why) << r.t.code << " " << r.t.date;
  // The one left is the KGHM purchase of 100: none of the refused rows may leave a trace in the
  // list.
  EXPECT_EQ(portfolio_transaction_count(), 1);
  // A new multiplier is the instrument's: every transaction of it takes it.
  ASSERT_EQ(add_portfolio_transaction(tx("KGHM", 'K', 1, "120", "0", 5, 20261213)), PortfolioRefusal::none);
  ASSERT_TRUE(portfolio_transaction_at(0, &first));
  EXPECT_EQ(first.multiplier, 5);
  EXPECT_EQ(portfolio_multiplier_of("KGHM"), 5);
}

// Adding a transaction writes the file by itself, so the text is read without a call to save. The
// file uses a point, four places for prices and two for commissions, however the value was typed:
// "2410,5" becomes 2410.5000.
TEST_F(PortfolioTest, FileRoundTrip) {
  ASSERT_EQ(add_portfolio_transaction(tx("FW20H27", 'K', 2, "2400", "9,80", 20, 20261201)), PortfolioRefusal::none);
  ASSERT_EQ(add_portfolio_transaction(tx("EURPLN", 'K', 1000, "4,3215", "0", 1, 20261202)), PortfolioRefusal::none);
  ASSERT_EQ(add_portfolio_transaction(tx("FW20H27", 'S', 1, "2410,5", "4,90", 20, 20261203)), PortfolioRefusal::none);
  const std::string text = file();
  EXPECT_EQ(text,
            "TARVIK-PORTFOLIO 1\n"
            "FW20H27\t20261201\tK\t2\t2400.0000\t9.80\t20\n"
            "EURPLN\t20261202\tK\t1000\t4.3215\t0.00\t1\n"
            "FW20H27\t20261203\tS\t1\t2410.5000\t4.90\t20\n");
  // Clearing empties the memory but leaves the file, so the three transactions found after the
  // load must have come from disk.
  clear_portfolio();
  ASSERT_EQ(load_portfolio(), 0);
  EXPECT_EQ(portfolio_transaction_count(), 3);
  EXPECT_EQ(held("FW20H27"), 1);
  EXPECT_EQ(held("EURPLN"), 1000);
  ASSERT_EQ(save_portfolio(), 0);
  // Saving what was just loaded must give the same bytes, or the file would drift with each start.
  EXPECT_EQ(file(), text);
  // Line ends of another system and a missing file are no damage.
  write("TARVIK-PORTFOLIO 1\r\nKGHM\t20261201\tK\t1\t1.0000\t0.00\t1\r\n");
  ASSERT_EQ(load_portfolio(), 0);
  EXPECT_EQ(held("KGHM"), 1);
  std::filesystem::remove(folder + PORTFOLIO_FILE);
  ASSERT_EQ(load_portfolio(), 0);
  // KGHM was held just before, so this also shows that loading with no file empties the portfolio
  // instead of keeping the old contents.
  EXPECT_EQ(portfolio_transaction_count(), 0);
}

// A single bad line rejects the whole file: "cut short" starts with a good transaction, yet
// nothing of it is kept. Several rows break rules across lines, such as two multipliers for one
// code, dates running backwards, or 11 sold out of 10.
TEST_F(PortfolioTest, DamagedFilesStartEmptyAndAreKept) {
  const std::string head = "TARVIK-PORTFOLIO 1\n";
  const std::string good = "KGHM\t20261201\tK\t10\t1.0000\t0.00\t1\n";
  const std::vector<std::pair<const char*, std::string>> files = {
      {"no header", good},
      {"another header", "TARVIK-PORTFOLIO 2\n" + good},
      {"empty", ""},
      {"cut short", head + good + "KGHM\t2026"},
      {"six fields", head + "KGHM\t20261201\tK\t10\t1.0000\t0.00\n"},
      {"eight fields", head + "KGHM\t20261201\tK\t10\t1.0000\t0.00\t1\t1\n"},
      {"a bad date", head + "KGHM\t20261232\tK\t10\t1.0000\t0.00\t1\n"},
      {"a short date", head + "KGHM\t2026121\tK\t10\t1.0000\t0.00\t1\n"},
      {"a bad side", head + "KGHM\t20261201\tB\t10\t1.0000\t0.00\t1\n"},
      {"no quantity", head + "KGHM\t20261201\tK\t0\t1.0000\t0.00\t1\n"},
      {"a negative quantity", head + "KGHM\t20261201\tK\t-1\t1.0000\t0.00\t1\n"},
      {"a price without four places", head + "KGHM\t20261201\tK\t10\t1.00\t0.00\t1\n"},
      {"a comma", head + "KGHM\t20261201\tK\t10\t1,0000\t0.00\t1\n"},
      {"a price beyond a price field", head + "KGHM\t20261201\tK\t10\t99999999.0000\t0.00\t1\n"},
      {"a bad commission", head + "KGHM\t20261201\tK\t10\t1.0000\t0.0\t1\n"},
      {"no multiplier", head + "KGHM\t20261201\tK\t10\t1.0000\t0.00\t0\n"},
      {"two multipliers", head + good + "KGHM\t20261202\tK\t10\t1.0000\t0.00\t2\n"},
      {"out of date order", head + "KGHM\t20261202\tK\t10\t1.0000\t0.00\t1\n" + good},
      {"a sell beyond the held", head + good + "KGHM\t20261202\tS\t11\t1.0000\t0.00\t1\n"},
      {"a control byte in the code", head + "KG\x01HM\t20261201\tK\t10\t1.0000\t0.00\t1\n"},
      {"an empty code", head + "\t20261201\tK\t10\t1.0000\t0.00\t1\n"},
      {"binary", std::string("\0\xff\x13TARVIK", 9)},
      {"too long", head + std::string(PORTFOLIO_FILE_LIMIT, '#') + "\n"},
  };
  for (const auto& [name, content] : files) {
    SCOPED_TRACE(name);
    // Gives the portfolio something to lose, so that the empty result below is the work of the
    // failed load.
    ASSERT_EQ(add_portfolio_transaction(tx("PKOBP", 'K', 1, "1", "0", 1)), PortfolioRefusal::none);
    // Removes the note of the preceding row; otherwise an old note could satisfy the search below.
    std::filesystem::remove(trace + PORTFOLIO_TRACE_FILE);
    write(content);
    EXPECT_EQ(load_portfolio(), -1);
    EXPECT_EQ(portfolio_transaction_count(), 0);
    EXPECT_EQ(held("PKOBP"), -1);
    const std::string note = read_whole(trace + PORTFOLIO_TRACE_FILE);
    EXPECT_NE(note.find("Portfel.txt damaged at line"), std::string::npos) << note;
    // The next write keeps the damaged file beside it.
    ASSERT_EQ(add_portfolio_transaction(tx("PKOBP", 'K', 1, "1", "0", 1)), PortfolioRefusal::none);
    // Compared byte for byte with what was written, so the copy must preserve even the zero byte
    // of the binary row and the whole of the overlong one.
    EXPECT_EQ(read_whole(folder + PORTFOLIO_FILE + ".bad"), content);
    std::filesystem::remove(folder + PORTFOLIO_FILE + ".bad");
    clear_portfolio();
  }
  std::filesystem::remove(folder + PORTFOLIO_FILE);
  // A directory under the file's name exists but cannot be read as a file. The load must fail and
  // leave the portfolio empty. The file written by the last row has to be removed first, or the
  // directory could not be made.
  std::filesystem::create_directory(folder + PORTFOLIO_FILE);
  EXPECT_EQ(load_portfolio(), -1);
  EXPECT_EQ(portfolio_transaction_count(), 0);
}

// A file there but unreadable (a link to itself) is no damaged file: the load says why and the saves
// that follow leave it alone, for the portfolio and the price alerts alike.
TEST_F(PortfolioTest, UnreadableFilesAreToldAndLeftAlone) {
  // Routes file errors to the message box that the headless host records. The hooks are static so
  // that the pointer handed over stays good for the whole test.
  static const FileHooks hooks = {[](const char* text, bool error) {
    platform_message_box(text, "Qel v2.15", error ? MB_ICONHAND : MB_ICONEXCLAMATION);
  }};
  set_file_hooks(&hooks);
  set_alert_folders(folder.c_str(), trace.c_str());
  struct Loader {
    const char* name;
    int (*load)();
    int (*save)();
  };
  // The portfolio and the alerts go through the same steps, so both loaders are held to one
  // behaviour through plain function pointers.
  for (const Loader& l : {Loader{PORTFOLIO_FILE, load_portfolio, save_portfolio}, Loader{ALERT_FILE, load_alerts, save_alerts}}) {
    SCOPED_TRACE(l.name);
    // Boxes are counted from zero for each loader; the exact count of 1 below depends on it.
    headless::clear_boxes();
    const std::string path = folder + l.name;
    // The link's target is its own bare name, resolved in the same folder, so opening it loops and
    // fails. Unlike removed permissions, this also fails for a user who may read everything.
    ASSERT_EQ(symlink(l.name, path.c_str()), 0);
    EXPECT_EQ(l.load(), -1);
    ASSERT_EQ(headless::box_count(), 1);
    EXPECT_EQ(std::string(headless::box_at(0)),
              "Qel v2.15: "_pl + ("Nie można odczytać pliku "_pl + std::string(l.name)) + ": błąd systemu plików."_pl);
    // Saving has to fail too. Had it replaced the entry with a new file, whatever stood there
    // would be lost.
    EXPECT_EQ(l.save(), -1);
    struct stat st;
    // lstat examines the link itself, where stat would follow it and fail.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the file is as it was";
    EXPECT_FALSE(std::filesystem::exists(path + ".bad"));
    EXPECT_FALSE(std::filesystem::exists(trace + PORTFOLIO_TRACE_FILE));
    ASSERT_EQ(unlink(path.c_str()), 0);
    // With the link gone the file is simply missing, which is a normal empty start and not an
    // error.
    EXPECT_EQ(l.load(), 0);
  }
  // Detached again so that later tests do not report through this test's hooks.
  set_file_hooks(nullptr);
}

}  // namespace
