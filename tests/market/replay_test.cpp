// SPDX-License-Identifier: GPL-3.0-or-later
// Replays a recorded server stream (a few thousand frames of every kind, committed under
// fixtures/) through process_frame and the real handlers, and compares the resulting records and
// trade arrays with the recorded expectations. TARVIK_WRITE_FIXTURES=1 regenerates both files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "market_stream.h"
#include "model_fixture.h"
#include "net/recording_format.h"
#include "net/replay.h"

using namespace model_test;

namespace {

const std::string FIXTURES = std::string(TARVIK_SOURCE_DIR) + "/tests/market/fixtures/";
const std::vector<int> WATCHED = {3, 10, 42, 77, 150, 151, 180, 199};

uint64_t fnv(uint64_t h, const void* data, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}
constexpr uint64_t FNV_START = 14695981039346656037ull;

std::string hex(uint64_t v) {
  char t[20];
  std::snprintf(t, sizeof t, "%016llx", static_cast<unsigned long long>(v));
  return t;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream and what its generator says the model must hold afterwards.
std::string generate(std::string* expected_values) {
  using namespace market_stream;
  Generator g(20080111, 200, WATCHED);
  Expectation expect;
  std::vector<std::string> messages = g.list_messages();
  for (std::string& m : g.start_messages(&expect)) messages.push_back(m);
  for (int i = 0; i < 2000; ++i) messages.push_back(g.message(REPLAY_MIX, &expect));
  messages.push_back("ES");
  for (int i = 0; i < 100; ++i) messages.push_back(g.message(REPLAY_MIX, &expect));
  std::ostringstream values;
  for (auto& [code, numbers] : expect.trades)
    values << "kept " << code << " " << numbers.size() << " " << (numbers.empty() ? 0 : numbers.back()) << "\n";
  for (auto& [code, price] : expect.last_price) values << "price " << code << " " << price << "\n";
  *expected_values = values.str();
  return g.frames(messages);
}

class ReplayTest : public ModelTest {
 protected:
  // Digests of the model after the replay, one line each.
  std::string digests() {
    MarketGuard guard(market_lock());
    std::ostringstream out;
    out << "instruments " << instrument_count() << " "
        << hex(fnv(FNV_START, g_instruments.records, sizeof(InstrumentRecord) * g_instruments.count)) << "\n";
    out << "watch " << hex(fnv(FNV_START, g_watch.slots, sizeof g_watch.slots)) << "\n";
    for (int w : WATCHED) {
      const WatchEntry* e = find_watch_entry(market_stream::code_of(w).c_str());
      uint64_t h = FNV_START;
      for (int i = 0; const TradeEntry* t = trade_at(e, i, false, nullptr); ++i) {
        const uint32_t fields[] = {t->time, t->trade_no, static_cast<uint32_t>(t->price), t->price_x, t->volume,
                                   t->open_interest};
        h = fnv(h, fields, sizeof fields);
      }
      out << "trades " << e->short_name << " " << e->trades_count << " " << hex(h) << "\n";
    }
    return out.str();
  }
};

TEST_F(ReplayTest, RecordedStreamGivesTheRecordedModel) {
  std::string values;
  std::string stream;
  if (std::getenv("TARVIK_WRITE_FIXTURES")) {
    stream = generate(&values);
    std::ofstream(FIXTURES + "market_stream.bin", std::ios::binary) << stream;
    std::ofstream(FIXTURES + "market_stream.values") << values;
  }
  stream = read_all(FIXTURES + "market_stream.bin");
  values = read_all(FIXTURES + "market_stream.values");
  ASSERT_FALSE(stream.empty());

  for (int w : WATCHED) add_watch_entry(market_stream::code_of(w).c_str(), "watched");
  std::vector<market_stream::Frame> frames = market_stream::cut_frames(stream);
  ASSERT_GT(frames.size(), 2000u);
  for (const market_stream::Frame& f : frames) {
    process_frame(f.body.c_str(), static_cast<int>(f.body.size()), f.kind);
    // The main tick asks for the history of what is shown; here, of every watched instrument.
    for (int w : WATCHED) request_history(market_stream::code_of(w).c_str());
  }

  // What the generator tracked on its own: the trades each watched instrument keeps, last prices.
  std::istringstream in(values);
  std::string what, code;
  int checked = 0;
  while (in >> what >> code) {
    MarketGuard guard(market_lock());
    if (what == "kept") {
      uint32_t count, last;
      in >> count >> last;
      const WatchEntry* e = find_watch_entry(code.c_str());
      ASSERT_NE(e, nullptr) << code;
      EXPECT_EQ(e->trades_count, count) << code;
      const TradeEntry* t = trade_at(e, 0, true, nullptr);
      EXPECT_EQ(t ? t->trade_no : 0, last) << code;
    } else {
      int price;
      in >> price;
      EXPECT_EQ(find_instrument(code.c_str())->last_price, price) << code;
    }
    ++checked;
  }
  EXPECT_GT(checked, 100);

  if (std::getenv("TARVIK_WRITE_FIXTURES")) std::ofstream(FIXTURES + "market_stream.digests") << digests();
  EXPECT_EQ(digests(), read_all(FIXTURES + "market_stream.digests"));
}

// ---- a session recording played by replay_file ----

// A session recording of messages, each a kind-1 frame of its connection.
std::string recording_of(const std::vector<std::pair<uint32_t, std::string>>& frames) {
  std::string out(RECORDING_MAGIC, RECORDING_MAGIC_SIZE);
  for (const auto& [connection, body] : frames) {
    const std::string f = market_stream::frame('1', body);
    unsigned char head[RECORD_HEADER_SIZE];
    put_record_u32(head, 0);
    put_record_u32(head + 4, connection);
    put_record_u32(head + 8, static_cast<uint32_t>(f.size()));
    out.append(reinterpret_cast<const char*>(head), sizeof head).append(f);
  }
  return out;
}

class RecordingReplay : public ModelTest {
 protected:
  std::vector<uint32_t> replayed_trades(const std::vector<std::pair<uint32_t, std::string>>& frames) {
    const std::string path = folder + "session.rec";
    std::ofstream(path, std::ios::binary) << recording_of(frames);
    const ReplayResult r = replay_file(path.c_str(), 0);
    EXPECT_EQ(r.end, ReplayEnd::complete);
    EXPECT_EQ(r.frames, frames.size());
    MarketGuard guard(market_lock());
    std::vector<uint32_t> numbers;
    const WatchEntry* e = find_watch_entry("KGHM");
    for (int i = 0; const TradeEntry* t = trade_at(e, i, false, nullptr); ++i) numbers.push_back(t->trade_no);
    return numbers;
  }
};

// The recorded history was asked for by the recorded session, which a replay cannot do: its "HS"
// stands for the request, and the download and the live trades after it are stored as they were
// then. A connection that dropped in a download forgot it, as the session did, and the next one's
// download (numbered afresh, on a new day) is stored whole, not taken for repeats.
TEST_F(RecordingReplay, HistoryIsStoredAsTheRecordedSessionStoredIt) {
  serve_list({"KGHM"});
  auto hy = [](int no) { return "HY,KGHM," + std::to_string(no) + ",093015,20080111,110.50,10,0"; };
  const std::string t2 = "T2,KGHM,095000,20080111,3,111.00,5,,,,,";
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, std::string>> frames;
    std::vector<uint32_t> trades;
  };
  const Case cases[] = {
      {"one connection", {{0, "CS,KGHM"}, {0, "HS,KGHM,2"}, {0, hy(1)}, {0, hy(2)}, {0, "HE,KGHM"}, {0, t2}}, {1, 2, 3}},
      {"a download cut by a drop",
       {{0, "CS,KGHM"}, {0, "HS,KGHM,3"}, {0, hy(7)}, {0, hy(8)},
        {1, "CS,KGHM"}, {1, "HS,KGHM,2"}, {1, hy(1)}, {1, hy(2)}, {1, "HE,KGHM"}},
       {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    remove_watch_entry("KGHM");  // a fresh entry for each recording
    add_watch_entry("KGHM", "KGHM SA");
    EXPECT_EQ(replayed_trades(c.frames), c.trades);
  }
}

}  // namespace
