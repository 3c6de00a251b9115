// SPDX-License-Identifier: GPL-3.0-or-later
// CSV export: the price and time fields as a table, the three files read back by Python's csv
// module and compared value by value with the model (names with commas, quotes and Polish letters
// among them), the default names and a failed write said in a box.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "chart/chart.h"
#include "chart/chart_history.h"
#include "market/model_fixture.h"
#include "shell/csv_export.h"
#include "util/file.h"
#include "util/format.h"
#include "util/settings.h"
#include "util/text.h"
#include "views/quote_table.h"

using namespace model_test;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Turns one cell of the helper's output back into bytes, two hex digits a byte: "4b47" gives "KG",
// and "-" is an empty cell. Because cells travel as hex, a space, comma or line break inside one
// cannot be mistaken for the separators that python_rows splits at.
std::string unhex(const std::string& h) {
  if (h == "-") return "";
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

// The file as Python's csv module reads it; fails the test when Python refuses it.
Rows python_rows(const std::string& path) {
  // The quotes keep a path with spaces in one argument, and the error stream is joined to the
  // output so that a refusal by Python shows up in the failure message.
  const std::string command =
      "python3 " + std::string(TARVIK_SOURCE_DIR) + "/tests/shell/csv_read.py '" + path + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  EXPECT_NE(p, nullptr);
  if (!p) return {};
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) output.append(buffer, n);
  // The exit status tells whether Python accepted the file; when it did not, the output holds its
  // complaint rather than rows.
  EXPECT_EQ(pclose(p), 0) << output;
  Rows rows;
  size_t start = 0, end;
  // Each line is one row and counts only once its '\n' is found.
  while ((end = output.find('\n', start)) != std::string::npos) {
    std::vector<std::string> row;
    std::string line = output.substr(start, end - start), cell;
    size_t s = 0, e;
    while ((e = line.find(' ', s)) != std::string::npos) {
      row.push_back(unhex(line.substr(s, e - s)));
      s = e + 1;
    }
    // The last cell has no space after it, so the loop leaves it over: "4b -" gives "K" in the
    // loop and the empty cell here.
    row.push_back(unhex(line.substr(s)));
    rows.push_back(row);
    start = end + 1;
  }
  return rows;
}

