// SPDX-License-Identifier: GPL-3.0-or-later
// The portfolio: the transaction table in date order, the positions netted from it after every
// change, their valuation, and the portfolio file. Start reading at portfolio_net.
#include "market/portfolio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "market/instruments.h"
#include "market/lock.h"
#include "util/file.h"
#include "util/text.h"

namespace {

// Keeps a date-ordered table of buys and sells and derives from it what is held of each code, at
// what cost and with what realised result. A change is built in g_scratch and netted there first,
// so a refusal leaves the live table as it was; an accepted one is copied in, renet rebuilds the
// positions, and the file is rewritten once the market lock is released. Loading takes the same
// path through the scratch table. Valuation combines a position with a quote record, and the text
// functions at the end convert fixed-point integers to and from what a person reads or types.
inline constexpr const char* FILE_HEADER = "TARVIK-PORTFOLIO 1";

// Everything under the market lock.
struct PortfolioTable {
  PortfolioTransaction transactions[PORTFOLIO_TRANSACTIONS] = {};  // used ones first, date order
  int count = 0;
  // As long as the transaction table, because in the extreme case every transaction has a code of
  // its own; net_all therefore needs no bound check.
  PortfolioPosition positions[PORTFOLIO_TRANSACTIONS] = {};  // netted from the transactions
  int position_count = 0;
  char data_folder[PATH_CAPACITY] = {};
  char trace_folder[PATH_CAPACITY] = {};
};
PortfolioTable g_portfolio;
// Orders whole writes of the file. Taken before the market lock, never inside it.
std::mutex g_file_lock;

// Rounds n / d half away from zero; d > 0.
__int128 divide_rounded(__int128 n, __int128 d) {
  // Division truncates toward zero and the remainder takes the sign of n, so the size of r decides
  // and the sign of n gives the direction: -1 / 2 has q = 0 and r = -1 and becomes -1. The sign of
  // q would not do, since q can be 0.
  const __int128 q = n / d, r = n % d;
  if (2 * (r < 0 ? -r : r) >= d) return n < 0 ? q - 1 : q + 1;
  return q;
}

// Saturates instead of wrapping, so an absurd amount stays at the end of the range with its sign
// intact.
int64_t clamp64(__int128 v) {
  if (v > INT64_MAX) return INT64_MAX;
  if (v < -INT64_MAX) return -INT64_MAX;  // INT64_MIN is PORTFOLIO_NO_VALUE
  return static_cast<int64_t>(v);
}

// Takes the date as the number YYYYMMDD. The month is tested before days[m - 1] is read, which
// keeps the index in range. February is given 29 days there and the last line takes the 29th back
// outside leap years: 20230229 fails, 20000229 passes by the 400 rule.
bool valid_date(uint32_t date) {
  const uint32_t y = date / 10000, m = date / 100 % 100, d = date % 100;
  static const uint8_t days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1990 || y > 2199 || m < 1 || m > 12 || d < 1 || d > days[m - 1]) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m != 2 || d != 29 || leap;
}

bool valid_code(const char* code) {
  // A length equal to the field is refused too, because the terminator needs the last byte.
  if (!code[0] || std::strlen(code) >= sizeof(PortfolioTransaction::code)) return false;
  // Read as unsigned bytes: as signed ones, letters above 0x7F would be negative and fail the test
  // for control characters.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(code); *c; ++c)
    if (*c <= 0x20 || *c == 0x7F) return false;  // a space would not survive the file's fields
  return true;
}

// The single set of limits for typed transactions and for lines of the file. The first failing
// field decides the answer, and an unknown side is reported as bad_quantity. A commission of 0 is
// valid; a price or quantity of 0 is not.
PortfolioRefusal check_fields(const PortfolioTransaction& t) {
  if (!valid_code(t.code)) return PortfolioRefusal::bad_code;
  if (!valid_date(t.date)) return PortfolioRefusal::bad_date;
  if (t.side != PORTFOLIO_BUY && t.side != PORTFOLIO_SELL) return PortfolioRefusal::bad_quantity;
  if (t.quantity < 1 || t.quantity > PORTFOLIO_QUANTITY_MAX) return PortfolioRefusal::bad_quantity;
  if (t.price < 1 || t.price > PORTFOLIO_PRICE_MAX) return PortfolioRefusal::bad_price;
  if (t.commission < 0 || t.commission > PORTFOLIO_COMMISSION_MAX) return PortfolioRefusal::bad_commission;
  if (t.multiplier < 1 || t.multiplier > PORTFOLIO_MULTIPLIER_MAX) return PortfolioRefusal::bad_multiplier;
  return PortfolioRefusal::none;
}

