// SPDX-License-Identifier: GPL-3.0-or-later
// The market model the stream benchmarks run the generated intake through: 5 000 instruments of
// the generator's list, 256 of them watched, the headless host silent and no session to send on.
#pragma once

#include <string>
#include <vector>

#include "../tests/market/market_stream.h"
#include "frontends/headless/headless.h"
#include "market/dispatch.h"
#include "market/instruments.h"
#include "market/quotes.h"
#include "market/trades.h"

namespace stream_model {

inline constexpr int INSTRUMENTS = 5000;
inline constexpr int WATCHED = 256;

inline std::vector<int> watched_indexes() {
  std::vector<int> w;
  for (int i = 0; i < WATCHED; ++i) w.push_back(i * 19);
  return w;
}

inline void feed(const std::string& m) { process_frame(m.c_str(), static_cast<int>(m.size()), '1'); }

struct Stream {
  std::vector<market_stream::Frame> frames;
  long messages = 0;  // messages inside the frames, batches counted by their content
};

inline Stream make_stream(market_stream::Generator& g, int n) {
  std::vector<std::string> messages;
  for (int i = 0; i < n; ++i) messages.push_back(g.message(market_stream::BENCH_MIX, nullptr));
  Stream s;
  s.frames = market_stream::cut_frames(g.frames(messages));
  s.messages = n;
  return s;
}

// The model from g's list, with the watched instruments on the watch list; nothing is sent.
inline void set_up(market_stream::Generator& g) {
  headless::install();
  headless::set_output(nullptr);
  static const MarketHooks hooks = {.session_ready = [] { return 0; }};
  set_market_hooks(&hooks);
  set_data_folder("");
  clear_handlers();
  register_market_handlers();
  (void)load_lists();  // no folder: the built-in list, which g's "LS" replaces anyway
  for (const std::string& m : g.list_messages()) feed(m);
  for (int w : watched_indexes()) {
    const std::string code = market_stream::code_of(w);
    add_watch_entry(code.c_str(), code.c_str());
  }
}

// The watched instruments' histories started afresh and downloaded empty: their trades are kept
// as they come.
inline void start_histories() {
  for (int w : watched_indexes()) {
    const std::string code = market_stream::code_of(w);
    feed("CS," + code);
    request_history(code.c_str());
    feed("HS," + code + ",0");
  }
}

}  // namespace stream_model
