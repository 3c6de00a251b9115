// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the session: a logged-in client fed by the quote simulator's flood over loopback,
// through the receive loop and the real handlers (BM_LoopbackSession), and the 100 ms session tick
// (BM_SessionTick). The simulator runs in a child process so that the client's CPU is the process's.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "market/instruments.h"
#include "market/lock.h"
#include "market/quotes.h"
#include "net/credentials.h"
#include "net/frame.h"
#include "net/session.h"
#include "net/session_state.h"
#include "frontends/headless/headless.h"
#include "platform/platform.h"
#include "quote_sim.h"
#include "util/text.h"

namespace {

constexpr const char* USER = "bench";
constexpr const char* PASSWORD = "bench-pw";
constexpr int WATCHED = 200;

// The simulator's process: asked over a pipe for the number of frames it has composed.
struct SimChild {
  pid_t pid = -1;
  int ask = -1;     // parent writes one byte to ask
  int answer = -1;  // child answers with a uint64_t
  uint16_t server_port = 0;
};

SimChild g_child;

// Runs in the child: the simulator in flood mode, every frame plain (one frame, one message).
[[noreturn]] void child_main(int ask, int answer) {
  SimConfig c;
  c.gateway1 = SimGateway::off;
  c.gateway2 = SimGateway::off;
  c.flood = true;
  c.compression = SimCompression::none;
  c.heartbeat_s = 3600;
  std::strcpy(c.user, USER);
  std::strcpy(c.password, PASSWORD);
  QuoteSim* sim = nullptr;
  char error[256];
  uint64_t port = 0;
  if (quote_sim_start(&c, &sim, error, sizeof error) == 0) port = quote_sim_port(sim, SimPort::server);
  (void)!write(answer, &port, sizeof port);
  char byte;
  while (read(ask, &byte, 1) == 1) {
    SimStats s{};
    quote_sim_stats(sim, &s);
    uint64_t frames = s.frames_sent;
    (void)!write(answer, &frames, sizeof frames);
  }
  quote_sim_stop(sim);
  _exit(0);
}

bool start_child() {
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(to_child[1]);
    close(from_child[0]);
    child_main(to_child[0], from_child[1]);
  }
  close(to_child[0]);
  close(from_child[1]);
  g_child.pid = pid;
  g_child.ask = to_child[1];
  g_child.answer = from_child[0];
  uint64_t port = 0;
  if (read(g_child.answer, &port, sizeof port) != sizeof port || port == 0) return false;
  g_child.server_port = static_cast<uint16_t>(port);
  return true;
}

uint64_t frames_sent() {
  char byte = 'q';
  uint64_t frames = 0;
  if (write(g_child.ask, &byte, 1) != 1 || read(g_child.answer, &frames, sizeof frames) != sizeof frames) return 0;
  return frames;
}

void stop_child() {
  if (g_child.pid < 0) return;
  close(g_child.ask);
  int status;
  waitpid(g_child.pid, &status, 0);
  close(g_child.answer);
  g_child.pid = -1;
}

