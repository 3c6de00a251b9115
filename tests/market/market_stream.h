// SPDX-License-Identifier: GPL-3.0-or-later
// A deterministic generator of quote-server byte streams (frames of kinds "1", "2" and "3") for
// the replay test, the market benchmark and the market fuzzer. Header only; the same seed gives
// the same bytes everywhere (own PRNG, no library distributions).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace market_stream {

// The state is a plain 64-bit counter, so copying an Rng copies its position in the sequence and
// the copy then yields the same numbers.
struct Rng {
  uint64_t state;
  // Advances the state by a fixed odd step, then scrambles a copy of it. Unsigned wraparound is
  // intended.
  uint64_t next() {  // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Returns 0 to n - 1. n must not be zero, because it is the divisor.
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
};

// Puts a six-byte header before the body: the kind, then the body length as five zero-padded
// digits. frame('1', "HB") gives "100002HB". A body must stay below 100000 bytes, since cut_frames
// reads exactly five digits.
inline std::string frame(char kind, const std::string& body) {
  char header[8];
  std::snprintf(header, sizeof header, "%c%05u", kind, static_cast<unsigned>(body.size()));
  return header + body;
}

inline std::string deflate(const std::string& text) {
  // compressBound gives the worst-case size for the buffer. compress then overwrites size with the
  // length really used, and the resize below trims the rest.
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
           static_cast<uLong>(text.size()));
  out.resize(size);
  return out;
}

inline std::string code_of(int i) {
  char c[16];
  std::snprintf(c, sizeof c, "I%04d", i);
  return c;
}

// Formats an integer count of hundredths; extra, when not negative, adds two more decimals.
// price_text(1234) gives "12.34" and price_text(1234, 5) gives "12.3405".
inline std::string price_text(int hundredths, int extra = -1) {
  char t[32];
  if (extra >= 0)
    std::snprintf(t, sizeof t, "%d.%02d%02d", hundredths / 100, hundredths % 100, extra);
  else
    std::snprintf(t, sizeof t, "%d.%02d", hundredths / 100, hundredths % 100);
  return t;
}

// What one stream sends that the model must end up holding, tracked independently of it.
struct Expectation {
  // A code gets its entry when its history starts in start_messages; trade() appends only to
  // entries that already exist. The numbers in each vector strictly increase.
  std::map<std::string, std::vector<uint32_t>> trades;  // watched code -> trade numbers it keeps
  // In hundredths. Snapshots set it too, as does the start sequence, and the malformed snapshot in
  // message() sets it to 0.
  std::map<std::string, int> last_price;                // code -> last price sent by "T2"/"T3"
};

// Message kinds of a mix, with their weights.
struct Mix {
  // The order matters: the mixes below are initialised by position, and message() uses the same
  // order for its weights and case numbers.
  int offer, trade, trade_oi, snapshot, extremes, reference, heartbeat, limits, open_interest,
      theoretical, theoretical_volumes, summary, phases, unknown, junk;
};
// The weights add up to 100, so they read as percentages: 70 offers, 20 trades and a few others.
inline constexpr Mix BENCH_MIX = {70, 20, 0, 3, 3, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0};
// Every weight is nonzero, so each kind of message can occur, including unknown codes and junk.
inline constexpr Mix REPLAY_MIX = {35, 14, 5, 5, 5, 3, 3, 3, 3, 3, 3, 2, 3, 3, 3};

class Generator {
 public:
  // Each watched value is used as an index into price_ and trade_no_, so it must lie in 0 to
  // instruments - 1. Starting prices run from 10.00 to 209.99.
  Generator(uint64_t seed, int instruments, const std::vector<int>& watched)
      : rng_{seed}, instruments_(instruments), watched_(watched), price_(instruments), trade_no_(instruments) {
    for (int i = 0; i < instruments; ++i) price_[i] = 1000 + static_cast<int>(rng_.below(20000));
  }

  // "LS", one "0L" per instrument (one code listed twice under another name), "LE".
  std::vector<std::string> list_messages() const {
    std::vector<std::string> out{"LS"};
    const char* groups[] = {"01A", "01O", "01F", "00I", "01S", "99X"};
    for (int i = 0; i < instruments_; ++i) {
      std::string c = code_of(i);
      out.push_back("0L," + c + ",PL" + c + ",S" + std::to_string(i % 5) + "," + c + " full name," +
                    (i % 7 == 0 ? "nc" : "gpw") + "," + groups[i % 6]);
      if (i == 3) out.push_back("0L," + c + ",PLX,S9,another " + c + ",gpw,01A");
    }
    out.push_back("LE");
    return out;
  }