// Nets every code of list into positions; false when some code oversells. Linear in the
// transactions per code: 2048 × the number of codes at most, on a change only.
// A cheap key of a code, compared before the code itself.
uint32_t code_hash(const char* code) {
  // The same byte loop as name_hash but without its final fold, so keys of the two functions must
  // not be compared with each other.
  uint32_t h = 2166136261u;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(code); *c; ++c) h = (h ^ *c) * 16777619u;
  return h;
}
// Filled by renet alone. Positions changed by another route would leave stale keys here, and
// portfolio_position_of would miss codes that are present.
uint32_t g_position_hash[PORTFOLIO_TRANSACTIONS];  // of g_portfolio.positions[i].code

// Positions come out in the order in which their codes first appear in list. A code that oversells
// keeps its place, holding the figures up to the failing sell, and the remaining codes are still
// netted.
bool net_all(const PortfolioTransaction* list, int count, PortfolioPosition* positions, int* position_count) {
  *position_count = 0;
  bool sound = true;
  for (int i = 0; i < count; ++i) {
    bool seen = false;
    for (int p = 0; p < *position_count && !seen; ++p) seen = std::strcmp(positions[p].code, list[i].code) == 0;
    if (seen) continue;
    PortfolioPosition& p = positions[(*position_count)++];
    if (!portfolio_net(list, count, list[i].code, &p)) sound = false;
  }
  return sound;
}

// Must follow every change to the transactions or their count, under the same hold of the market
// lock, or the positions describe the old table. The result can be dropped because add, remove and
// load have already netted their candidate.
void renet() {
  (void)net_all(g_portfolio.transactions, g_portfolio.count, g_portfolio.positions, &g_portfolio.position_count);
  for (int i = 0; i < g_portfolio.position_count; ++i) g_position_hash[i] = code_hash(g_portfolio.positions[i].code);
}

// The file's text, caller holds the lock.
std::string file_text() {
  std::string text = std::string(FILE_HEADER) + "\n";
  char line[256], price[48];
  for (int i = 0; i < g_portfolio.count; ++i) {
    const PortfolioTransaction& t = g_portfolio.transactions[i];
    // Prices are held in ten-thousandths and commissions in hundredths: 123456 is written as
    // 12.3456 and 1250 as 12.50. The zero padding matters, as parse_fixed insists on the exact
    // number of places.
    std::snprintf(price, sizeof price, "%lld.%04lld", static_cast<long long>(t.price / 10000),
                  static_cast<long long>(t.price % 10000));
    // Starts with the tab that ends the code's field; the code itself is appended separately,
    // since its length in UTF-8 may differ from its stored length.
    std::snprintf(line, sizeof line, "\t%08u\t%c\t%lld\t%s\t%lld.%02lld\t%d\n", t.date, t.side,
                  static_cast<long long>(t.quantity), price, static_cast<long long>(t.commission / 100),
                  static_cast<long long>(t.commission % 100), t.multiplier);
    text += utf8_of(t.code);
    text += line;
  }
  return text;
}

// Caller holds g_file_lock, not the market lock.
int write_portfolio_file() {
  std::string text;
  char folder[PATH_CAPACITY];
  {
    // Folder and text are copied under one hold of the lock, and the disk is touched only after
    // its release, so painting and message handlers don't wait for the write. g_file_lock, held by
    // the caller, stops an older copy from landing on top of a newer one.
    MarketGuard guard(market_lock());
    copy_text(folder, sizeof folder, g_portfolio.data_folder);
    text = file_text();
  }
  // Without a data folder there is nothing to write, and that counts as success.
  if (!folder[0]) return 0;
  WriteOutcome outcome;
  int result = write_file(text.data(), folder, PORTFOLIO_FILE, static_cast<uint32_t>(text.size()), &outcome);
  report_file_write(PORTFOLIO_FILE, result, outcome);
  return result;
}