double process_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool wait_until(bool (*done)(), int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool logged_in_with_list() { return g_session.logged_in.load() && g_list_marks.complete.load(); }

// The client as the program sets it up, without files.
void prepare_client() {
  static bool done = false;
  if (done) return;
  done = true;
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvik-bench", 1);
  headless::install();
  headless::set_output(nullptr);
  if (frame_buffer_init() != 0 || load_lists() != 0) {
    std::fprintf(stderr, "no memory for the client\n");
    std::exit(1);
  }
  register_market_handlers();
  session_init();
  static const MarketHooks hooks = {.session_ready = session_ready};
  set_market_hooks(&hooks);
  g_session_config.wait_percent.store(0);
}

void BM_LoopbackSession(benchmark::State& state) {
  prepare_client();
  if (!start_child()) {
    state.SkipWithError("quote-sim did not start");
    return;
  }
  std::memset(&g_server, 0, sizeof g_server);
  std::strcpy(g_server.user_name, USER);
  std::strcpy(g_server.server_address, "127.0.0.1");
  std::snprintf(g_server.server_port, sizeof g_server.server_port, "%u", g_child.server_port);
  std::strcpy(g_server.gateway1_address, "127.0.0.1");
  std::strcpy(g_server.gateway2_address, "127.0.0.1");
  g_session_config.gateway1_port.store(1);  // nothing listens there: the fallback server is used
  g_session_config.gateway2_port.store(1);
  if (store_session_password(PASSWORD) != 0) {
    state.SkipWithError("the password was not stored");
    stop_child();
    return;
  }
  if (toggle_transmission() != 1 || !wait_until(logged_in_with_list, 10000)) {
    state.SkipWithError("the client did not log in");
    end_transmission();
    stop_child();
    return;
  }
  // Watch instruments of the list; their subscriptions start the flood.
  int watched = 0;
  for (int i = 1; watched < WATCHED; ++i) {
    char code[32], full[64];
    {
      MarketGuard guard(market_lock());
      InstrumentRecord* r = instrument_at(i);
      if (!r) break;
      copy_text(code, sizeof code, r->short_name);
      copy_text(full, sizeof full, r->full_name);
    }
    watched += add_watch_entry(code, full);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the stream and the buffers fill up

  uint64_t messages = 0;
  double cpu = 0;
  for (auto _ : state) {
    uint64_t before = frames_sent();
    double cpu_before = process_cpu_seconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    messages += frames_sent() - before;
    cpu += process_cpu_seconds() - cpu_before;
  }
  bool still_connected = network_thread_running() && g_session.logged_in.load();
  end_transmission();
  for (int i = watched - 1; i >= 0; --i) {
    char code[64] = "";
    {
      MarketGuard guard(market_lock());
      if (WatchEntry* e = watch_entry_at(0)) copy_text(code, sizeof code, e->short_name);
    }
    if (code[0]) remove_watch_entry(code);
  }
  stop_child();
  if (!still_connected) state.SkipWithError("the session ended during the measurement");
  state.SetItemsProcessed(static_cast<int64_t>(messages));
  state.counters["watched"] = watched;
  state.counters["cpu_ns_per_msg"] = messages ? cpu * 1e9 / static_cast<double>(messages) : 0;
}
BENCHMARK(BM_LoopbackSession)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// One session tick of a logged-in session on a refresh tick (the composing one), beside lists of
// different sizes: the tick's work does not grow with them.
void BM_SessionTick(benchmark::State& state) {
  prepare_client();
  {
    MarketGuard guard(market_lock());
    begin_instrument_list();
    for (int i = 0; i < state.range(0); ++i) {
      InstrumentRecord r{};
      std::snprintf(r.short_name, sizeof r.short_name, "I%05d", i);
      std::snprintf(r.full_name, sizeof r.full_name, "Instrument %d", i);
      std::snprintf(r.market, sizeof r.market, "gpw");
      if (add_instrument(r) != 1) {
        state.SkipWithError("no memory for the list");
        return;
      }
    }
    g_ticker_event.time = CalendarTime{2008, 1, 0, 11, 9, 5, 7, 0};
    std::strcpy(g_ticker_event.short_name, "I00001");
    std::strcpy(g_ticker_event.full_name, "Instrument 1");
    g_ticker_event.value = 247621;
    g_ticker_event.extra = 255;
  }
  g_session.session_active.store(1);
  g_session.logged_in.store(true);
  for (auto _ : state) {
    g_session.silence_ticks.store(5);
    session_tick();
  }
  g_session.session_active.store(0);
  g_session.logged_in.store(false);
  MarketGuard guard(market_lock());
  clear_ticker_event();
  begin_instrument_list();
}
BENCHMARK(BM_SessionTick)->Arg(10)->Arg(5000);

}  // namespace

BENCHMARK_MAIN();
