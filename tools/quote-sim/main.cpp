// The quote-sim command: runs the simulated quote distributor on loopback until interrupted or for
// --duration seconds, printing briefly what happens.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "quote_sim.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

const char USAGE[] =
    "usage: quote-sim [options]\n"
    "Simulated quote distributor: gateways that name the quote server, and a quote server with a\n"
    "simulated trading day. Listens on loopback (127.0.0.0/8) only.\n"
    "\n"
    "  --seed N                 seed of the market and of the compression choices (default 1)\n"
    "  --date YYYYMMDD          exchange date of the day (default today)\n"
    "  --server-address A       quote server address (default 127.0.0.1)\n"
    "  --server-port P          quote server port (default 710; below 1024 needs privileges, and\n"
    "                           clients that come through a gateway always use 710)\n"
    "  --gateway-port P         port of both gateways (default 19011)\n"
    "  --gateway1-address A     gateway #1 address (default 127.0.0.1)\n"
    "  --gateway1-port P        gateway #1 port\n"
    "  --gateway2-address A     gateway #2 address (default 127.0.0.2)\n"
    "  --gateway2-port P        gateway #2 port\n"
    "  --gateway1 MODE, --gateway2 MODE\n"
    "                           answer (default) | close (accept and close) | off (refuse)\n"
    "  --user NAME              account to accept (default: any user and password)\n"
    "  --password TEXT          its password (visible to other users of the machine; prefer a file)\n"
    "  --password-file FILE     read the password from the first line of FILE\n"
    "  --rate R                 trades per second of the most active instruments (default 0.5)\n"
    "  --step-ms N              milliseconds per market step (default 100)\n"
    "  --pre-open S --opening S --session S --closing S\n"
    "                           phase lengths in seconds (default 60, 10, 3600, 60)\n"
    "  --heartbeat S            heartbeat after S quiet seconds (default 5)\n"
    "  --messages S             a server message every S seconds (default 300, 0 none)\n"
    "  --compression MODE       none | mixed (default) | all\n"
    "  --flood                  stream trades and offer lines as fast as a client reads\n"
    "  --record FILE            record every frame sent\n"
    "  --replay FILE            serve a recording instead of the market\n"
    "  --replay-fast            replay without the recorded pauses\n"
    "  --replay-connection N    which recorded connection to serve (default 0)\n"
    "  --duration S             stop after S seconds (default 0: until interrupted)\n"
    "faults:\n"
    "  --refuse-login           refuse every login\n"
    "  --drop-after S           close each connection S seconds after the accept\n"
    "  --drop-after-bytes N     close each connection after N bytes\n"
    "  --silent-after S         send nothing from S seconds after the login\n"
    "  --split                  send every byte on its own\n"
    "  --oversized-every S      a frame with a 40000-byte body every S seconds\n"
    "  --garbage-every S        a framed piece of junk every S seconds\n"
    "  --help                   this text\n";

bool number(const char* text, unsigned long long max, unsigned long long* out) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno || *end || v > max || text[0] == '-') return false;
  *out = v;
  return true;
}

bool copy_field(char* out, size_t cap, const char* text) {
  if (!text) return false;
  size_t n = std::strlen(text);
  if (n >= cap) return false;  // a value that does not fit is refused, not cut
  std::memcpy(out, text, n + 1);
  return true;
}

bool gateway_mode(const char* text, SimGateway* out) {
  if (!text) return false;
  if (std::strcmp(text, "answer") == 0) *out = SimGateway::answer;
  else if (std::strcmp(text, "close") == 0) *out = SimGateway::close;
  else if (std::strcmp(text, "off") == 0) *out = SimGateway::off;
  else return false;
  return true;
}

bool read_password(const char* path, char* out, size_t cap) {
  FILE* f = path ? std::fopen(path, "r") : nullptr;
  if (!f) return false;
  char line[256] = {};
  bool ok = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  line[std::strcspn(line, "\r\n")] = 0;
  return ok && copy_field(out, cap, line);
}

const char* mode_name(SimGateway m) {
  return m == SimGateway::answer ? "answers" : m == SimGateway::close ? "closes at once" : "off";
}

const char* phase_name(char p) {
  switch (p) {
    case 'P': return "before the opening";
    case 'O': return "opening";
    case 'S': return "session";
    case '1': return "after the session";
    default: return "closed";
  }
}

uint32_t today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return static_cast<uint32_t>((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday);
}

}  // namespace