// Digits only, at most max_digits of them, into *out.
bool parse_digits(const std::string& s, int max_digits, int64_t* out) {
  // The digit limit is also the overflow guard: the callers ask for 12 digits at most, far below
  // what 64 bits hold. A sign or a space makes the text invalid.
  if (s.empty() || static_cast<int>(s.size()) > max_digits) return false;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

// "WHOLE.FRACTION" with exactly places fraction digits, as the file writes it.
bool parse_fixed(const std::string& s, int places, int64_t* out) {
  const size_t dot = s.find('.');
  // The missing dot has to be tested first, because the length arithmetic after it would wrap on
  // npos.
  if (dot == std::string::npos || s.size() - dot - 1 != static_cast<size_t>(places)) return false;
  int64_t whole = 0, fraction = 0;
  if (!parse_digits(s.substr(0, dot), 12, &whole) || !parse_digits(s.substr(dot + 1), places, &fraction)) return false;
  // With four places "12.3456" gives 12 * 10000 + 3456 = 123456.
  int64_t scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  *out = whole * scale + fraction;
  return true;
}

// One line into *t; why it is none.
const char* parse_line(const std::string& line, PortfolioTransaction* t) {
  std::string fields[7];
  size_t at = 0;
  for (int k = 0; k < 7; ++k) {
    const size_t tab = line.find('\t', at);
    // The first six fields must end in a tab and the seventh must not, so one test catches both
    // too few and too many fields.
    if ((k < 6) != (tab != std::string::npos)) return "not seven fields";
    fields[k] = line.substr(at, k < 6 ? tab - at : std::string::npos);
    at = tab + 1;
  }
  *t = PortfolioTransaction{};
  // The UTF-8 text may be longer than the code it stands for, so it gets a buffer of twice the
  // size and the length is tested again after conversion. An overlong code is thus refused and not
  // cut down to a different one.
  if (fields[0].size() >= sizeof t->code * 2) return "bad instrument code";
  char code[sizeof t->code * 2];
  utf8_to_cp1250(fields[0].c_str(), code, sizeof code);
  if (std::strlen(code) >= sizeof t->code) return "bad instrument code";
  copy_text(t->code, sizeof t->code, code);
  int64_t date = 0, quantity = 0, multiplier = 0;
  if (fields[1].size() != 8 || !parse_digits(fields[1], 8, &date)) return "bad date";
  t->date = static_cast<uint32_t>(date);
  if (fields[2] != "K" && fields[2] != "S") return "bad side";
  t->side = static_cast<uint8_t>(fields[2][0]);
  if (!parse_digits(fields[3], 10, &quantity)) return "bad quantity";
  t->quantity = quantity;
  if (!parse_fixed(fields[4], 4, &t->price)) return "bad price";
  if (!parse_fixed(fields[5], 2, &t->commission)) return "bad commission";
  if (!parse_digits(fields[6], 7, &multiplier)) return "bad multiplier";
  t->multiplier = static_cast<int32_t>(multiplier);
  // The digit counts above only bound the parsing; the real limits are applied here, so an edited
  // file cannot bring in what add_portfolio_transaction would refuse.
  switch (check_fields(*t)) {
    case PortfolioRefusal::none: return nullptr;
    case PortfolioRefusal::bad_code: return "bad instrument code";
    case PortfolioRefusal::bad_date: return "bad date";
    case PortfolioRefusal::bad_price: return "bad price";
    case PortfolioRefusal::bad_commission: return "bad commission";
    case PortfolioRefusal::bad_multiplier: return "bad multiplier";
    default: return "bad quantity";
  }
}

// Parses the whole file into table; on damage returns the line number and sets *why.
int parse_portfolio_file(const std::string& text, PortfolioTransaction* table, int* count, const char** why) {
  *count = 0;
  size_t at = 0;
  int line_no = 0;
  std::string line;
  // next_text_line gives 0 at the end of the text and a negative value for a last line without its
  // line end. Such a line is treated as damage even if it would parse, since its last number may
  // have lost digits.
  for (int got; (got = next_text_line(text, &at, &line)) != 0;) {
    line_no += 1;
    if (got < 0) {
      *why = "the last line has no line end (cut short)";
      return line_no;
    }
    if (line_no == 1) {
      if (line != FILE_HEADER) {
        *why = "not a portfolio file (no header)";
        return 1;
      }
      continue;
    }
    if (*count == PORTFOLIO_TRANSACTIONS) {
      *why = "too many transactions";
      return line_no;
    }
    PortfolioTransaction t;
    if (const char* bad = parse_line(line, &t)) {
      *why = bad;
      return line_no;
    }
    // Equal dates are fine, and their order in the file is kept. An earlier date after a later one
    // is refused because netting walks the table as it stands.
    if (*count && table[*count - 1].date > t.date) {
      *why = "out of date order";
      return line_no;
    }
    // Every transaction of a code carries the multiplier of the position.
    for (int i = 0; i < *count; ++i)
      if (std::strcmp(table[i].code, t.code) == 0 && table[i].multiplier != t.multiplier) {
        *why = "a second multiplier for the instrument";
        return line_no;
      }
    table[(*count)++] = t;
  }
  // A text with no lines at all is damage, while the header alone is a valid, empty portfolio.
  if (line_no == 0) {
    *why = "empty";
    return 1;
  }
  return 0;
}

PortfolioTransaction g_scratch[PORTFOLIO_TRANSACTIONS];  // a candidate table, under g_file_lock
// Receives the trial netting of a file being loaded and is then left; the live positions are made
// by renet.
PortfolioPosition g_scratch_positions[PORTFOLIO_TRANSACTIONS];

}  // namespace

