// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the market model. The first byte picks the mode: even, the rest is a server byte
// stream (frames of any kind) fed through process_frame into a populated model (a few hundred
// instruments, some watched with their history started); odd, the rest becomes "PWWal.dat" and
// "PWIns.dat" in a temporary folder, which are loaded and then used.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "market/dispatch.h"
#include "market/instruments.h"
#include "market/link.h"
#include "market/lock.h"
#include "market/quotes.h"
#include "market/trades.h"
#include "frontends/headless/headless.h"
#include "platform/platform.h"
#include "util/file.h"

namespace {

constexpr int INSTRUMENTS = 300;
const char* const WATCHED[] = {"I0001", "I0002", "I0050", "I0123", "I0299", "EURPLN"};

int not_ready() { return 0; }
int ready() { return 1; }
int sent(const char*) { return 1; }
void quiet(const char*) {}

void feed(const std::string& m) { process_frame(m.c_str(), static_cast<int>(m.size()), '1'); }

std::string g_folder;

void populate() {
  set_data_folder("");
  close_lists();
  (void)load_lists();  // without a folder: the built-in instrument and an empty watch list
  feed("LS");
  char body[128];
  for (int i = 0; i < INSTRUMENTS; ++i) {
    std::snprintf(body, sizeof body, "0L,I%04d,PL%04d,S%d,Name %d,%s,01%c", i, i, i % 4, i, i % 9 ? "gpw" : "nc",
                  "AOFS"[i % 4]);
    feed(body);
  }
  feed("0L,EURPLN,XC,FX,Euro,fx,99X");
  feed("LE");
  for (const char* c : WATCHED) {
    add_watch_entry(c, c);
    feed(std::string("CS,") + c + ",1,090000,20080111,10");
    request_history(c);
    feed(std::string("HS,") + c + ",3");
  }
  {
    MarketGuard guard(market_lock());
    g_history = HistoryState{};
  }
}

void remove_folder() {
  if (g_folder.empty()) return;
  unlink((g_folder + "PWWal.dat").c_str());
  unlink((g_folder + "PWIns.dat").c_str());
  rmdir(g_folder.c_str());
}

void init_once() {
  static bool done = [] {
    headless::install();
    headless::set_output(nullptr);
    static const MarketLink link = {sent, quiet};
    set_market_link(&link);
    register_market_handlers();
    // A memory file system where there is one: every save syncs the files it replaces.
    char shm[] = "/dev/shm/fuzz_market_XXXXXX";
    char tmp[] = "/tmp/fuzz_market_XXXXXX";
    if (mkdtemp(shm))
      g_folder = std::string(shm) + "/";
    else if (mkdtemp(tmp))
      g_folder = std::string(tmp) + "/";
    std::atexit(remove_folder);
    return true;
  }();
  (void)done;
}

// Frames as the transport cuts them: kind, five length digits, body.
void run_frames(const uint8_t* data, size_t size) {
  static const MarketHooks not_ready_hooks = {.session_ready = not_ready};
  set_market_hooks(&not_ready_hooks);
  populate();
  std::vector<char> body;
  size_t at = 0;
  while (at + 6 <= size) {
    char kind = static_cast<char>(data[at]);
    int length = 0;
    for (int k = 1; k <= 5; ++k) length = length * 10 + (data[at + k] % 10);
    at += 6;
    if (static_cast<size_t>(length) > size - at) length = static_cast<int>(size - at);
    body.assign(data + at, data + at + length);
    body.push_back(0);
    process_frame(body.data(), length, kind);
    at += static_cast<size_t>(length);
    // What the user-interface thread does between messages.
    request_pending_history("I0001", "I0050");
    decay_flashes();
  }
  headless::clear_boxes();
}

// Two files from the bytes: a 2-byte length of the watch file, that many bytes, then the
// instrument file.
void run_files(const uint8_t* data, size_t size) {
  if (g_folder.empty() || size < 2) return;
  size_t watch = (static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8) % (size - 1);
  data += 2;
  size -= 2;
  if (watch > size) watch = size;
  if (write_file(data, g_folder.c_str(), "PWWal.dat", static_cast<uint32_t>(watch)) != 0 ||
      write_file(data + watch, g_folder.c_str(), "PWIns.dat", static_cast<uint32_t>(size - watch)) != 0)
    return;  // the temporary folder is gone: nothing to load
  static const MarketHooks ready_hooks = {.session_ready = ready};
  set_market_hooks(&ready_hooks);
  set_data_folder(g_folder.c_str());
  (void)load_lists();  // any outcome is fair here; what follows must hold for every one
  // Use what was loaded: lookups of every watched code, commands, a trade, a list end, a save.
  std::vector<std::string> codes;
  {
    MarketGuard guard(market_lock());
    for (int i = 0; const WatchEntry* e = watch_entry_at(i); ++i) codes.push_back(e->short_name);
    for (int i = 0; const InstrumentRecord* r = instrument_at(i); ++i)
      if (find_instrument(r->short_name) != find_instrument_linear(r->short_name)) abort();
    for (const std::string& c : codes)
      if (find_watch_entry(c.c_str()) != find_watch_entry_linear(c.c_str())) abort();
  }
  for (const std::string& c : codes) {
    subscribe(c.c_str(), true);
    feed("T2," + c + ",093015,20080111,5,1.5,1");
    set_offer_lines(c.c_str(), 9);
  }
  sort_watch_list();
  if (!codes.empty()) move_watch_entry(codes[0].c_str(), false);
  feed("LS");
  feed("0L,WIG,PL9999999995,IB,WIG,gpw,00I");
  feed("LE");
  if (!codes.empty()) remove_watch_entry(codes.back().c_str());
  (void)save_lists();  // only what the save does to memory is under test
  set_data_folder("");
  headless::clear_boxes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  init_once();
  if (size == 0) return 0;
  if (data[0] % 2 == 0)
    run_frames(data + 1, size - 1);
  else
    run_files(data + 1, size - 1);
  return 0;
}
