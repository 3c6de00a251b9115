// SPDX-License-Identifier: GPL-3.0-or-later
// The quote-sim command: runs the simulated quote distributor on loopback until interrupted or for
// --duration seconds, printing briefly what happens.
#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "quote_sim.h"

namespace {

// Shared between the signal handler and the loop in main. volatile sig_atomic_t is the type a
// handler may write while the loop reads it; a plain bool could be kept in a register and the
// change never seen.
volatile sig_atomic_t g_stop = 0;

// Sets the flag and nothing else, since printing or stopping the simulator is not allowed inside a
// handler; main does both once its loop ends.
void on_signal(int) { g_stop = 1; }

// The defaults quoted here are plain text and must be kept in step by hand. Those for the date,
// ports, second gateway address, phase lengths and messages are set at the top of main; the
// others, such as the seed or the rate, are whatever SimConfig starts with.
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

// Parses a whole decimal string into *out, which is written only on success, so a caller's earlier
// value survives a refusal. Empty text, trailing characters ("12x") and values above max are
// refused.
bool number(const char* text, unsigned long long max, unsigned long long* out) {
  if (!text || !*text) return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text, &end, 10);
  // strtoull accepts a minus sign and wraps the result: "-1" would become the largest 64-bit
  // value, which the seed's limit lets through, hence the test of the first character.
  if (errno || *end || v > max || text[0] == '-') return false;
  *out = v;
  return true;
}

// Copies text with its terminator into a field of cap bytes. With cap 16, 15 characters fit and 16
// do not; on refusal the field keeps what it held.
bool copy_field(char* out, size_t cap, const char* text) {
  if (!text) return false;
  size_t n = std::strlen(text);
  if (n >= cap) return false;  // a value that does not fit is refused, not cut
  std::memcpy(out, text, n + 1);
  return true;
}

// Exact, case-sensitive match; an unknown word leaves *out as it was.
bool gateway_mode(const char* text, SimGateway* out) {
  if (!text) return false;
  if (std::strcmp(text, "answer") == 0) *out = SimGateway::answer;
  else if (std::strcmp(text, "close") == 0) *out = SimGateway::close;
  else if (std::strcmp(text, "off") == 0) *out = SimGateway::off;
  else return false;
  return true;
}

// Long options: each value names its option, in the order of the usage text.
enum OptionId : int {
  // Starting at 256 keeps the ids clear of every character code, so a getopt_long result cannot be
  // confused with 'h', ':' or '?', and option_name finds nothing for a short option's letter.
  SEED = 256, DATE, SERVER_ADDRESS, SERVER_PORT, GATEWAY_PORT, GATEWAY1_ADDRESS, GATEWAY1_PORT,
  GATEWAY2_ADDRESS, GATEWAY2_PORT, GATEWAY1, GATEWAY2, USER, PASSWORD, PASSWORD_FILE, RATE, STEP_MS,
  PRE_OPEN, OPENING, SESSION, CLOSING, HEARTBEAT, MESSAGES, COMPRESSION, FLOOD, RECORD, REPLAY,
  REPLAY_FAST, REPLAY_CONNECTION, DURATION, REFUSE_LOGIN, DROP_AFTER, DROP_AFTER_BYTES, SILENT_AFTER,
  SPLIT, OVERSIZED_EVERY, GARBAGE_EVERY, HELP,
};

// The null flag pointer in each entry makes getopt_long return the id itself. The all-zero entry
// at the end is how it finds the end of the table. A new option needs an id, an entry here, a case
// in apply_option and a line in USAGE.
const option OPTIONS[] = {
    {"seed", required_argument, nullptr, SEED},
    {"date", required_argument, nullptr, DATE},
    {"server-address", required_argument, nullptr, SERVER_ADDRESS},
    {"server-port", required_argument, nullptr, SERVER_PORT},
    {"gateway-port", required_argument, nullptr, GATEWAY_PORT},
    {"gateway1-address", required_argument, nullptr, GATEWAY1_ADDRESS},
    {"gateway1-port", required_argument, nullptr, GATEWAY1_PORT},
    {"gateway2-address", required_argument, nullptr, GATEWAY2_ADDRESS},
    {"gateway2-port", required_argument, nullptr, GATEWAY2_PORT},
    {"gateway1", required_argument, nullptr, GATEWAY1},
    {"gateway2", required_argument, nullptr, GATEWAY2},
    {"user", required_argument, nullptr, USER},
    {"password", required_argument, nullptr, PASSWORD},
    {"password-file", required_argument, nullptr, PASSWORD_FILE},
    {"rate", required_argument, nullptr, RATE},
    {"step-ms", required_argument, nullptr, STEP_MS},
    {"pre-open", required_argument, nullptr, PRE_OPEN},
    {"opening", required_argument, nullptr, OPENING},
    {"session", required_argument, nullptr, SESSION},
    {"closing", required_argument, nullptr, CLOSING},
    {"heartbeat", required_argument, nullptr, HEARTBEAT},
    {"messages", required_argument, nullptr, MESSAGES},
    {"compression", required_argument, nullptr, COMPRESSION},
    {"flood", no_argument, nullptr, FLOOD},
    {"record", required_argument, nullptr, RECORD},
    {"replay", required_argument, nullptr, REPLAY},
    {"replay-fast", no_argument, nullptr, REPLAY_FAST},
    {"replay-connection", required_argument, nullptr, REPLAY_CONNECTION},
    {"duration", required_argument, nullptr, DURATION},
    {"refuse-login", no_argument, nullptr, REFUSE_LOGIN},
    {"drop-after", required_argument, nullptr, DROP_AFTER},
    {"drop-after-bytes", required_argument, nullptr, DROP_AFTER_BYTES},
    {"silent-after", required_argument, nullptr, SILENT_AFTER},
    {"split", no_argument, nullptr, SPLIT},
    {"oversized-every", required_argument, nullptr, OVERSIZED_EVERY},
    {"garbage-every", required_argument, nullptr, GARBAGE_EVERY},
    {"help", no_argument, nullptr, HELP},
    {nullptr, 0, nullptr, 0},
};