const char* portfolio_refusal_text(PortfolioRefusal why) {
  switch (why) {
    case PortfolioRefusal::none: return "";
    case PortfolioRefusal::bad_code: return "Nieprawidłowy kod waloru."_pl;
    case PortfolioRefusal::bad_date: return "Nieprawidłowa data: RRRR-MM-DD."_pl;
    case PortfolioRefusal::bad_quantity: return "Nieprawidłowa liczba: od 1 do 1 000 000 000."_pl;
    case PortfolioRefusal::bad_price: return "Nieprawidłowa cena."_pl;
    case PortfolioRefusal::bad_commission: return "Nieprawidłowa prowizja."_pl;
    case PortfolioRefusal::bad_multiplier: return "Nieprawidłowy mnożnik: od 1 do 1 000 000."_pl;
    case PortfolioRefusal::oversold: return "Sprzedaż większa niż posiadana liczba."_pl;
    case PortfolioRefusal::full: return "Portfel jest pełny."_pl;
  }
  return "";
}

// A null folder is stored as the empty string, which write_portfolio_file takes as no folder set.
void set_portfolio_folders(const char* data_folder, const char* trace_folder) {
  MarketGuard guard(market_lock());
  copy_text(g_portfolio.data_folder, sizeof g_portfolio.data_folder, data_folder ? data_folder : "");
  copy_text(g_portfolio.trace_folder, sizeof g_portfolio.trace_folder, trace_folder ? trace_folder : "");
}

// The group decides first, then the prefix of the code. In group 01F, FW20 gives 20, FW40 and FM40
// give 10, the four currency prefixes give 10000 and other codes starting with F give 100.
// Whatever matches nothing, null included, counts as 1.
int32_t portfolio_default_multiplier(const char* group_code, const char* code) {
  if (!group_code || !code) return 1;
  if (std::strcmp(group_code, "01O") == 0) return 10;
  if (std::strcmp(group_code, "01F") != 0 || code[0] != 'F') return 1;
  if (std::strncmp(code, "FW20", 4) == 0) return 20;
  if (std::strncmp(code, "FW40", 4) == 0 || std::strncmp(code, "FM40", 4) == 0) return 10;
  static const char* const currencies[] = {"FUSD", "FEUR", "FCHF", "FGBP"};
  for (const char* c : currencies)
    if (std::strncmp(code, c, 4) == 0) return 10000;
  return 100;
}

int64_t portfolio_amount(int64_t quantity, int64_t price, int32_t multiplier) {
  // ten-thousandths of a złoty are hundredths of a grosz. The table values a position a row on
  // every paint: 64 bits when the product fits, which it does for any but an absurd position.
  int64_t units = 0, hundredths = 0;
  // The builtins return true on overflow, and the second runs only if the first product fitted.
  // Three pieces at 12.3456 with multiplier 1 make 370368 hundredths, so q = 3703, r = 68 and the
  // result is 3704 grosze. Both paths round halves away from zero and agree on the same input.
  if (!__builtin_mul_overflow(quantity, price, &units) && !__builtin_mul_overflow(units, int64_t{multiplier}, &hundredths)) {
    const int64_t q = hundredths / 100, r = hundredths % 100;
    return r >= 50 ? q + 1 : r <= -50 ? q - 1 : q;
  }
  return clamp64(divide_rounded(static_cast<__int128>(quantity) * price * multiplier, 100));
}

