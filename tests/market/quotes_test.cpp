// SPDX-License-Identifier: GPL-3.0-or-later
// The quote handlers on real message bodies: each row states every byte of the record that the
// message changes, and the rest of the record (and every other record) must stay as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model_fixture.h"

using namespace model_test;

namespace {

using Edit = std::function<void(InstrumentRecord&)>;

// Serves a list of four instruments, whose order the tests rely on as indices: 0 KGHM, 1 EURPLN, 2
// PKN, 3 NCX. KGHM and PKN share the segment IB while the other two have their own, which is what
// the session phase test needs. The messages sent in reply are dropped at the end.
class QuotesTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    feed("LS");
    feed("0L,KGHM,PLKGHM000017,IB,KGHM Polska Miedz,gpw,01A");
    feed("0L,EURPLN,XC0009,FX,Euro/Zloty,fx,99X");
    feed("0L,PKN,PLPKN0000018,IB,PKN Orlen,gpw,01A");
    feed("0L,NCX,PLNCX,NC,NC spolka,nc,01S");
    feed("LE");
    take_sent();
  }

  // Copies every record under the market lock, ending at the first index that yields null. Being
  // copies, they keep the state of that moment, so one taken before a message can be compared with
  // one taken after it.
  std::vector<InstrumentRecord> all() {
    MarketGuard guard(market_lock());
    std::vector<InstrumentRecord> out;
    for (int i = 0; instrument_at(i); ++i) out.push_back(*instrument_at(i));
    return out;
  }
};

// Starts from zeroes and sets six fields, so anything else in the structure is zero. The records
// are compared byte by byte, and a leftover value there would show as a difference.
CalendarTime at(int y, int mo, int d, int h, int mi, int s) {
  CalendarTime t{};
  t.year = static_cast<uint16_t>(y), t.month = static_cast<uint16_t>(mo), t.day = static_cast<uint16_t>(d);
  t.hour = static_cast<uint16_t>(h), t.minute = static_cast<uint16_t>(mi), t.second = static_cast<uint16_t>(s);
  return t;
}

