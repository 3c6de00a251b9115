// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated market: instrument universe, the day's phases, random walks, books and the message
// bodies of the quote protocol. Start at market_init() and market_step().
#include "sim_market.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "quote_sim.h"
#include "util/text.h"

namespace qsim {

// SplitMix64: the state moves by a fixed odd constant and the result is a scrambled copy of it, so
// equal seeds give equal sequences. Prices, volumes and events come from one shared sequence, so
// adding, removing or reordering a single draw changes everything simulated after it.
uint64_t rng_next(SimRng* rng) {
  uint64_t z = (rng->state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Scales the upper 32 random bits onto 0..n-1 by a multiply and a shift instead of a remainder.
// With n = 10 and upper bits 0x80000000 the result is 5. For n = 0 it returns 0 and still consumes
// a draw.
uint32_t rng_below(SimRng* rng, uint32_t n) {
  return static_cast<uint32_t>(((rng_next(rng) >> 32) * n) >> 32);
}

namespace {

// Exchange clock at the start of each phase and at the end of the closing phase: 08:30 pre-opening,
// 09:00 opening, 09:01 session, 17:20 after the session, 17:35 closed. A compressed day maps each
// phase's simulated length onto these spans.
constexpr uint32_t EXCHANGE_AT[6] = {30600, 32400, 32460, 62400, 63300, 86399};

// Texts the wire carries as integers must fit the client's ten-character reading.
constexpr uint64_t INT_LIMIT = 2000000000;
// Oldest trades are dropped beyond this many per instrument (a long flood).
constexpr size_t TRADES_KEPT = 200000;

// Segments whose phase changes are broadcast as "SG". "FX" is absent because currencies do not
// follow the exchange's phases.
const char* const GPW_SEGMENTS[] = {"AA", "NC", "OB", "FF", "IB", "WW"};

// A message body under construction: fields joined by ",".
struct Body {
  char text[512];
  // Length without the closing NUL. It must start at 0, so bodies are created with Body b{}.
  size_t n;
};

// The comma depends on text already being there, so the first field gets none, while a later empty
// field still leaves its comma and keeps its position. A body that runs full is cut silently, with
// one byte kept back for the NUL.
void put(Body* b, const char* field) {
  if (b->n > 0 && b->n < sizeof b->text - 1) b->text[b->n++] = ',';
  size_t len = std::min(std::strlen(field), sizeof b->text - 1 - b->n);
  std::memcpy(b->text + b->n, field, len);
  b->n += len;
  b->text[b->n] = 0;
}

// Values above INT_LIMIT go out as 2000000000 instead of wrapping; the stored totals keep counting
// beyond it.
void put_u(Body* b, uint64_t v) {
  char t[24];
  std::snprintf(t, sizeof t, "%llu", static_cast<unsigned long long>(std::min(v, INT_LIMIT)));
  put(b, t);
}

// Prices are integers in ten-thousandths (14700 is 1.4700); the instrument's own decimals decide
// how many digits are written.
void put_price(Body* b, const SimInstrument& in, int64_t v) {
  char t[32];
  price_text(t, v, in.decimals);
  put(b, t);
}

void put_time(Body* b, uint32_t seconds, uint32_t date) {
  char t[8], d[12];
  time_text(t, seconds);
  date_text(d, date);
  put(b, t);
  put(b, d);
}

// Where message bodies go. A null fn discards them, which lets market_init() run phase changes
// without output.
struct Sink {
  MarketEmit fn;
  void* ctx;
};

// An index of -1 marks a message that belongs to the whole market and not to one instrument.
void emit(const Sink& s, int i, const Body& b) {
  if (s.fn) s.fn(s.ctx, i, b.text, b.n);
}

// Turns a rate per second into an expected count per step as 32.32 fixed point. A rate of 0.5 with
// 100 ms steps is 0.05 events, stored as 214748364.
uint64_t per_step(double per_second, uint32_t step_ms) {
  return static_cast<uint64_t>(per_second * step_ms / 1000.0 * 4294967296.0);
}

// How many events of an expected count `lambda` (32.32) happen in this step; one draw every call.
uint32_t draw_count(SimRng* rng, uint64_t lambda) {
  // The whole part of the expectation happens for certain and the fraction decides on one more:
  // 2.25 gives 2 events, or 3 in a quarter of the calls. The cap of 100 bounds the work of one
  // step.
  uint64_t n = lambda >> 32;
  if ((rng_next(rng) >> 32) < (lambda & 0xFFFFFFFFull)) ++n;
  return static_cast<uint32_t>(std::min<uint64_t>(n, 100));
}

bool chance(SimRng* rng, uint64_t lambda) { return draw_count(rng, lambda) > 0; }

bool is_gpw(const SimInstrument& in) { return in.kind != InstKind::currency; }
bool has_book(const SimInstrument& in) { return in.kind != InstKind::index; }
// Levels in use out of the five in SimInstrument::book. Currencies have a single best line, and
// indices have no orders at all.
int book_depth(const SimInstrument& in) {
  return in.kind == InstKind::index ? 0 : in.kind == InstKind::currency ? 1 : 5;
}

// Smallest price step, in the same units as prices. A future without an underlying share moves in
// whole points. Shares, new_connect and warrants fall through to the tiers below, where the step
// grows with the price.
int64_t tick_of(const SimInstrument& in, int64_t price) {
  switch (in.kind) {
    case InstKind::currency: return std::strcmp(in.code, "CHFJPY") == 0 ? 100 : 1;
    case InstKind::future: return in.underlying < 0 ? PRICE_ONE : 100;
    case InstKind::index:
    case InstKind::bond: return 100;
    default: break;
  }
  if (price < 50 * PRICE_ONE) return 100;
  if (price < 100 * PRICE_ONE) return 500;
  if (price < 500 * PRICE_ONE) return 1000;
  return 5000;
}

// Rounds down to a whole tick, 123456 becoming 123400 for a share, but not below one tick. The
// floor matters because a price of 0 means "none yet" in fields such as last, open and low.
int64_t snap(const SimInstrument& in, int64_t price) {
  int64_t tick = tick_of(in, price);
  price -= price % tick;
  return std::max(price, tick);
}

// Draws at least 1 for every kind but index. book_build() relies on that, since it uses the volume
// as the bound for the number of orders.
uint32_t volume_draw(SimRng* rng, InstKind kind) {
  switch (kind) {
    case InstKind::share: {
      // Skews share sizes toward small trades: 40 % are 1 to 100, 40 % are 100 to 999, 10 % are
      // 1000 to 4999 and 10 % are 5000 to 19999.
      uint32_t bucket = rng_below(rng, 10);
      if (bucket < 4) return 1 + rng_below(rng, 100);
      if (bucket < 8) return 100 + rng_below(rng, 900);
      if (bucket < 9) return 1000 + rng_below(rng, 4000);
      return 5000 + rng_below(rng, 15000);
    }
    case InstKind::new_connect: return 10 + rng_below(rng, 4990);
    case InstKind::bond: return 1 + rng_below(rng, 50);
    case InstKind::future: return 1 + rng_below(rng, 30);
    case InstKind::warrant: return 10 + rng_below(rng, 1990);
    case InstKind::currency: return 1 + rng_below(rng, 10);
    case InstKind::index: return 0;
  }
  return 1;
}

// --- the universe -------------------------------------------------------------------------------

struct Syllable {
  const char* name;  // CP1250 part of the full name
  const char* code;  // ASCII part of the code
};

constexpr Syllable FIRST[] = {
    {"Al", "AL"},   {"Bor", "BOR"},      {"Ceg", "CEG"}, {"Dom", "DOM"},     {"Eko", "EKO"},
    {"Fer", "FER"}, {"Gór"_pl, "GOR"},   {"Hut", "HUT"}, {"Ir", "IR"},       {"Jan", "JAN"},
    {"Kam", "KAM"}, {"Ław"_pl, "LAW"},   {"Mił"_pl, "MIL"}, {"Nor", "NOR"},  {"Ost", "OST"},
    {"Pol", "POL"}, {"Rad", "RAD"},      {"Śląs"_pl, "SLAS"}, {"Tar", "TAR"}, {"Uni", "UNI"},
    {"Wis", "WIS"}, {"Zag", "ZAG"},      {"Żer"_pl, "ZER"}, {"Bel", "BEL"},  {"Cer", "CER"},
    {"Dęb"_pl, "DEB"}, {"Gal", "GAL"},   {"Kor", "KOR"}, {"Lub", "LUB"},     {"Mar", "MAR"},
    {"Orz", "ORZ"}, {"Prz", "PRZ"},      {"Sto", "STO"}, {"Wol", "WOL"},
};
constexpr Syllable SECOND[] = {
    {"tex", "TEX"},   {"mex", "MEX"},  {"bud", "BUD"},  {"pol", "POL"},  {"net", "NET"},
    {"med", "MED"},   {"chem", "CHEM"}, {"stal", "STAL"}, {"trans", "TRANS"}, {"bank", "BANK"},
    {"soft", "SOFT"}, {"gaz", "GAZ"},  {"rol", "ROL"},  {"drew", "DREW"}, {"film", "FILM"},
    {"lek", "LEK"},   {"ów"_pl, "OW"}, {"ex", "EX"},    {"ma", "MA"},    {"on", "ON"},
};
// The plain suffix is repeated so that half of the draws give it. add_companies() draws with a
// literal 6, which has to match the number of entries.
constexpr const char* SHARE_SUFFIX[] = {" SA", " SA", " SA", " Holding SA", " Grupa SA", " Przemysł SA"_pl};

struct IndexBase {
  const char* code;
  int64_t points;  // typical value, whole points
};
// Order matters twice: price_universe() walks this table in step with the index instruments, and
// build_universe() takes its length as the position of the first company.
constexpr IndexBase INDICES[] = {
    {"WIG", 45000},       {"WIG20", 2600},      {"MWIG40", 2900},     {"SWIG80", 9500},
    {"WIG-BANKI", 7000},  {"WIG-BUDOW", 4800},  {"WIG-CHEMIA", 6200}, {"WIG-DEWEL", 2100},
    {"WIG-INFO", 1300},   {"WIG-MEDIA", 3100},  {"WIG-PALIWA", 3600}, {"WIG-SPOZYW", 2700},
    {"WIG-TELKOM", 900},  {"NCINDEX", 650},
};

struct PairBase {
  const char* code;
  int64_t rate;  // 1/10 000
};
// The twelve pairs the client shows with four decimals.
constexpr PairBase PAIRS[] = {
    {"EURUSD", 14700}, {"EURCHF", 16500}, {"EURGBP", 7500},  {"EURPLN", 34700},
    {"CHFUSD", 8900},  {"GBPEUR", 13300}, {"GBPUSD", 19600}, {"USDPLN", 23600},
    {"CHFPLN", 21000}, {"GBPPLN", 46200}, {"GBPCHF", 22000}, {"CHFJPY", 995000},
};

constexpr char MONTH_LETTER[4] = {'H', 'M', 'U', 'Z'};  // March, June, September, December

// ISIN check digit. Letters become two digits (A = 10 to Z = 35), then every second digit from the
// right, starting with the last, is doubled and reduced by 9 when above 9. "PL999999999" expands
// to 2 5 2 1 and nine nines; the sum is 95, so the check digit is 5. Expects capital letters and
// digits.
char isin_check(const char* body) {
  char digits[40];
  int n = 0;
  for (const char* p = body; *p && n < 38; ++p) {
    if (*p >= '0' && *p <= '9') {
      digits[n++] = *p;
    } else {
      int v = *p - 'A' + 10;
      digits[n++] = static_cast<char>('0' + v / 10);
      digits[n++] = static_cast<char>('0' + v % 10);
    }
  }
  int sum = 0;
  bool twice = true;
  for (int k = n - 1; k >= 0; --k) {
    int d = digits[k] - '0';
    if (twice) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    sum += d;
    twice = !twice;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Writes 12 characters and a NUL. Prefix "PL0000" with serial 100 gives "PL000000100" before the
// check digit. A serial wider than the space left by the prefix loses its leading digits, so
// serials under one prefix must differ in the digits that remain.
void make_isin(char out[16], const char* prefix, uint32_t serial) {
  // Country and prefix, then the serial's last digits up to eleven characters, then the check digit.
  char digits[16], body[16];
  std::snprintf(digits, sizeof digits, "%011u", serial);
  size_t keep = std::min<size_t>(std::strlen(prefix), 11);
  std::memcpy(body, prefix, keep);
  std::memcpy(body + keep, digits + keep, 11 - keep);
  body[11] = 0;
  std::memcpy(out, body, 11);
  out[11] = isin_check(body);
  out[12] = 0;
}

// Appends an instrument and returns it for the caller to complete. Its position is its identity,
// used for `underlying` and in emitted messages, so entries are appended and not reordered. Use
// the reference before the next add, which may move the entries. `activity` is in thousandths of
// the full event rate.
SimInstrument& add_instrument(SimMarket* m, const char* code, const char* segment, const char* group,
                              const char* full_name, const char* market, InstKind kind, uint16_t activity) {
  m->inst.emplace_back();
  SimInstrument& in = m->inst.back();
  copy_text(in.code, sizeof in.code, code);
  copy_text(in.segment, sizeof in.segment, segment);
  copy_text(in.group, sizeof in.group, group);
  copy_text(in.full_name, sizeof in.full_name, full_name);
  copy_text(in.market, sizeof in.market, market);
  in.kind = kind;
  in.activity = activity;
  in.decimals = kind == InstKind::currency ? 4 : std::strncmp(code, "FW2", 3) == 0 ? 0 : 2;
  in.underlying = -1;
  // Currencies start as 'S' and keep it, because enter_phase() changes the status of exchange
  // instruments only.
  in.status = kind == InstKind::currency ? 'S' : 'P';
  return in;
}

// Companies from two syllables; the universe does not depend on the seed, so a client's stored watch
// list stays valid from run to run.
void add_companies(SimMarket* m) {
  // A private generator with a constant seed. Drawing names from m->rng would tie the universe to
  // the seed and also shift the prices drawn later.
  SimRng names{0x51A7E5EEDull};
  int shares = 0, connect = 0;
  // Runs until 210 distinct codes exist. The tables offer 34 x 20 = 680 pairs; cutting them down
  // too far would leave this loop without an end.
  while (shares + connect < 210) {
    const Syllable& a = FIRST[rng_below(&names, sizeof FIRST / sizeof FIRST[0])];
    const Syllable& b = SECOND[rng_below(&names, sizeof SECOND / sizeof SECOND[0])];
    char code[16], full[64];
    // Codes are cut to eight characters, so "SLAS" and "TRANS" give "SLASTRAN".
    std::snprintf(code, sizeof code, "%.8s", (std::string(a.code) + b.code).c_str());
    // Codes are the key of market_find(), so a pair that was already drawn is thrown away and
    // another one is tried.
    if (market_find(*m, code) >= 0) continue;
    bool is_share = shares < 160;
    const char* suffix = is_share ? SHARE_SUFFIX[rng_below(&names, 6)] : " SA";
    std::snprintf(full, sizeof full, "%s%s%s", a.name, b.name, suffix);
    // Shares come first and the busiest lead: 20 at full rate, 40 at 300 and 100 at 60, followed
    // by 50 new_connect companies at 40. The share futures take the first eight, which are
    // therefore busy ones.
    uint16_t activity = is_share ? (shares < 20 ? 1000 : shares < 60 ? 300 : 60) : 40;
    SimInstrument& in = add_instrument(m, code, is_share ? "AA" : "NC", is_share ? "01A" : "01S", full, "gpw",
                                       is_share ? InstKind::share : InstKind::new_connect, activity);
    char prefix[8];
    // The first four letters of the code go into the ISIN. Companies such as POLBUD and POLBANK
    // share them, so it is the serial that keeps their ISINs apart.
    std::snprintf(prefix, sizeof prefix, "PL%-4.4s", code);
    for (char* p = prefix; *p; ++p)
      if (*p == ' ') *p = 'X';
    make_isin(in.isin, prefix, static_cast<uint32_t>(shares + connect));
    if (is_share) ++shares; else ++connect;
  }
}

// Creates the instruments in an order that later code depends on: indices, companies, bonds,
// futures, warrants, currencies. It reads the date for bond and expiry years and draws nothing
// from m->rng.
void build_universe(SimMarket* m) {
  int serial = 0;
  for (const IndexBase& x : INDICES) {
    SimInstrument& in = add_instrument(m, x.code, "IB", "00I", x.code, "gpw", InstKind::index, 1000);
    if (std::strcmp(x.code, "WIG") == 0)
      copy_text(in.isin, sizeof in.isin, "PL9999999995");
    else
      make_isin(in.isin, "PL99999", static_cast<uint32_t>(++serial));
  }
  add_companies(m);

  uint32_t year = m->date / 10000 % 100, month = m->date / 100 % 100;
  static const char* const BOND_TYPES[] = {"DS", "OK", "PS", "WZ", "DZ"};
  for (uint32_t k = 0; k < 20; ++k) {
    char code[16], full[64];
    // The type, the month (01, 04, 07, 10) and the year cycle at different speeds, which keeps the
    // 20 codes distinct. For a 2008 date k = 0 gives "DS0109" and k = 19 gives "DZ1018".
    std::snprintf(code, sizeof code, "%s%02u%02u", BOND_TYPES[k % 5], 1 + 3 * (k % 4), (year + 1 + k / 2) % 100);
    std::snprintf(full, sizeof full, "%s %s", "Obligacja Skarbu Państwa"_pl, code);
    SimInstrument& in = add_instrument(m, code, "OB", "01O", full, "gpw", InstKind::bond, 20);
    make_isin(in.isin, "PL0000", 100 + k);
  }

  // Quarterly expiries from the month of the date on.
  char expiry[4][4];
  // q counts quarters from March of the current year and k the expiries kept, so passed months
  // advance q alone. A January 2008 date yields H08, M08, U08, Z08; an October 2008 date yields
  // Z08, H09, M09, U09. The current month still counts, whatever the day.
  for (uint32_t q = 0, k = 0; k < 4; ++q) {
    uint32_t mon = 3 * (q % 4 + 1), yy = year + q / 4;
    if (q < 4 && mon < month) continue;
    std::snprintf(expiry[k++], 4, "%c%02u", MONTH_LETTER[(mon / 3 - 1) % 4], yy % 100);
  }
  for (int k = 0; k < 4; ++k) {
    char code[16], full[64];
    std::snprintf(code, sizeof code, "FW20%s", expiry[k]);
    std::snprintf(full, sizeof full, "Kontrakt terminowy %s", code);
    SimInstrument& in = add_instrument(m, code, "FF", "01F", full, "gpw", InstKind::future, k == 0 ? 1000 : 100);
    // Futures share one ISIN prefix, so each family has its own block of serials: from 1000, 1100
    // and 1200.
    make_isin(in.isin, "PL0GF", 1000 + static_cast<uint32_t>(k));
  }
  for (int k = 0; k < 2; ++k) {
    char code[16], full[64];
    std::snprintf(code, sizeof code, "FW40%s", expiry[k]);
    std::snprintf(full, sizeof full, "Kontrakt terminowy %s", code);
    SimInstrument& in = add_instrument(m, code, "FF", "01F", full, "gpw", InstKind::future, 100);
    make_isin(in.isin, "PL0GF", 1100 + static_cast<uint32_t>(k));
  }
  const int first_share = static_cast<int>(sizeof INDICES / sizeof INDICES[0]);  // companies follow the indices
  for (int s = 0; s < 8; ++s) {
    for (int k = 0; k < 2; ++k) {
      // Looked up again for each contract and not used after add_instrument(), since appending may
      // move the entries.
      const SimInstrument& share = m->inst[first_share + s];
      char code[16], full[64];
      std::snprintf(code, sizeof code, "F%.4s%.3s", share.code, expiry[k]);
      std::snprintf(full, sizeof full, "Kontrakt terminowy %s", code);
      SimInstrument& in = add_instrument(m, code, "FF", "01F", full, "gpw", InstKind::future, 50);
      in.underlying = first_share + s;
      make_isin(in.isin, "PL0GF", 1200 + static_cast<uint32_t>(s * 2 + k));
    }
  }
  for (int k = 0; k < 20; ++k) {
    char code[16], full[64];
    bool call = k % 2 == 0;
    // Ten strikes from 2200 to 3100, each as a call and a put. Calls take the nearest expiry and
    // puts the next one: in January 2008 the first two are "W20C2200H" and "W20P2200M".
    uint32_t strike = 2200 + 100 * static_cast<uint32_t>(k / 2);
    std::snprintf(code, sizeof code, "W20%c%u%c", call ? 'C' : 'P', strike, expiry[k % 2][0]);
    std::snprintf(full, sizeof full, "Warrant WIG20 %s %u %s", call ? "kupna" : "sprzedaży"_pl, strike, expiry[k % 2]);
    SimInstrument& in = add_instrument(m, code, "WW", "01W", full, "gpw", InstKind::warrant, 50);
    make_isin(in.isin, "PLW", 300 + static_cast<uint32_t>(k));
  }
  for (const PairBase& x : PAIRS) {
    char full[64];
    std::snprintf(full, sizeof full, "%.3s/%.3s", x.code, x.code + 3);
    add_instrument(m, x.code, "FX", "00W", full, "fx", InstKind::currency, 800);
  }
}

// Uniform value within `percent` of base, both ends included: 14700 with 2 % gives 14406 to 14994.
// When the spread rounds down to zero, base comes back and no draw is consumed.
int64_t around(SimRng* rng, int64_t base, uint32_t percent) {
  int64_t spread = base * percent / 100;
  if (spread <= 0) return base;
  return base - spread + static_cast<int64_t>(rng_below(rng, static_cast<uint32_t>(2 * spread + 1)));
}

// Yesterday's close and the day's limits, from the seed.
void price_universe(SimMarket* m) {
  SimRng* r = &m->rng;
  size_t n_index = 0;
  // Goes through the instruments in universe order, because a future reads the reference of an
  // index or share that must already be priced.
  for (SimInstrument& in : m->inst) {
    int64_t ref = 0;
    switch (in.kind) {
      case InstKind::index:
        ref = around(r, INDICES[n_index++].points * PRICE_ONE, 5);
        ref -= ref % 100;
        break;
      case InstKind::share: {
        // Picks one of four price bands with equal chance, then a price to the hundredth within
        // it. The second band gives 10.00 to 49.99.
        static const int64_t lo[4] = {1, 10, 50, 200}, hi[4] = {10, 50, 200, 500};
        uint32_t b = rng_below(r, 4);
        ref = (lo[b] * 100 + rng_below(r, static_cast<uint32_t>((hi[b] - lo[b]) * 100))) * 100;
        break;
      }
      case InstKind::new_connect: ref = (10 + rng_below(r, 1990)) * 100; break;
      case InstKind::bond: ref = (9500 + rng_below(r, 1000)) * 100; break;
      case InstKind::warrant: ref = (100 + rng_below(r, 3900)) * 100; break;
      case InstKind::future:
        if (in.underlying >= 0) {
          ref = m->inst[in.underlying].reference;
        } else {
          int idx = market_find(*m, in.code[3] == '2' ? "WIG20" : "MWIG40");
          ref = around(r, m->inst[idx].reference, 1);
        }
        in.open_interest = 1000 + rng_below(r, 49000);
        break;
      case InstKind::currency:
        for (const PairBase& x : PAIRS)
          if (std::strcmp(x.code, in.code) == 0) ref = around(r, x.rate, 2);
        break;
    }
    in.reference = snap(in, ref);
    // Daily limits are 5 % for futures and 10 % for shares, new_connect and warrants. The other
    // kinds get none here, and next_price() reads a limit of 0 as no limit.
    uint32_t band = in.kind == InstKind::future ? 5 : 10;
    if (in.kind == InstKind::share || in.kind == InstKind::new_connect || in.kind == InstKind::warrant ||
        in.kind == InstKind::future) {
      int64_t tick = tick_of(in, in.reference);
      int64_t spread = in.reference * band / 100;
      // The spread is cut to whole ticks, so both limits lie on the tick grid around the
      // reference. For 123400 with tick 100 the spread 12340 becomes 12300, giving 135700 and
      // 111100.
      in.limit_high = in.reference + spread - spread % tick;
      in.limit_low = std::max(tick, in.reference - (spread - spread % tick));
    }
    in.settlement = in.kind == InstKind::future ? in.reference : 0;
  }
}

// --- messages -------------------------------------------------------------------------------------

uint32_t exchange_now(const SimMarket& m) {
  int k = m.phase;
  uint64_t t = m.now_ms;
  if (k >= 4) return static_cast<uint32_t>(std::min<uint64_t>(EXCHANGE_AT[4] + (t - m.phase_start_ms[4]) / 1000, 86399));
  uint64_t span = m.phase_start_ms[k + 1] - m.phase_start_ms[k];
  // A phase configured with zero length has no span to divide by.
  if (span == 0) return EXCHANGE_AT[k];
  return EXCHANGE_AT[k] + static_cast<uint32_t>((t - m.phase_start_ms[k]) * (EXCHANGE_AT[k + 1] - EXCHANGE_AT[k]) / span);
}

// One book level with both sides in a single message. `line` must be a single digit, 0 to 4.
Body body_of(const SimInstrument& in, int line) {
  const BookLine& l = in.book[line];
  Body b{};
  char digit[2] = {static_cast<char>('0' + line), 0};
  put(&b, "OF");
  put(&b, digit);
  put(&b, in.code);
  put_u(&b, l.bid_volume);
  put_price(&b, in, l.bid_price);
  put_u(&b, l.ask_volume);
  put_price(&b, in, l.ask_price);
  put_u(&b, l.bid_orders);
  put_u(&b, l.ask_orders);
  return b;
}

// Everything that varies comes from the stored trade, not from the instrument's current state, so
// a trade sent again by market_trades_since() has the same body as when it happened. Futures put
// the open interest and totals before the extremes; the other kinds put the extremes first.
Body body_trade(const SimMarket& m, const SimInstrument& in, const SimTrade& t) {
  Body b{};
  bool interest = in.kind == InstKind::future;
  put(&b, interest ? "T3" : "T2");
  put(&b, in.code);
  put_time(&b, t.time, m.date);
  put_u(&b, t.trade_no);
  put_price(&b, in, t.price);
  put_u(&b, t.volume);
  if (interest) {
    put_u(&b, t.open_interest);
    put_u(&b, t.total_volume);
    put_u(&b, t.turnover);
    put_price(&b, in, t.high);
    put_price(&b, in, t.low);
    put_price(&b, in, t.open);
  } else {
    put_price(&b, in, t.high);
    put_price(&b, in, t.low);
    put_u(&b, t.total_volume);
    put_u(&b, t.turnover);
    put_price(&b, in, t.open);
  }
  return b;
}

// `close` is a parameter because the summary sent at the opening has no closing price yet and
// passes 0.
Body body_summary(const SimMarket& m, const SimInstrument& in, int64_t close) {
  Body b{};
  put(&b, "O2");
  put(&b, in.code);
  put_time(&b, exchange_now(m), m.date);
  put_price(&b, in, in.open);
  put_price(&b, in, in.high);
  put_price(&b, in, in.low);
  put_price(&b, in, close);
  return b;
}

Body body_extremes(const SimInstrument& in) {
  Body b{};
  put(&b, "MM");
  put(&b, in.code);
  put_price(&b, in, in.high);
  put_price(&b, in, in.low);
  put_price(&b, in, in.settlement);
  put_price(&b, in, in.reference);
  return b;
}

// A null `c` leaves the third field out, while an empty string would still add its comma.
Body body_two(const char* type, const char* a, const char* c) {
  Body b{};
  put(&b, type);
  put(&b, a);
  if (c) put(&b, c);
  return b;
}

void broadcast_segments(const Sink& s, char code) {
  char status[2] = {code, 0};
  for (const char* seg : GPW_SEGMENTS) emit(s, -1, body_two("SG", seg, status));
}

// Books one trade: totals and extremes first, then a copy into the history, then the message made
// from that copy. Later answers therefore agree with what was streamed. Indices pass volume 0,
// which advances the trade number but leaves volume and turnover alone.
void do_trade(SimMarket* m, int i, int64_t price, uint32_t volume, const Sink& s) {
  SimInstrument& in = m->inst[i];
  in.trade_no += 1;
  in.last = price;
  in.last_volume = volume;
  in.total_volume += volume;
  // Turnover is kept in whole currency units, with the fraction dropped per trade: 7 pieces at
  // 12.34 add 86.
  in.turnover += static_cast<uint64_t>(price) * volume / PRICE_ONE;
  // Zero stands for "no trade yet" in open and low, so the first trade sets both.
  if (in.open == 0) in.open = price;
  in.high = std::max(in.high, price);
  in.low = in.low == 0 ? price : std::min(in.low, price);
  if (in.kind == InstKind::future) {
    // Open interest moves by anything from -volume to +volume and is held at 0 from below.
    int64_t change = static_cast<int64_t>(rng_below(&m->rng, 2 * volume + 1)) - volume;
    in.open_interest = static_cast<uint32_t>(std::max<int64_t>(0, in.open_interest + change));
  }
  in.quote_time = exchange_now(*m);
  // Drops the oldest quarter in one go, because erasing at the front moves all later entries and
  // would be costly on every trade. Trade numbers run on, so a position in `trades` is not a trade
  // number.
  if (in.trades.size() >= TRADES_KEPT) in.trades.erase(in.trades.begin(), in.trades.begin() + TRADES_KEPT / 4);
  in.trades.push_back({in.quote_time, in.trade_no, price, volume,
                       in.kind == InstKind::future ? in.open_interest : 0, in.open, in.high, in.low,
                       in.total_volume, in.turnover});
  emit(s, i, body_trade(*m, in, in.trades.back()));
}

// A book around `center`; before the opening the two sides cross around the theoretical price and
// the best line may hold the order codes instead of prices.
void book_build(SimMarket* m, SimInstrument& in, int64_t center, bool crossed) {
  SimRng* r = &m->rng;
  int depth = book_depth(in);
  int64_t tick = tick_of(in, center);
  // Outside the pre-opening the best bid is the center or one tick below, and the ask lies one or
  // two ticks above the bid, so the sides do not touch. Crossed, the bid is two ticks above the
  // center and the ask two below: 123600 and 123200 around 123400.
  int64_t best_bid = crossed ? center + 2 * tick : center - tick * rng_below(r, 2);
  int64_t best_ask = crossed ? center - 2 * tick : best_bid + tick * (1 + rng_below(r, 2));
  for (int k = 0; k < 5; ++k) {
    BookLine& l = in.book[k];
    if (k >= depth) {
      l = BookLine{};
      continue;
    }
    l.bid_price = std::max<int64_t>(0, best_bid - k * tick);
    l.ask_price = best_ask + k * tick;
    // Far below a very low price the bid level reaches 0. Its volume and orders then become 0 as
    // well, which makes it an empty level.
    l.bid_volume = l.bid_price > 0 ? volume_draw(r, in.kind) * (1 + rng_below(r, 3)) : 0;
    l.ask_volume = volume_draw(r, in.kind) * (1 + rng_below(r, 3));
    // Between 1 and 12 orders, but not more than the volume, since an order holds at least one
    // piece.
    l.bid_orders = l.bid_volume ? 1 + rng_below(r, std::min<uint32_t>(l.bid_volume, 12)) : 0;
    l.ask_orders = 1 + rng_below(r, std::min<uint32_t>(std::max<uint32_t>(l.ask_volume, 1), 12));
  }
  if (crossed && depth > 1) {
    // One book in eight gets the PCRO code as best bid and one in eight the PKC code as best ask;
    // volumes and orders stay as drawn.
    uint32_t pick = rng_below(r, 8);
    if (pick == 0) in.book[0].bid_price = PRICE_PCRO;
    if (pick == 1) in.book[0].ask_price = PRICE_PKC;
  }
}

// Rebuilds the whole book but sends only the levels that differ from the copy taken before, and
// only as many as the instrument's depth.
void book_refresh(SimMarket* m, int i, int64_t center, bool crossed, const Sink& s) {
  SimInstrument& in = m->inst[i];
  BookLine old[5];
  std::memcpy(old, in.book, sizeof old);
  book_build(m, in, center, crossed);
  for (int k = 0; k < book_depth(in); ++k)
    if (std::memcmp(&old[k], &in.book[k], sizeof(BookLine)) != 0) emit(s, i, body_of(in, k));
}

// One step of the random walk from the last price, or from the reference before the first trade.
// The result is on the tick grid and then held within the daily limits.
int64_t next_price(SimMarket* m, const SimInstrument& in) {
  // Repeated entries are weights: no move and one tick up or down have 2 chances in 8 each, two
  // ticks up or down 1 in 8 each.
  static const int STEPS[8] = {-2, -1, -1, 0, 0, 1, 1, 2};
  int64_t base = in.last ? in.last : in.reference;
  int64_t move;
  if (in.kind == InstKind::index) {
    // Indices move by up to two steps of 1/4000 of their reference. At 2600 points a step is 0.65,
    // so a move is at most 1.30 points.
    move = (in.reference / 4000) * (static_cast<int64_t>(rng_below(&m->rng, 5)) - 2);
    move -= move % 100;
  } else if (in.kind == InstKind::currency) {
    move = tick_of(in, base) * (static_cast<int64_t>(rng_below(&m->rng, 7)) - 3);
  } else {
    move = tick_of(in, base) * STEPS[rng_below(&m->rng, 8)];
  }
  // Drift back toward the reference beyond 8 %.
  if (base * 100 > in.reference * 108 && move > 0) move = -move;
  if (base * 100 < in.reference * 92 && move < 0) move = -move;
  int64_t p = snap(in, base + move);
  if (in.limit_high > 0) p = std::min(p, in.limit_high);
  if (in.limit_low > 0) p = std::max(p, in.limit_low);
  return p;
}

// The trade goes out before the book, which is rebuilt around the new price.
void trade_step(SimMarket* m, int i, const Sink& s) {
  int64_t p = next_price(m, m->inst[i]);
  do_trade(m, i, p, volume_draw(&m->rng, m->inst[i].kind), s);
  if (has_book(m->inst[i])) book_refresh(m, i, p, false, s);
}

void enter_phase(SimMarket* m, int phase, const Sink& s) {
  // Must be set before anything below, because trades and summaries take their time from
  // exchange_now(), which reads the phase.
  m->phase = phase;
  char code = PHASE_CODES[phase];
  if (code == 'C') {
    Body b{};
    put(&b, "ES");
    emit(s, -1, b);
    return;
  }
  broadcast_segments(s, code);
  for (int i = 0; i < static_cast<int>(m->inst.size()); ++i) {
    SimInstrument& in = m->inst[i];
    if (!is_gpw(in)) continue;
    in.status = code;
    if (code == 'O' && has_book(in)) {
      // The day's reference and limits are confirmed as the opening starts.
      char ref[32], hi[32], lo[32];
      price_text(ref, in.reference, in.decimals);
      price_text(hi, in.limit_high, in.decimals);
      price_text(lo, in.limit_low, in.decimals);
      emit(s, i, body_two("OD", in.code, ref));
      Body b = body_two("MI", in.code, hi);
      put(&b, lo);
      emit(s, i, b);
    } else if (code == 'S') {
      // The opening: the instruments with orders from before the opening trade at their theoretical
      // price; indices start from yesterday's close.
      if (in.kind == InstKind::index) {
        do_trade(m, i, next_price(m, in), 0, s);
        continue;
      }
      // Instruments that collected no orders before the opening stay untraded here and open with
      // their first trade of the session.
      if (in.auction_volume == 0) continue;
      int64_t open = in.tko ? in.tko : in.reference;
      // The clamp also keeps 2 * volume + 1 in do_trade() within 32 bits: 4000000001 at most.
      do_trade(m, i, open, static_cast<uint32_t>(std::min<uint64_t>(in.auction_volume, INT_LIMIT)), s);
      // The theoretical price ends with the opening, so later snapshots carry 0 in its place.
      in.tko = 0;
      emit(s, i, body_summary(*m, in, 0));
      book_refresh(m, i, open, false, s);
    } else if (code == '1' && in.trade_no > 0) {
      // Only instruments that traded get a closing price. Futures also take it as their
      // settlement, announced before the summary.
      in.close = in.last;
      if (in.kind == InstKind::future) {
        in.settlement = in.last;
        emit(s, i, body_extremes(in));
      }
      emit(s, i, body_summary(*m, in, in.close));
    }
  }
}

// A loop, since one step may pass several boundaries. Phases are entered one by one, even those of
// zero length, so their messages and opening or closing work are not skipped.
void advance_phases(SimMarket* m, const Sink& s) {
  while (m->phase < 4 && m->phase_start_ms[m->phase + 1] <= m->now_ms) enter_phase(m, m->phase + 1, s);
}

// Draws a theoretical price within five ticks of the reference and adds to the auction volume,
// which enter_phase() turns into the opening trade. Futures report the price alone; the other
// kinds add volumes and turnover.
void pre_open_step(SimMarket* m, int i, const Sink& s) {
  SimInstrument& in = m->inst[i];
  // At 0.5 per second and 100 ms steps, an instrument with activity 60 has a chance of 0.003 per
  // step, about one update in 33 simulated seconds.
  if (!chance(&m->rng, m->tko_lambda * in.activity / 1000)) return;
  int64_t tick = tick_of(in, in.reference);
  in.tko = snap(in, in.reference + tick * (static_cast<int64_t>(rng_below(&m->rng, 11)) - 5));
  uint32_t volume = volume_draw(&m->rng, in.kind);
  in.auction_volume += volume;
  in.auction_turnover += static_cast<uint64_t>(in.tko) * volume / PRICE_ONE;
  in.quote_time = exchange_now(*m);
  Body b{};
  put(&b, in.kind == InstKind::future ? "M8" : "TI");
  put(&b, in.code);
  put_time(&b, in.quote_time, m->date);
  if (in.kind != InstKind::future) put_u(&b, volume);
  put_price(&b, in, in.tko);
  if (in.kind != InstKind::future) {
    put_u(&b, in.auction_volume);
    put_u(&b, in.auction_turnover);
  }
  emit(s, i, b);
  book_refresh(m, i, in.tko, true, s);
}

void session_step(SimMarket* m, int i, const Sink& s) {
  SimInstrument& in = m->inst[i];
  SimRng* r = &m->rng;
  // A suspended instrument does nothing and consumes no draws until its time is up; it then turns
  // to '4' and takes part in the same step.
  if (in.suspended_until) {
    if (m->now_ms < in.suspended_until) return;
    in.suspended_until = 0;
    in.status = '4';
    emit(s, i, body_two("SW", in.code, "4"));
  }
  if (in.kind == InstKind::index) {
    // Indices use their own rate, not scaled by activity, and leave before the parts that need a
    // book.
    for (uint32_t n = draw_count(r, m->index_lambda); n > 0; --n) do_trade(m, i, next_price(m, in), 0, s);
    return;
  }
  for (uint32_t n = draw_count(r, m->trade_lambda * in.activity / 1000); n > 0; --n) trade_step(m, i, s);
  // A change of one level's volume between trades.
  if (chance(r, 2 * m->trade_lambda * in.activity / 1000)) {
    int line = static_cast<int>(rng_below(r, 5));
    BookLine& l = in.book[line];
    // Skips levels without an ask price. The price stays as it is; just volume and order count of
    // the ask side change.
    if (l.ask_price > 0) {
      l.ask_volume = volume_draw(r, in.kind) * (1 + rng_below(r, 3));
      l.ask_orders = 1 + rng_below(r, std::min<uint32_t>(std::max<uint32_t>(l.ask_volume, 1), 12));
      emit(s, i, body_of(in, line));
    }
  }
  // The condition comes before the draw, so an untraded instrument consumes none. Swapping the two
  // would change the rest of the simulated day.
  if (in.trade_no > 0 && chance(r, m->extremes_lambda)) emit(s, i, body_extremes(in));
  if (in.kind == InstKind::future && chance(r, m->interest_lambda)) {
    in.open_interest += rng_below(r, 50);
    char oi[16];
    std::snprintf(oi, sizeof oi, "%u", in.open_interest);
    emit(s, i, body_two("LO", in.code, oi));
  }
  if (in.kind == InstKind::share && chance(r, m->suspend_lambda)) {
    in.status = '3';
    // A suspension lasts 20 to 59 simulated seconds, and its end is checked at the top of this
    // function.
    in.suspended_until = m->now_ms + 1000 * (20 + rng_below(r, 40));
    emit(s, i, body_two("SW", in.code, "3"));
  }
}

// market_step() cycles through these with a literal 3, which must match the number of texts.
const char* const MESSAGES[] = {
    "Komunikat giełdy##Sesja przebiega bez zakłóceń."_pl,
    "Uwaga##Krótka przerwa techniczna w dystrybucji danych."_pl,
    "Informacja##Nowe walory w notowaniach ciągłych."_pl,
};

}  // namespace

// Sets up the whole day from its arguments and must run before any other call on the market. Rates
// and phase times come first because entering a phase needs them, then instruments, prices and at
// last the books, which depend on the phase reached.
void market_init(SimMarket* m, uint64_t seed, uint32_t date, uint32_t step_ms, const MarketPhases& phases,
                 double trade_rate, uint32_t message_every_s) {
  m->rng = SimRng{seed};
  m->date = date;
  // A step of 0 would stop the clock, so it becomes 100 ms.
  m->step_ms = step_ms ? step_ms : 100;
  m->now_ms = 0;
  uint64_t lengths[4] = {phases.pre_open_s, phases.opening_s, phases.session_s, phases.closing_s};
  m->phase_start_ms[0] = 0;
  // Running sums in milliseconds: 30, 5, 600 and 30 seconds give starts at 0, 30000, 35000, 635000
  // and 665000.
  for (int k = 0; k < 4; ++k) m->phase_start_ms[k + 1] = m->phase_start_ms[k] + lengths[k] * 1000;
  m->phase = -1;
  m->trade_lambda = per_step(trade_rate, m->step_ms);
  m->tko_lambda = per_step(0.5, m->step_ms);
  // Indices keep moving at 0.2 per second or more, even when trade_rate is 0.
  m->index_lambda = per_step(std::max(trade_rate, 0.2), m->step_ms);
  m->extremes_lambda = per_step(1.0 / 60, m->step_ms);
  m->interest_lambda = per_step(1.0 / 20, m->step_ms);
  m->suspend_lambda = per_step(1.0 / 1800, m->step_ms);
  m->message_every_ms = message_every_s * 1000;
  m->next_message_ms = m->message_every_ms;
  m->message_no = 0;
  m->inst.clear();
  build_universe(m);
  price_universe(m);
  Sink none{nullptr, nullptr};
  enter_phase(m, 0, none);
  // Leading phases of zero length are passed here, so the market can start in the opening or the
  // session; whatever they emit is discarded.
  advance_phases(m, none);
  for (int i = 0; i < static_cast<int>(m->inst.size()); ++i) {
    SimInstrument& in = m->inst[i];
    // Crossed books belong to the pre-opening, and currencies do not have one.
    if (has_book(in)) book_build(m, in, in.reference, m->phase == 0 && in.kind != InstKind::currency);
    // Instruments that traded while phases were entered above already have a time.
    if (in.quote_time == 0) in.quote_time = exchange_now(*m);
  }
}

// Moves the clock first, then the phases, then the instruments, so a phase that starts exactly at
// the new time is in force for this step. Passing a null fn advances the market without output.
void market_step(SimMarket* m, MarketEmit fn, void* ctx) {
  Sink s{fn, ctx};
  m->now_ms += m->step_ms;
  advance_phases(m, s);
  int count = static_cast<int>(m->inst.size());
  for (int i = 0; i < count; ++i) {
    const SimInstrument& in = m->inst[i];
    // Currencies trade in every phase, also after "ES". Exchange instruments act in the
    // pre-opening and the session; in the other phases their messages come from enter_phase().
    if (in.kind == InstKind::currency) {
      for (uint32_t n = draw_count(&m->rng, m->trade_lambda * in.activity / 1000); n > 0; --n) trade_step(m, i, s);
    } else if (m->phase == 0 && in.kind != InstKind::index) {
      pre_open_step(m, i, s);
    } else if (m->phase == 2) {
      session_step(m, i, s);
    }
  }
  if (m->message_every_ms && m->now_ms >= m->next_message_ms) {
    // Counted from the previous due time, not from now, so lateness does not add up. With 300 ms
    // steps and a 1 s interval, messages leave at 1200, 2100 and 3000 ms.
    m->next_message_ms += m->message_every_ms;
    char text[256];
    // The text is picked before market_message() raises the counter, so the first text carries
    // number 1.
    size_t n = market_message(m, MESSAGES[m->message_no % 3], text, sizeof text);
    if (fn) fn(ctx, -1, text, n);
  }
}

// One extra trade without moving the clock. It uses the shared generator, so the number of calls
// changes the day that follows.
void market_flood(SimMarket* m, int i, MarketEmit fn, void* ctx) {
  Sink s{fn, ctx};
  trade_step(m, i, s);
}

// Reports the first phase while the market is set up but none has been entered.
char market_phase(const SimMarket& m) { return PHASE_CODES[m.phase < 0 ? 0 : m.phase]; }

// Linear search with an exact, case-sensitive match; -1 when the code is unknown.
int market_find(const SimMarket& m, const char* code) {
  for (size_t i = 0; i < m.inst.size(); ++i)
    if (std::strcmp(m.inst[i].code, code) == 0) return static_cast<int>(i);
  return -1;
}

// "LS" and "LE" frame the list, with one line per instrument in universe order.
void market_list(const SimMarket& m, Outbox* out) {
  outbox_add(out, "LS", 2);
  for (const SimInstrument& in : m.inst) {
    Body b{};
    put(&b, "0L");
    put(&b, in.code);
    put(&b, in.isin);
    put(&b, in.segment);
    put(&b, in.full_name);
    put(&b, in.market);
    put(&b, in.group);
    outbox_add(out, b.text, b.n);
  }
  outbox_add(out, "LE", 2);
}

// The full current state in one "CS" body, followed by a line per book level in use. Fields are
// recognised by position, so values not known yet are sent as 0 instead of being left out. `i`
// must be a valid index.
void market_snapshot(const SimMarket& m, int i, Outbox* out) {
  const SimInstrument& in = m.inst[i];
  Body b{};
  char status[2] = {in.status, 0};
  put(&b, "CS");
  put(&b, in.code);
  put_u(&b, in.trade_no);
  put_time(&b, in.quote_time, m.date);
  put_price(&b, in, in.last);
  put_u(&b, in.last_volume);
  put_u(&b, in.total_volume);
  put_u(&b, in.turnover);
  put_u(&b, in.open_interest);
  put_price(&b, in, in.open);
  put_price(&b, in, in.reference);
  put_price(&b, in, in.high);
  put_price(&b, in, in.low);
  put_price(&b, in, in.tko);
  put_price(&b, in, in.limit_high);
  put_price(&b, in, in.limit_low);
  put_price(&b, in, in.settlement);
  put(&b, status);
  put_price(&b, in, in.close);
  outbox_add(out, b.text, b.n);
  for (int k = 0; k < book_depth(in); ++k) {
    Body l = body_of(in, k);
    outbox_add(out, l.text, l.n);
  }
}

// Includes first_no itself and goes from oldest to newest. Trades already dropped from the history
// are simply absent.
void market_trades_since(const SimMarket& m, int i, uint32_t first_no, Outbox* out) {
  const SimInstrument& in = m.inst[i];
  for (const SimTrade& t : in.trades) {
    if (t.trade_no < first_no) continue;
    Body b = body_trade(m, in, t);
    outbox_add(out, b.text, b.n);
  }
}

// An unknown code still gets "HS" with count 0 and a closing "HE", so the request ends like any
// other.
void market_history(const SimMarket& m, const char* code, uint32_t first_no, Outbox* out) {
  int i = market_find(m, code);
  size_t count = 0;
  if (i >= 0)
    for (const SimTrade& t : m.inst[i].trades) count += t.trade_no >= first_no;
  Body head{};
  put(&head, "HS");
  put(&head, code);
  put_u(&head, count);
  outbox_add(out, head.text, head.n);
  if (i >= 0) {
    const SimInstrument& in = m.inst[i];
    for (const SimTrade& t : in.trades) {
      if (t.trade_no < first_no) continue;
      Body b{};
      put(&b, "HY");
      put(&b, in.code);
      put_u(&b, t.trade_no);
      put_time(&b, t.time, m.date);
      put_price(&b, in, t.price);
      put_u(&b, t.volume);
      put_u(&b, t.open_interest);
      outbox_add(out, b.text, b.n);
    }
  }
  Body end = body_two("HE", code, nullptr);
  outbox_add(out, end.text, end.n);
}

// Numbers the message and returns its length without the NUL, at most cap - 1 when the text is
// cut. cap must be at least 1. Since each call raises the counter, a message from elsewhere also
// shifts which text market_step() picks next.
size_t market_message(SimMarket* m, const char* text, char* out, size_t cap) {
  m->message_no += 1;
  int n = std::snprintf(out, cap, "KO,%s##%u", text, m->message_no);
  return n < 0 ? 0 : std::min(static_cast<size_t>(n), cap - 1);
}

// Copies the fixed description, so the result does not depend on the market afterwards. `i` is not
// checked here.
void market_info(const SimMarket& m, int i, SimInstrumentInfo* out) {
  const SimInstrument& in = m.inst[i];
  copy_text(out->code, sizeof out->code, in.code);
  copy_text(out->isin, sizeof out->isin, in.isin);
  copy_text(out->segment, sizeof out->segment, in.segment);
  copy_text(out->group, sizeof out->group, in.group);
  copy_text(out->market, sizeof out->market, in.market);
  copy_text(out->full_name, sizeof out->full_name, in.full_name);
}

}  // namespace qsim