// Needs list in date order, since a sell can draw only on buys that stand before it. On false, out
// holds the state just before the failing sell. A code without transactions gives an empty
// position and true, which lets the last transaction of a code be removed.
bool portfolio_net(const PortfolioTransaction* list, int count, const char* code, PortfolioPosition* out) {
  *out = PortfolioPosition{};
  copy_text(out->code, sizeof out->code, code);
  out->multiplier = 1;
  for (int i = 0; i < count; ++i) {
    const PortfolioTransaction& t = list[i];
    if (std::strcmp(t.code, code) != 0) continue;
    out->transactions += 1;
    out->multiplier = t.multiplier;
    const int64_t amount = portfolio_amount(t.quantity, t.price, t.multiplier);
    if (t.side == PORTFOLIO_BUY) {
      out->quantity += t.quantity;
      // The buying commission becomes part of the cost, so it reaches the result only as the
      // pieces are sold.
      out->cost += amount + t.commission;
      continue;
    }
    // Also guards the division below: past this line the quantity held is at least the quantity
    // sold, hence never 0.
    if (t.quantity > out->quantity) return false;
    // The average cost of what is sold, to the grosz; selling the rest takes the rest exactly.
    const int64_t sold_cost = t.quantity == out->quantity
                                  ? out->cost
                                  : clamp64(divide_rounded(static_cast<__int128>(out->cost) * t.quantity, out->quantity));
    // Three pieces that cost 10000 grosze: selling one takes 3333 and leaves 6667, and selling the
    // other two takes exactly 6667, so no rounding remainder stays behind on an empty position.
    out->quantity -= t.quantity;
    out->cost -= sold_cost;
    // Ten bought at 5.00 and sold at 6.00, with a commission of 1.00 each time and multiplier 1,
    // give 6000 - 100 - 5100 = 800 grosze.
    out->realised += amount - t.commission - sold_cost;
  }
  return true;
}

// The cost must be above 0, as it is the divisor. A profit of 800 on a cost of 5100 gives 1569,
// that is 15.69 percent.
int32_t portfolio_profit_bp(int64_t profit, int64_t cost) {
  const __int128 bp = divide_rounded(static_cast<__int128>(profit) * 10000, cost);
  return static_cast<int32_t>(bp > INT32_MAX ? INT32_MAX : bp < -INT32_MAX ? -INT32_MAX : bp);
}

PortfolioValuation portfolio_value(const PortfolioPosition& position, const InstrumentRecord* record, int decimals) {
  PortfolioValuation v{};
  v.decimals = static_cast<uint8_t>(decimals);
  // These stay at the no-value mark until a usable price is found, so a caller must test for it
  // before adding them up.
  v.price = v.value = v.profit = v.day_change = PORTFOLIO_NO_VALUE;
  const __int128 units = static_cast<__int128>(position.quantity) * position.multiplier;
  // Cost is in grosze and the average in ten-thousandths, hence the factor 100: 5100 grosze over
  // 10 units give 51000, or 5.1000. Buying commissions are included. A position sold out has no
  // units and skips the division.
  if (units > 0) v.average = clamp64(divide_rounded(static_cast<__int128>(position.cost) * 100, units));
  if (!record) return v;
  // Joins the price in hundredths with its two further digits: 1234 and 56 become 123456. An extra
  // part of 100 or more is taken as absent.
  auto ten_thousandths = [](int32_t p, uint8_t x) { return int64_t{p} * 100 + (x < 100 ? x : 0); };
  // A last price of 0 is a day without a trade yet: yesterday's price (the reference) stands.
  bool traded = true;
  if (record->last_price > 0) {
    v.price = ten_thousandths(record->last_price, record->last_price_x);
  } else if (record->last_price == 0 && record->reference_price > 0) {
    v.price = ten_thousandths(record->reference_price, record->reference_price_x);
    traded = false;
  } else {
    return v;  // an order code (-2000, -10000) or a missing value (-1000)
  }
  v.value = portfolio_amount(position.quantity, v.price, position.multiplier);
  // Covers only the pieces still held; what earlier sells earned stays in position.realised.
  v.profit = v.value - position.cost;
  if (position.cost > 0) v.profit_bp = portfolio_profit_bp(v.profit, position.cost);
  if (!traded) {
    v.day_change = 0;
  } else if (record->reference_price > 0) {
    // The present quantity is valued at the reference price, so pieces bought today count as if
    // held since then. Without a reference the day change keeps the no-value mark.
    const int64_t reference = ten_thousandths(record->reference_price, record->reference_price_x);
    v.day_change = v.value - portfolio_amount(position.quantity, reference, position.multiplier);
  }
  return v;
}

