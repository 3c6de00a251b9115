// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator as a peer: gateways, login, the instrument list, subscriptions, the shapes of every
// message of a simulated day, history, heartbeats and server messages, checked over loopback.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "sim_client.h"
#include "temp_folder.h"

namespace {

// Each simulator started in this file begins with this configuration; a test then overrides just
// the fields it is about.
SimConfig day_config() { return short_day_config(); }

// Code of the first instrument of a group (and code prefix).
std::string first_of(QuoteSim* sim, const char* group, const char* prefix = "") {
  // The index runs until quote_sim_instrument returns nonzero, so the length of the list is not
  // needed. The group must match exactly, the code only at its start; an empty string means that
  // nothing matched.
  SimInstrumentInfo info;
  for (int i = 0; quote_sim_instrument(sim, i, &info) == 0; ++i)
    if (std::strcmp(info.group, group) == 0 && starts(info.code, prefix)) return info.code;
  return "";
}

std::string market_of(QuoteSim* sim, const std::string& code) {
  SimInstrumentInfo info;
  // Looks the market up by exact code, both for the market field of a subscription and, in the day
  // test, to tell currency trades from the others.
  for (int i = 0; quote_sim_instrument(sim, i, &info) == 0; ++i)
    if (code == info.code) return info.market;
  return "";
}

void subscribe(QuoteSim* sim, RawClient& c, const std::string& code) {
  // Taken before the request goes out, so a snapshot of the same code received earlier cannot pass
  // for the answer.
  size_t from = c.messages.size();
  raw_send(c, "S+," + code + "," + market_of(sim, code));
  // The comma after the code keeps a longer code with the same beginning from matching. A negative
  // result means the snapshot did not come.
  EXPECT_GE(wait_message(sim, c, from, [&](const std::string& m) { return starts(m, ("CS," + code + ",").c_str()); }), 0)
      << code;
}

std::string read_all(int fd) {
  std::string got;
  char buf[64];
  // Reads until recv returns 0 or an error, so it comes back only once the peer closes. An answer
  // that arrives in several pieces is joined.
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
  return got;
}

TEST(SimGateway, AnswerFormat) {
  struct Case {
    const char* address;
    int result;
    // Each part of the address is padded to three digits: 4 x 3 digits and 3 dots make the 15
    // characters returned for an accepted address. Too few parts, a part above 255 and an empty
    // text give -1.
    const char* answer;
  } cases[] = {
      {"127.0.0.1", 15, "127.000.000.001"},
      {"10.0.1.5", 15, "010.000.001.005"},
      {"192.168.1.20", 15, "192.168.001.020"},
      {"255.255.255.255", 15, "255.255.255.255"},
      {"1.2.3", -1, nullptr},
      {"256.1.1.1", -1, nullptr},
      {"", -1, nullptr},
  };
  for (const Case& k : cases) {
    // Room for the 15 characters and the terminator, cleared for each case so that nothing is left
    // from the previous one.
    char out[16] = {};
    EXPECT_EQ(quote_sim_gateway_answer(k.address, out), k.result) << k.address;
    // For a refused address only the return value is checked, not what the buffer holds.
    if (k.answer) { EXPECT_STREQ(out, k.answer) << k.address; }
  }
}

TEST(SimGateway, AnswersClosesOrRefuses) {
  struct Case {
    SimGateway mode;
    const char* server_address;
    bool connects;
    // A null here goes with a refused connection, where there is nothing to read; an empty string
    // means connected and then closed without a byte.
    const char* received;
  } cases[] = {
      {SimGateway::answer, "127.0.0.1", true, "127.000.000.001"},
      {SimGateway::answer, "127.0.0.2", true, "127.000.000.002"},
      {SimGateway::close, "127.0.0.1", true, ""},
      {SimGateway::off, "127.0.0.1", false, nullptr},
  };
  for (const Case& k : cases) {
    SimConfig cfg = day_config();
    cfg.gateway2 = k.mode;
    std::snprintf(cfg.server_address, sizeof cfg.server_address, "%s", k.server_address);
    Sim sim(cfg);
    int fd = raw_connect(quote_sim_port(sim.p, SimPort::gateway2));
    if (!k.connects) {
      // A gateway that is off has no listener, so the connect itself fails. That sets it apart
      // from the close mode, where the connect succeeds and the stream then ends.
      EXPECT_LT(fd, 0);
      EXPECT_EQ(errno, ECONNREFUSED);
      continue;
    }
    ASSERT_GE(fd, 0);
    // read_all returns at the end of the connection, so this compares all that the gateway sent
    // and also needs it to hang up after the answer.
    EXPECT_EQ(read_all(fd), k.received) << k.server_address;
    close(fd);
  }
}

TEST(SimGateway, SwitchesWhileRunning) {
  Sim sim(day_config());
  // Asked for once, before the first switch: a gateway turned off and on again has to come back on
  // the same port.
  uint16_t port = quote_sim_port(sim.p, SimPort::gateway1);
  // Off stands before both open modes, so each of them is reached by reopening a closed gateway,
  // and the second off has to close one that was answering.
  const SimGateway modes[] = {SimGateway::off, SimGateway::answer, SimGateway::off, SimGateway::close};
  for (SimGateway mode : modes) {
    ASSERT_EQ(quote_sim_set_gateway(sim.p, 1, mode), 0);
    int fd = raw_connect(port);
    if (mode == SimGateway::off) {
      EXPECT_LT(fd, 0);
      continue;
    }
    ASSERT_GE(fd, 0);
    // 15 is the length of the padded address; the close mode gives an empty read.
    EXPECT_EQ(read_all(fd).size(), mode == SimGateway::answer ? 15u : 0u);
    close(fd);
  }
  // Gateway numbers start at 1, and 3 is past the last one, so the call must report failure.
  EXPECT_EQ(quote_sim_set_gateway(sim.p, 3, SimGateway::answer), -1);
}

TEST(SimStart, ListensOnLoopbackOnly) {
  struct Case {
    const char* server;
    const char* gateway2;
    int result;
  } cases[] = {
      {"127.0.0.1", "127.0.0.2", 0},    {"0.0.0.0", "127.0.0.1", -1},   {"192.168.1.20", "127.0.0.1", -1},
      {"127.0.0.1", "10.0.0.1", -1},    {"localhost", "127.0.0.1", -1}, {"128.0.0.1", "127.0.0.1", -1},
  };
  for (const Case& k : cases) {
    SimConfig cfg = day_config();
    std::snprintf(cfg.server_address, sizeof cfg.server_address, "%s", k.server);
    std::snprintf(cfg.gateway2_address, sizeof cfg.gateway2_address, "%s", k.gateway2);
    // Starts as null because the stop below runs for refused starts as well as for accepted ones.
    QuoteSim* sim = nullptr;
    char error[160] = {};
    EXPECT_EQ(quote_sim_start(&cfg, &sim, error, sizeof error), k.result) << k.server << " " << k.gateway2;
    quote_sim_stop(sim);
  }
}

TEST(SimLogin, ListAfterAcceptedLogin) {
  Sim sim(day_config());
  RawClient c;
  ASSERT_TRUE(raw_login(sim.p, c));
  // Checked with ASSERT because the lines below index the first messages directly.
  ASSERT_GE(c.messages.size(), 3u);
  EXPECT_EQ(c.messages[0], "AH,1,Witaj");
  EXPECT_EQ(c.messages[1], "LS");
  int count = quote_sim_instrument_count(sim.p);
  EXPECT_GE(count, 200);
  // The whole exchange is AH, LS, one 0L per instrument and LE. With 200 instruments that is 203
  // messages, and instrument i sits at index 2 + i.
  ASSERT_EQ(c.messages.size(), static_cast<size_t>(count) + 3);
  EXPECT_EQ(c.messages.back(), "LE");
  std::set<std::string> groups, codes;
  for (int i = 0; i < count; ++i) {
    std::vector<std::string> f = fields_of(c.messages[2 + i]);
    ASSERT_EQ(f.size(), 7u) << c.messages[2 + i];
    SimInstrumentInfo info;
    // The list on the wire must follow the order of quote_sim_instrument, since row i is compared
    // with instrument i.
    ASSERT_EQ(quote_sim_instrument(sim.p, i, &info), 0);
    // 0L: code, ISIN, segment, full name, market, group — the group comes last.
    EXPECT_EQ(f[0], "0L");
    EXPECT_EQ(f[1], info.code);
    EXPECT_EQ(f[2], info.isin);
    EXPECT_EQ(f[3], info.segment);
    EXPECT_EQ(f[4], info.full_name);
    EXPECT_EQ(f[5], info.market);
    EXPECT_EQ(f[6], info.group);
    for (const std::string& v : f) EXPECT_LE(v.size(), 63u) << c.messages[2 + i];
    // insert reports false in second when the code is already in the set, which exposes an
    // instrument listed twice.
    EXPECT_TRUE(codes.insert(f[1]).second) << "duplicate " << f[1];
    groups.insert(f[6]);
  }
  // Comparing whole sets fails on a missing group and on an unexpected one alike; the order
  // written here does not matter.
  EXPECT_EQ(groups, (std::set<std::string>{"00I", "01A", "01F", "01O", "01S", "01W", "00W"}));
  for (const char* pair : {"EURUSD", "EURCHF", "EURGBP", "EURPLN", "CHFUSD", "GBPEUR", "GBPUSD", "USDPLN", "CHFPLN",
                           "GBPPLN", "GBPCHF", "CHFJPY"})
    EXPECT_TRUE(codes.count(pair)) << pair;
  // Pins one complete row as text, separators included, which the field by field checks above do
  // not.
  EXPECT_EQ(c.messages[2], "0L,WIG,PL9999999995,IB,WIG,gpw,00I");
}

TEST(SimLogin, AcceptsOnlyTheConfiguredAccount) {
  struct Case {
    const char* user;
    const char* password;
    bool refuse_fault;
    // The refusal is in CP1250, where \xB3 and \xBF are the Polish letters ł and ż, so the
    // comparison is made on bytes.
    const char* answer;
  } cases[] = {
      {"demo", "secret", false, "AH,1,Witaj"},
      {"demo", "secreT", false, "AH,0,Z\xB3y u\xBFytkownik lub has\xB3o"},
      {"demo", "secret2", false, "AH,0,Z\xB3y u\xBFytkownik lub has\xB3o"},
      {"other", "secret", false, "AH,0,Z\xB3y u\xBFytkownik lub has\xB3o"},
      {"demo", "secret", true, "AH,0,Z\xB3y u\xBFytkownik lub has\xB3o"},
  };
  for (const Case& k : cases) {
    SimConfig cfg = day_config();
    std::snprintf(cfg.user, sizeof cfg.user, "demo");
    std::snprintf(cfg.password, sizeof cfg.password, "secret");
    // The last case sends the right user and password, so only this switch can be the cause of its
    // refusal.
    cfg.faults.refuse_login = k.refuse_fault;
    Sim sim(cfg);
    RawClient c;
    // The result is not asserted, as most cases expect a refusal; the first message received
    // decides.
    raw_login(sim.p, c, k.user, k.password);
    ASSERT_FALSE(c.messages.empty()) << k.user << "/" << k.password;
    EXPECT_EQ(c.messages[0], k.answer);
    if (starts(k.answer, "AH,0")) {
      // A refused session stays connected but is served nothing.
      raw_send(c, "S+," + first_of(sim.p, "01A") + ",gpw");
      // Gives the simulator time in which it could answer the subscription, so that the count of
      // one message below means something.
      quote_sim_advance(sim.p, 5);
      raw_pump(c);
      EXPECT_EQ(c.messages.size(), 1u);
      EXPECT_FALSE(c.eof);
    }
  }
}

// --password-file is UTF-8 text while the client logs in with CP1250: "Hasło" must match either way
// the file holds it, and the UTF-8 bytes themselves on the wire must not.
TEST(SimLogin, PasswordFileInUtf8MatchesTheClientsCodePage) {
  TempFolder scratch{"sim-password"};
  ASSERT_FALSE(scratch.path().empty());
  const std::string path = scratch.path() + "/password";
  struct Case {
    const char* file;
    const char* sent;  // as the client sends it
    bool accepted;
  } cases[] = {
      {"Has\xC5\x82o\n", "Has\xB3o", true},            // UTF-8 file, CP1250 login
      {"Has\xC5\x82o\r\n", "Has\xC5\x82o", false},     // the UTF-8 bytes are not the password
      {"Has\xB3o\n", "Has\xB3o", true},                 // a file already in CP1250 stays as it was
      {"secret", "secret", true},
      {"\xE2\x82\xAC\xE2\x9C\x93", "\xE2\x82\xAC\xE2\x9C\x93", true},  // a character CP1250 lacks: bytes kept
  };
  for (const Case& k : cases) {
    // Binary mode writes the bytes exactly as listed, so "\r\n" and "\n" reach the reader
    // unchanged on any platform.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(k.file, f);
    std::fclose(f);
    SimConfig cfg = day_config();
    std::snprintf(cfg.user, sizeof cfg.user, "demo");
    // Line endings must not become part of the password: the first file ends in "\n", the login
    // sent for it does not, and it is still accepted.
    ASSERT_TRUE(quote_sim_read_password(path.c_str(), cfg.password, sizeof cfg.password)) << k.file;
    Sim sim(cfg);
    RawClient c;
    raw_login(sim.p, c, "demo", k.sent);
    ASSERT_FALSE(c.messages.empty()) << k.file;
    // Only the accept flag is compared, so one check serves both the accepted and the refused
    // cases.
    EXPECT_EQ(starts(c.messages[0], "AH,1"), k.accepted) << k.file << " / " << c.messages[0];
  }
  // A file that cannot be opened must give false; with nothing to store, a null buffer of size 0
  // is passed.
  EXPECT_FALSE(quote_sim_read_password((scratch.path() + "/missing").c_str(), nullptr, 0));
}

TEST(SimSubscription, SnapshotBookAndTrades) {
  Sim sim(day_config());
  RawClient c;
  ASSERT_TRUE(raw_login(sim.p, c));
  // One instrument for each form of trade checked below: the share and the pair trade as T2, the
  // future as T3. The FW20 prefix picks an index future, which the whole-point check relies on.
  std::string share = first_of(sim.p, "01A"), future = first_of(sim.p, "01F", "FW20"), pair = "EURPLN";
  size_t from = c.messages.size();
  for (const std::string& code : {share, future, pair}) subscribe(sim.p, c, code);

  // subscribe has already waited for this snapshot. Its fields are kept because 15 and 16 hold the
  // day's upper and lower price limits, used on the trades further down.
  std::vector<std::string> cs = fields_of(c.messages[find_message(c, from, [&](const std::string& m) {
    return starts(m, ("CS," + share + ",").c_str());
  })]);
  ASSERT_EQ(cs.size(), 20u);
  for (int line = 0; line < 5; ++line) {
    std::string prefix = "OF," + std::to_string(line) + "," + share + ",";
    int i = find_message(c, from, [&](const std::string& m) { return starts(m, prefix.c_str()); });
    ASSERT_GE(i, 0) << prefix;
    EXPECT_EQ(fields_of(c.messages[i]).size(), 9u);
  }
  EXPECT_EQ(find_message(c, from, [&](const std::string& m) { return starts(m, ("OF,5," + share).c_str()); }), -1);

  // Trades after the opening, inside the day's limits of the snapshot, numbered upward.
  auto trade_of = [](const std::string& code, const char* type) {
    // Captures by copy, because the returned predicate outlives the parameters of trade_of.
    return [=](const std::string& m) { return starts(m, (std::string(type) + "," + code + ",").c_str()); };
  };
  ASSERT_GE(wait_message(sim.p, c, from, trade_of(share, "T2"), 20, 600), 0);
  ASSERT_GE(wait_message(sim.p, c, from, trade_of(future, "T3"), 20, 600), 0);
  ASSERT_GE(wait_message(sim.p, c, from, trade_of(pair, "T2"), 20, 600), 0);
  // Lets more trades gather after the first ones, as the check of rising numbers needs at least
  // two of the share.
  quote_sim_advance(sim.p, 100);
  raw_pump(c);
  double limit_high = std::stod(cs[15]), limit_low = std::stod(cs[16]);
  // Below any valid number, so the first trade passes the comparison whatever number it starts
  // with.
  long last_no = -1;
  int trades = 0;
  for (size_t i = from; i < c.messages.size(); ++i) {
    std::vector<std::string> f = fields_of(c.messages[i]);
    if (f[0] == "T2" && f[1] == share) {
      ASSERT_EQ(f.size(), 12u);
      EXPECT_GT(std::stol(f[4]), last_no);
      last_no = std::stol(f[4]);
      EXPECT_LE(std::stod(f[5]), limit_high);
      EXPECT_GE(std::stod(f[5]), limit_low);
      ++trades;
    }
    if (f[0] == "T3") { EXPECT_EQ(f.size(), 13u); }
    // The day's max and min sit where the client reads them: T2 after the volume, T3 after the turnover.
    if (f[0] == "T2" || f[0] == "T3") {
      // The minimum follows the maximum directly: fields 7 and 8 in T2, 10 and 11 in T3. The price
      // in field 5 must lie between them, bounds included, since a trade may itself set the
      // extreme.
      size_t high = f[0] == "T2" ? 7 : 10;
      EXPECT_GE(std::stod(f[high]), std::stod(f[5])) << c.messages[i];
      EXPECT_LE(std::stod(f[high + 1]), std::stod(f[5])) << c.messages[i];
      EXPECT_GT(std::stod(f[high + 1]), 0) << c.messages[i];
    }
    // Index futures are quoted in whole points, currency pairs with four decimals.
    if (f[0] == "T3" && f[1] == future) { EXPECT_EQ(f[5].find('.'), std::string::npos) << c.messages[i]; }
    // The length from the point to the end is the point and four digits: in "3.6123" the size is 6
    // and the point is at 1, which leaves 5.
    if (f[0] == "T2" && f[1] == pair) { EXPECT_EQ(f[5].size() - f[5].find('.'), 5u) << c.messages[i]; }
  }
  EXPECT_GE(trades, 2);

  // After "S-" nothing more of that instrument.
  raw_send(c, "S-," + share + ",gpw");
  size_t after = c.messages.size();
  quote_sim_advance(sim.p, 200);
  raw_pump(c);
  // Searches for the code between commas anywhere in the message, because its position varies:
  // second in T2, third in OF after the line number.
  EXPECT_EQ(find_message(c, after, [&](const std::string& m) { return m.find("," + share + ",") != std::string::npos; }), -1);
}

TEST(SimDay, EveryMessageHasTheFieldsTheClientReads) {
  SimConfig cfg = day_config();
  // A short pre-opening and session, with trades and server messages set to come often, let one
  // run show each kind of message.
  cfg.pre_open_s = 5;
  cfg.session_s = 60;
  cfg.trade_rate = 1;
  cfg.message_every_s = 10;
  Sim sim(cfg);
  RawClient c;
  ASSERT_TRUE(raw_login(sim.p, c));
  // Everything: the answers come in order, so the last snapshot means all are subscribed.
  SimInstrumentInfo info;
  // info is used again after the loop to name the last instrument, so the failing call that ends
  // the loop must leave its contents alone.
  for (int i = 0; quote_sim_instrument(sim.p, i, &info) == 0; ++i)
    raw_send(c, std::string("S+,") + info.code + "," + info.market);
  ASSERT_GE(wait_message(sim.p, c, 0, [&](const std::string& m) { return starts(m, (std::string("CS,") + info.code).c_str()); }), 0);
  // The snapshots lie before this point, so the checks below see what the running day sends.
  size_t from = c.messages.size();
  // 73 rounds of 10 steps. At 100 ms a step that is 73 simulated seconds: the 5 and 60 set above
  // and 8 more for the other phases and the time after them.
  for (int k = 0; k < 5 + 1 + 60 + 2 + 5; ++k) quote_sim_advance(sim.p, 10);
  // The day is queued; on a slow machine it is still on its way, so read until its end arrives.
  ASSERT_GE(wait_message(sim.p, c, from, [](const std::string& m) { return m == "ES"; }), 0);
  // Currency trades may still follow the end of the session, and the loop below checks them too.
  raw_pump(c);

  // Fields with the type, as the client's handlers read them.
  const std::map<std::string, size_t> shape = {
      {"CS", 20}, {"OF", 9}, {"T2", 12}, {"T3", 13}, {"TI", 8}, {"M8", 5}, {"O2", 8}, {"MI", 4}, {"OD", 3},
      {"MM", 6},  {"LO", 3}, {"SG", 3},  {"SW", 3},  {"ES", 1}, {"HB", 1}, {"KO", 0},
  };
  std::map<std::string, int> seen;
  std::string phases;
  int first_session = -1, end = -1;
  for (size_t i = from; i < c.messages.size(); ++i) {
    const std::string& m = c.messages[i];
    std::vector<std::string> f = fields_of(m);
    auto it = shape.find(f[0]);
    // A type that is not in the table stops the test, so a new kind of message has to be added
    // there first.
    ASSERT_NE(it, shape.end()) << m;
    if (it->second) { EXPECT_EQ(f.size(), it->second) << m; }
    seen[f[0]] += 1;
    if (starts(m, "SG,AA,")) phases += f[2];
    // Keeps the index of the first change to the session phase; while it is negative, theoretical
    // prices are still allowed.
    if (m == "SG,AA,S" && first_session < 0) first_session = static_cast<int>(i);
    if (m == "ES") end = static_cast<int>(i);
    if (f[0] == "TI" || f[0] == "M8") { EXPECT_LT(first_session, 0) << "theoretical price in the session: " << m; }
    // After ES only currency pairs may go on trading.
    if (end >= 0 && (f[0] == "T2" || f[0] == "T3")) { EXPECT_EQ(market_of(sim.p, f[1]), "fx") << m; }
    if (f[0] == "KO") {
      // Text, "##" breaks, and the message number at the end.
      size_t last = m.rfind("##");
      // The last "##" is the one before the number, since the text may contain breaks of its own.
      ASSERT_NE(last, std::string::npos);
      EXPECT_GT(std::stoi(m.substr(last + 2)), 0);
    }
  }
  EXPECT_EQ(phases, "OS1");  // "P" was entered before anyone connected
  // Both indexes start at -1, so this also fails when neither message was seen.
  EXPECT_GT(end, first_session);
  for (const char* type : {"OF", "T2", "T3", "TI", "M8", "O2", "MI", "OD", "MM", "LO", "SG", "SW", "ES", "KO"})
    EXPECT_GT(seen[type], 0) << type;
}

TEST(SimHistory, HistoryAndResumedSubscription) {
  Sim sim(day_config());
  RawClient c;
  ASSERT_TRUE(raw_login(sim.p, c));
  std::string share = first_of(sim.p, "01A");
  subscribe(sim.p, c, share);
  auto count_trades = [&] {
    int n = 0;
    // Adds the bool as 0 or 1, over all messages since the login.
    for (const std::string& m : c.messages) n += starts(m, ("T2," + share + ",").c_str());
    return n;
  };
  // Stops as soon as four trades are in, and after 100 rounds at the latest, so a simulator
  // without trades fails the check and does not hang.
  for (int k = 0; k < 100 && count_trades() < 4; ++k) {
    quote_sim_advance(sim.p, 20);
    raw_pump(c);
  }
  ASSERT_GE(count_trades(), 4);

  size_t from = c.messages.size();
  raw_send(c, "HY," + share + ",0,gpw");
  ASSERT_GE(wait_message(sim.p, c, from, [&](const std::string& m) { return m == "HE," + share; }), 0);
  std::vector<std::string> hs = fields_of(c.messages[from]);
  ASSERT_EQ(hs[0], "HS");
  EXPECT_EQ(hs[1], share);
  // The answer is one unbroken block: with a count of 4, HS is at from, the rows at from + 1 to
  // from + 4, and HE at from + 5.
  long count = std::stol(hs[2]), number = 0;
  for (long k = 1; k <= count; ++k) {
    std::vector<std::string> f = fields_of(c.messages[from + k]);
    ASSERT_EQ(f.size(), 8u) << c.messages[from + k];
    EXPECT_EQ(f[0], "HY");
    EXPECT_EQ(std::stol(f[2]), ++number);  // the whole day, trade numbers from 1
    EXPECT_EQ(f[4], "20080111");
  }
  EXPECT_EQ(c.messages[from + count + 1], "HE," + share);

  // An unknown instrument has no history.
  from = c.messages.size();
  raw_send(c, "HY,NIEMA,0,gpw");
  ASSERT_GE(wait_message(sim.p, c, from, [](const std::string& m) { return m == "HE,NIEMA"; }), 0);
  // The answer still has its opening and closing messages, so a client waiting for HE is not left
  // hanging.
  EXPECT_EQ(c.messages[from], "HS,NIEMA,0");

  // "SA" from trade 2 of today replays trades 2.. after the snapshot; another day gets the snapshot only.
  struct Case {
    const char* date;
    long first;
  } cases[] = {{"20080111", 2}, {"20080110", -1}};
  for (const Case& k : cases) {
    // A new connection for each case, so the trades counted come from this request and not from
    // the earlier subscription.
    RawClient r;
    ASSERT_TRUE(raw_login(sim.p, r));
    size_t at = r.messages.size();
    raw_send(r, "SA," + share + ",2,gpw," + k.date);
    ASSERT_GE(wait_message(sim.p, r, at, [&](const std::string& m) { return starts(m, ("CS," + share).c_str()); }), 0);
    // The replayed trades follow the snapshot, so what is still on its way has to be read before
    // counting.
    raw_pump(r);
    std::vector<long> numbers;
    for (size_t i = at; i < r.messages.size(); ++i)
      if (starts(r.messages[i], ("T2," + share + ",").c_str())) numbers.push_back(std::stol(fields_of(r.messages[i])[4]));
    if (k.first < 0) {
      EXPECT_TRUE(numbers.empty()) << k.date;
    } else {
      // With 4 trades in the history, a replay from number 2 gives 2, 3 and 4, which is count - 1.
      // This holds only while no new trade has been made since the history was read.
      ASSERT_EQ(numbers.size(), static_cast<size_t>(count - 1)) << k.date;
      for (size_t j = 0; j < numbers.size(); ++j) EXPECT_EQ(numbers[j], k.first + static_cast<long>(j));
    }
  }
}

TEST(SimHeartbeat, QuietPeriodsAndClientHeartbeat) {
  SimConfig cfg = day_config();
  cfg.pre_open_s = cfg.opening_s = cfg.session_s = cfg.closing_s = 0;  // closed all day: nothing to say
  cfg.heartbeat_s = 3;
  // Without compression the heartbeat has one fixed form, which can be compared byte for byte.
  cfg.compression = SimCompression::none;
  Sim sim(cfg);
  RawClient c;
  ASSERT_TRUE(raw_login(sim.p, c));
  size_t bytes = c.bytes.size();
  // At 100 ms a step, 3 seconds are 30 steps: 29 must bring nothing and the next one exactly one
  // heartbeat.
  quote_sim_advance(sim.p, 29);
  raw_pump(c);
  EXPECT_EQ(c.bytes.size(), bytes);
  quote_sim_advance(sim.p, 1);
  raw_pump(c);
  // A frame is the kind "1", the body length in five digits and the body: 1, 00002, HB.
  EXPECT_EQ(c.bytes.substr(bytes), "100002HB");
  // The clock does not move here, so the second HB can only be the answer to this request.
  raw_send(c, "HBS");
  raw_pump(c);
  EXPECT_EQ(c.bytes.substr(bytes), "100002HB100002HB");
}

TEST(SimServerMessage, PostedMessagesAreNumbered) {
  SimConfig cfg = day_config();
  cfg.compression = SimCompression::none;
  Sim sim(cfg);
  RawClient c;
  ASSERT_TRUE(raw_login(sim.p, c));
  size_t from = c.messages.size();
  // The text has a break of its own, which must stay as it is while the number goes after one more
  // "##".
  ASSERT_EQ(quote_sim_post_message(sim.p, "Przerwa##techniczna"), 0);
  ASSERT_EQ(quote_sim_post_message(sim.p, "Koniec przerwy"), 0);
  raw_pump(c);
  // No time is simulated in between, so posting alone must send the messages, and exactly these
  // two.
  ASSERT_EQ(c.messages.size(), from + 2);
  EXPECT_EQ(c.messages[from], "KO,Przerwa##techniczna##1");
  EXPECT_EQ(c.messages[from + 1], "KO,Koniec przerwy##2");
}

}  // namespace
