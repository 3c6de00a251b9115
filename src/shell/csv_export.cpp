// SPDX-License-Identifier: GPL-3.0-or-later
// CSV export: the three texts built from the model under the market lock, the default file names,
// and the atomic write; start with export_csv.
#include "shell/csv_export.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chart/chart.h"
#include "market/instruments.h"
#include "market/lock.h"
#include "market/portfolio.h"
#include "market/trades.h"
#include "platform/platform.h"
#include "util/convert.h"
#include "util/file.h"
#include "util/format.h"
#include "util/text.h"
#include "views/quote_table.h"

namespace {

// 4 decimals for the currency pairs, else 2, as the quote handlers keep them.
int decimals_of(const char* short_name, const char* full_name) {
  return price_decimals_of(short_name, full_name) == 4 ? 4 : 2;
}

// A field of a record (not always terminated) as UTF-8.
std::string utf8_of_field(const char* field, size_t size) {
  // The record's size travels with the pointer because the field may fill its whole array; utf8_of
  // needs the terminated copy.
  char narrow[256];
  copy_field(narrow, sizeof narrow, field, size);
  return utf8_of(narrow);
}

// A price in ten-thousandths with 2 or 4 decimals, 4 whenever the third or fourth is not 0.
const char* price4_text(int64_t p4, int decimals, char* out, size_t cap) {
  const bool negative = p4 < 0;
  // Adding 1 before negating and again after the cast gives the magnitude without overflow, even
  // for the lowest int64_t. For -123456, a is 123456, so whole is 12 and fraction 3456:
  // "-12.3456".
  const uint64_t a = negative ? static_cast<uint64_t>(-(p4 + 1)) + 1 : static_cast<uint64_t>(p4);
  const uint64_t whole = a / 10000;
  const unsigned fraction = static_cast<unsigned>(a % 10000);
  // With decimals 2, 1315000 leaves fraction 5000 and prints "131.50", while 1315025 leaves 5025
  // and prints "131.5025", so no digit is dropped.
  if (decimals == 4 || fraction % 100 != 0)
    std::snprintf(out, cap, "%s%" PRIu64 ".%04u", negative ? "-" : "", whole, fraction);
  else
    std::snprintf(out, cap, "%s%" PRIu64 ".%02u", negative ? "-" : "", whole, fraction / 100);
  return out;
}

// The offset of Warsaw's wall clock at that wall-clock time: +2 h in summer time, else +1 h.
// The hour that the autumn change repeats is taken as winter time (the exchange is closed then).
int warsaw_offset_minutes(uint32_t local_seconds) {
  // The guess undoes the winter offset. In summer it lands an hour after the true UTC, which still
  // gives the right answer around both changes: 03:30 just after the spring change is tried as
  // 02:30 UTC, already summer time. Times below 3600 are clamped so that the unsigned subtraction
  // cannot wrap.
  const uint32_t guess = local_seconds >= 3600 ? local_seconds - 3600 : 0;
  return utc_to_warsaw(guess) - guess == 7200u ? 120 : 60;
}

// Gives "" without a quote, the bare clock time when the date is not usable, else the full time
// with its offset. The year test must come first: an all-zero time also has month 0 and would
// otherwise print as "00:00:00".
const char* quote_time_text(const CalendarTime& t, char* out, size_t cap) {
  out[0] = 0;
  if (t.year == 0) return out;  // no quote yet
  if (t.month == 0 || t.year == 1979) {
    std::snprintf(out, cap, "%02u:%02u:%02u", t.hour, t.minute, t.second);  // the exchange sent no date
    return out;
  }
  return csv_time(to_epoch_seconds(t, false), out, cap);
}

// Appends a column after the first one. 24 bytes hold the 20 digits of the largest uint64_t and
// the terminator.
void number_field(std::string* line, uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%" PRIu64, value);
  csv_field(line, text, false);
}

// The signed counterpart of number_field; the lowest int64_t takes 20 characters with its minus
// sign.
void signed_field(std::string* line, int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%" PRId64, value);
  csv_field(line, text, false);
}

// A price without a value comes back from csv_price as "" and is still appended, so the later
// columns keep their places.
void price_field(std::string* line, int32_t price, uint8_t extra, int decimals) {
  char text[48];
  csv_field(line, csv_price(price, extra, decimals, text, sizeof text), false);
}

// A column title: CP1250 in the program, UTF-8 in the file.
void title_field(std::string* line, const char* title, bool first) {
  csv_field(line, utf8_of(title).c_str(), first);
}

// Leaves line as it is, so a caller that builds several rows in one string must clear it between
// them.
void end_line(std::string* out, const std::string& line) {
  out->append(line);
  out->append("\r\n");
}

// ---- the quote table ----

void table_header(std::string* out) {
  // The order must match the fields table_row writes, and the book titles below must match
  // book_fields; a column added in one place has to be added in the other.
  static const char* const names[] = {"Walor", "Nazwa", "ISIN", "Kurs", "Zmiana %", "Wolumen",
                                      "Wolumen łączny"_pl, "Obrót"_pl, "LOP", "Odniesienie", "Otwarcie",
                                      "Min", "Max", "TKO", "Widełki min"_pl, "Widełki max"_pl,
                                      "Rozliczeniowy", "Zamknięcie"_pl, "Czas", "Faza"};
  std::string line;
  bool first = true;
  for (const char* n : names) {
    title_field(&line, n, first);
    first = false;
  }
  // Titles count the levels from 1, the record's arrays from 0: "Kupno 1 kurs" heads bid_price[0].
  for (int level = 1; level <= BOOK_LINES; ++level) {
    static const char* const sides[] = {"Kupno %d zlecenia", "Kupno %d wolumen", "Kupno %d kurs",
                                        "Sprzedaż %d kurs"_pl, "Sprzedaż %d wolumen"_pl, "Sprzedaż %d zlecenia"_pl};
    for (const char* s : sides) {
      char name[40];
      std::snprintf(name, sizeof name, s, level);
      title_field(&line, name, false);
    }
  }
  end_line(out, line);
}

// The change against the reference price as the table computes it, in hundredths of a percent.
void change_field(std::string* line, const InstrumentRecord& r) {
  // Both prices are brought to ten-thousandths: 13150 with extra digits 25 becomes 1315025. Extra
  // digits of 100 or more mean there are none.
  const int64_t p = int64_t{r.last_price} * 100 + (r.last_price_x < 100 ? r.last_price_x : 0);
  const int64_t ref = int64_t{r.reference_price} * 100 + (r.reference_price_x < 100 ? r.reference_price_x : 0);
  // A missing or negative price leaves the column empty but present, and a zero reference never
  // reaches the division.
  if (p <= 0 || ref <= 0) {
    csv_field(line, "", false);
    return;
  }
  const int32_t c = percent_change(static_cast<float>(p - ref), static_cast<float>(ref));
  // The sign is printed apart from the magnitude because integer division would lose it: -5 gives
  // a = 5 and "-0.05", where -5 / 100 is plain 0.
  const uint32_t a = c < 0 ? 0u - static_cast<uint32_t>(c) : static_cast<uint32_t>(c);
  char text[24];
  std::snprintf(text, sizeof text, "%s%u.%02u", c < 0 ? "-" : "", a / 100, a % 100);
  csv_field(line, text, false);
}

// Appends six fields for one level whether or not there are offers, as the titles promise. The two
// sides are mirrored, so that the buy and sell prices stand next to each other. An order code in
// place of a price counts as an offer and is written by csv_price.
void book_fields(std::string* line, const InstrumentRecord& r, int level, int decimals) {
  const bool bid = r.bid_price[level] != 0 && r.bid_price[level] != PRICE_NONE;
  const bool ask = r.ask_price[level] != 0 && r.ask_price[level] != PRICE_NONE;
  char text[48];
  if (bid) {
    signed_field(line, r.bid_orders[level]);
    signed_field(line, r.bid_volume[level]);
    csv_field(line, csv_price(r.bid_price[level], NO_EXTRA_DIGITS, decimals, text, sizeof text), false);
  } else {
    // Three empty fields stand for orders, volume and price, so that the sell side stays under its
    // own titles.
    for (int k = 0; k < 3; ++k) csv_field(line, "", false);
  }
  if (ask) {
    csv_field(line, csv_price(r.ask_price[level], NO_EXTRA_DIGITS, decimals, text, sizeof text), false);
    signed_field(line, r.ask_volume[level]);
    signed_field(line, r.ask_orders[level]);
  } else {
    for (int k = 0; k < 3; ++k) csv_field(line, "", false);
  }
}

// Writes one row from the watch entry and, when there is one, the instrument's record. The caller
// holds the market lock, as both point into shared tables. Names go through csv_text_field because
// they come from the server.
void table_row(std::string* out, const WatchEntry& e, const InstrumentRecord* r) {
  std::string line;
  csv_text_field(&line, utf8_of_field(e.short_name, sizeof e.short_name).c_str(), true);
  // The record's full name is preferred to the one kept in the watch entry; the size passed below
  // has to follow the same choice, since the two arrays are separate fields.
  const char* full = r ? r->full_name : e.full_name;
  csv_text_field(&line, utf8_of_field(full, r ? sizeof r->full_name : sizeof e.full_name).c_str(), false);
  if (!r) {
    // Not in the server's list (yet): the table shows the name alone.
    end_line(out, line);
    return;
  }
  // One number of decimals serves the row's price columns and its whole offer book.
  const int d = decimals_of(e.short_name, e.full_name);
  csv_text_field(&line, utf8_of_field(r->isin, sizeof r->isin).c_str(), false);
  price_field(&line, r->last_price, r->last_price_x, d);
  change_field(&line, *r);
  number_field(&line, r->last_volume);
  number_field(&line, r->total_volume);
  number_field(&line, r->turnover);
  number_field(&line, r->open_interest);
  price_field(&line, r->reference_price, r->reference_price_x, d);
  price_field(&line, r->open_price, r->open_price_x, d);
  price_field(&line, r->low_price, r->low_price_x, d);
  price_field(&line, r->high_price, r->high_price_x, d);
  price_field(&line, r->theoretical_open, r->theoretical_open_x, d);
  price_field(&line, r->limit_low, r->limit_low_x, d);
  price_field(&line, r->limit_high, r->limit_high_x, d);
  price_field(&line, r->settlement_price, r->settlement_price_x, d);
  price_field(&line, r->close_price, r->close_price_x, d);
  char text[64];
  csv_field(&line, quote_time_text(r->quote_time, text, sizeof text), false);
  // The two status characters are packed with the first in the low byte: 0x41 and 0x42 give
  // 0x4241. The casts to uint8_t keep a character above 0x7F from being sign-extended over the
  // other byte.
  const unsigned code = static_cast<uint8_t>(r->status[0]) | static_cast<unsigned>(static_cast<uint8_t>(r->status[1])) << 8;
  const char* phase = trading_status_text(code, false);
  csv_text_field(&line, utf8_of(phase).c_str(), false);
  for (int level = 0; level < BOOK_LINES; ++level) book_fields(&line, *r, level, d);
  end_line(out, line);
}

// The header needs no market data and is written before the lock; the rows are built under it,
// since the entries and records are read in place.
void table_text(std::string* out) {
  table_header(out);
  // The rows as the table shows them: its sort's order (and only what it shows).
  MarketGuard guard(market_lock());
  // p is a position on the screen and shown_slot turns it into a watch slot; a negative slot ends
  // the list.
  for (int p = 0; shown_slot(p) >= 0; ++p) {
    const WatchEntry* e = watch_entry_at(shown_slot(p));
    if (!e) break;
    // One byte more than the field leaves room for the terminator when the code fills it
    // completely.
    char code[sizeof e->short_name + 1];
    copy_text(code, sizeof code, e->short_name);
    table_row(out, *e, find_instrument(code));
  }
}

// ---- the selected instrument ----

struct Selected {
  char code[sizeof(WatchEntry::short_name) + 1];
  int decimals;
  std::vector<TradeEntry> trades;  // a copy, so that the text is built without the lock
};

// Copies what trades_text needs in one hold of the lock. False means no selection; a selected
// instrument without trades gives true and an empty list, and so a text with the header alone.
bool selected_trades(Selected* out) {
  MarketGuard guard(market_lock());
  const WatchEntry* e = watch_entry_at(table_selection());
  if (!e) return false;
  copy_text(out->code, sizeof out->code, e->short_name);
  out->decimals = decimals_of(e->short_name, e->full_name);
  if (const TradeEntry* t = trades_of(e)) {
    // The count is held to the capacity before copying: a count of 1200 with a capacity of 1000
    // copies 1000 entries.
    const uint32_t n = e->trades_count < e->trades_capacity ? e->trades_count : e->trades_capacity;
    out->trades.assign(t, t + n);
  }
  return true;
}

// Works on the copy alone, so a long list is formatted while other threads can take the market
// lock.
void trades_text(const Selected& s, std::string* out) {
  std::string line;
  csv_field(&line, "Czas", true);
  for (const char* n : {"Numer", "Kurs", "Wolumen", "LOP"}) csv_field(&line, n, false);
  end_line(out, line);
  // A row has a 25-character time, four commas and the line end, 31 bytes, which leaves 25 of the
  // 56 for the numbers. Longer rows merely make the string grow again.
  out->reserve(out->size() + s.trades.size() * 56);
  char text[64];
  for (const TradeEntry& t : s.trades) {
    line.clear();
    csv_field(&line, csv_time(t.time, text, sizeof text), true);
    number_field(&line, t.trade_no);
    price_field(&line, t.price, t.price_x, s.decimals);
    number_field(&line, t.volume);
    number_field(&line, t.open_interest);
    end_line(out, line);
  }
}

// The prices are already in ten-thousandths, so they go to price4_text directly instead of through
// csv_price. Reusing text is fine because csv_field copies it into line before the next value
// overwrites it.
void interval_line(std::string* out, uint32_t start, const ChartInterval& iv, int decimals) {
  if (iv.trades == 0) return;  // a gap: no price to give
  std::string line;
  char text[64];
  csv_field(&line, csv_time(start, text, sizeof text), true);
  for (int64_t p : {iv.open4, iv.high4, iv.low4, iv.close4}) csv_field(&line, price4_text(p, decimals, text, sizeof text), false);
  number_field(&line, iv.volume);
  end_line(out, line);
}

// The intervals of the period the chart shows: today's, or those of "5 dni" over the days kept, or
// one a day over the daily periods.
int intervals_text(std::string* out) {
  std::string line;
  title_field(&line, "Początek"_pl, true);
  for (const char* n : {"Otwarcie", "Max", "Min", "Zamknięcie"_pl, "Wolumen"}) title_field(&line, n, false);
  end_line(out, line);
  // The days kept are read before the market lock is taken, as for a paint.
  chart_history_prefetch();
  // Held until the function returns, because the entry and the series are read in place while the
  // lines are written.
  MarketGuard guard(market_lock());
  const WatchEntry* e = watch_entry_at(table_selection());
  // The header is already in *out here; export_csv drops the text on this result, and other
  // callers must go by the result, not by whether the text is empty.
  if (!e) return CSV_NO_SELECTION;
  const int d = decimals_of(e->short_name, e->full_name);
  const ChartInterval* series = nullptr;
  const uint32_t* start = nullptr;
  const int n = chart_history_intervals(e, &series, &start);
  // A negative n means there is no history series to use, and today's intervals follow instead; 0
  // is a valid answer that leaves the header alone.
  if (n >= 0) {
    for (int k = 0; k < n; ++k) interval_line(out, start[k], series[k], d);
    return 0;
  }
  // This call has to come before g_chart.intervals is read; a result of 0 or less also leaves just
  // the header.
  if (chart_intervals(e) <= 0) return 0;
  const ChartIntervals& v = g_chart.intervals;
  const uint32_t length = static_cast<uint32_t>(v.minutes) * 60;
  // A slot's start is its number times the length: with 5 minutes, length is 300, and slot 114
  // begins 34200 s after day_start. Both ends of the range are included.
  for (int s = v.first_slot; s <= v.last_slot; ++s) interval_line(out, v.day_start + static_cast<uint32_t>(s) * length, v.slot[s], d);
  return 0;
}

// ---- names ----

// "yyyy-mm-dd" of the data: the newest trade of the selection (trades, intervals) or the newest
// dated quote among the watched instruments (table), else today in Warsaw.
void data_date(CsvExport what, char* code, size_t code_cap, char* date, size_t date_cap) {
  // 0 stands for "no date found" until the end, where it selects today's date.
  uint32_t newest = 0;
  code[0] = 0;
  {
    MarketGuard guard(market_lock());
    // Must be called with the guard above held. It raises newest and never lowers it, so the order
    // of the entries does not matter.
    auto consider_quote = [&](const WatchEntry& e) {
      char c[sizeof e.short_name + 1];
      copy_text(c, sizeof c, e.short_name);
      const InstrumentRecord* r = find_instrument(c);
      // Quotes that quote_time_text would show without a date are passed over, as they cannot date
      // the file.
      if (!r || r->quote_time.month == 0 || r->quote_time.year == 1979 || r->quote_time.year == 0) return;
      const uint32_t t = to_epoch_seconds(r->quote_time, false);
      newest = t > newest ? t : newest;
    };
    // The portfolio is dated by the watched instruments' quotes too. For both kinds code stays
    // empty, as their file names hold none.
    if (what == CsvExport::table || what == CsvExport::portfolio) {
      for (int i = 0; i < WATCH_SLOTS; ++i) {
        const WatchEntry* e = watch_entry_at(i);
        if (!e) break;
        consider_quote(*e);
      }
    } else if (const WatchEntry* e = watch_entry_at(table_selection())) {
      copy_text(code, code_cap, e->short_name);
      const TradeEntry* t = trades_of(e);
      const uint32_t n = e->trades_count < e->trades_capacity ? e->trades_count : e->trades_capacity;
      // The last entry is taken as the newest, which relies on the trades being stored in time
      // order. Without trades the instrument's own quote time is tried.
      if (t && n > 0)
        newest = t[n - 1].time;
      else
        consider_quote(*e);
    }
  }
  if (!newest) newest = utc_to_warsaw(platform_utc_seconds());
  const CalendarTime c = from_epoch_seconds(newest, false);
  std::snprintf(date, date_cap, "%04u-%02u-%02u", c.year, c.month, c.day);
}

// The portfolio: one table, so that a spreadsheet sorts and filters it whole; "Rodzaj" tells a
// position ("pozycja", its cost and value columns filled) from a transaction ("transakcja", its
// date, side, price and commission). Money in zł with two places, prices with the instrument's
// decimals; a position without a price leaves its value columns empty.
void money_field(std::string* line, int64_t grosze) {
  char text[40];
  if (grosze == PORTFOLIO_NO_VALUE) {
    csv_field(line, "", false);
    return;
  }
  // As in change_field, the sign is written separately: -5 grosze gives "-0.05" and -12345 gives
  // "-123.45".
  std::snprintf(text, sizeof text, "%s%" PRId64 ".%02d", grosze < 0 ? "-" : "", (grosze < 0 ? -grosze : grosze) / 100,
                static_cast<int>((grosze < 0 ? -grosze : grosze) % 100));
  csv_field(line, text, false);
}

void portfolio_text(std::string* out) {
  // Both kinds of row fill these 16 columns; a change here needs the matching change in both loops
  // below, including the run of empty fields that ends a transaction.
  static const char* const names[] = {"Rodzaj", "Walor", "Data", "Strona", "Liczba", "Cena", "Prowizja",
                                      "Mnożnik"_pl, "Średni koszt"_pl, "Koszt", "Kurs", "Wartość"_pl,
                                      "Zysk", "Zysk %", "Zmiana dziś"_pl, "Zysk zrealizowany"};
  std::string line;
  bool first = true;
  for (const char* n : names) {
    title_field(&line, n, first);
    first = false;
  }
  end_line(out, line);
  char text[48];
  {
    // The inner block releases the lock before the transaction loop, whose calls take it
    // themselves.
    MarketGuard guard(market_lock());
    for (int i = 0; i < portfolio_position_count(); ++i) {
      const PortfolioPosition& p = *portfolio_position_at(i);
      // r may be null for a position whose code is not in the instrument list; the decimals are
      // then chosen from the code alone.
      const InstrumentRecord* r = find_instrument(p.code);
      const int d = price_decimals_of(p.code, r ? r->full_name : nullptr) == 4 ? 4 : 2;
      const PortfolioValuation v = portfolio_value(p, r, d);
      line.clear();
      csv_field(&line, "pozycja", true);
      csv_text_field(&line, utf8_of(p.code).c_str(), false);
      csv_field(&line, "", false);
      csv_field(&line, "", false);
      signed_field(&line, p.quantity);
      csv_field(&line, "", false);
      csv_field(&line, "", false);
      signed_field(&line, p.multiplier);
      // The average cost is shown just while something is held; a position with quantity 0 still
      // gets its row, with its realised profit.
      csv_field(&line, p.quantity > 0 ? price4_text(v.average, d, text, sizeof text) : "", false);
      money_field(&line, p.cost);
      csv_field(&line, v.price == PORTFOLIO_NO_VALUE ? "" : price4_text(v.price, d, text, sizeof text), false);
      money_field(&line, v.value);
      money_field(&line, v.profit);
      // A percentage needs a known profit and a positive cost to measure it against; otherwise the
      // column stays empty.
      if (v.profit == PORTFOLIO_NO_VALUE || p.cost <= 0) {
        csv_field(&line, "", false);
      } else {
        // profit_bp is in hundredths of a percent: -1234 gives "-12.34". The separate sign keeps
        // the minus of values between -1 and 0 percent.
        std::snprintf(text, sizeof text, "%s%d.%02d", v.profit_bp < 0 ? "-" : "", std::abs(v.profit_bp) / 100,
                      std::abs(v.profit_bp) % 100);
        csv_field(&line, text, false);
      }
      money_field(&line, v.day_change);
      money_field(&line, p.realised);
      end_line(out, line);
    }
  }
  // portfolio_transaction_at takes the lock itself and hands copies.
  PortfolioTransaction t;
  for (int i = 0; portfolio_transaction_at(i, &t); ++i) {
    // No record is looked up here, so the decimals follow from the code alone.
    const int d = price_decimals_of(t.code, nullptr) == 4 ? 4 : 2;
    line.clear();
    csv_field(&line, "transakcja", true);
    csv_text_field(&line, utf8_of(t.code).c_str(), false);
    // The date is one decimal number: 20080111 splits into 2008, 200801 % 100 = 1 and 11, printed
    // as "2008-01-11".
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", t.date / 10000, t.date / 100 % 100, t.date % 100);
    csv_field(&line, text, false);
    csv_field(&line, t.side == PORTFOLIO_BUY ? "K" : "S", false);
    signed_field(&line, t.quantity);
    csv_field(&line, price4_text(t.price, d, text, sizeof text), false);
    money_field(&line, t.commission);
    signed_field(&line, t.multiplier);
    // The eight columns from "Średni koszt" to the end belong to positions and stay empty, which
    // keeps the row at 16 fields.
    for (int k = 0; k < 8; ++k) csv_field(&line, "", false);
    end_line(out, line);
  }
}


}  // namespace