PortfolioRefusal add_portfolio_transaction(const PortfolioTransaction& given) {
  PortfolioTransaction t = given;
  // The checks and comparisons below read the code as a string, so it is terminated before any of
  // them runs.
  t.code[sizeof t.code - 1] = 0;
  if (PortfolioRefusal why = check_fields(t); why != PortfolioRefusal::none) return why;
  // Held until the file is written: it protects g_scratch and keeps the files of two changes in
  // the order of the changes.
  std::lock_guard<std::mutex> file(g_file_lock);
  {
    // This guard has to end before write_portfolio_file is called, which takes the same
    // non-recursive lock itself.
    MarketGuard guard(market_lock());
    const int n = g_portfolio.count;
    if (n == PORTFOLIO_TRANSACTIONS) return PortfolioRefusal::full;
    // The new transaction goes behind all those of its own date, so a day keeps its order of
    // entry. With dates 2, 5 and 5, an added 5 goes last and an added 3 goes to index 1.
    int at = n;
    while (at > 0 && g_portfolio.transactions[at - 1].date > t.date) --at;
    std::memcpy(g_scratch, g_portfolio.transactions, sizeof(PortfolioTransaction) * static_cast<size_t>(at));
    g_scratch[at] = t;
    std::memcpy(g_scratch + at + 1, g_portfolio.transactions + at, sizeof(PortfolioTransaction) * static_cast<size_t>(n - at));
    // The latest multiplier is applied to the code's older transactions as well, because the file
    // reader refuses a code with two of them.
    for (int i = 0; i <= n; ++i)
      if (std::strcmp(g_scratch[i].code, t.code) == 0) g_scratch[i].multiplier = t.multiplier;
    PortfolioPosition p;
    // The whole code is netted, not just the new entry: with 10 bought on day 1 and sold on day 5,
    // a sell of 1 dated day 3 would leave the later sell one short.
    if (!portfolio_net(g_scratch, n + 1, t.code, &p)) return PortfolioRefusal::oversold;
    std::memcpy(g_portfolio.transactions, g_scratch, sizeof(PortfolioTransaction) * static_cast<size_t>(n + 1));
    g_portfolio.count = n + 1;
    renet();
  }
  (void)write_portfolio_file();  // a failure is told by the file notice
  return PortfolioRefusal::none;
}

// The index counts in the table's present order, which an add with an earlier date shifts.
PortfolioRefusal remove_portfolio_transaction(int index) {
  std::lock_guard<std::mutex> file(g_file_lock);
  {
    MarketGuard guard(market_lock());
    const int n = g_portfolio.count;
    if (index < 0 || index >= n) return PortfolioRefusal::bad_code;
    const PortfolioTransaction removed = g_portfolio.transactions[index];
    std::memcpy(g_scratch, g_portfolio.transactions, sizeof(PortfolioTransaction) * static_cast<size_t>(n));
    // The ranges overlap, so this has to be memmove; for the last transaction the length is 0.
    std::memmove(g_scratch + index, g_scratch + index + 1, sizeof(PortfolioTransaction) * static_cast<size_t>(n - index - 1));
    PortfolioPosition p;
    // Taking out a buy can leave a later sell uncovered; that is answered with oversold and the
    // live table stays unchanged.
    if (!portfolio_net(g_scratch, n - 1, removed.code, &p)) return PortfolioRefusal::oversold;
    std::memcpy(g_portfolio.transactions, g_scratch, sizeof(PortfolioTransaction) * static_cast<size_t>(n - 1));
    g_portfolio.transactions[n - 1] = PortfolioTransaction{};
    g_portfolio.count = n - 1;
    renet();
  }
  (void)write_portfolio_file();
  return PortfolioRefusal::none;
}