  // Snapshots of the watched instruments and the history of each (with other traffic between).
  std::vector<std::string> start_messages(Expectation* expect) {
    std::vector<std::string> out;
    for (int w : watched_) {
      if (expect) expect->last_price[code_of(w)] = price_[w];
      out.push_back(snapshot(w));
    }
    for (int w : watched_) {
      std::string c = code_of(w);
      int count = 20 + static_cast<int>(rng_.below(60));
      out.push_back("HS," + c + "," + std::to_string(count));
      for (int k = 0; k < count; ++k) {
        // Numbers come from the counter shared with trade(). If live trade 11 slips in after
        // history row 10, the next row is numbered 12.
        uint32_t no = ++trade_no_[w];
        // The first push creates the entry for this code, and from then on trade() records its
        // live trades as well.
        if (expect) expect->trades[c].push_back(no);
        out.push_back("HY," + c + "," + std::to_string(no) + ",09" + two(k % 60) + "00,20080111," +
                      price_text(price_[w]) + "," + std::to_string(1 + rng_.below(500)) + ",0");
        // The extra message may be a trade in this same instrument, which moves both its price and
        // its trade number in mid-history.
        if (k % 10 == 9) out.push_back(message(REPLAY_MIX, expect));
      }
      out.push_back("HE," + c);
    }
    return out;
  }

  // One message of the mix.
  std::string message(const Mix& mix, Expectation* expect) {
    const int weights[] = {mix.offer,   mix.trade,         mix.trade_oi,    mix.snapshot,
                           mix.extremes, mix.reference,    mix.heartbeat,   mix.limits,
                           mix.open_interest, mix.theoretical, mix.theoretical_volumes, mix.summary,
                           mix.phases,  mix.unknown,       mix.junk};
    int total = 0;
    for (int w : weights) total += w;
    // Weighted choice: subtract weights until pick falls inside one. With BENCH_MIX a pick of 92
    // becomes 22, then 2, passes the zero weight of trade_oi and stops at snapshot. A zero weight
    // can never be chosen, but the total must be positive.
    int pick = static_cast<int>(rng_.below(static_cast<uint32_t>(total)));
    int kind = 0;
    while (pick >= weights[kind]) pick -= weights[kind++];
    int i = pick_instrument();
    std::string c = code_of(i);
    int p = price_[i];
    switch (kind) {
      case 0:
        return "OF," + std::to_string(rng_.below(5)) + "," + c + "," + std::to_string(rng_.below(9000)) + "," +
               price_text(p - 5 * static_cast<int>(rng_.below(5))) + "," + std::to_string(rng_.below(9000)) + "," +
               price_text(p + 5 * static_cast<int>(rng_.below(5))) + "," + std::to_string(rng_.below(40)) + "," +
               std::to_string(rng_.below(40));
      case 1:
      case 2: return trade(i, kind == 2, expect);
      case 3:
        if (expect) expect->last_price[c] = p;
        return snapshot(i);
      case 4: return "MM," + c + "," + price_text(p + 100) + "," + price_text(p - 100) + "," + price_text(p) + "," + price_text(p - 3);
      case 5: return "OD," + c + "," + price_text(p, static_cast<int>(rng_.below(100)));
      case 6: return "HB";
      case 7: return "MI," + c + "," + price_text(p * 11 / 10) + "," + price_text(p * 9 / 10);
      case 8: return "LO," + c + "," + std::to_string(rng_.below(100000));
      // The factor 0, 1 or 2 gives a price of zero, half the current price or the full price.
      case 9: return "M8," + c + "," + time_text() + ",20080111," + price_text(static_cast<int>(rng_.below(3)) * p / 2);
      case 10: return "TI," + c + "," + time_text() + ",20080111,x," + price_text(p) + "," + std::to_string(rng_.below(9999)) + ",77";
      case 11: return "O2," + c + "," + time_text() + ",20080111," + price_text(p) + "," + price_text(p + 50) + "," + price_text(p - 50) + ",-20";
      case 12: {
        const char* st = "PSOT1Z";
        // Six letters, matching below(6), so the terminator is never picked.
        return rng_.below(2) ? "SG,S" + std::to_string(rng_.below(6)) + "," + st[rng_.below(6)]
                             : "SW," + c + "," + st[rng_.below(6)] + "0";
      }
      // These codes never match the "I" form of code_of, so nothing is added to the expectation.
      case 13: return "T2,NOPE" + std::to_string(rng_.below(9)) + ",093000,20080111,1,1,1";
      default: {
        switch (rng_.below(4)) {
          case 0: return "OF," + std::to_string(rng_.below(9)) + "," + c + ",-5,-10,x,-100,-1," + std::string(80, '9');
          case 1: { std::string m = "MM," + c; for (int k = 0; k < 70; ++k) m += "," + std::to_string(k); return m; }
          case 2:  // a snapshot whose last price is negative: stored as 0
            // Only the expectation becomes 0. price_ keeps its value, so later messages for this
            // instrument carry the usual price again.
            if (expect) expect->last_price[c] = 0;
            return "CS," + c + "," + std::string(70, '7') + ",-1,-1,-1,-1";
          default: return "ZP,1,2";
        }
      }
    }
  }