int main(int argc, char** argv) {
  SimConfig cfg;
  cfg.date = today();
  cfg.server_port = 710;
  cfg.gateway1_port = 19011;
  cfg.gateway2_port = 19011;
  std::snprintf(cfg.gateway2_address, sizeof cfg.gateway2_address, "127.0.0.2");
  cfg.pre_open_s = 60;
  cfg.opening_s = 10;
  cfg.session_s = 3600;
  cfg.closing_s = 60;
  cfg.message_every_s = 300;
  unsigned long long duration = 0;

  for (int a = 1; a < argc; ++a) {
    const char* opt = argv[a];
    const char* val = a + 1 < argc ? argv[a + 1] : nullptr;
    unsigned long long n = 0;
    bool ok = true, takes = true;
    if (std::strcmp(opt, "--help") == 0 || std::strcmp(opt, "-h") == 0) {
      std::fputs(USAGE, stdout);
      return 0;
    } else if (std::strcmp(opt, "--seed") == 0) {
      ok = number(val, ~0ull, &n) && (cfg.seed = n, true);
    } else if (std::strcmp(opt, "--date") == 0) {
      ok = number(val, 99991231, &n) && n >= 19700101 && (cfg.date = static_cast<uint32_t>(n), true);
    } else if (std::strcmp(opt, "--server-address") == 0) {
      ok = copy_field(cfg.server_address, sizeof cfg.server_address, val);
    } else if (std::strcmp(opt, "--server-port") == 0) {
      ok = number(val, 65535, &n) && (cfg.server_port = static_cast<uint16_t>(n), true);
    } else if (std::strcmp(opt, "--gateway-port") == 0) {
      ok = number(val, 65535, &n) && (cfg.gateway1_port = cfg.gateway2_port = static_cast<uint16_t>(n), true);
    } else if (std::strcmp(opt, "--gateway1-address") == 0) {
      ok = copy_field(cfg.gateway1_address, sizeof cfg.gateway1_address, val);
    } else if (std::strcmp(opt, "--gateway2-address") == 0) {
      ok = copy_field(cfg.gateway2_address, sizeof cfg.gateway2_address, val);
    } else if (std::strcmp(opt, "--gateway1-port") == 0) {
      ok = number(val, 65535, &n) && (cfg.gateway1_port = static_cast<uint16_t>(n), true);
    } else if (std::strcmp(opt, "--gateway2-port") == 0) {
      ok = number(val, 65535, &n) && (cfg.gateway2_port = static_cast<uint16_t>(n), true);
    } else if (std::strcmp(opt, "--gateway1") == 0) {
      ok = gateway_mode(val, &cfg.gateway1);
    } else if (std::strcmp(opt, "--gateway2") == 0) {
      ok = gateway_mode(val, &cfg.gateway2);
    } else if (std::strcmp(opt, "--user") == 0) {
      ok = copy_field(cfg.user, sizeof cfg.user, val);
    } else if (std::strcmp(opt, "--password") == 0) {
      ok = copy_field(cfg.password, sizeof cfg.password, val);
    } else if (std::strcmp(opt, "--password-file") == 0) {
      ok = read_password(val, cfg.password, sizeof cfg.password);
    } else if (std::strcmp(opt, "--rate") == 0) {
      char* end = nullptr;
      double r = val ? std::strtod(val, &end) : -1;
      ok = val && end && !*end && r >= 0 && r <= 10000 && (cfg.trade_rate = r, true);
    } else if (std::strcmp(opt, "--step-ms") == 0) {
      ok = number(val, 60000, &n) && n > 0 && (cfg.step_ms = static_cast<uint32_t>(n), true);
    } else if (std::strcmp(opt, "--pre-open") == 0) {
      ok = number(val, 86400, &n) && (cfg.pre_open_s = static_cast<uint32_t>(n), true);
    } else if (std::strcmp(opt, "--opening") == 0) {
      ok = number(val, 86400, &n) && (cfg.opening_s = static_cast<uint32_t>(n), true);
    } else if (std::strcmp(opt, "--session") == 0) {
      ok = number(val, 864000, &n) && (cfg.session_s = static_cast<uint32_t>(n), true);
    } else if (std::strcmp(opt, "--closing") == 0) {
      ok = number(val, 86400, &n) && (cfg.closing_s = static_cast<uint32_t>(n), true);
    } else if (std::strcmp(opt, "--heartbeat") == 0) {
      ok = number(val, 86400, &n) && (cfg.heartbeat_s = static_cast<uint32_t>(n), true);
    } else if (std::strcmp(opt, "--messages") == 0) {
      ok = number(val, 86400, &n) && (cfg.message_every_s = static_cast<uint32_t>(n), true);
    } else if (std::strcmp(opt, "--compression") == 0) {
      if (val && std::strcmp(val, "none") == 0) cfg.compression = SimCompression::none;
      else if (val && std::strcmp(val, "mixed") == 0) cfg.compression = SimCompression::mixed;
      else if (val && std::strcmp(val, "all") == 0) cfg.compression = SimCompression::all;
      else ok = false;
    } else if (std::strcmp(opt, "--record") == 0) {
      ok = copy_field(cfg.record_path, sizeof cfg.record_path, val);
    } else if (std::strcmp(opt, "--replay") == 0) {
      ok = copy_field(cfg.replay_path, sizeof cfg.replay_path, val);
    } else if (std::strcmp(opt, "--replay-connection") == 0) {
      ok = number(val, 1000000, &n) && (cfg.replay_connection = static_cast<uint32_t>(n), true);
    } else if (std::strcmp(opt, "--duration") == 0) {
      ok = number(val, 100000000, &duration);
    } else if (std::strcmp(opt, "--drop-after") == 0) {
      ok = number(val, 1000000, &n) && (cfg.faults.drop_after_s = static_cast<int32_t>(n), true);
    } else if (std::strcmp(opt, "--drop-after-bytes") == 0) {
      ok = number(val, 1ull << 62, &n) && (cfg.faults.drop_after_bytes = static_cast<int64_t>(n), true);
    } else if (std::strcmp(opt, "--silent-after") == 0) {
      ok = number(val, 1000000, &n) && (cfg.faults.silent_after_s = static_cast<int32_t>(n), true);
    } else if (std::strcmp(opt, "--oversized-every") == 0) {
      ok = number(val, 1000000, &n) && n > 0 && (cfg.faults.oversized_every_s = static_cast<int32_t>(n), true);
    } else if (std::strcmp(opt, "--garbage-every") == 0) {
      ok = number(val, 1000000, &n) && n > 0 && (cfg.faults.garbage_every_s = static_cast<int32_t>(n), true);
    } else {
      takes = false;
      if (std::strcmp(opt, "--flood") == 0) cfg.flood = true;
      else if (std::strcmp(opt, "--replay-fast") == 0) cfg.replay_fast = true;
      else if (std::strcmp(opt, "--refuse-login") == 0) cfg.faults.refuse_login = true;
      else if (std::strcmp(opt, "--split") == 0) cfg.faults.split_frames = true;
      else {
        std::fprintf(stderr, "quote-sim: unknown option %s (see --help)\n", opt);
        return 2;
      }
    }
    if (!ok) {
      std::fprintf(stderr, "quote-sim: bad or missing value for %s (see --help)\n", opt);
      return 2;
    }
    if (takes) ++a;
  }

  QuoteSim* sim = nullptr;
  char error[160] = {};
  if (quote_sim_start(&cfg, &sim, error, sizeof error) != 0) {
    std::fprintf(stderr, "quote-sim: %s\n", error);
    return 1;
  }
  signal(SIGINT, on_signal);
  signal(SIGTERM, on_signal);
  signal(SIGPIPE, SIG_IGN);

  std::printf("quote-sim: seed %llu, date %08u, %d instruments\n", static_cast<unsigned long long>(cfg.seed), cfg.date,
              quote_sim_instrument_count(sim));
  std::printf("quote server %s:%u; gateway #1 %s:%u %s; gateway #2 %s:%u %s\n", cfg.server_address,
              quote_sim_port(sim, SimPort::server), cfg.gateway1_address, quote_sim_port(sim, SimPort::gateway1),
              mode_name(cfg.gateway1), cfg.gateway2_address, quote_sim_port(sim, SimPort::gateway2),
              mode_name(cfg.gateway2));
  if (quote_sim_port(sim, SimPort::server) != 710)
    std::printf("note: clients that come through a gateway connect to port 710\n");
  std::printf("login: %s\n", cfg.user[0] ? "checked against --user and its password" : "any user and password");
  if (cfg.replay_path[0]) std::printf("replaying %s\n", cfg.replay_path);
  if (cfg.record_path[0]) std::printf("recording to %s\n", cfg.record_path);
  if (cfg.flood) std::printf("flood mode\n");
  std::fflush(stdout);

  SimStats last{};
  last.phase = 0;
  for (unsigned long long tick = 0; !g_stop && (duration == 0 || tick < duration * 5); ++tick) {
    usleep(200000);
    if (tick % 5 != 4) continue;
    SimStats now;
    quote_sim_stats(sim, &now);
    if (now.phase != last.phase) std::printf("market: %s\n", phase_name(now.phase));
    if (now.connections != last.connections || now.logged_in != last.logged_in || now.clients != last.clients)
      std::printf("clients: %u open, %u logged in, %u connections so far\n", now.clients, now.logged_in,
                  now.connections);
    if (now.gateway_hits != last.gateway_hits) std::printf("gateways: %u connections so far\n", now.gateway_hits);
    std::fflush(stdout);
    last = now;
  }
  SimStats end;
  quote_sim_stats(sim, &end);
  quote_sim_stop(sim);
  std::printf("quote-sim: stopped; %llu frames, %llu bytes sent\n", static_cast<unsigned long long>(end.frames_sent),
              static_cast<unsigned long long>(end.bytes_sent));
  return 0;
}