// Column of a header name; -1 when missing.
int column(const Rows& rows, const std::string& name) {
  // Reads the header row, so the caller must have at least one row.
  for (size_t i = 0; i < rows[0].size(); ++i)
    if (rows[0][i] == name) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> g_boxes;
// Takes the place of the message box. The text is turned into UTF-8 so that it compares with the
// literals of this source.
void record_box(const char* text, bool) {
  g_boxes.push_back(utf8_of(text));
}

// Epoch seconds of a Polish local time in 2008, by default on 11 January, the day of the fixture's
// quote and trades.
uint32_t at(int hour, int minute, int second, int month = 1, int day = 11) {
  return to_epoch_seconds(CalendarTime{2008, static_cast<uint16_t>(month), 0, static_cast<uint16_t>(day),
                                       static_cast<uint16_t>(hour), static_cast<uint16_t>(minute),
                                       static_cast<uint16_t>(second), 0},
                          false);
}

TEST(CsvFields, PricesAndTimes) {
  // Prices are whole hundredths, and the extra value adds a third and fourth decimal: 13150 with 7
  // is "131.5007" even when two decimals are asked for. Zero without extra digits means no price
  // and gives an empty cell, while 0 with 50 is "0.0050". The sign belongs to the whole number, so
  // -1234 with 5 is "-12.3405" and -5 keeps its minus before a zero. Order codes come out by name.
  struct Case {
    int32_t price;
    uint8_t extra;
    int decimals;
    const char* text;
  } cases[] = {
      {13150, NO_EXTRA_DIGITS, 2, "131.50"}, {13150, NO_EXTRA_DIGITS, 4, "131.5000"},
      {13150, 7, 2, "131.5007"},             {401, 25, 4, "4.0125"},
      {0, 50, 2, "0.0050"},                  {0, NO_EXTRA_DIGITS, 2, ""},
      {0, 0, 4, ""},                         {PRICE_NONE, NO_EXTRA_DIGITS, 2, ""},
      {PRICE_PCRO, NO_EXTRA_DIGITS, 2, "PCRO"}, {PRICE_PKC, 0, 4, "PKC"},
      {-1234, 5, 2, "-12.3405"},             {INT32_MAX, 99, 2, "21474836.4799"},
      {-5, NO_EXTRA_DIGITS, 2, "-0.05"},
  };
  for (const Case& c : cases) {
    char out[48];
    // The braces turn the uint8_t into an int, which prints as a number and not as a character.
    EXPECT_STREQ(csv_price(c.price, c.extra, c.decimals, out, sizeof out), c.text) << c.price << " " << int{c.extra};
  }
  // The offset follows the date, +01:00 in winter and +02:00 in summer, so the cases stand on both
  // sides of the two changes of the clock.
  struct Time {
    uint32_t seconds;
    const char* text;
  } times[] = {
      {at(10, 15, 2), "2008-01-11T10:15:02+01:00"},
      {at(9, 0, 0, 7, 1), "2008-07-01T09:00:00+02:00"},
      {at(1, 59, 59, 3, 30), "2008-03-30T01:59:59+01:00"},  // summer time begins at 02:00
      {at(3, 0, 0, 3, 30), "2008-03-30T03:00:00+02:00"},
      {at(3, 0, 0, 10, 26), "2008-10-26T03:00:00+01:00"},  // and ends at 03:00
      {at(1, 59, 0, 10, 26), "2008-10-26T01:59:00+02:00"},
  };
  for (const Time& t : times) {
    char out[48];
    EXPECT_STREQ(csv_time(t.seconds, out, sizeof out), t.text);
  }
  // With false as the last argument the separating comma comes first, even for an empty text, so
  // later cells keep their columns. A comma, a quote or a line break puts the cell in quotes, and
  // quotes inside it are doubled.
  struct Field {
    const char* text;
    const char* csv;
  } fields[] = {{"plain", ",plain"}, {"a,b", ",\"a,b\""}, {"say \"hi\"", ",\"say \"\"hi\"\"\""},
                {"two\r\nlines", ",\"two\r\nlines\""}, {"", ","}};
  for (const Field& f : fields) {
    std::string line;
    csv_field(&line, f.text, false);
    EXPECT_EQ(line, f.csv);
  }
  // Text from the server that a spreadsheet would run as a formula is marked as text; the mark
  // comes before the quoting, so a quoted cell keeps it inside.
  const Field texts[] = {{"=1+1", ",'=1+1"},   {"+48", ",'+48"},       {"-2", ",'-2"},
                         {"@SUM(A1)", ",'@SUM(A1)"}, {"\tx", ",'\tx"}, {"\rx", ",\"'\rx\""},
                         {"=A,B", ",\"'=A,B\""},  {"a=b", ",a=b"},        {"'q", ",'q"},
                         {"", ","}};
  // Only the first character decides: "a=b" stays as it is, and a text that already starts with an
  // apostrophe gets no second one. A leading tab is marked but needs no quotes; a carriage return
  // needs both.
  for (const Field& f : texts) {
    std::string line;
    csv_text_field(&line, f.text, false);
    EXPECT_EQ(line, f.csv);
  }
}

// Every test starts with three watched instruments: KGHM with a quote, an order book and four
// trades, EURPLN with a price of four decimals, and one with an awkward name and no price. KGHM is
// selected, files go to a folder of their own, and boxes are collected in g_boxes instead of being
// shown.
class CsvExportTest : public ModelTest {
 protected:
  std::string out_dir;

  void SetUp() override {
    // Comes first, since the folder and the model used below belong to the base fixture.
    ModelTest::SetUp();
    quote_table_reset();
    chart_reset();
    out_dir = folder + "out/";
    std::filesystem::create_directory(out_dir);
    g_boxes.clear();
    // Static, because the hooks are handed over by address and are used long after this function
    // has returned.
    static const FileHooks hooks = {record_box};
    set_file_hooks(&hooks);
    serve_list({"KGHM", "EURPLN"});
    // A name with a comma, quotes and Polish letters, as no "0L" line could carry.
    InstrumentRecord odd{};
    copy_text(odd.short_name, sizeof odd.short_name, "MI,\"A\"");
    copy_text(odd.full_name, sizeof odd.full_name, "Miedź \"Nowa\", Spółka"_pl);
    copy_text(odd.isin, sizeof odd.isin, "PLMIEDZ00001");
    copy_text(odd.market, sizeof odd.market, "gpw");
    {
      // The block lets the lock go before the watch list calls below, which are made without it.
      MarketGuard guard(market_lock());
      ASSERT_EQ(add_instrument(odd), 1);
    }
    watch_with_history("KGHM");
    ASSERT_EQ(add_watch_entry("EURPLN", "EUR/PLN"), 1);
    ASSERT_EQ(add_watch_entry(odd.short_name, odd.full_name), 1);
    // Held to the end of SetUp, since the records are changed in place through pointers into the
    // shared model.
    MarketGuard guard(market_lock());
    InstrumentRecord* k = find_instrument("KGHM");
    k->last_price = 13150;
    k->last_price_x = NO_EXTRA_DIGITS;
    k->reference_price = 12800;
    k->reference_price_x = NO_EXTRA_DIGITS;
    // An order code in place of a price; the table must show its name, "PKC".
    k->open_price = PRICE_PKC;
    k->high_price = 13200;
    k->high_price_x = 5;
    k->low_price = 12900;
    k->low_price_x = NO_EXTRA_DIGITS;
    k->last_volume = 150;
    // Larger than a signed 32-bit number can hold, so a conversion to int on the way to the file
    // would show.
    k->total_volume = 3000000000u;
    k->turnover = 123456789;
    k->quote_time = CalendarTime{2008, 1, 0, 11, 10, 15, 2, 0};
    k->status[0] = 'S';
    k->bid_orders[0] = 3;
    k->bid_volume[0] = 1200;
    k->bid_price[0] = 13100;
    k->ask_price[0] = PRICE_PCRO;
    k->ask_volume[0] = 500;
    k->ask_orders[0] = 1;
    k->bid_price[1] = PRICE_NONE;  // an empty level on one side only
    k->ask_price[1] = 13300;
    k->ask_volume[1] = 7;
    k->ask_orders[1] = 2;
    InstrumentRecord* e = find_instrument("EURPLN");
    e->last_price = 401;
    // The extra digits make the price 4.0125, and the expected table then shows this instrument's
    // reference price with four decimals too, "4.0000", while that of KGHM stays "128.00".
    e->last_price_x = 25;
    e->reference_price = 400;
    e->reference_price_x = NO_EXTRA_DIGITS;
    // The trades of KGHM: two in 09:30..09:35, none in 09:35..09:40, one real trade and an order
    // code in 09:40..09:45.
    ASSERT_EQ(store_trade("KGHM", at(9, 30, 15), 1, 13150, NO_EXTRA_DIGITS, 100, 0), 1);
    // Extra digits of 0 add nothing here: this trade is expected as "132.00", like one with
    // NO_EXTRA_DIGITS.
    ASSERT_EQ(store_trade("KGHM", at(9, 31, 0), 2, 13200, 0, 50, 0), 1);
    ASSERT_EQ(store_trade("KGHM", at(9, 40, 10), 3, 13025, 5, 10, 7), 1);
    ASSERT_EQ(store_trade("KGHM", at(9, 41, 0), 4, PRICE_PCRO, NO_EXTRA_DIGITS, 20, 7), 1);
    // The selection is a slot of the watch list, not a code. The exports of trades and intervals
    // and their default names all follow it.
    set_table_selection(watch_slot_of(find_watch_entry("KGHM")));
    // Intervals of five minutes; the trades above are placed around their borders at 09:35 and
    // 09:40.
    g_settings.WW_InterwalINN1 = 5;
  }
  void TearDown() override {
    // Takes the hooks off, so that boxes of later tests do not land in this list.
    set_file_hooks(nullptr);
    ModelTest::TearDown();
  }
  // Writes the file and returns it as Python reads it, so the tests compare what another CSV
  // reader sees and not the raw text.
  Rows exported(CsvExport what, const char* name) {
    const std::string path = out_dir + name;
    EXPECT_EQ(export_csv(what, path.c_str()), CSV_WRITTEN);
    return python_rows(path);
  }
};

TEST_F(CsvExportTest, TableHasEveryWatchedInstrumentWithItsValues) {
  const Rows rows = exported(CsvExport::table, "t.csv");
  ASSERT_EQ(rows.size(), 4u);
  // Rows as wide as the header make a column number found there valid in each of them.
  for (const auto& row : rows) EXPECT_EQ(row.size(), rows[0].size());
  // The rows in the watch list's order, found here by code.
  auto row_of = [&](const char* code) {
    for (size_t r = 1; r < rows.size(); ++r)
      if (rows[r][0] == code) return static_cast<int>(r);
    ADD_FAILURE() << code;
    // The header row's number, so that the lookups below stay in range after the failure has been
    // noted.
    return 0;
  };
  const int kghm = row_of("KGHM"), eur = row_of("EURPLN"), odd = row_of("MI,\"A\"");
  // The change is taken from the full prices. For KGHM 131.50 against 128.00 is 2.73 per cent; for
  // EURPLN 4.0125 against 4.0000 is 0.31, where 4.01 without its extra digits would give 0.25. An
  // order code keeps its volume and order count beside it, and an empty level leaves its cells
  // blank.
  struct Cell {
    int row;
    const char* column;
    const char* value;
  } cells[] = {
      {kghm, "Walor", "KGHM"},           {kghm, "Nazwa", "KGHM SA"},          {kghm, "ISIN", "PLKGHM"},
      {kghm, "Kurs", "131.50"},          {kghm, "Zmiana %", "2.73"},          {kghm, "Wolumen", "150"},
      {kghm, "Wolumen łączny", "3000000000"}, {kghm, "Obrót", "123456789"},  {kghm, "Odniesienie", "128.00"},
      {kghm, "Otwarcie", "PKC"},         {kghm, "Max", "132.0005"},           {kghm, "Min", "129.00"},
      {kghm, "TKO", ""},                 {kghm, "Czas", "2008-01-11T10:15:02+01:00"},
      {kghm, "Kupno 1 zlecenia", "3"},   {kghm, "Kupno 1 wolumen", "1200"},   {kghm, "Kupno 1 kurs", "131.00"},
      {kghm, "Sprzedaż 1 kurs", "PCRO"}, {kghm, "Sprzedaż 1 wolumen", "500"}, {kghm, "Sprzedaż 1 zlecenia", "1"},
      {kghm, "Kupno 2 kurs", ""},        {kghm, "Kupno 2 wolumen", ""},       {kghm, "Sprzedaż 2 kurs", "133.00"},
      {kghm, "Sprzedaż 2 zlecenia", "2"}, {kghm, "Kupno 3 kurs", ""},
      {eur, "Walor", "EURPLN"},         {eur, "Kurs", "4.0125"},            {eur, "Odniesienie", "4.0000"},
      {eur, "Zmiana %", "0.31"},
      {odd, "Walor", "MI,\"A\""},       {odd, "Nazwa", "Miedź \"Nowa\", Spółka"}, {odd, "ISIN", "PLMIEDZ00001"},
      {odd, "Kurs", ""},
  };
  for (const Cell& c : cells) {
    const int col = column(rows, c.column);
    // Fatal, since -1 must not be used as an index below.
    ASSERT_GE(col, 0) << c.column;
    EXPECT_EQ(rows[c.row][col], c.value) << "row " << c.row << " " << c.column;
  }
  // The phase the information view shows for "S".
  EXPECT_EQ(rows[kghm][column(rows, "Faza")], utf8_of(trading_status_text('S', false)));
}

// The rows as the table shows them: the list's own order, or its sort's.
TEST_F(CsvExportTest, TableRowsFollowTheShownOrder) {
  auto codes = [&](const char* name) {
    std::vector<std::string> out;
    const Rows rows = exported(CsvExport::table, name);
    for (size_t r = 1; r < rows.size(); ++r) out.push_back(rows[r][0]);
    return out;
  };
  // SetUp watched KGHM before EURPLN, so this is the list's own order and not the order of adding.
  EXPECT_EQ(codes("stored.csv"), (std::vector<std::string>{"EURPLN", "KGHM", "MI,\"A\""}));
  // By price downwards 131.50 stands before 4.0125, which turns the first two rows round.
  g_settings.TabelaSort = SORT_PRICE | SORT_DESCENDING;  // no price last
  EXPECT_EQ(codes("price.csv"), (std::vector<std::string>{"KGHM", "EURPLN", "MI,\"A\""}));
  g_settings.TabelaSort = 0;
}

TEST_F(CsvExportTest, FormulaLikeTextIsMarkedAndNumbersAreNot) {
  struct Odd {
    const char* code;
    const char* name;
    const char* isin;
  } odd[] = {
      {"=CMD", "=HYPERLINK(\"http://127.0.0.1/\",\"x\")", "@ISIN"},
      {"+PLN", "+48 Telekom", "\tPL0"},
      {"-DEL", "-1,5% Spółka"_pl, "PLDEL"},
      {"\rCR", "\rCR SA", "PLCR"},
  };
  // The lock is taken anew for each record and is free again before the watch list is changed
  // below.
  for (const Odd& o : odd) {
    InstrumentRecord r{};
    copy_text(r.short_name, sizeof r.short_name, o.code);
    copy_text(r.full_name, sizeof r.full_name, o.name);
    copy_text(r.isin, sizeof r.isin, o.isin);
    copy_text(r.market, sizeof r.market, "gpw");
    MarketGuard guard(market_lock());
    ASSERT_EQ(add_instrument(r), 1);
  }
  for (const Odd& o : odd) ASSERT_EQ(add_watch_entry(o.code, o.name), 1) << o.code;
  {
    // A fall gives a negative change, which stays a number; so does a negative price.
    MarketGuard guard(market_lock());
    // Found by the plain code: the model keeps the text as it came, and the apostrophe is added
    // only in the file.
    InstrumentRecord* k = find_instrument("-DEL");
    k->last_price = 9000;
    k->last_price_x = NO_EXTRA_DIGITS;
    k->reference_price = 10000;
    k->reference_price_x = NO_EXTRA_DIGITS;
    k->settlement_price = -250;
    k->settlement_price_x = NO_EXTRA_DIGITS;
  }
  const Rows rows = exported(CsvExport::table, "formula.csv");
  // The header, the three instruments of SetUp and the four added here.
  ASSERT_EQ(rows.size(), 8u);
  const std::vector<std::vector<std::string>> expected = {
      {"'=CMD", "'=HYPERLINK(\"http://127.0.0.1/\",\"x\")", "'@ISIN"},
      {"'+PLN", "'+48 Telekom", "'\tPL0"},
      {"'-DEL", "'-1,5% Spółka", "PLDEL"},
      {"'\rCR", "'\rCR SA", "PLCR"},
  };
  size_t fall = 0;
  for (const std::vector<std::string>& want : expected) {
    // The search starts below the header and uses the marked code, the way it stands in the file.
    size_t r = 1;
    while (r < rows.size() && rows[r][0] != want[0]) ++r;
    ASSERT_LT(r, rows.size()) << want[0];
    ASSERT_EQ(rows[r].size(), rows[0].size());
    EXPECT_EQ((std::vector<std::string>{rows[r][0], rows[r][1], rows[r][2]}), want);
    if (want[0] == "'-DEL") fall = r;
  }
  // 90.00 against 100.00 is a fall of ten per cent. The minus signs below carry no apostrophe, so
  // a spreadsheet still reads these cells as numbers.
  EXPECT_EQ(rows[fall][column(rows, "Kurs")], "90.00");
  EXPECT_EQ(rows[fall][column(rows, "Zmiana %")], "-10.00");
  EXPECT_EQ(rows[fall][column(rows, "Rozliczeniowy")], "-2.50");
}

TEST_F(CsvExportTest, TradesAndIntervalsOfTheSelection) {
  const Rows trades = exported(CsvExport::trades, "tr.csv");
  // The third trade's 13025 with extra digits 5 becomes "130.2505", and the order code stands by
  // name in the price column.
  const Rows expected_trades = {
      {"Czas", "Numer", "Kurs", "Wolumen", "LOP"},
      {"2008-01-11T09:30:15+01:00", "1", "131.50", "100", "0"},
      {"2008-01-11T09:31:00+01:00", "2", "132.00", "50", "0"},
      {"2008-01-11T09:40:10+01:00", "3", "130.2505", "10", "7"},
      {"2008-01-11T09:41:00+01:00", "4", "PCRO", "20", "7"},
  };
  EXPECT_EQ(trades, expected_trades);
  // The order code enters no interval; the empty interval gives no row.
  const Rows intervals = exported(CsvExport::intervals, "iv.csv");
  // The first row joins two trades, 100 + 50 = 150. The second holds one trade, so its four prices
  // are equal, and its volume is 10 because the 20 of the order code are left out.
  const Rows expected_intervals = {
      {"Początek", "Otwarcie", "Max", "Min", "Zamknięcie", "Wolumen"},
      {"2008-01-11T09:30:00+01:00", "131.50", "132.00", "131.50", "132.00", "150"},
      {"2008-01-11T09:40:00+01:00", "130.2505", "130.2505", "130.2505", "130.2505", "10"},
  };
  EXPECT_EQ(intervals, expected_intervals);
  // The odd instrument's code survives as a field too, in a file with only its header.
  {
    MarketGuard guard(market_lock());
    set_table_selection(watch_slot_of(find_watch_entry("MI,\"A\"")));
  }
  const Rows none = exported(CsvExport::trades, "none.csv");
  // An instrument without trades is no error: the file is written with its header alone.
  ASSERT_EQ(none.size(), 1u);
  // Slots run from 0 to WATCH_SLOTS - 1, so this number selects nothing. The export must then
  // refuse before it makes a file.
  set_table_selection(WATCH_SLOTS);
  EXPECT_EQ(export_csv(CsvExport::trades, (out_dir + "x.csv").c_str()), CSV_NO_SELECTION);
  EXPECT_FALSE(std::filesystem::exists(out_dir + "x.csv"));
}

// Days kept of KGHM for the longer periods: the trades of the day before in two intervals and two
// daily bars.
int kept_bars(const char* code, uint32_t from, uint32_t to, DayBar* out, int cap) {
  // Prices of daily bars are in ten-thousandths, so 1300000 is 130.00, unlike the hundredths of
  // the trades below. Both ends of the date range belong to it.
  const DayBar bars[] = {{20080109, 1300000, 1320000, 1290000, 1310000, 4000, 0, 0},
                         {20080110, 1310000, 1330000, 1300000, 1320000, 5000, 0, 0}};
  int n = 0;
  for (const DayBar& b : bars)
    if (std::strcmp(code, "KGHM") == 0 && b.date >= from && b.date <= to && n < cap) out[n++] = b;
  // The number of bars written to out, at most cap; 0 for any code but KGHM.
  return n;
}
int kept_trades(const char* code, uint32_t from, uint32_t to, TradeEntry* out, int cap) {
  // The first two trades fall into one interval of five minutes and the third into a later one.
  // Unlike the dates above, the end of the time range is not part of it.
  const TradeEntry trades[] = {{at(15, 0, 0, 1, 10), 1, 13100, NO_EXTRA_DIGITS, 10, 0},
                               {at(15, 2, 0, 1, 10), 2, 13300, NO_EXTRA_DIGITS, 20, 0},
                               {at(16, 20, 0, 1, 10), 3, 13200, NO_EXTRA_DIGITS, 5, 0}};
  int n = 0;
  for (const TradeEntry& t : trades)
    if (std::strcmp(code, "KGHM") == 0 && t.time >= from && t.time < to && n < cap) out[n++] = t;
  return n;
}

// Over a longer period the intervals are those the chart shows: "5 dni" joins the days kept to
// today's (the hour with no trade gives no row), a daily period gives one a day (today's from the
// quote), whatever the chart's type.
TEST_F(CsvExportTest, IntervalsOfTheLongerPeriods) {
  // Static, because it is handed over by address; it is taken off again at the end of the test.
  static const ChartHistory kept = {kept_bars, kept_trades};
  chart_set_history(&kept);
  g_settings.WW_Okres1 = CHART_PERIOD_5_DAYS;
  // The 15:00 row joins the two kept trades: it opens at 131.00, closes at 133.00 and has 10 + 20
  // = 30 as its volume. The rows of 11 January are the ones a single day gives.
  EXPECT_EQ(exported(CsvExport::intervals, "five.csv"),
            (Rows{{"Początek", "Otwarcie", "Max", "Min", "Zamknięcie", "Wolumen"},
                  {"2008-01-10T15:00:00+01:00", "131.00", "133.00", "131.00", "133.00", "30"},
                  {"2008-01-10T16:20:00+01:00", "132.00", "132.00", "132.00", "132.00", "5"},
                  {"2008-01-11T09:30:00+01:00", "131.50", "132.00", "131.50", "132.00", "150"},
                  {"2008-01-11T09:40:00+01:00", "130.2505", "130.2505", "130.2505", "130.2505", "10"}}));
  g_settings.WW_Okres1 = CHART_PERIOD_MONTH;
  // The last row shows the quote at work: its high is 132.0005 and its volume 3000000000, where
  // the trades alone reach 132.00 and 160. It opens at 131.50 because the quote's own opening
  // value is the code PKC and no price.
  EXPECT_EQ(exported(CsvExport::intervals, "month.csv"),
            (Rows{{"Początek", "Otwarcie", "Max", "Min", "Zamknięcie", "Wolumen"},
                  {"2008-01-09T00:00:00+01:00", "130.00", "132.00", "129.00", "131.00", "4000"},
                  {"2008-01-10T00:00:00+01:00", "131.00", "133.00", "130.00", "132.00", "5000"},
                  {"2008-01-11T00:00:00+01:00", "131.50", "132.0005", "129.00", "131.50", "3000000000"}}));
  // The settings are global, so the period is put back together with the history.
  g_settings.WW_Okres1 = CHART_PERIOD_TODAY;
  chart_set_history(nullptr);
}

TEST_F(CsvExportTest, DefaultNames) {
  char name[128];
  // Names of trades and intervals begin with the selected instrument's code, and that of intervals
  // also tells their length, the 5 set in SetUp. The table covers the whole list and names no
  // instrument.
  csv_default_name(CsvExport::trades, name, sizeof name);
  EXPECT_STREQ(name, "KGHM-2008-01-11-transakcje.csv");
  csv_default_name(CsvExport::intervals, name, sizeof name);
  EXPECT_STREQ(name, "KGHM-2008-01-11-interwaly-5min.csv");
  csv_default_name(CsvExport::table, name, sizeof name);
  EXPECT_STREQ(name, "tabela-2008-01-11.csv");
}

TEST_F(CsvExportTest, FailedWriteIsSaidAndLeavesNoFile) {
  // The folder does not exist, so no file can be made in it.
  EXPECT_EQ(export_csv(CsvExport::table, (folder + "missing/t.csv").c_str()), CSV_FAILED);
  // A folder already holds the name, so the finished file cannot take its place.
  std::filesystem::create_directory(out_dir + "dir.csv");
  EXPECT_EQ(export_csv(CsvExport::table, (out_dir + "dir.csv").c_str()), CSV_FAILED);
  // Counted before the calls with a bad path, so exactly the two failed writes account for the
  // boxes.
  ASSERT_EQ(g_boxes.size(), 2u);
  // Only the start is compared, up to the colon; the reason that follows comes from the system's
  // error.
  EXPECT_EQ(g_boxes[0].rfind("Nie zapisano pliku t.csv: ", 0), 0u) << g_boxes[0];
  EXPECT_EQ(g_boxes[1].rfind("Nie zapisano pliku dir.csv: ", 0), 0u) << g_boxes[1];
  // A path that ends in a slash, like an empty one, names no file and is told apart from a write
  // that failed.
  EXPECT_EQ(export_csv(CsvExport::table, (out_dir + "/").c_str()), CSV_BAD_PATH);
  EXPECT_EQ(export_csv(CsvExport::table, ""), CSV_BAD_PATH);
  // A name the code page cannot spell is written under that name, not under another.
  EXPECT_EQ(export_csv(CsvExport::table, (out_dir + "\xD0\x96.csv").c_str()), CSV_WRITTEN);
  EXPECT_TRUE(std::filesystem::is_regular_file(out_dir + "\xD0\x96.csv"));
  // An existing file is replaced whole.
  std::ofstream(out_dir + "t.csv") << std::string(100000, 'x');
  EXPECT_EQ(export_csv(CsvExport::table, (out_dir + "t.csv").c_str()), CSV_WRITTEN);
  // The header and three instruments; any of the old 100000 bytes left behind would spoil this
  // count.
  EXPECT_EQ(python_rows(out_dir + "t.csv").size(), 4u);
}

}  // namespace