// Works byte by byte on the UTF-8 text. The bytes of a multi-byte letter are all 0x80 or higher
// and match none of the tests, so Polish letters survive. ".A.B" becomes "_A.B", and an empty code
// becomes "_" so that the name still has its first part.
std::string csv_name_part(const char* code) {
  std::string utf8 = utf8_of(code);
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || (i == 0 && c == '.')) utf8[i] = '_';
  }
  return utf8.empty() ? "_" : utf8;
}

// The row is built by appending: first suppresses the comma. Text that needs quotes has its own
// quotes doubled, so A,"B" is written as "A,""B""".
void csv_field(std::string* line, const char* text, bool first) {
  if (!first) line->push_back(',');
  if (!std::strpbrk(text, ",\"\r\n")) {
    line->append(text);
    return;
  }
  line->push_back('"');
  for (const char* p = text; *p; ++p) {
    if (*p == '"') line->push_back('"');
    line->push_back(*p);
  }
  line->push_back('"');
}

void csv_text_field(std::string* line, const char* text, bool first) {
  // The empty text is tested first because strchr also finds the terminator of its list, and an
  // empty field would then be marked with an apostrophe.
  if (!text[0] || !std::strchr("=+-@\t\r", text[0])) {
    csv_field(line, text, first);
    return;
  }
  std::string marked = "'";
  marked += text;
  // The mark is added before quoting so that it lands inside the quotes: =1,2 is written as
  // "'=1,2".
  csv_field(line, marked.c_str(), first);
}