// Looks the id up in OPTIONS, skipping the nameless end entry. A null result is meaningful: main
// uses it to tell a known long option from a stray letter or an unknown name.
const char* option_name(int id) {
  for (const option& o : OPTIONS)
    if (o.name && o.val == id) return o.name;
  return nullptr;
}

// An argument as written, without an "=value" the message must not repeat (it may be a password).
const char* written(const char* arg) {
  // One static buffer serves all calls, so the result holds only until the next call; each message
  // in main uses it once.
  static char text[64];
  size_t n = std::strcspn(arg, "=");
  // Without an "=" strcspn gives the full length, so a long argument is cut to 63 characters to
  // leave room for the terminator.
  if (n >= sizeof text) n = sizeof text - 1;
  std::memcpy(text, arg, n);
  text[n] = 0;
  return text;
}

// Applies one option and its value (nullptr for a switch); false when the value is not allowed.
bool apply_option(int id, const char* val, SimConfig* cfg, unsigned long long* duration) {
  unsigned long long n = 0;
  switch (id) {
    // The pattern used below: the check runs first, and only if it passes does the comma
    // expression store the value and yield true. The explicit true matters, because the assignment
    // alone would make an accepted 0 look like a refusal.
    case SEED: return number(val, ~0ull, &n) && (cfg->seed = n, true);
    case DATE: return number(val, 99991231, &n) && n >= 19700101 && (cfg->date = static_cast<uint32_t>(n), true);
    case SERVER_ADDRESS: return copy_field(cfg->server_address, sizeof cfg->server_address, val);
    case SERVER_PORT: return number(val, 65535, &n) && (cfg->server_port = static_cast<uint16_t>(n), true);
    // Sets both gateways at once. Options are applied in the order written, so a --gateway1-port
    // given before this one is overwritten, while one given after it wins.
    case GATEWAY_PORT:
      return number(val, 65535, &n) && (cfg->gateway1_port = cfg->gateway2_port = static_cast<uint16_t>(n), true);
    case GATEWAY1_ADDRESS: return copy_field(cfg->gateway1_address, sizeof cfg->gateway1_address, val);
    case GATEWAY2_ADDRESS: return copy_field(cfg->gateway2_address, sizeof cfg->gateway2_address, val);
    case GATEWAY1_PORT: return number(val, 65535, &n) && (cfg->gateway1_port = static_cast<uint16_t>(n), true);
    case GATEWAY2_PORT: return number(val, 65535, &n) && (cfg->gateway2_port = static_cast<uint16_t>(n), true);
    case GATEWAY1: return gateway_mode(val, &cfg->gateway1);
    case GATEWAY2: return gateway_mode(val, &cfg->gateway2);
    case USER: return copy_field(cfg->user, sizeof cfg->user, val);
    case PASSWORD: return copy_field(cfg->password, sizeof cfg->password, val);
    // Fills the same field as --password, so the later of the two on the command line takes
    // effect.
    case PASSWORD_FILE: return quote_sim_read_password(val, cfg->password, sizeof cfg->password);
    case RATE: {
      char* end = nullptr;
      double r = val ? std::strtod(val, &end) : -1;
      // end must have reached the terminator, so "0.5x" is refused. A NaN fails the comparisons
      // and infinity exceeds the upper limit, so neither gets through.
      return val && end && !*end && r >= 0 && r <= 10000 && (cfg->trade_rate = r, true);
    }
    // Unlike the phase lengths below, zero is refused here.
    case STEP_MS: return number(val, 60000, &n) && n > 0 && (cfg->step_ms = static_cast<uint32_t>(n), true);
    case PRE_OPEN: return number(val, 86400, &n) && (cfg->pre_open_s = static_cast<uint32_t>(n), true);
    case OPENING: return number(val, 86400, &n) && (cfg->opening_s = static_cast<uint32_t>(n), true);
    case SESSION: return number(val, 864000, &n) && (cfg->session_s = static_cast<uint32_t>(n), true);
    case CLOSING: return number(val, 86400, &n) && (cfg->closing_s = static_cast<uint32_t>(n), true);
    case HEARTBEAT: return number(val, 86400, &n) && (cfg->heartbeat_s = static_cast<uint32_t>(n), true);
    case MESSAGES: return number(val, 86400, &n) && (cfg->message_every_s = static_cast<uint32_t>(n), true);
    case COMPRESSION:
      if (std::strcmp(val, "none") == 0) cfg->compression = SimCompression::none;
      else if (std::strcmp(val, "mixed") == 0) cfg->compression = SimCompression::mixed;
      else if (std::strcmp(val, "all") == 0) cfg->compression = SimCompression::all;
      else return false;
      return true;
    case FLOOD: cfg->flood = true; return true;
    case RECORD: return copy_field(cfg->record_path, sizeof cfg->record_path, val);
    case REPLAY: return copy_field(cfg->replay_path, sizeof cfg->replay_path, val);
    case REPLAY_FAST: cfg->replay_fast = true; return true;
    case REPLAY_CONNECTION:
      return number(val, 1000000, &n) && (cfg->replay_connection = static_cast<uint32_t>(n), true);
    // The only option stored outside cfg, as main does the timing itself. The limit keeps duration
    // * 5 in its loop far from overflow.
    case DURATION: return number(val, 100000000, duration);
    case REFUSE_LOGIN: cfg->faults.refuse_login = true; return true;
    case DROP_AFTER: return number(val, 1000000, &n) && (cfg->faults.drop_after_s = static_cast<int32_t>(n), true);
    case DROP_AFTER_BYTES:
      // The limit of 2^62 is within int64_t, so the cast cannot turn negative.
      return number(val, 1ull << 62, &n) && (cfg->faults.drop_after_bytes = static_cast<int64_t>(n), true);
    case SILENT_AFTER:
      return number(val, 1000000, &n) && (cfg->faults.silent_after_s = static_cast<int32_t>(n), true);
    case SPLIT: cfg->faults.split_frames = true; return true;
    case OVERSIZED_EVERY:
      // An interval of 0 is refused for both "every" faults, whereas --messages takes 0 to mean
      // none.
      return number(val, 1000000, &n) && n > 0 && (cfg->faults.oversized_every_s = static_cast<int32_t>(n), true);
    case GARBAGE_EVERY:
      return number(val, 1000000, &n) && n > 0 && (cfg->faults.garbage_every_s = static_cast<int32_t>(n), true);
    default: return false;
  }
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

// Local calendar date as one YYYYMMDD number. tm_year counts from 1900 and tm_mon from 0, so 15
// February 2008 is (108 + 1900) * 10000 + (1 + 1) * 100 + 15 = 20080215.
uint32_t today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return static_cast<uint32_t>((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday);
}

}  // namespace

