// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's byte stream: determinism from the seed, recording and replay, compressed frames,
// the fault switches and the flood mode.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "market/dispatch.h"
#include "sim_client.h"
#include "sim_wire.h"

namespace {

// The simulator keeps its own copy of the client's frame limit, as it links nothing of the client.
static_assert(qsim::CLIENT_FRAME_LIMIT == static_cast<size_t>(FRAME_CAPACITY));

SimConfig stream_config() { return short_day_config(); }

std::string temp_path(const char* name) {
  // The process id keeps test processes running side by side off each other's files; within one
  // process the names must differ.
  return std::string(TARVIK_BINARY_DIR) + "/test_sim_" + name + "_" + std::to_string(getpid());
}

std::string file_bytes(const std::string& path) {
  // Binary mode keeps every byte as recorded. A file that cannot be opened reads as an empty
  // string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string code_of_group(QuoteSim* sim, const char* group) {
  SimInstrumentInfo info;
  for (int i = 0; quote_sim_instrument(sim, i, &info) == 0; ++i)
    if (std::strcmp(info.group, group) == 0) return info.code;
  // Reached when no instrument has the group; otherwise the first match in list order is returned,
  // which is the same on each call for the same list.
  return "";
}

// A fixed session: login, three subscriptions, a history, an unsubscription, a few simulated
// minutes. Each request waits for its answer, as a client does. Returns every byte received.
std::string scripted_session(const SimConfig& cfg) {
  // The simulator lives only within this call, so a caller reads the recording after it has been
  // destroyed, and each run starts afresh.
  Sim sim(cfg);
  RawClient c;
  // A short text in place of a stream: two failed runs would compare equal, but the size check in
  // SameSeedSameBytes catches them.
  if (!raw_login(sim.p, c)) return "login failed";
  std::string share = code_of_group(sim.p, "01A"), future = code_of_group(sim.p, "01F");
  for (const std::string& code : {share, future, std::string("EURPLN")}) {
    size_t from = c.messages.size();
    raw_send(c, "S+," + code + "," + (code == "EURPLN" ? "fx" : "gpw"));
    wait_message(sim.p, c, from, [&](const std::string& m) { return starts(m, ("CS," + code).c_str()); });
  }
  // Time passes before the history request, so there can be trades to list, and again after the
  // unsubscription, so the stream goes on without the future.
  for (int k = 0; k < 20; ++k) quote_sim_advance(sim.p, 10);
  size_t from = c.messages.size();
  raw_send(c, "HY," + share + ",0,gpw");
  wait_message(sim.p, c, from, [&](const std::string& m) { return m == "HE," + share; });
  raw_send(c, "S-," + future + ",gpw");
  for (int k = 0; k < 20; ++k) quote_sim_advance(sim.p, 10);
  raw_pump(c);
  return c.bytes;
}

TEST(SimStream, SameSeedSameBytes) {
  std::string a = temp_path("a"), b = temp_path("b"), d = temp_path("d");
  SimConfig cfg = stream_config();
  cfg.seed = 42;
  std::snprintf(cfg.record_path, sizeof cfg.record_path, "%s", a.c_str());
  std::string first = scripted_session(cfg);
  std::snprintf(cfg.record_path, sizeof cfg.record_path, "%s", b.c_str());
  std::string second = scripted_session(cfg);
  // Single-byte writes change the segments, never the bytes.
  cfg.record_path[0] = 0;
  // This run has the seed of the first two, so its received bytes must equal theirs; only the way
  // they are written to the socket differs.
  cfg.faults.split_frames = true;
  std::string split = scripted_session(cfg);
  cfg.faults.split_frames = false;
  cfg.seed = 43;
  std::snprintf(cfg.record_path, sizeof cfg.record_path, "%s", d.c_str());
  std::string other = scripted_session(cfg);

  // Rules out equality between streams that are empty or broken off early.
  EXPECT_GT(first.size(), 20000u);
  // Compared inside EXPECT_TRUE so that a failure prints this message and not both streams in
  // full.
  EXPECT_TRUE(first == second) << "two runs with one seed differ";
  EXPECT_TRUE(first == split) << "split frames changed the stream";
  EXPECT_FALSE(first == other) << "another seed gave the same stream";
  std::string ra = file_bytes(a), rb = file_bytes(b);
  // The recording adds an 8-byte mark at the start and 12 bytes before each frame, so it must be
  // longer than the stream it holds.
  EXPECT_GT(ra.size(), first.size());
  EXPECT_TRUE(ra == rb) << "recordings of two runs with one seed differ";
  EXPECT_FALSE(ra == file_bytes(d));
  for (const std::string& p : {a, b, d}) std::remove(p.c_str());
}

// The frames of one connection in a recording, back to back, and their count.
std::string recorded_stream(const std::string& file, uint32_t connection, size_t* frames) {
  std::string out;
  *frames = 0;
  // A file that is too short or lacks the mark gives an empty stream and a count of 0.
  if (file.size() < 8 || file.compare(0, 8, SIM_RECORD_MAGIC) != 0) return out;
  size_t at = 8;
  // Reads four bytes, lowest first: 2C 01 00 00 gives 300. The cast to unsigned char comes first,
  // as a byte from 80 up could otherwise be widened as a negative number.
  auto u32 = [&](size_t p) {
    return static_cast<uint32_t>(static_cast<unsigned char>(file[p])) |
           static_cast<uint32_t>(static_cast<unsigned char>(file[p + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(file[p + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(file[p + 3])) << 24;
  };
  while (at + 12 <= file.size()) {
    // The connection number is at offset 4 of the 12-byte record header and the length at offset
    // 8; the first four bytes are not needed here.
    uint32_t conn = u32(at + 4), length = u32(at + 8);
    // A record cut off at the end of the file stops the walk, so nothing is read past the end.
    if (at + 12 + length > file.size()) break;
    if (conn == connection) {
      out.append(file, at + 12, length);
      *frames += 1;
    }
    // Moves on for records of other connections too: a frame of 8 bytes takes 20 in the file.
    at += 12 + length;
  }
  return out;
}

TEST(SimStream, RecordingHoldsTheStreamAndReplaysIt) {
  std::string rec = temp_path("rec");
  SimConfig cfg = stream_config();
  std::snprintf(cfg.record_path, sizeof cfg.record_path, "%s", rec.c_str());
  std::string live = scripted_session(cfg);
  size_t frames = 0;
  // The scripted session opens a single connection, which the recording numbers 0.
  std::string recorded = recorded_stream(file_bytes(rec), 0, &frames);
  ASSERT_TRUE(recorded == live) << "the recording is not the stream: " << recorded.size() << " vs " << live.size();

  for (bool fast : {true, false}) {
    SimConfig play = stream_config();
    std::snprintf(play.replay_path, sizeof play.replay_path, "%s", rec.c_str());
    play.replay_fast = fast;
    Sim sim(play);
    RawClient c;
    // Connects without raw_login, because the test has to look at the silence before the login.
    c.fd = raw_connect(quote_sim_port(sim.p, SimPort::server));
    ASSERT_GE(c.fd, 0);
    raw_pump(c);
    EXPECT_TRUE(c.bytes.empty()) << "replay before the login";
    // The replay must start on this login even though it gives x and y, not the demo and secret
    // used elsewhere in these tests.
    raw_send(c, "AH,x,y,215,MBS");
    raw_pump(c);
    if (!fast) {
      // Paced: only what was sent at once; the rest as the clock reaches its times.
      EXPECT_LT(c.bytes.size(), recorded.size());
      // What has arrived so far must be an exact beginning of the recording, not merely shorter.
      EXPECT_EQ(recorded.compare(0, c.bytes.size(), c.bytes), 0);
      // The script itself advanced 400 steps, and its waits may have added some; 12 rounds of 50
      // allow for 600. The loop ends early once everything is in.
      for (int k = 0; k < 12 && c.bytes.size() < recorded.size(); ++k) {
        quote_sim_advance(sim.p, 50);
        raw_pump(c);
      }
    }
    EXPECT_TRUE(c.bytes == recorded) << (fast ? "fast" : "paced") << " replay: " << c.bytes.size() << " of "
                                     << recorded.size();
  }
  std::remove(rec.c_str());
}

TEST(SimStream, CompressedFramesInflateToValidFrames) {
  struct Case {
    SimCompression mode;
    // The flags are exact expectations: a kind that appears without being listed fails the case
    // just as a missing one does.
    bool plain, single, batch;  // kinds expected among the frames
  } cases[] = {
      {SimCompression::all, false, true, true},
      {SimCompression::mixed, true, true, true},
      {SimCompression::none, true, false, false},
  };
  for (const Case& k : cases) {
    SimConfig cfg = stream_config();
    cfg.compression = k.mode;
    cfg.heartbeat_s = 0;  // heartbeats are always plain
    Sim sim(cfg);
    RawClient c;
    ASSERT_TRUE(raw_login(sim.p, c));
    std::string share = code_of_group(sim.p, "01A");
    raw_send(c, "S+," + share + ",gpw");
    raw_send(c, "S+,WIG20,gpw");
    for (int i = 0; i < 30; ++i) quote_sim_advance(sim.p, 10);
    raw_send(c, "HY," + share + ",0,gpw");
    wait_message(sim.p, c, 0, [&](const std::string& m) { return m == "HE," + share; });
    EXPECT_FALSE(c.bad_inflate);
    bool kinds[3] = {};
    for (const RawFrame& f : c.frames) {
      // Has to stop the test, since the kind is used as an index on the next line: '1' to '3'
      // become 0 to 2.
      ASSERT_TRUE(f.kind >= '1' && f.kind <= '3') << f.kind;
      kinds[f.kind - '1'] = true;
      // The limit applies to the body as sent, before it is inflated; the inflated sizes have
      // bounds of their own below.
      EXPECT_LE(f.body.size(), static_cast<size_t>(FRAME_CAPACITY));
      if (f.kind == '1') continue;
      std::string data;
      ASSERT_TRUE(raw_inflate(f.body, &data));
      if (f.kind == '2') {
        // The client puts its own 6-byte header in front of the inflated text.
        EXPECT_LE(data.size() + 6, 32768u);
        EXPECT_TRUE(data.size() >= 2 && data.find(',') != 0) << data;
        continue;
      }
      // A batch is complete kind "1" frames and nothing else.
      EXPECT_LE(data.size(), 32768u);
      size_t at = 0;
      while (at < data.size()) {
        // The shortest frame is 6 bytes of header and a 2-byte body, as in "100002HB".
        ASSERT_GE(data.size() - at, 8u);
        EXPECT_EQ(data[at], '1');
        size_t n = std::stoul(data.substr(at + 1, 5));
        // A length that runs past the batch stops the test, so the walk can only end exactly at
        // the end of the data.
        ASSERT_LE(at + 6 + n, data.size());
        at += 6 + n;
      }
    }
    EXPECT_EQ(kinds[0], k.plain);
    EXPECT_EQ(kinds[1], k.single);
    EXPECT_EQ(kinds[2], k.batch);
    EXPECT_GT(c.messages.size(), 350u);
  }
}

TEST(SimFaults, Switches) {
  struct Case {
    const char* name;
    // The lambdas in the table capture nothing, which lets them convert to plain function
    // pointers.
    void (*set)(SimFaults*);
    uint32_t steps;  // simulated after the login, in steps of 100 ms
    void (*check)(const RawClient&, size_t bytes_at_login);
  } cases[] = {
      {"drop after bytes", [](SimFaults* f) { f->drop_after_bytes = 1000; }, 10,
       [](const RawClient& c, size_t) {
         EXPECT_TRUE(c.eof);
         // The cut is exact to the byte, even if it falls in the middle of a frame.
         EXPECT_EQ(c.bytes.size(), 1000u);
       }},
      {"drop after seconds", [](SimFaults* f) { f->drop_after_s = 2; }, 25,
       [](const RawClient& c, size_t) { EXPECT_TRUE(c.eof); }},
      {"silent", [](SimFaults* f) { f->silent_after_s = 0; }, 100,
       [](const RawClient& c, size_t at_login) {
         EXPECT_FALSE(c.eof);
         EXPECT_EQ(c.bytes.size(), at_login);  // not even heartbeats
       }},
      {"oversized", [](SimFaults* f) { f->oversized_every_s = 1; }, 25,
       [](const RawClient& c, size_t) {
         int big = 0;
         for (const RawFrame& f : c.frames) big += f.body.size() > static_cast<size_t>(FRAME_CAPACITY);
         // 25 steps are 2.5 seconds, so at one a second two oversized frames fit in.
         EXPECT_EQ(big, 2);
         EXPECT_TRUE(c.pending.empty());  // and the stream goes on framed
       }},
      {"garbage", [](SimFaults* f) { f->garbage_every_s = 1; }, 75,
       [](const RawClient& c, size_t) {
         // The kinds of garbage need not come together: 75 steps are 7.5 seconds, time enough at
         // one a second for each to turn up.
         bool unknown_kind = false, unknown_type = false;
         for (const RawFrame& f : c.frames) unknown_kind |= f.kind == '7';
         for (const std::string& m : c.messages) unknown_type |= starts(m, "QQ,");
         EXPECT_TRUE(unknown_kind);
         EXPECT_TRUE(unknown_type);
         EXPECT_TRUE(c.bad_inflate);
         EXPECT_FALSE(c.eof);
       }},
  };
  for (const auto& k : cases) {
    // The checks run inside shared lambdas, so the name of the case is added to their failure
    // messages.
    SCOPED_TRACE(k.name);
    SimConfig cfg = stream_config();
    // With a heartbeat due each second, the silent case shows that even these stop.
    cfg.heartbeat_s = 1;
    k.set(&cfg.faults);
    Sim sim(cfg);
    RawClient c;
    c.fd = raw_connect(quote_sim_port(sim.p, SimPort::server));
    ASSERT_GE(c.fd, 0);
    raw_send(c, "AH,demo,secret,215,MBS");
    // The result is ignored on purpose: a connection dropped after 1000 bytes may not get as far
    // as LE.
    wait_message(sim.p, c, 0, [](const std::string& m) { return m == "LE"; });
    raw_send(c, "S+,WIG20,gpw");
    wait_message(sim.p, c, 0, [](const std::string& m) { return starts(m, "CS,WIG20,"); });
    // Measured after the subscription has been answered, so the silent case compares with
    // everything received up to here.
    size_t at_login = c.bytes.size();
    // Advances in small portions of 5 steps, so each count of steps in the table should be a
    // multiple of 5.
    for (uint32_t s = 0; s < k.steps; s += 5) quote_sim_advance(sim.p, 5);
    raw_pump(c, 50);
    k.check(c, at_login);
  }
}

TEST(SimFlood, StreamsAsFastAsTheClientReads) {
  SimConfig cfg = stream_config();
  // The flood runs on real time, so nothing here advances the clock and the test only reads.
  cfg.manual_clock = false;
  cfg.flood = true;
  cfg.compression = SimCompression::none;
  Sim sim(cfg);
  RawClient c;
  c.fd = raw_connect(quote_sim_port(sim.p, SimPort::server));
  ASSERT_GE(c.fd, 0);
  raw_send(c, "AH,demo,secret,215,MBS");
  // Bounded to 100 reads, because the stream may not pause and a wait for silence might not end.
  for (int k = 0; k < 100 && find_message(c, 0, [](const std::string& m) { return m == "LE"; }) < 0; ++k)
    raw_pump(c, 5, 50);
  raw_send(c, "S+," + code_of_group(sim.p, "01A") + ",gpw");
  size_t from = c.messages.size();
  // 300 ms of real time on a clock that changes to the system time do not affect.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until) raw_pump(c, 5, 50);
  int trades = 0;
  for (size_t i = from; i < c.messages.size(); ++i) trades += starts(c.messages[i], "T2,");
  // More than 500 trades in 0.3 seconds is a rate above 1600 a second.
  EXPECT_GT(trades, 500);
}

}  // namespace