const char* csv_price(int32_t price, uint8_t extra, int decimals, char* out, size_t cap) {
  out[0] = 0;
  // Order codes are sorted out before any arithmetic, as these values are markers and not amounts.
  if (price == PRICE_PCRO || price == PRICE_PKC) {
    copy_text(out, cap, price == PRICE_PCRO ? "PCRO" : "PKC");
    return out;
  }
  const bool has_extra = extra < 100;
  // A zero price with extra digits is a real value: 0 with 25 gives p4 = 25 and "0.0025". Without
  // them, or with PRICE_NONE, the result stays "".
  if (price == PRICE_NONE || (price == 0 && (!has_extra || extra == 0))) return out;
  // The extra digits continue the price's own sign: -12,34 with 56 is -12,3456.
  const int64_t p4 = int64_t{price} * 100 + (has_extra ? (price < 0 ? -extra : extra) : 0);
  return price4_text(p4, decimals, out, cap);
}

const char* csv_time(uint32_t local_seconds, char* out, size_t cap) {
  // The seconds already count Warsaw's wall clock, so the fields are printed unshifted and the
  // offset is merely appended.
  const CalendarTime t = from_epoch_seconds(local_seconds, false);
  const int offset = warsaw_offset_minutes(local_seconds);
  std::snprintf(out, cap, "%04u-%02u-%02uT%02u:%02u:%02u+%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second, offset / 60, offset % 60);
  return out;
}

// Clears *out first, then hands over to the builder of each kind. For trades the order is copy,
// then format, so the lock is free again before the text is built; without a selection *out stays
// empty.
int csv_export_text(CsvExport what, std::string* out) {
  out->clear();
  if (what == CsvExport::table) {
    table_text(out);
    return 0;
  }
  if (what == CsvExport::intervals) return intervals_text(out);
  if (what == CsvExport::portfolio) {
    portfolio_text(out);
    return 0;
  }
  Selected s;
  if (!selected_trades(&s)) return CSV_NO_SELECTION;
  trades_text(s, out);
  return 0;
}

void csv_default_name(CsvExport what, char* out, size_t cap) {
  // data_date fills code for trades and intervals, the two kinds whose names begin with it, and
  // passes the date as ten characters.
  char code[sizeof(WatchEntry::short_name) + 1], date[24];
  data_date(what, code, sizeof code, date, sizeof date);
  if (what == CsvExport::table)
    std::snprintf(out, cap, "tabela-%s.csv", date);
  else if (what == CsvExport::portfolio)
    std::snprintf(out, cap, "portfel-%s.csv", date);
  else if (what == CsvExport::trades)
    std::snprintf(out, cap, "%s-%s-transakcje.csv", csv_name_part(code).c_str(), date);
  else
    std::snprintf(out, cap, "%s-%s-interwaly-%dmin.csv", csv_name_part(code).c_str(), date, chart_interval_minutes());
}

// Splits the path into folder and name, builds the whole text in memory and then writes it in one
// call. Nothing touches the disk before the text is complete, so an export without a selection
// leaves an existing file as it was.
int export_csv(CsvExport what, const char* path) {
  // The path is the file system's bytes, as the person chose it; one too long is refused rather
  // than cut into another.
  char chosen[PATH_CAPACITY];
  if (!path || !path[0] || std::strlen(path) >= sizeof chosen) return CSV_BAD_PATH;
  copy_text(chosen, sizeof chosen, path);
  // "/tmp/a.csv" splits into "/tmp" and "a.csv", "/a.csv" into "/" and "a.csv", and plain "a.csv"
  // gets the folder ".".
  char* slash = std::strrchr(chosen, '/');
  const char* name = slash ? slash + 1 : chosen;
  // Refuses a path that ends in a slash or names a directory entry instead of a file.
  if (!name[0] || !std::strcmp(name, ".") || !std::strcmp(name, "..")) return CSV_BAD_PATH;
  char folder[PATH_CAPACITY];
  if (!slash)
    copy_text(folder, sizeof folder, ".");
  else if (slash == chosen)
    copy_text(folder, sizeof folder, "/");
  else {
    *slash = 0;
    // Cutting at the slash leaves the folder in chosen; name still points behind the cut, so
    // chosen must stay unchanged until the write is reported.
    copy_text(folder, sizeof folder, chosen);
  }
  std::string text;
  const int built = csv_export_text(what, &text);
  if (built != 0) return built;
  // write_file is given a 32-bit length; a larger text would be shortened by the cast below.
  if (text.size() > UINT32_MAX) return CSV_FAILED;
  WriteOutcome outcome;
  const int result = write_file(text.data(), folder, name, static_cast<uint32_t>(text.size()), &outcome);
  // Called after success as well as failure; result and outcome tell the two apart.
  report_file_write(name, result, outcome);
  return result == 0 ? CSV_WRITTEN : CSV_FAILED;
}