int portfolio_transaction_count() {
  MarketGuard guard(market_lock());
  return g_portfolio.count;
}

// Hands out a copy made under the lock, so the caller may keep it after the table changes.
bool portfolio_transaction_at(int index, PortfolioTransaction* out) {
  MarketGuard guard(market_lock());
  if (index < 0 || index >= g_portfolio.count) return false;
  *out = g_portfolio.transactions[index];
  return true;
}

// Takes the lock itself and must be called without it. The multiplier already used for the code
// wins over the default, even when everything has been sold, because the position exists as long
// as its transactions do.
int32_t portfolio_multiplier_of(const char* code) {
  MarketGuard guard(market_lock());
  if (const PortfolioPosition* p = portfolio_position_of(code)) return p->multiplier;
  const InstrumentRecord* r = code ? find_instrument(code) : nullptr;
  return r ? portfolio_default_multiplier(r->group_code, r->short_name) : 1;
}

int portfolio_position_count() { return g_portfolio.position_count; }

// The pointer leads into the table that renet rewrites and no lock is taken here, so the caller
// holds the market lock for as long as it uses the result.
const PortfolioPosition* portfolio_position_at(int index) {
  return index >= 0 && index < g_portfolio.position_count ? &g_portfolio.positions[index] : nullptr;
}

const PortfolioPosition* portfolio_position_of(const char* code) {
  if (!code || !g_portfolio.position_count) return nullptr;
  // Linear in the positions; the key spares the texts' comparison but for the one that matches.
  const uint32_t h = code_hash(code);
  for (int i = 0; i < g_portfolio.position_count; ++i)
    if (g_position_hash[i] == h && std::strcmp(g_portfolio.positions[i].code, code) == 0) return &g_portfolio.positions[i];
  return nullptr;
}

int load_portfolio() {
  std::lock_guard<std::mutex> file(g_file_lock);
  char data[PATH_CAPACITY], trace[PATH_CAPACITY];
  {
    MarketGuard guard(market_lock());
    copy_text(data, sizeof data, g_portfolio.data_folder);
    copy_text(trace, sizeof trace, g_portfolio.trace_folder);
    // Emptied before the file is read, so a load that fails leaves no transactions of an earlier
    // one behind.
    g_portfolio.count = 0;
    renet();
  }
  int count = 0, positions = 0;
  const int read = load_text_file(
      data, trace, {PORTFOLIO_FILE, PORTFOLIO_FILE_LIMIT, PORTFOLIO_TRACE_FILE, "the portfolio starts empty"},
      [&](const std::string& text, const char** why) {
        const int bad_line = parse_portfolio_file(text, g_scratch, &count, why);
        if (bad_line || net_all(g_scratch, count, g_scratch_positions, &positions)) return bad_line;
        *why = "a sell beyond the quantity held";
        return 1;
      });
  if (read <= 0) return read;
  MarketGuard guard(market_lock());
  std::memcpy(g_portfolio.transactions, g_scratch, sizeof(PortfolioTransaction) * static_cast<size_t>(count));
  g_portfolio.count = count;
  renet();
  return 0;
}

int save_portfolio() {
  std::lock_guard<std::mutex> file(g_file_lock);
  return write_portfolio_file();
}

// Empties memory only; the file keeps its contents until the next write.
void clear_portfolio() {
  MarketGuard guard(market_lock());
  std::memset(g_portfolio.transactions, 0, sizeof g_portfolio.transactions);
  g_portfolio.count = 0;
  renet();
}

// Takes no lock. Skipping renet is fine here because a position_count of 0 makes
// portfolio_position_of return before it reads any key.
void portfolio_reset() {
  std::memset(g_portfolio.transactions, 0, sizeof g_portfolio.transactions);
  g_portfolio.count = 0;
  g_portfolio.position_count = 0;
  g_portfolio.data_folder[0] = 0;
  g_portfolio.trace_folder[0] = 0;
}