// Exit codes: 0 after a normal run or --help, 1 when the simulator cannot start, 2 for a mistake
// on the command line.
int main(int argc, char** argv) {
  SimConfig cfg;
  // Defaults go in before the options are read, so that each option can override them.
  cfg.date = today();
  cfg.server_port = 710;
  cfg.gateway1_port = 19011;
  cfg.gateway2_port = 19011;
  // Both gateways default to the same port, so the second needs a different loopback address to
  // listen on.
  std::snprintf(cfg.gateway2_address, sizeof cfg.gateway2_address, "127.0.0.2");
  cfg.pre_open_s = 60;
  cfg.opening_s = 10;
  cfg.session_s = 3600;
  cfg.closing_s = 60;
  cfg.message_every_s = 300;
  unsigned long long duration = 0;

  opterr = 0;  // the messages below name the option the way it was written
  for (;;) {
    // The leading colon in ":h" makes a missing value come back as ':' instead of '?', which
    // allows separate messages for the two mistakes.
    int opt = getopt_long(argc, argv, ":h", OPTIONS, nullptr);
    if (opt == -1) break;
    if (opt == 'h' || opt == HELP) {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (opt == ':') {
      if (option_name(optopt))
        std::fprintf(stderr, "quote-sim: option --%s needs a value (see --help)\n", option_name(optopt));
      else
        std::fprintf(stderr, "quote-sim: option %s needs a value (see --help)\n", written(argv[optind - 1]));
      return 2;
    }
    // Three cases share '?'. For "--flood=1" optopt holds the option's id, so a name is found; for
    // an unknown short option it holds the letter; for an unknown long option it is 0, and the
    // text comes from the argument just consumed.
    if (opt == '?') {
      if (option_name(optopt))
        std::fprintf(stderr, "quote-sim: option --%s takes no value (see --help)\n", option_name(optopt));
      else if (optopt)
        std::fprintf(stderr, "quote-sim: unknown option -%c (see --help)\n", optopt);
      else
        std::fprintf(stderr, "quote-sim: unknown option %s (see --help)\n", written(argv[optind - 1]));
      return 2;
    }
    // optarg is null for switches, which apply_option does not look at for them.
    if (!apply_option(opt, optarg, &cfg, &duration)) {
      // The value is not repeated: it may be a password.
      std::fprintf(stderr, "quote-sim: bad value for --%s (see --help)\n", option_name(opt));
      return 2;
    }
  }
  if (optind < argc) {
    std::fprintf(stderr, "quote-sim: unexpected argument %s (see --help)\n", argv[optind]);
    return 2;
  }

  QuoteSim* sim = nullptr;
  // Zeroed so that the message below prints a terminated string even if nothing was written to it.
  char error[160] = {};
  if (quote_sim_start(&cfg, &sim, error, sizeof error) != 0) {
    std::fprintf(stderr, "quote-sim: %s\n", error);
    return 1;
  }
  signal(SIGINT, on_signal);
  signal(SIGTERM, on_signal);
  // Writing to a connection the peer has closed would otherwise raise SIGPIPE and end the process;
  // ignored, the write fails with an error instead.
  signal(SIGPIPE, SIG_IGN);

  std::printf("quote-sim: seed %llu, date %08u, %d instruments\n", static_cast<unsigned long long>(cfg.seed), cfg.date,
              quote_sim_instrument_count(sim));
  // Ports are asked of the running simulator, not read from cfg, while addresses and modes come
  // from cfg.
  std::printf("quote server %s:%u; gateway #1 %s:%u %s; gateway #2 %s:%u %s\n", cfg.server_address,
              quote_sim_port(sim, SimPort::server), cfg.gateway1_address, quote_sim_port(sim, SimPort::gateway1),
              mode_name(cfg.gateway1), cfg.gateway2_address, quote_sim_port(sim, SimPort::gateway2),
              mode_name(cfg.gateway2));
  if (quote_sim_port(sim, SimPort::server) != 710)
    std::printf("note: clients that come through a gateway connect to port 710\n");
  // Only the user name decides this line: a password given without --user still prints "any user
  // and password".
  std::printf("login: %s\n", cfg.user[0] ? "checked against --user and its password" : "any user and password");
  if (cfg.replay_path[0]) std::printf("replaying %s\n", cfg.replay_path);
  if (cfg.record_path[0]) std::printf("recording to %s\n", cfg.record_path);
  if (cfg.flood) std::printf("flood mode\n");
  // Output to a pipe or file is fully buffered, so without this a script waiting for the start
  // lines would not see them yet.
  std::fflush(stdout);

  SimStats last{};
  // Starting from phase 0 makes the first report name the market phase as soon as the simulator
  // gives a nonzero one.
  last.phase = 0;
  // Each tick is one 200 ms sleep, five to a second, so --duration 3 runs 15 ticks. The short
  // sleep lets an interrupt be noticed quickly although reports come only once a second.
  for (unsigned long long tick = 0; !g_stop && (duration == 0 || tick < duration * 5); ++tick) {
    usleep(200000);
    // Reports fall on ticks 4, 9, 14 and so on, after five sleeps, so the last tick of a timed run
    // still gives one.
    if (tick % 5 != 4) continue;
    SimStats now;
    quote_sim_stats(sim, &now);
    // Each line is printed only when its figures differ from the previous report, so a quiet
    // market prints nothing.
    if (now.phase != last.phase) std::printf("market: %s\n", phase_name(now.phase));
    if (now.connections != last.connections || now.logged_in != last.logged_in || now.clients != last.clients)
      std::printf("clients: %u open, %u logged in, %u connections so far\n", now.clients, now.logged_in,
                  now.connections);
    if (now.gateway_hits != last.gateway_hits) std::printf("gateways: %u connections so far\n", now.gateway_hits);
    std::fflush(stdout);
    last = now;
  }
  SimStats end;
  // The totals are fetched before the stop, while sim is still running, and printed after it.
  quote_sim_stats(sim, &end);
  quote_sim_stop(sim);
  std::printf("quote-sim: stopped; %llu frames, %llu bytes sent\n", static_cast<unsigned long long>(end.frames_sent),
              static_cast<unsigned long long>(end.bytes_sent));
  return 0;
}