  // Frames of a stream of n messages; every 20th frame a kind "3" batch of 2..6 messages, some
  // single messages as kind "2".
  std::string frames(const std::vector<std::string>& messages) {
    std::string out;
    size_t i = 0;
    int n = 0;
    while (i < messages.size()) {
      ++n;
      // n counts frames, not messages. The second condition guarantees at least two messages in a
      // batch; a lone last message goes out as a single frame instead.
      if (n % 20 == 0 && i + 1 < messages.size()) {
        std::string batch;
        size_t take = 2 + rng_.below(5);
        // The batch is a run of complete kind "1" frames, so once inflated it can be cut by the
        // same rules as the outer stream.
        for (size_t k = 0; k < take && i < messages.size(); ++k) batch += frame('1', messages[i++]);
        out += frame('3', deflate(batch));
      } else if (n % 37 == 0) {
        out += frame('2', deflate(messages[i++]));
      } else {
        out += frame('1', messages[i++]);
      }
    }
    return out;
  }

 private:
  static std::string two(int v) {
    char t[4];
    std::snprintf(t, sizeof t, "%02d", v);
    return t;
  }
  // Six digits, with hours from 10 to 15. Times are drawn independently, so they do not increase
  // along the stream.
  std::string time_text() { return "1" + std::to_string(rng_.below(6)) + two(static_cast<int>(rng_.below(60))) + two(static_cast<int>(rng_.below(60))); }

  int pick_instrument() {
    // About one draw in four goes straight to a watched instrument; the general draw below can hit
    // one too. Testing for empty first avoids below(0).
    if (!watched_.empty() && rng_.below(4) == 0) return watched_[rng_.below(static_cast<uint32_t>(watched_.size()))];
    return static_cast<int>(rng_.below(static_cast<uint32_t>(instruments_)));
  }

  // Reflects the current price and last trade number, which is 0 before the first trade. It
  // changes no state.
  std::string snapshot(int i) {
    std::string c = code_of(i);
    int p = price_[i];
    return "CS," + c + "," + std::to_string(trade_no_[i]) + ",090000,20080111," + price_text(p) + ",10,1000,99000,0," +
           price_text(p) + "," + price_text(p) + "," + price_text(p + 10) + "," + price_text(p - 10) + ",0," +
           price_text(p * 11 / 10) + "," + price_text(p * 9 / 10) + "," + price_text(p) + ",S0," + price_text(p);
  }

  std::string trade(int i, bool with_oi, Expectation* expect) {
    std::string c = code_of(i);
    // Moves the price by -25 to +25 hundredths in steps of 5; the next line keeps it at 10 or
    // more.
    price_[i] += static_cast<int>(rng_.below(11)) * 5 - 25;
    if (price_[i] < 10) price_[i] = 10;
    // Now and then the server repeats the last trade; the store keeps it once.
    uint32_t no = rng_.below(10) == 0 && trade_no_[i] > 0 ? trade_no_[i] : ++trade_no_[i];
    if (expect) {
      // Updated even when the trade number is a repeat, because the message still carries the
      // newly moved price.
      expect->last_price[c] = price_[i];
      auto t = expect->trades.find(c);
      // find() avoids creating entries for codes without a history, and the comparison with the
      // last number drops repeats.
      if (t != expect->trades.end() && (t->second.empty() || no > t->second.back())) t->second.push_back(no);
    }
    std::string p = price_text(price_[i]);
    std::string vol = std::to_string(1 + rng_.below(1000));
    if (with_oi)
      return "T3," + c + "," + time_text() + ",20080111," + std::to_string(no) + "," + p + "," + vol + "," +
             std::to_string(rng_.below(50000)) + ",1000,100000," + p + "," + p + "," + p;
    return "T2," + c + "," + time_text() + ",20080111," + std::to_string(no) + "," + p + "," + vol + "," + p + "," + p +
           ",1000,100000," + p;
  }

  Rng rng_;
  int instruments_;
  std::vector<int> watched_;
  std::vector<int> price_;
  // Last number issued per instrument, starting at 0 and shared by history rows, live trades and
  // snapshots.
  std::vector<uint32_t> trade_no_;
};

// Cuts a byte stream into frames as the transport does: (kind, body) pairs.
struct Frame {
  char kind;
  std::string body;
};
// Kind "2" and "3" bodies are returned still compressed. An incomplete header or body at the end
// is dropped.
inline std::vector<Frame> cut_frames(const std::string& bytes) {
  std::vector<Frame> out;
  size_t at = 0;
  while (at + 6 <= bytes.size()) {
    // Expects digits here. For "100002HB" the length is 2 and the next frame starts at offset 8.
    size_t length = std::stoul(bytes.substr(at + 1, 5));
    if (at + 6 + length > bytes.size()) break;
    out.push_back({bytes[at], bytes.substr(at + 6, length)});
    at += 6 + length;
  }
  return out;
}

}  // namespace market_stream