const char* portfolio_money_text(int64_t grosze, bool group, char* out, size_t cap) {
  // Built backwards in a buffer of its own: the table formats one a row on every paint.
  const bool negative = grosze < 0;
  // The negation is done in unsigned arithmetic, where even the lowest 64-bit value has a defined
  // result.
  uint64_t v = negative ? 0 - static_cast<uint64_t>(grosze) : static_cast<uint64_t>(grosze);
  char text[40];
  char* p = text + sizeof text;
  *--p = 0;
  *--p = static_cast<char>('0' + v % 10);
  *--p = static_cast<char>('0' + v / 10 % 10);
  *--p = ',';
  uint64_t whole = v / 100;
  int digits = 0;
  // Runs at least once, so -5 becomes -0,05 with its zero. With grouping, a space goes in before
  // every further three digits: 123456789 gives 1 234 567,89.
  do {
    if (group && digits && digits % 3 == 0) *--p = ' ';
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
    ++digits;
  } while (whole);
  if (negative) *--p = '-';
  copy_text(out, cap, p);
  return out;
}

const char* portfolio_price_text(int64_t price, int decimals, bool group, char* out, size_t cap) {
  if (price < 0) price = 0;
  const int64_t fraction = price % 10000;
  // A price with more places than the instrument shows keeps them: a typed 12,3456 of a share.
  int places = decimals;
  // Places are only ever added: 123456 with two decimals shows 12,3456, and 125000 with none shows
  // 12,50.
  if (places < 4 && fraction % 100 != 0) places = 4;
  if (places < 2 && fraction != 0) places = 2;
  char money[48];
  // The whole part is passed on as an amount in hundredths, 12 as 1200, to reuse the digit
  // grouping.
  portfolio_money_text(price / 10000 * 100, group, money, sizeof money);
  std::string text(money, std::strlen(money) - 3);  // the whole part, its ",00" cut
  if (places > 0) {
    char tail[8];
    std::snprintf(tail, sizeof tail, ",%04lld", static_cast<long long>(fraction));
    tail[places + 1] = 0;
    text += tail;
  }
  copy_text(out, cap, text.c_str());
  return out;
}

// Returns 0 for anything it refuses, which is unambiguous because 0 is no valid price.
int64_t parse_portfolio_price(const char* text, int decimals) {
  if (!text) return 0;
  int64_t whole = 0;
  int i = 0, digits = 0;
  while (text[i] == ' ') ++i;
  // Spaces are accepted once a digit has been read, so grouped input such as 1 234,50 can be read
  // back.
  for (; (text[i] >= '0' && text[i] <= '9') || (text[i] == ' ' && digits); ++i) {
    if (text[i] == ' ') continue;
    // Ten digits times 10000 still fit easily in 64 bits.
    if (++digits > 10) return 0;
    whole = whole * 10 + (text[i] - '0');
  }
  if (!digits) return 0;
  int64_t fraction = 0;
  int places = 0;
  if (text[i] == '.' || text[i] == ',') {
    for (++i; text[i] >= '0' && text[i] <= '9'; ++i) {
      // Surplus places are refused, not rounded: 12,345 with two decimals gives 0.
      if (++places > 4 || places > decimals) return 0;
      fraction = fraction * 10 + (text[i] - '0');
    }
    if (!places) return 0;
  }
  if (text[i]) return 0;
  // Brings the fraction to four places: in 12,5 the 5 becomes 5000 and the price 125000.
  for (int p = places; p < 4; ++p) fraction *= 10;
  const int64_t price = whole * 10000 + fraction;
  return price > 0 && price <= PORTFOLIO_PRICE_MAX ? price : 0;
}

// Here 0 is a valid answer and -1 the refusal, the reverse of parse_portfolio_price, so a typed
// zero must be recognised before that function is asked.
int64_t parse_portfolio_money(const char* text) {
  if (!text) return -1;
  while (*text == ' ') ++text;
  if (!*text) return 0;  // an empty box: no commission
  const char* point = std::strpbrk(text, ".,");
  if (point && std::strlen(point + 1) > 2) return -1;
  // The price reader takes up to four places; two of them are grosze.
  if (text[0] == '0' && (!text[1] || text[1] == '.' || text[1] == ',')) {
    bool zero = true;
    for (const char* c = text; *c; ++c)
      if (*c != '0' && *c != '.' && *c != ',') zero = false;
    if (zero) return 0;
  }
  const int64_t v = parse_portfolio_price(text, 2);
  if (v <= 0) return -1;
  // From ten-thousandths to grosze: 12,50 is read as 125000 and becomes 1250. Nothing is lost, as
  // at most two places got this far.
  const int64_t grosze = v / 100;
  return grosze <= PORTFOLIO_COMMISSION_MAX ? grosze : -1;
}