// Compares everything in the record, including the bytes of a text field after its terminator. A
// stray write is therefore noticed even in a field that no test names.
bool same_bytes(const InstrumentRecord& a, const InstrumentRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The records are not reset between rows, so each expectation starts from what the earlier rows
// left. For the row "OF,0,KGHM,-1,-20,,-10,-3,-100": bid volume -1 is left, bid price -20 is
// stored as PRICE_PCRO, the empty ask volume becomes 0, ask price -10 is left, and the order
// counts -3 and -100 are left.
TEST_F(QuotesTest, EachMessageWritesItsFieldsAndNothingElse) {
  struct Case {
    const char* what;
    std::vector<std::string> before;  // messages fed first
    std::string message;
    // -1 means that no record may change; want is then null and must not be called.
    int record;                       // index of the record that changes (others must not)
    Edit want;                        // the changes, applied to the record as it was
  } cases[] = {
      {"limits", {}, "MI,KGHM,123.40,100.60", 0,
       [](InstrumentRecord& r) { r.limit_high = 12340, r.limit_low = 10060, r.limit_high_x = r.limit_low_x = 255; }},
      {"reference with four decimals", {}, "OD,EURPLN,3.4712", 1,
       [](InstrumentRecord& r) { r.reference_price = 347, r.reference_price_x = 12; }},
      {"extremes", {}, "MM,KGHM,120,99.5,101.25,100", 0,
       [](InstrumentRecord& r) {
         // The message gives high, low, settlement and reference in this order. 99.5 becomes 9950,
         // since prices are kept in hundredths.
         r.high_price = 12000, r.low_price = 9950, r.settlement_price = 10125, r.reference_price = 10000;
         r.high_price_x = r.low_price_x = r.settlement_price_x = r.reference_price_x = 255;
       }},
      {"negative prices are not stored", {"MM,KGHM,120,99.5,101.25,100"}, "MM,KGHM,-5,-20,-10,-100", 0,
       [](InstrumentRecord&) {}},
      {"open interest", {}, "LO,KGHM,5500", 0, [](InstrumentRecord& r) { r.open_interest = 5500; }},
      {"negative open interest", {"LO,KGHM,5500"}, "LO,KGHM,-1", 0, [](InstrumentRecord&) {}},
      {"offer line 2", {}, "OF,2,KGHM,500,110.50,300,111.00,4,2", 0,
       [](InstrumentRecord& r) {
         // The first field of the message picks the book line. Volume and price of the bid follow,
         // then those of the ask, and the two order counts come last.
         r.bid_volume[2] = 500, r.bid_price[2] = 11050, r.ask_volume[2] = 300, r.ask_price[2] = 11100;
         r.bid_orders[2] = 4, r.ask_orders[2] = 2;
       }},
      {"offer line 5 is ignored", {}, "OF,5,KGHM,500,110.50,300,111.00,4,2", 0, [](InstrumentRecord&) {}},
      {"offer line that is no digit", {}, "OF,x,KGHM,500,110.50,300,111.00,4,2", 0, [](InstrumentRecord&) {}},
      {"offer line of two digits", {}, "OF,12,KGHM,500,110.50,300,111.00,4,2", 0, [](InstrumentRecord&) {}},
      {"order codes kept, no-value and negatives left", {"OF,0,KGHM,500,110.50,300,111.00,4,2"},
       "OF,0,KGHM,-1,-20,,-10,-3,-100", 0,
       [](InstrumentRecord& r) { r.bid_price[0] = PRICE_PCRO, r.ask_volume[0] = 0; }},
      {"ask price PKC", {"OF,4,KGHM,1,1,1,1,1,1"}, "OF,4,KGHM,1,1,1,-100,1,1", 0,
       [](InstrumentRecord& r) { r.ask_price[4] = PRICE_PKC; }},
      {"trade", {}, "T2,KGHM,093015,20080111,41,110.50,100,111,109.5,5000,550000,109.9", 0,
       [](InstrumentRecord& r) {
         // Time and date arrive as the digits 093015 and 20080111 and are split into calendar
         // fields.
         r.quote_time = at(2008, 1, 11, 9, 30, 15), r.trade_no = 41, r.last_price = 11050, r.last_volume = 100;
         r.high_price = 11100, r.low_price = 10950, r.total_volume = 5000, r.turnover = 550000;
         r.open_price = 10990;
         r.last_price_x = r.high_price_x = r.low_price_x = r.open_price_x = 255;
       }},
      {"trade with open interest", {}, "T3,KGHM,100000,20080111,42,3.4712,7,900,70,700,3.5,3.4,3.45", 0,
       [](InstrumentRecord& r) {
         // This type orders its fields differently from T2: open interest follows the trade's
         // volume, and total volume and turnover come before high, low and open. 3.4712 is split
         // into 347 and the extra digits 12.
         r.quote_time = at(2008, 1, 11, 10, 0, 0), r.trade_no = 42, r.last_price = 347, r.last_price_x = 12;
         r.last_volume = 7, r.open_interest = 900, r.total_volume = 70, r.turnover = 700;
         r.high_price = 350, r.low_price = 340, r.open_price = 345;
         r.high_price_x = r.low_price_x = r.open_price_x = 255;
       }},
      {"trade with missing fields stores zeros", {"T2,KGHM,093015,20080111,41,110.50,100,111,109.5,5000,550000,109.9"},
       "T2,KGHM", 0,
       [](InstrumentRecord& r) {
         // A missing date comes out as year 1979 with month and day 0. The x bytes are not listed,
         // so they must still be 255 as after the complete trade: an absent price reads as 0 with
         // 255.
         r.quote_time = at(1979, 0, 0, 0, 0, 0), r.trade_no = 0, r.last_price = 0, r.last_volume = 0;
         r.high_price = r.low_price = r.open_price = 0, r.total_volume = r.turnover = 0;
       }},
      {"theoretical open 0 changes only the time", {"M8,KGHM,090000,20080111,100"}, "M8,KGHM,090500,20080111,0", 0,
       [](InstrumentRecord& r) { r.quote_time = at(2008, 1, 11, 9, 5, 0); }},
      {"theoretical open", {}, "M8,KGHM,090000,20080111,105.5", 0,
       [](InstrumentRecord& r) {
         r.quote_time = at(2008, 1, 11, 9, 0, 0), r.theoretical_open = 10550, r.theoretical_open_x = 255;
       }},
      {"theoretical open with volumes", {}, "TI,KGHM,085959,20080111,x,105,3000,315000", 0,
       [](InstrumentRecord& r) {
         // The field after the date, here "x", leaves no mark in the record; the price, volume and
         // turnover follow it.
         r.quote_time = at(2008, 1, 11, 8, 59, 59), r.theoretical_open = 10500, r.theoretical_open_x = 255;
         r.total_volume = 3000, r.turnover = 315000;
       }},
      {"price summary clears the theoretical open", {"M8,KGHM,090000,20080111,105.5"},
       "O2,KGHM,170000,20080111,100,120,90,110", 0,
       [](InstrumentRecord& r) {
         // Open, high, low and close are read in this order. The theoretical price is zeroed but
         // its x byte is not listed, so the 255 from the M8 message must survive.
         r.quote_time = at(2008, 1, 11, 17, 0, 0), r.open_price = 10000, r.high_price = 12000;
         r.low_price = 9000, r.close_price = 11000, r.theoretical_open = 0;
         r.open_price_x = r.high_price_x = r.low_price_x = r.close_price_x = 255;
       }},
      {"instrument status two characters", {}, "SW,KGHM,OX", 0, [](InstrumentRecord& r) { r.status[0] = 'O', r.status[1] = 'X'; }},
      {"instrument status one character", {"SW,KGHM,OX"}, "SW,KGHM,S", 0,
       [](InstrumentRecord& r) { r.status[0] = 'S', r.status[1] = 0; }},
      {"unknown instrument", {}, "T2,NOPE,093015,20080111,41,110.50,100,111,109.5,5000,550000,109.9", -1, nullptr},
      {"unknown instrument's book", {}, "OF,1,NOPE,500,110.50,300,111.00,4,2", -1, nullptr},
      {"code cut to 31 is another code", {}, "LO," + std::string(40, 'K') + ",5", -1, nullptr},
      {"ignored types", {}, "T1,KGHM,1,2,3", -1, nullptr},
      {"two integers, no effect", {}, "ZP,12,34", -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& m : c.before) feed(m);
    // Taken after the preparing messages and before the one under test, so the difference belongs
    // to that message alone.
    std::vector<InstrumentRecord> want = all();
    if (c.record >= 0) c.want(want[c.record]);
    feed(c.message);
    std::vector<InstrumentRecord> got = all();
    // No message here may add or drop an instrument. Checking it first also keeps the index within
    // both lists.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(same_bytes(got[i], want[i])) << "record " << i;
  }
}

// A snapshot does not merge into the old quote: the whole block is zeroed and then filled. The
// book line and the limits fed first give it something to lose; the book must be gone and the
// limits 200 and 100 replaced by 120 and 90.
TEST_F(QuotesTest, SnapshotReplacesTheWholeQuoteBlock) {
  feed("OF,0,KGHM,500,110.50,300,111.00,4,2");
  feed("MI,KGHM,200,100");
  {
    MarketGuard guard(market_lock());
    // A value other than 0 lets the byte comparison notice what the snapshot does to this field as
    // well. The inner scope gives the lock back before all() takes it.
    find_instrument("KGHM")->change_cache = 77;
  }
  std::vector<InstrumentRecord> want = all();
  InstrumentRecord& r = want[0];
  // The expected record is made the same way: clear the block, then set what the message brings.
  // The bytes outside the block, such as the code and names, keep their values.
  std::memset(reinterpret_cast<char*>(&r) + QUOTE_BLOCK_OFFSET, 0, QUOTE_BLOCK_SIZE);
  // As an unsigned number this is 4294967291; unlike the negative volume and low price further on
  // in the message, it is not turned into 0.
  r.trade_no = static_cast<uint32_t>(-5);  // the trade number is stored as parsed
  r.quote_time = at(2008, 1, 11, 9, 30, 15);
  r.last_price = 11050, r.last_price_x = 255;
  r.last_volume = 10, r.total_volume = 20, r.turnover = 30;      // open interest negative: 0
  r.open_price = 10900, r.open_price_x = 255;
  r.reference_price = 10800, r.reference_price_x = 255;
  r.high_price = 11100, r.high_price_x = 255;                      // low negative: 0, extra 0
  r.theoretical_open = 347, r.theoretical_open_x = 12;
  r.limit_high = 12000, r.limit_high_x = 255;
  r.limit_low = 9000, r.limit_low_x = 255;
  r.settlement_price = 11000, r.settlement_price_x = 255;
  // Two characters of "S0ABC" are kept and the rest is dropped.
  r.status[0] = 'S', r.status[1] = '0';
  // The close field is empty, which gives 0 with an x of 255. The negative low price above ends as
  // 0 with an x of 0, so the two cases differ in the record.
  r.close_price = 0, r.close_price_x = 255;
  feed("CS,KGHM,-5,093015,20080111,110.50,10,20,30,-4,109,108,111,-1,3.4712,120,90,110,S0ABC,");
  EXPECT_TRUE(same_bytes(all()[0], r));
  // The neighbouring record shows that clearing the block did not run past the end of its own.
  EXPECT_TRUE(same_bytes(all()[1], want[1]));
}

// A rise is marked with 16 and a fall with 240, while the row marker is 16 either way. Prices are
// compared with their extra digits: 3.4712 and 3.4713 are both 347 hundredths, and 12 against 13
// decides. 110 and 110.00 are equal, so not even the row is marked.
TEST_F(QuotesTest, WatchedInstrumentsFlashTheirChanges) {
  add_watch_entry("KGHM", "KGHM");
  struct Case {
    const char* what;
    std::string before;  // fed, then the markers are cleared
    std::string message;
    int price_flash, row_flash;
    std::vector<std::pair<int, int>> book;  // marker index, value (others 0)
  } cases[] = {
      {"trade lower", "T2,KGHM,1,20080111,1,110,1", "T2,KGHM,2,20080111,2,109.99,1", 240, 16, {}},
      {"trade higher by extra digits", "T2,KGHM,1,20080111,1,3.4712,1", "T2,KGHM,2,20080111,2,3.4713,1", 16, 16, {}},
      {"trade at the same price", "T2,KGHM,1,20080111,1,110,1", "T2,KGHM,2,20080111,2,110.00,1", 0, 0, {}},
      {"theoretical open higher", "M8,KGHM,1,20080111,100", "M8,KGHM,1,20080111,101", 16, 16, {}},
      {"theoretical open rejected", "M8,KGHM,1,20080111,100", "M8,KGHM,1,20080111,0", 0, 0, {}},
      {"no flash from summaries", "T2,KGHM,1,20080111,1,110,1", "O2,KGHM,1,20080111,200,200,200,200", 0, 0, {}},
      {"book line 1", "OF,1,KGHM,500,110.50,300,111.00,4,2", "OF,1,KGHM,600,110.50,200,111.10,4,1", 0, 16,
       {{6 + 1, 16}, {6 + 3, 16}, {6 + 4, 240}, {6 + 5, 240}}},
      {"order code compares as unsigned", "OF,0,KGHM,1,110,1,111,1,1", "OF,0,KGHM,1,-20,1,111,1,1", 0, 16, {{0, 16}}},
      {"unchanged book line still marks the row", "OF,3,KGHM,1,1,1,1,1,1", "OF,3,KGHM,1,1,1,1,1,1", 0, 16, {}},
      {"snapshot marks the row", "", "CS,KGHM,1", 0, 16, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.before.empty()) feed(c.before);
    {
      MarketGuard guard(market_lock());
      WatchEntry* e = find_watch_entry("KGHM");
      // The preparing message flashes too, so its marks are wiped before the message under test
      // arrives.
      e->price_flash = e->row_flash = 0;
      std::memset(e->book_flash, 0, sizeof e->book_flash);
    }
    feed(c.message);
    MarketGuard guard(market_lock());
    const WatchEntry* e = find_watch_entry("KGHM");
    EXPECT_EQ(e->price_flash, c.price_flash);
    EXPECT_EQ(e->row_flash, c.row_flash);
    // Starts as all zeroes for five lines of six slots, so a mark that the row does not name makes
    // the comparison fail. The order code row expects 16 because -2000 taken as unsigned is far
    // above 11000.
    uint8_t book[30] = {};
    for (auto [i, v] : c.book) book[i] = static_cast<uint8_t>(v);
    EXPECT_EQ(std::memcmp(e->book_flash, book, 30), 0);
  }
  MarketGuard guard(market_lock());
  // The last row is the one that feeds a snapshot, and the flag must be set once it has arrived.
  EXPECT_TRUE(find_watch_entry("KGHM")->watch_flags & WATCH_SNAPSHOT_SEEN);
}

// Each message type leaves one event with the instrument's names, a price and the quote time. The
// price is not always the stored one: O2 reports -2000 as parsed from its first price, while TI
// with the rejected price -3 reports the 0 still in the record. The theoretical prices of M8 and
// TI are marked as bracketed.
TEST_F(QuotesTest, EventsForTheStatusLine) {
  struct Case {
    std::string message;
    const char* code;
    int32_t value;
    uint8_t extra;
    bool bracketed;
  } cases[] = {
      {"T2,EURPLN,093015,20080111,1,3.4712,1", "EURPLN", 347, 12, false},
      {"M8,KGHM,090000,20080111,105.5", "KGHM", 10550, 255, true},
      {"TI,PKN,085959,20080111,x,-3,3000,315000", "PKN", 0, 0, true},  // the stored TKO: none yet
      {"O2,KGHM,170000,20080111,-20,120,90,110", "KGHM", -2000, 255, false},  // parsed, not stored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    feed(c.message);
    MarketGuard guard(market_lock());
    // The event must exist before its fields are read. Neighbouring rows use different codes, so
    // an event left over from the row before would fail the comparison of the names.
    ASSERT_TRUE(ticker_event_present());
    EXPECT_STREQ(g_ticker_event.short_name, c.code);
    EXPECT_STREQ(g_ticker_event.full_name, find_instrument(c.code)->full_name);
    EXPECT_EQ(g_ticker_event.value, c.value);
    EXPECT_EQ(g_ticker_event.extra, c.extra);
    EXPECT_EQ(g_ticker_event.bracketed, c.bracketed);
    // The event carries the time just written to the record, so the record has to be updated
    // before the event is made.
    EXPECT_EQ(std::memcmp(&g_ticker_event.time, &find_instrument(c.code)->quote_time, sizeof(CalendarTime)), 0);
  }
}

// A window in live refresh paints when this count moves: trades and snapshots, which take the
// market lock themselves, must move it as the other quote messages do; an unknown instrument's must
// not.
TEST_F(QuotesTest, TradesAndQuotesCountAsModelChanges) {
  struct Case {
    const char* message;
    uint32_t changes;
  };
  const Case cases[] = {
      {"T2,KGHM,093015,20080111,41,110.50,100,111,109.5,5000,550000,109.9", 1},
      {"T3,KGHM,093016,20080111,42,110.60,10,111,109.5,5010,551000,109.9,77", 1},
      {"OF,0,KGHM,500,110.50,300,111.00,4,2", 1},
      {"T2,NOPE,093015,20080111,41,110.50,100,111,109.5,5000,550000,109.9", 0},
      {"CS,KGHM,41,093015,20080111,110.50,100,5000,550000,,109,108,111,109.5", 1},
      {"CS,NOPE,41,093015,20080111,110.50,100,5000,550000,,109,108,111,109.5", 0},
      {"HB", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Read anew for each row, so only the difference matters and not where the count started.
    // Being unsigned, the subtraction also holds if the counter wraps.
    const uint32_t before = model_change_count();
    feed(c.message);
    EXPECT_EQ(model_change_count() - before, c.changes);
  }
}

// A phase message reaches the instruments of its segment and no others. Of "Pxyz" the first
// character is stored and the second status byte is cleared.
TEST_F(QuotesTest, PhasesBySegmentAndEndOfSession) {
  feed("SG,IB,Pxyz");
  {
    MarketGuard guard(market_lock());
    // Both bytes are compared by giving the length 2; without it the string would end at the zero
    // and the second byte would go unchecked.
    EXPECT_EQ(std::string(find_instrument("KGHM")->status, 2), std::string("P\0", 2));
    EXPECT_EQ(std::string(find_instrument("PKN")->status, 2), std::string("P\0", 2));
    EXPECT_EQ(find_instrument("EURPLN")->status[0], 0);
    EXPECT_EQ(find_instrument("NCX")->status[0], 0);
  }
  feed("ES");
  // The end of session sets this mark besides changing the status to '1' for the two IB
  // instruments. NCX in its own segment keeps status 0.
  EXPECT_TRUE(g_list_marks.session_closed);
  {
    MarketGuard guard(market_lock());
    EXPECT_EQ(find_instrument("KGHM")->status[0], '1');
    EXPECT_EQ(find_instrument("PKN")->status[0], '1');
    EXPECT_EQ(find_instrument("NCX")->status[0], 0);
  }
  feed("O2,KGHM,170000,20080111,100,120,90,110");
  EXPECT_TRUE(g_list_marks.session_closed);  // a summary is no trade
  feed("T2,KGHM,170001,20080111,9,100,1");
  // A trade arriving after the close means that the session is running again, so the mark is taken
  // back.
  EXPECT_FALSE(g_list_marks.session_closed);
}

// Over-long fields, 64 and more fields, junk: stored by the field rules, nothing else touched.
TEST_F(QuotesTest, HostileBodiesStayInsideTheirFields) {
  std::string many = "MM,KGHM";
  for (int i = 0; i < 100; ++i) many += ",1";
  std::vector<InstrumentRecord> want = all();
  // The first four of the hundred values are used, each "1" becoming 100 hundredths. The other 96
  // must have no effect on this record or on the others.
  want[0].high_price = want[0].low_price = want[0].settlement_price = want[0].reference_price = 100;
  want[0].high_price_x = want[0].low_price_x = want[0].settlement_price_x = want[0].reference_price_x = 255;
  feed(many);
  std::vector<InstrumentRecord> got = all();
  for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(same_bytes(got[i], want[i]));

  feed("LS");
  feed("0L," + std::string(100, 'C') + "," + std::string(100, 'I') + "," + std::string(100, 'S') + "," +
       std::string(100, 'F') + "," + std::string(100, 'M') + "," + std::string(100, 'G'));
  feed("0L,,,,,,");
  feed("0L");
  feed("LE");
  // Taken after the last message, since the handlers need the lock themselves, and held to the end
  // because r refers to the record in the list and is no copy.
  MarketGuard guard(market_lock());
  ASSERT_EQ(instrument_count(), 2);  // "0L,,,,,," and "0L" add the same empty record once
  const InstrumentRecord& r = *instrument_at(0);
  // Each text is cut to its field's size less one byte for the terminator: 31 characters for the
  // code and ISIN, 7 for the segment and group, 63 for the full name and 47 for the market.
  EXPECT_EQ(std::string(r.short_name), std::string(31, 'C'));
  EXPECT_EQ(std::string(r.isin), std::string(31, 'I'));
  EXPECT_EQ(std::string(r.segment), std::string(7, 'S'));
  EXPECT_EQ(std::string(r.full_name), std::string(63, 'F'));
  EXPECT_EQ(std::string(r.market), std::string(47, 'M'));
  EXPECT_EQ(std::string(r.group_code), std::string(7, 'G'));
  const char* bytes = reinterpret_cast<const char*>(&r);
  // Everything from the quote block to the end of the record must be zero. A text written past its
  // field, or a quote left from the instrument that had index 0 before, would show here.
  for (size_t i = QUOTE_BLOCK_OFFSET; i < sizeof r; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

}  // namespace
