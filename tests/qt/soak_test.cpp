// SPDX-License-Identifier: GPL-3.0-or-later
// The window left alone while the data flows: the quote simulator on loopback streams trades of six
// watched instruments at about 2 000 messages a second and a server message every second; the
// window paints in live refresh. Throughout, every trade is painted in time (trade-to-paint p99 under
// 100 ms in every 10 s, a tenth of a second a person does not wait for). Live refresh paints the data
// at most once in 50 ms, so with trades arriving all the time one that comes just after a paint waits
// those 50 ms and the next paint: the p99 is 50-60 ms on a quiet machine. The session is never
// dropped, no box is up or waited in, and every message is in the list and in the notification
// service's log (a private session bus). 10 s here; bench/soak_messages.sh runs it for 3 minutes
// (TARVIK_SOAK_SECONDS) and reports the figures.
#include "market/dispatch.h"  // before Qt: the market's headers name a member "slots"
#include "market/instruments.h"
#include "market/lock.h"
#include "market/server_messages.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/qt/notify_dbus.h"
#include "frontends/qt/paint_trace.h"
#include "frontends/qt/qt_host.h"
#include "net/credentials.h"
#include "net/server_settings.h"
#include "net/session.h"
#include "net/session_state.h"
#include "qt/notification_service.h"
#include "qt/private_bus.h"
#include "qt/qt_fixture.h"
#include "quote_sim.h"
#include "util/text.h"

namespace {

using namespace qt_test;
using notification_test::Notification;
using notification_test::NotificationsOnBus;

inline constexpr int DEFAULT_SECONDS = 10;
inline constexpr double P99_LIMIT_MS = 100.0;
inline constexpr int WATCHED = 6;
inline constexpr int WINDOW_S = 10;  // the span each p99 is taken over

int soak_seconds() {
  const char* s = std::getenv("TARVIK_SOAK_SECONDS");
  const int n = s ? std::atoi(s) : 0;
  return n > 0 ? n : DEFAULT_SECONDS;
}

struct TraceEvent {
  uint32_t count;
  bool trade;
  long long ns;
};

// The paint trace's file: model changes ("c COUNT TYPE NS") and paints ("p COUNT NS").
void read_trace(const std::string& path, std::vector<TraceEvent>* changes, std::vector<TraceEvent>* paints) {
  std::ifstream in(path);
  std::string kind, type;
  uint32_t count;
  long long ns;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    f >> kind;
    if (kind == "c" && f >> count >> type >> ns) changes->push_back({count, type[0] == 'T', ns});
    if (kind == "p" && f >> count >> ns) paints->push_back({count, false, ns});
  }
}

// Trade-to-paint latencies (ms) of the trades applied in [from, to): each is shown by the first paint
// that ends after it with a change count that takes it in.
std::vector<double> latencies(const std::vector<TraceEvent>& changes, const std::vector<TraceEvent>& paints,
                              long long from, long long to) {
  std::vector<double> out;
  size_t j = 0;
  for (const TraceEvent& c : changes) {
    if (!c.trade || c.ns < from || c.ns >= to) continue;
    while (j < paints.size() && (paints[j].count < c.count || paints[j].ns < c.ns)) ++j;
    if (j == paints.size()) break;
    out.push_back(static_cast<double>(paints[j].ns - c.ns) / 1e6);
  }
  std::sort(out.begin(), out.end());
  return out;
}

double quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 1e9;
  return sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * static_cast<double>(sorted.size())))];
}

long long wall_ns() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The program's window runs only in the inner run, on the private bus.
class QtMessageSoak : public QtProgram {
 protected:
  void SetUp() override {
    if (private_bus::inner_run()) QtProgram::SetUp();
  }
  void TearDown() override {
    if (!private_bus::inner_run()) return;
    QtProgram::TearDown();
    server_messages_reset();
  }
};

TEST_F(QtMessageSoak, MessageEverySecondWhileTradesFlow) {
  RUN_INNER(true);
  const int seconds = soak_seconds();
  NotificationsOnBus service;
  ASSERT_TRUE(service.registered());
  DbusAlertNotifier notifier;

  SimConfig c;
  c.gateway1 = SimGateway::off;
  c.gateway2 = SimGateway::off;
  c.seed = 7;
  c.pre_open_s = 2;
  c.opening_s = 1;
  c.session_s = 7200;
  c.trade_rate = 60;  // about 2 000 messages a second for six watched instruments
  c.message_every_s = 1;
  QuoteSim* sim = nullptr;
  char error[256] = "";
  ASSERT_EQ(quote_sim_start(&c, &sim, error, sizeof error), 0) << error;
  g_session_config.gateway1_port.store(quote_sim_port(sim, SimPort::gateway1));
  g_session_config.gateway2_port.store(quote_sim_port(sim, SimPort::gateway2));
  std::snprintf(g_server.server_port, sizeof g_server.server_port, "%u", quote_sim_port(sim, SimPort::server));
  std::strcpy(g_server.server_address, "127.0.0.1");
  std::strcpy(g_server.gateway1_address, "127.0.0.1");
  std::strcpy(g_server.gateway2_address, "127.0.0.1");
  std::strcpy(g_server.user_name, "demo");
  ASSERT_GE(store_session_password("Haslo-Soak-3"), 0);

  const std::string trace = home_ + "paint.trace";
  ::setenv("TARVIK_PAINT_TRACE", trace.c_str(), 1);
  paint_trace_start();
  g_settings.bLiveRefresh = 1;
  window_->set_live_refresh(true);
  main_command(CMD_TRANSMISSION);
  ASSERT_TRUE(wait_until([] { return g_session.logged_in.load() && g_list_marks.complete.load(); }, 10000));
  int watched = 0;
  for (int i = 0; watched < WATCHED && i < quote_sim_instrument_count(sim); ++i) {
    SimInstrumentInfo info;
    if (quote_sim_instrument(sim, i, &info) != 0 || std::strcmp(info.group, "00I") == 0) continue;
    if (add_watch_entry(info.code, info.full_name) == 1) ++watched;  // the simulator's names are CP1250
  }
  ASSERT_EQ(watched, WATCHED);
  ASSERT_TRUE(wait_until([] { return server_message_count() > 0; }, 5000));
  QTest::qWait(2000);  // the snapshots and the first trades of the new subscriptions

  const long long from = wall_ns();
  const uint32_t first_serial = server_message_serial();
  bool box_up = false, box_waited = false, dropped = false;
  int ticks_before = window_->main_ticks;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < seconds * 1000LL) {
    QTest::qWait(250);
    box_up = box_up || open_box() != nullptr || qt_notices_pending() > 0;
    box_waited = box_waited || qt_boxes_waiting() > 0;
    dropped = dropped || !network_thread_running() || !g_session.logged_in.load();
  }
  const long long to = wall_ns();
  const int ticks = window_->main_ticks - ticks_before;
  SimStats stats{};
  quote_sim_stats(sim, &stats);
  QTest::qWait(1500);  // the last message's notification on its way
  end_transmission();  // no network thread writes the trace any more
  paint_trace_finish();
  ::unsetenv("TARVIK_PAINT_TRACE");

  std::vector<TraceEvent> changes, paints;
  read_trace(trace, &changes, &paints);
  const std::vector<double> all = latencies(changes, paints, from, to);
  // Whole spans of WINDOW_S, the last one taking the few hundred milliseconds left over; a span
  // without a trade painted counts as the worst.
  const long long window_ns = WINDOW_S * 1000000000LL;
  const long long windows = std::max(1LL, (to - from) / window_ns);
  double worst_window_p99 = 0;
  for (long long w = 0; w < windows; ++w) {
    const long long end = w + 1 == windows ? to : from + (w + 1) * window_ns;
    worst_window_p99 = std::max(worst_window_p99, quantile(latencies(changes, paints, from + w * window_ns, end), 0.99));
  }
  size_t trades = 0, applied = 0;
  for (const TraceEvent& e : changes)
    if (e.ns >= from && e.ns < to) {
      ++applied;
      if (e.trade) ++trades;
    }
  const double span = static_cast<double>(to - from) / 1e9;

  // Every message of the soak, in the list and in the log, in order, none missing.
  std::vector<ServerMessage> kept;
  for (int i = server_message_count() - 1; i >= 0; --i) {
    ServerMessage m;
    if (server_message_at(i, &m) && m.serial > first_serial) kept.push_back(m);
  }
  bool numbered_in_order = !kept.empty();
  for (size_t i = 1; i < kept.size(); ++i) numbered_in_order = numbered_in_order && kept[i].number == kept[i - 1].number + 1;
  const std::vector<Notification> log = service.received();
  size_t in_log = 0;
  for (const ServerMessage& m : kept) {
    QString body = qt_text(m.text);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (body.endsWith(QLatin1Char('\n'))) body.chop(1);
    for (const Notification& n : log)
      if (n.summary == "Komunikat" && QString::fromStdString(n.body) == body) {
        ++in_log;
        break;
      }
  }

  std::printf("soak: %d s, %.0f model changes/s, %.0f trades/s, %zu trades timed, trade-to-paint p50 %.1f ms, "
              "p99 %.1f ms, worst p99 of %d s %.1f ms, max %.1f ms; %zu messages kept, %zu notified (%zu in the log); "
              "connections %u; main ticks %d\n",
              seconds, static_cast<double>(applied) / span, static_cast<double>(trades) / span, all.size(),
              quantile(all, 0.5), quantile(all, 0.99), WINDOW_S, worst_window_p99, all.empty() ? 0.0 : all.back(),
              kept.size(), in_log, log.size(), stats.connections, ticks);

  EXPECT_FALSE(dropped) << "the session was dropped";
  EXPECT_EQ(stats.connections, 1u) << "the session was dropped and made again";
  EXPECT_FALSE(box_up) << "a box came up";
  EXPECT_FALSE(box_waited) << "a thread waited in a box";
  EXPECT_GE(ticks, seconds * 10 * 8 / 10) << "the user-interface thread stalled";
  EXPECT_GT(static_cast<double>(trades) / span, 100.0) << "the trades did not flow";
  EXPECT_LT(worst_window_p99, P99_LIMIT_MS);
  EXPECT_GE(static_cast<int>(kept.size()), seconds - 1) << "a message a second";
  EXPECT_TRUE(numbered_in_order) << "a message is missing from the list";
  EXPECT_EQ(in_log, kept.size()) << "a message is missing from the notification log";
  EXPECT_EQ(server_messages_unread(), server_message_count()) << "nobody looked, so none was read";
  quote_sim_stop(sim);
}

}  // namespace
