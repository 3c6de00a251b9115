// SPDX-License-Identifier: GPL-3.0-or-later
// The quote simulator's server thread: gateways, the quote server's clients, login, subscriptions,
// history, heartbeats, faults, recording and replay, all in one poll loop. Start at quote_sim_start().
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quote_sim.h"
#include "sim_market.h"
#include "sim_wire.h"
#include "util/text.h"

namespace {

using Clock = std::chrono::steady_clock;
using qsim::Outbox;

// A connection beyond this is accepted and closed at once in accept_clients, so it does not linger
// in the backlog and keep the listener readable.
constexpr size_t MAX_CLIENTS = 64;
constexpr size_t OUT_LIMIT = 64u << 20;             // a client this far behind is dropped
constexpr size_t FLOOD_LOW_WATER = 256u << 10;      // flood refills a client below this
// Still fits the five decimal digits of a frame's length, so the framing itself stays valid.
constexpr size_t OVERSIZED_BODY = 40000;            // beyond the client's 33 792-byte frame buffer
constexpr int SPLIT_BYTES_PER_ROUND = 4096;         // single-byte sends per client before others run

// Holds the difference between bound and listening: a bound socket keeps its port reserved while
// connects are refused. server_run polls it only while `listening` is set.
struct Listener {
  int fd = -1;            // bound socket; listening only when `listening`
  uint32_t address = 0;   // network order
  uint16_t port = 0;      // host order, fixed after start
  bool listening = false;
  SimGateway mode = SimGateway::answer;  // gateways only
};

// One connection, touched by the server thread only. Bodies collect in `pending`, client_flush
// turns them into frames in `out`, and client_write moves `out` to the socket. A closed client
// stays in the list until the end of the round, so loops over the list must expect `closed`.
struct Client {
  int fd = -1;
  uint32_t number = 0;         // accept order, from 0
  uint64_t accepted_ms = 0;    // simulated clock at the accept
  uint64_t login_ms = 0;       // simulated clock at the accepted login
  bool answered = false;       // the login got an answer (heartbeats start)
  bool logged_in = false;
  bool closed = false;         // socket closed; removed at the end of the round
  std::string in;              // client bytes not yet a whole message
  std::string out;             // bytes to write, from `out_at`
  size_t out_at = 0;
  Outbox pending;              // bodies of the current round
  // Sized to the instrument list at the accept, so an index from market_find is within range.
  // Bytes rather than bool, because subscribe() takes a reference to an element.
  std::vector<uint8_t> subscribed;  // per instrument
  uint32_t subscriptions = 0;
  uint64_t last_frame_ms = 0;  // simulated clock of the last frame composed
  uint64_t written = 0;        // bytes written to the socket
  uint64_t next_oversized_ms = 0;
  uint64_t next_garbage_ms = 0;
  uint32_t garbage_no = 0;     // which junk comes next
  qsim::SimRng rng{0};         // compression choices of this connection
  bool replaying = false;      // replay started by the first client message
  size_t replay_next = 0;      // next recorded frame to send
  size_t flood_cursor = 0;     // next instrument of the flood
};

enum class CommandKind { advance, gateway, message, inject, stats };

// Lives on the stack of the calling thread, and the queue holds only its address. That works
// because post() returns only after `done` is set. `result` stays -1 unless run_command sets it,
// so a refused command or one cut off by the stop reports -1.
struct Command {
  explicit Command(CommandKind k) : kind(k) {}
  CommandKind kind;
  uint32_t steps = 0;
  int which = 0;
  SimGateway mode = SimGateway::answer;
  SimInject inject = SimInject::heartbeat;
  std::string text;
  SimStats* stats = nullptr;
  int result = -1;
  bool done = false;
};

}  // namespace

// All state of one simulator. After the start the server thread works on the clients, sockets,
// market and counters without a lock. Other threads hand it work through `commands`, with
// `wake_fd` ending its poll and `finished` reporting back.
struct QuoteSim {
  SimConfig config;
  qsim::SimMarket market;
  bool replay = false;                 // serving a recording instead of the market
  std::string replay_bytes;            // frames of the replayed connection, back to back
  std::vector<qsim::ReplayFrame> replay_frames;
  Listener server;
  Listener gateways[2];
  std::vector<std::unique_ptr<Client>> clients;
  uint32_t next_connection = 0;
  // Advances only in server_step, by step_ms at a time. Logins, faults, heartbeats and replay are
  // all timed by it and not by the wall clock.
  uint64_t clock_ms = 0;               // simulated time
  FILE* record = nullptr;
  // Fifteen characters and the terminator, filled once at the start by quote_sim_gateway_answer.
  char gateway_answer[16] = {};
  int wake_fd = -1;                    // eventfd: commands and stop
  std::thread thread;
  std::atomic<bool> stop{false};
  std::mutex lock;                     // guards `commands` and Command::done
  std::condition_variable finished;
  std::deque<Command*> commands;
  SimStats counters{};                 // written by the server thread only
};

namespace {

// --- sockets --------------------------------------------------------------------------------------

int parse_loopback(const char* text, uint32_t* out) {
  in_addr a{};
  if (inet_pton(AF_INET, text, &a) != 1) return -1;
  if ((ntohl(a.s_addr) >> 24) != 127) return -1;
  *out = a.s_addr;
  return 0;
}

// Binds without listening. With port 0 the kernel picks one, and getsockname reads it back so that
// later binds and quote_sim_port() use the same number. On failure the new descriptor is closed
// and `l->fd` is left as it was.
int listener_bind(Listener* l) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  // Lets a rebind succeed while closed connections of the old socket are still in TIME_WAIT on
  // that port.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = l->address;
  sa.sin_port = htons(l->port);
  socklen_t len = sizeof sa;
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    close(fd);
    return -1;
  }
  l->fd = fd;
  // A rebind keeps its port; not writing it again keeps quote_sim_port() free of a race.
  if (l->port != ntohs(sa.sin_port)) l->port = ntohs(sa.sin_port);
  l->listening = false;
  return 0;
}

// Calling it on a socket that already listens does nothing, so a switch between two listening
// modes leaves the socket and its backlog alone.
int listener_listen(Listener* l) {
  if (l->listening) return 0;
  if (listen(l->fd, 64) != 0) return -1;
  l->listening = true;
  return 0;
}

void listener_close(Listener* l) {
  if (l->fd >= 0) close(l->fd);
  l->fd = -1;
  l->listening = false;
}

// Off: a bound socket that does not listen refuses every connect; going back needs a fresh socket.
int gateway_switch(Listener* l, SimGateway mode) {
  // accept_gateway reads the mode at each accept, so the change applies to connections already
  // waiting in the backlog too.
  l->mode = mode;
  if (mode == SimGateway::off) {
    if (!l->listening) return 0;
    listener_close(l);
    return listener_bind(l);
  }
  return listener_listen(l);
}

// --- frames to a client ---------------------------------------------------------------------------

void client_close(QuoteSim* s, Client* c) {
  // Makes a second close harmless, which the callers rely on: client_write can reach several of
  // its closing conditions in one call, and release() closes whatever is left. The Client object
  // itself is freed later, by server_run or release().
  if (c->closed) return;
  close(c->fd);
  c->fd = -1;
  c->closed = true;
  qsim::outbox_clear(&c->pending);
}

bool client_silent(const QuoteSim* s, const Client* c) {
  // A negative setting switches the fault off. With a login at 5000 ms and a setting of 2 s,
  // frames still go out at 7000 ms and stop at the first step after it.
  int32_t after = s->config.faults.silent_after_s;
  // Strictly after: the login's own answer and list still go out when the silence starts at 0 s.
  return after >= 0 && c->logged_in && s->clock_ms > c->login_ms + static_cast<uint64_t>(after) * 1000;
}

// Records and counts the frames appended to `out` from `from` on.
void frames_composed(QuoteSim* s, Client* c, size_t from) {
  const std::string& out = c->out;
  size_t at = from;
  // Walks the new bytes frame by frame, as one call may have appended several.
  while (out.size() - at >= qsim::FRAME_HEADER) {
    size_t length = 0;
    // The length is five decimal digits after the kind byte: "00002" gives 2, so the frame takes
    // FRAME_HEADER + 2 bytes.
    for (int k = 1; k <= 5; ++k) length = length * 10 + static_cast<size_t>(out[at + k] - '0');
    // Bounded by what the buffer holds, so a header announcing more than was appended cannot carry
    // `at` past the end.
    size_t whole = std::min(qsim::FRAME_HEADER + length, out.size() - at);
    // A write that failed (a full disk) ends the recording there: frames appended after a gap would
    // make a replay serve a stream that never was.
    if (s->record && qsim::record_frame(s->record, static_cast<uint32_t>(s->clock_ms - c->accepted_ms), c->number,
                                        out.data() + at, whole) != 0) {
      std::fclose(s->record);
      s->record = nullptr;
    }
    s->counters.frames_sent += 1;
    at += whole;
  }
  // Any frame restarts the heartbeat interval, not just a heartbeat.
  c->last_frame_ms = s->clock_ms;
}

// Goes straight to `out`, past `pending` and the compression choice, so it overtakes bodies not
// yet flushed. It does not ask client_silent either; server_step checks that before calling.
void frame_raw(QuoteSim* s, Client* c, char kind, const char* body, size_t length) {
  size_t from = c->out.size();
  qsim::frame_append(kind, body, length, &c->out);
  frames_composed(s, c, from);
}

// Packs the bodies of this round into frames. `bulk` rounds (list, history, resumed trades) go into
// batches whenever compression is on.
void client_flush(QuoteSim* s, Client* c, bool bulk) {
  Outbox& box = c->pending;
  size_t n = qsim::outbox_count(box);
  if (n == 0 || c->closed) return;
  // Bodies that fall into the silence are discarded, not held back, so `pending` does not grow
  // while the client hears nothing.
  if (client_silent(s, c)) {
    qsim::outbox_clear(&box);
    return;
  }
  size_t from = c->out.size();
  SimCompression mode = s->config.compression;
  bool batch = false;
  if (mode == SimCompression::all) batch = n > 1;
  // Under mixed, a bulk round of two or more bodies is always batched; another round needs at
  // least three and then a one-in-four draw. The short circuit means a draw is made only in that
  // second case. Changing the order of the tests would shift all later choices of the connection
  // for the same seed.
  if (mode == SimCompression::mixed) batch = (bulk && n > 1) || (n >= 3 && qsim::rng_below(&c->rng, 4) == 0);
  if (batch) {
    qsim::frame_append_batches(box, 0, n, &c->out);
  } else {
    for (size_t i = 0; i < n; ++i) {
      size_t length = 0;
      const char* body = qsim::outbox_body(box, i, &length);
      // Under `all` only a lone body gets here, as two or more were batched above. Under mixed
      // about one body in ten is packed. A body whose compression reports failure goes out plain
      // as kind "1".
      bool pack = mode == SimCompression::all || (mode == SimCompression::mixed && qsim::rng_below(&c->rng, 10) == 0);
      if (!pack || qsim::frame_append_compressed(body, length, &c->out) != 0)
        qsim::frame_append('1', body, length, &c->out);
    }
  }
  qsim::outbox_clear(&box);
  frames_composed(s, c, from);
}

void send_heartbeat(QuoteSim* s, Client* c) { frame_raw(s, c, '1', "HB", 2); }

void send_oversized(QuoteSim* s, Client* c) {
  std::string body = "ZZ,";
  body.resize(OVERSIZED_BODY, 'X');
  frame_raw(s, c, '1', body.data(), body.size());
}

// Junk that keeps the framing intact, so a sound client skips it and reads on.
void send_garbage(QuoteSim* s, Client* c) {
  // The counter belongs to the connection, so each client sees the seven kinds in the same order,
  // starting with case 0.
  uint32_t which = c->garbage_no++ % 7;
  std::string body;
  switch (which) {
    case 0:  // a kind the client does not know
      body = "T2,NIEMA,093000,20080111,1,10.00,1";
      frame_raw(s, c, '7', body.data(), body.size());
      return;
    case 1:  // an unknown type
      body = "QQ,1,2,3";
      break;
    case 2: {  // kind "2" that is not a zlib stream
      // Takes 24 draws from the generator that also decides on compression, so this moves the
      // later choices, though in the same way on every run with the same seed and requests.
      for (int k = 0; k < 24; ++k) body += static_cast<char>(qsim::rng_below(&c->rng, 256));
      frame_raw(s, c, '2', body.data(), body.size());
      return;
    }
    case 3: {  // kind "3" whose inner frame announces 500 bytes and holds ten
      static const char inner[] = "100500HB,truncated";
      size_t from = c->out.size();
      // Packs the text as an ordinary compressed frame, then overwrites its kind byte. `from` is
      // an offset and not a pointer because the append may reallocate the string.
      if (qsim::frame_append_compressed(inner, sizeof inner - 1, &c->out) == 0) c->out[from] = '3';
      frames_composed(s, c, from);
      return;
    }
    case 4:  // a trade of an instrument nobody lists
      body = "T2,NIEMA,093000,20080111,1,10.00,1,10.00,10.00,1,10,10.00";
      break;
    case 5:  // a field beyond 63 characters and more than 64 fields
      // The type, one field of 100 characters and 70 short ones make 72 fields, which breaks both
      // limits in a single message.
      body = "CS," + std::string(100, 'A');
      for (int k = 0; k < 70; ++k) body += ",1";
      break;
    default:  // a server message without a break: shown by nobody
      body = "KO,Uwaga";
      break;
  }
  frame_raw(s, c, '1', body.data(), body.size());
}

// --- client messages ------------------------------------------------------------------------------

bool equal_secret(const char* a, const char* b) {
  // Compare whole fields so the time does not tell how much of a password matched.
  unsigned char diff = 0;
  size_t la = std::strlen(a), lb = std::strlen(b), n = std::max(la, lb);
  // Runs to the end of the longer string even after a mismatch, with the shorter one read as zeros
  // beyond its end.
  for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>((i < la ? a[i] : 0) ^ (i < lb ? b[i] : 0));
  return diff == 0 && la == lb;
}

// Decides who receives a body. Index -1 means every logged-in client. In flood mode a client
// without subscriptions receives all instruments, and its first subscription narrows that to what
// it asked for.
bool wants(const QuoteSim* s, const Client* c, int instrument) {
  if (!c->logged_in || c->closed) return false;
  if (instrument < 0) return true;
  return c->subscribed[static_cast<size_t>(instrument)] || (s->config.flood && c->subscriptions == 0);
}

// The market's MarketEmit callback, with the QuoteSim as `ctx`. It only queues; nothing reaches a
// client until the caller runs client_flush, which is what lets the bodies of one round share a
// batch.
void market_emit(void* ctx, int instrument, const char* body, size_t length) {
  auto* s = static_cast<QuoteSim*>(ctx);
  for (auto& c : s->clients)
    if (wants(s, c.get(), instrument)) qsim::outbox_add(&c->pending, body, length);
}

void subscribe(Client* c, int i, bool on) {
  uint8_t& slot = c->subscribed[static_cast<size_t>(i)];
  // Counts only real changes, so a repeated "S+" or "S-" leaves the total right. Adding the
  // unsigned -1 wraps around and subtracts one.
  if (slot != on) c->subscriptions += on ? 1 : static_cast<uint32_t>(-1);
  slot = on;
}

// Text that does not start with a number gives 0, which as a first trade number selects the whole
// day.
uint32_t field_u32(const std::string& text) { return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10)); }

void login(QuoteSim* s, Client* c, const std::vector<std::string>& f) {
  const SimConfig& cfg = s->config;
  bool ok = !cfg.faults.refuse_login;
  // An empty configured user accepts any login, even one without fields.
  if (ok && cfg.user[0]) {
    ok = f.size() > 2 && equal_secret(f[1].c_str(), cfg.user);
    // `&& ok` stands last so that the password is compared even when the user name was wrong; put
    // first, it would skip the comparison.
    ok = f.size() > 2 && equal_secret(f[2].c_str(), cfg.password) && ok;
  }
  // Set for a refusal as well: the connection stays open, gets heartbeats and may try to log in
  // again.
  c->answered = true;
  std::string answer = std::string(ok ? "AH,1," : "AH,0,") + (ok ? cfg.welcome : cfg.refusal);
  qsim::outbox_add(&c->pending, answer.data(), answer.size());
  if (!ok) return;
  // Queued after the answer, so the client reads "AH" before the instrument list.
  qsim::market_list(s->market, &c->pending);
  c->logged_in = true;
  c->login_ms = s->clock_ms;
  // The first fault comes one full interval after the login. An interval of 0 is harmless here,
  // because server_step tests for it before looking at the time.
  c->next_oversized_ms = s->clock_ms + static_cast<uint64_t>(cfg.faults.oversized_every_s) * 1000;
  c->next_garbage_ms = s->clock_ms + static_cast<uint64_t>(cfg.faults.garbage_every_s) * 1000;
}

void replay_due(QuoteSim* s, Client* c) {
  if (!c->replaying || c->closed) return;
  // Recorded times count from the accept, not from the message that started the replay. If that
  // message comes 3000 ms after the accept, every leading frame stamped up to 3000 goes out at
  // once.
  uint64_t elapsed = s->clock_ms - c->accepted_ms;
  while (c->replay_next < s->replay_frames.size()) {
    const qsim::ReplayFrame& f = s->replay_frames[c->replay_next];
    // Stops at the first frame not yet due, so the recorded order holds. With replay_fast the
    // whole recording is queued in one call.
    if (!s->config.replay_fast && f.time_ms > elapsed) break;
    size_t from = c->out.size();
    c->out.append(s->replay_bytes, f.offset, f.length);
    frames_composed(s, c, from);
    c->replay_next += 1;
  }
}

// One complete client message; returns whether its answer is a bulk round.
bool client_message(QuoteSim* s, Client* c, const std::string& text) {
  s->counters.messages_received += 1;
  if (s->replay) {
    // The content of client messages is ignored in a replay: the first one starts it, later ones
    // are only counted.
    if (!c->replaying) {
      c->replaying = true;
      c->answered = true;
      replay_due(s, c);
    }
    return false;
  }
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    f.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    // Sixteen fields at most; what follows the sixteenth is dropped. There is always an f[0],
    // empty for an empty message.
    if (comma == std::string::npos || f.size() >= 16) break;
    start = comma + 1;
  }
  const std::string& type = f[0];
  if (type == "AH") {
    // A second login is ignored, so the list is not sent twice and the fault timers do not
    // restart.
    if (c->logged_in) return false;
    login(s, c, f);
    return true;
  }
  // Answered before the login check, so a client can probe the connection without being logged in.
  if (type == "HBS") {
    qsim::outbox_add(&c->pending, "HB", 2);
    return false;
  }
  if (!c->logged_in || f.size() < 2) return false;
  int i = qsim::market_find(s->market, f[1].c_str());
  // Must come before the test for an unknown instrument, because market_history answers an unknown
  // code itself.
  if (type == "HY") {
    qsim::market_history(s->market, f[1].c_str(), f.size() > 2 ? field_u32(f[2]) : 0, &c->pending);
    return true;
  }
  if (i < 0) return false;
  if (type == "S+") {
    subscribe(c, i, true);
    qsim::market_snapshot(s->market, i, &c->pending);
    return false;
  }
  if (type == "S-") {
    subscribe(c, i, false);
    return false;
  }
  if (type == "SA") {
    subscribe(c, i, true);
    qsim::market_snapshot(s->market, i, &c->pending);
    // Trades of another day are gone; the snapshot alone answers.
    if (f.size() > 4 && field_u32(f[4]) == s->market.date)
      qsim::market_trades_since(s->market, i, field_u32(f[2]), &c->pending);
    return true;
  }
  return false;
}

// Empties the socket first, then handles every whole message in `in`. A partial message stays
// there for the next call.
void client_read(QuoteSim* s, Client* c) {
  char chunk[16384];
  while (!c->closed) {
    ssize_t n = recv(c->fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      client_close(s, c);
      return;
    }
    if (n < 0) break;
    c->in.append(chunk, static_cast<size_t>(n));
  }
  size_t at = 0;
  // A message is four decimal digits of length and then the text: "0003HBS" has length 3 and uses
  // 7 bytes.
  while (!c->closed && c->in.size() - at >= 4) {
    size_t length = 0;
    for (int k = 0; k < 4; ++k) {
      char d = c->in[at + k];
      if (d < '0' || d > '9') {  // not this protocol: nothing more can be framed
        client_close(s, c);
        return;
      }
      length = length * 10 + static_cast<size_t>(d - '0');
    }
    // `at` still points at the length digits, so the next call starts this message again from its
    // beginning.
    if (c->in.size() - at - 4 < length) break;
    bool bulk = client_message(s, c, c->in.substr(at + 4, length));
    at += 4 + length;
    // One flush per message, so the bytes do not depend on how TCP cut the requests.
    client_flush(s, c, bulk);
  }
  // Removes everything consumed in one go; erasing after each message would move the remaining
  // bytes every time.
  c->in.erase(0, at);
}

void client_write(QuoteSim* s, Client* c) {
  const SimFaults& faults = s->config.faults;
  int singles = 0;
  while (!c->closed && c->out_at < c->out.size()) {
    size_t want = c->out.size() - c->out_at;
    // One byte per send, with TCP_NODELAY set at the accept, makes the client put its frames
    // together from small pieces.
    if (faults.split_frames) want = 1;
    if (faults.drop_after_bytes >= 0) {
      // The min keeps the unsigned subtraction from wrapping. With a limit of 100 and 97 bytes
      // written, 3 are left, so the cut falls on the exact byte, even in the middle of a frame.
      uint64_t left = static_cast<uint64_t>(faults.drop_after_bytes) - std::min<uint64_t>(c->written, faults.drop_after_bytes);
      if (left == 0) break;
      want = std::min<uint64_t>(want, left);
    }
    ssize_t n = send(c->fd, c->out.data() + c->out_at, want, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) client_close(s, c);
      break;
    }
    c->out_at += static_cast<size_t>(n);
    c->written += static_cast<uint64_t>(n);
    s->counters.bytes_sent += static_cast<uint64_t>(n);
    if (faults.split_frames && ++singles >= SPLIT_BYTES_PER_ROUND) break;
  }
  // A limit of 0 closes the connection in its first write round, before any byte is sent.
  if (faults.drop_after_bytes >= 0 && c->written >= static_cast<uint64_t>(faults.drop_after_bytes)) client_close(s, c);
  if (c->out_at == c->out.size()) {
    c->out.clear();
    c->out_at = 0;
  } else if (c->out_at > (1u << 20)) {
    // Drops the written part only once it exceeds 1 MiB, so a slow client does not cost a move of
    // the whole buffer on each round.
    c->out.erase(0, c->out_at);
    c->out_at = 0;
  }
  // Measured after writing, so only what the socket would not take counts against the limit.
  if (c->out.size() - c->out_at > OUT_LIMIT) client_close(s, c);
}

void accept_clients(QuoteSim* s) {
  for (;;) {
    int fd = accept4(s->server.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // The listener is non-blocking, so the loop ends here once the backlog is empty.
    if (fd < 0) return;
    if (s->clients.size() >= MAX_CLIENTS) {
      close(fd);
      continue;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_unique<Client>();
    c->fd = fd;
    c->number = s->next_connection++;
    c->accepted_ms = s->clock_ms;
    c->last_frame_ms = s->clock_ms;
    // Derived from the seed and the accept order, so a rerun with the same order of connections
    // makes the same choices. The + 1 keeps connection 0 from running on the plain seed.
    c->rng = qsim::SimRng{s->config.seed ^ (0xD1B54A32D192ED03ull * (c->number + 1))};
    c->subscribed.assign(s->market.inst.size(), 0);
    s->counters.connections += 1;
    s->clients.push_back(std::move(c));
  }
}

void accept_gateway(QuoteSim* s, Listener* g) {
  for (;;) {
    // The accepted socket is left blocking, unlike a quote client's, as it lives only for one
    // short send. In modes other than `answer` the caller sees the connection close without any
    // data.
    int fd = accept4(g->fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    s->counters.gateway_hits += 1;
    // The client takes the address from one receive of exactly 15 bytes: one send, then close.
    if (g->mode == SimGateway::answer) (void)send(fd, s->gateway_answer, 15, MSG_NOSIGNAL);
    close(fd);
  }
}

// --- the clock ------------------------------------------------------------------------------------

void server_step(QuoteSim* s) {
  const SimConfig& cfg = s->config;
  // The clock moves first, so all that follows sees the new time. The market then fills `pending`,
  // each client is flushed, faults and replay frames follow, and the heartbeat comes last because
  // it depends on whether any of these composed a frame.
  s->clock_ms += cfg.step_ms;
  if (!s->replay) qsim::market_step(&s->market, market_emit, s);
  for (auto& cp : s->clients) {
    Client* c = cp.get();
    if (c->closed) continue;
    // Counts from the accept, so it also hits clients that never log in.
    if (cfg.faults.drop_after_s >= 0 && s->clock_ms - c->accepted_ms >= static_cast<uint64_t>(cfg.faults.drop_after_s) * 1000) {
      client_close(s, c);
      continue;
    }
    client_flush(s, c, false);
    bool quiet = client_silent(s, c);
    if (c->logged_in && !quiet) {
      if (cfg.faults.oversized_every_s > 0 && s->clock_ms >= c->next_oversized_ms) {
        // Adds to the due time instead of the current time, so the faults keep their rhythm: a
        // login at 1000 ms with an interval of 5 s gives 6000, 11000, 16000.
        c->next_oversized_ms += static_cast<uint64_t>(cfg.faults.oversized_every_s) * 1000;
        send_oversized(s, c);
      }
      if (cfg.faults.garbage_every_s > 0 && s->clock_ms >= c->next_garbage_ms) {
        c->next_garbage_ms += static_cast<uint64_t>(cfg.faults.garbage_every_s) * 1000;
        send_garbage(s, c);
      }
    }
    replay_due(s, c);
    // A recording holds the heartbeats of its own session, so the simulator adds none until the
    // last recorded frame has been queued.
    bool replay_over = !s->replay || (c->replaying && c->replay_next >= s->replay_frames.size());
    if (c->answered && !quiet && replay_over && cfg.heartbeat_s > 0 &&
        s->clock_ms - c->last_frame_ms >= static_cast<uint64_t>(cfg.heartbeat_s) * 1000)
      send_heartbeat(s, c);
  }
}

void flood_fill(QuoteSim* s) {
  if (!s->config.flood || s->replay) return;
  size_t count = s->market.inst.size();
  for (auto& cp : s->clients) {
    Client* c = cp.get();
    // Only a client whose unwritten bytes have fallen below the low-water mark starts a refill, so
    // the flood runs at the speed the client reads.
    if (!c->logged_in || c->closed || client_silent(s, c) || c->out.size() - c->out_at >= FLOOD_LOW_WATER) continue;
    for (int burst = 0; burst < 256; ++burst) {
      // Next instrument this client wants, indices aside (they have no book).
      size_t tries = 0;
      int pick = -1;
      // The cursor carries on where the last burst stopped, which spreads trades over the
      // instruments. `tries` limits the search to one full turn, so a client subscribed to nothing
      // but indices ends it with pick -1.
      while (tries++ < count) {
        size_t i = c->flood_cursor++ % count;
        if (s->market.inst[i].kind != qsim::InstKind::index && wants(s, c, static_cast<int>(i))) {
          pick = static_cast<int>(i);
          break;
        }
      }
      if (pick < 0) break;
      qsim::market_flood(&s->market, pick, market_emit, s);
    }
  }
  // Each trade went to every client that wants the instrument, not just the one being refilled, so
  // all of them need a flush.
  for (auto& cp : s->clients) client_flush(s, cp.get(), false);
}

void inject(QuoteSim* s, SimInject what) {
  for (auto& cp : s->clients) {
    Client* c = cp.get();
    // Silence is not checked here: an injected fault or heartbeat goes out even to a client that
    // otherwise hears nothing.
    if (!c->logged_in || c->closed) continue;
    switch (what) {
      case SimInject::oversized: send_oversized(s, c); break;
      case SimInject::garbage: send_garbage(s, c); break;
      case SimInject::heartbeat: send_heartbeat(s, c); break;
      case SimInject::drop: client_close(s, c); break;
    }
  }
}

// Takes in connections and requests that have already arrived before a command runs, so a
// subscription sent ahead of an advance counts from its first step.
void read_all(QuoteSim* s) {
  if (s->server.fd >= 0) accept_clients(s);
  for (size_t k = 0; k < s->clients.size(); ++k) client_read(s, s->clients[k].get());
}

void run_command(QuoteSim* s, Command* cmd) {
  switch (cmd->kind) {
    case CommandKind::advance:
      // With a running clock the command is refused and the result stays -1.
      if (!s->config.manual_clock) break;
      read_all(s);
      // The steps only fill the output buffers. The caller is released before server_run reaches
      // client_write, so the bytes may arrive shortly after the advance has returned.
      for (uint32_t k = 0; k < cmd->steps; ++k) server_step(s);
      cmd->result = 0;
      break;
    case CommandKind::gateway:
      if (cmd->which == 1 || cmd->which == 2) cmd->result = gateway_switch(&s->gateways[cmd->which - 1], cmd->mode);
      break;
    case CommandKind::message: {
      read_all(s);
      char body[512];
      size_t n = qsim::market_message(&s->market, cmd->text.c_str(), body, sizeof body);
      market_emit(s, -1, body, n);
      for (auto& cp : s->clients) client_flush(s, cp.get(), false);
      cmd->result = 0;
      break;
    }
    case CommandKind::inject:
      read_all(s);
      inject(s, cmd->inject);
      cmd->result = 0;
      break;
    case CommandKind::stats: {
      SimStats st = s->counters;
      // Counted afresh, because clients closed in this round are still in the list.
      st.clients = 0;
      st.logged_in = 0;
      for (auto& cp : s->clients) {
        st.clients += !cp->closed;
        st.logged_in += !cp->closed && cp->logged_in;
      }
      st.sim_ms = s->clock_ms;
      st.phase = qsim::market_phase(s->market);
      *cmd->stats = st;
      cmd->result = 0;
      break;
    }
  }
}

void run_commands(QuoteSim* s) {
  for (;;) {
    Command* cmd;
    {
      std::lock_guard<std::mutex> guard(s->lock);
      if (s->commands.empty()) return;
      cmd = s->commands.front();
      s->commands.pop_front();
    }
    // Runs without the lock, so other threads can queue commands meanwhile.
    run_command(s, cmd);
    // Once `done` is set and the lock released, the caller may return and destroy the command, so
    // `cmd` must not be touched after this block.
    std::lock_guard<std::mutex> guard(s->lock);
    cmd->done = true;
    s->finished.notify_all();
  }
}

// Each round waits in poll, runs commands, accepts, reads, makes the steps that are due, refills
// the flood, writes, and finally removes closed clients. Writing after everything else sends what
// the round produced without another wait.
void server_run(QuoteSim* s) {
  const std::chrono::milliseconds step(s->config.step_ms);
  Clock::time_point next_step = Clock::now() + step;
  std::vector<pollfd> fds;
  while (!s->stop.load()) {
    fds.clear();
    fds.push_back({s->wake_fd, POLLIN, 0});
    size_t first_listener = fds.size();
    Listener* listeners[3] = {&s->server, &s->gateways[0], &s->gateways[1]};
    // poll skips a negative descriptor and reports no events for it, so a closed gateway keeps its
    // slot and the positions below stay fixed.
    for (Listener* l : listeners) fds.push_back({l->listening ? l->fd : -1, POLLIN, 0});
    size_t first_client = fds.size();
    bool hungry = false;
    for (auto& c : s->clients) {
      short ev = POLLIN;
      if (c->out_at < c->out.size()) ev |= POLLOUT;
      hungry |= s->config.flood && c->logged_in && c->out.size() - c->out_at < FLOOD_LOW_WATER;
      fds.push_back({c->fd, ev, 0});
    }
    // With a manual clock nothing happens by itself, so poll sleeps until a socket or `wake_fd`
    // stirs.
    int timeout = -1;
    if (!s->config.manual_clock) {
      auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_step - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<long long>(wait, 0, 1000));
    }
    // A flooded client with room in its buffer needs more data now, not at the next step.
    if (hungry) timeout = 0;
    poll(fds.data(), fds.size(), timeout);

    // One read resets the eventfd however many posts were made, which is enough because
    // run_commands empties the queue.
    if (fds[0].revents & POLLIN) {
      uint64_t v;
      (void)!read(s->wake_fd, &v, sizeof v);
    }
    run_commands(s);
    if (fds[first_listener].revents & POLLIN) accept_clients(s);
    for (int g = 0; g < 2; ++g)
      if (fds[first_listener + 1 + g].revents & POLLIN) accept_gateway(s, &s->gateways[g]);
    // Commands and accepts may have added clients since the poll, but only at the end of the list,
    // and none are removed before the end of the round. The first `polled` entries therefore still
    // match their slots, and newcomers are read next round.
    size_t polled = fds.size() - first_client;
    for (size_t k = 0; k < polled && k < s->clients.size(); ++k)
      if (fds[first_client + k].revents & (POLLIN | POLLHUP | POLLERR)) client_read(s, s->clients[k].get());

    if (!s->config.manual_clock) {
      Clock::time_point now = Clock::now();
      // At most 50 steps per round, so clients are served even while catching up. After a stall of
      // 8 s with 100 ms steps, 50 steps make up 5 s; the other 3 s exceed the limit below and are
      // skipped.
      for (int guard = 0; now >= next_step && guard < 50; ++guard) {
        server_step(s);
        next_step += step;
      }
      if (now - next_step > std::chrono::seconds(1)) next_step = now + step;  // far behind: skip ahead
    }
    flood_fill(s);
    for (auto& c : s->clients) client_write(s, c.get());
    s->clients.erase(std::remove_if(s->clients.begin(), s->clients.end(), [](const std::unique_ptr<Client>& c) { return c->closed; }),
                     s->clients.end());
  }
  // Nobody waits on a command after the stop; answer whatever is left.
  std::lock_guard<std::mutex> guard(s->lock);
  // Their results stay -1, so the callers see a failure.
  for (Command* cmd : s->commands) cmd->done = true;
  s->commands.clear();
  s->finished.notify_all();
}

// Blocks until the server thread has dealt with the command; called on that thread itself it would
// wait forever. The null check here covers every public call that goes through it.
int post(QuoteSim* s, Command* cmd) {
  if (!s) return -1;
  {
    std::lock_guard<std::mutex> guard(s->lock);
    s->commands.push_back(cmd);
  }
  // Written after the command is queued, so the woken thread is sure to find it.
  uint64_t one = 1;
  (void)!write(s->wake_fd, &one, sizeof one);
  std::unique_lock<std::mutex> guard(s->lock);
  // notify_all wakes every waiting caller, so each one checks its own command.
  s->finished.wait(guard, [cmd] { return cmd->done; });
  return cmd->result;
}

void set_error(char* error, size_t cap, const char* text) {
  if (error) copy_text(error, cap, text);
}

// Also cleans up a start that failed halfway: descriptors not opened yet are -1 and the recording
// is null. It takes no lock, so the server thread must not be running.
void release(QuoteSim* s) {
  for (auto& c : s->clients) client_close(s, c.get());
  s->clients.clear();
  listener_close(&s->server);
  listener_close(&s->gateways[0]);
  listener_close(&s->gateways[1]);
  if (s->record) std::fclose(s->record);
  s->record = nullptr;
  if (s->wake_fd >= 0) close(s->wake_fd);
  s->wake_fd = -1;
}

}  // namespace

int quote_sim_gateway_answer(const char* dotted, char out[16]) {
  in_addr a{};
  if (!dotted || inet_pton(AF_INET, dotted, &a) != 1) return -1;
  uint32_t v = ntohl(a.s_addr);
  std::snprintf(out, 16, "%03u.%03u.%03u.%03u", v >> 24, v >> 16 & 255, v >> 8 & 255, v & 255);
  return 15;
}

int quote_sim_start(const SimConfig* config, QuoteSim** out, char* error, size_t error_cap) {
  *out = nullptr;
  auto s = std::make_unique<QuoteSim>();
  s->config = *config;
  SimConfig& cfg = s->config;
  if (cfg.step_ms == 0) cfg.step_ms = 100;
  // The texts are used as C strings later, so each is terminated here even if the caller filled
  // its array completely.
  cfg.user[sizeof cfg.user - 1] = 0;
  cfg.password[sizeof cfg.password - 1] = 0;
  cfg.welcome[sizeof cfg.welcome - 1] = 0;
  cfg.refusal[sizeof cfg.refusal - 1] = 0;
  if (parse_loopback(cfg.server_address, &s->server.address) != 0 ||
      parse_loopback(cfg.gateway1_address, &s->gateways[0].address) != 0 ||
      parse_loopback(cfg.gateway2_address, &s->gateways[1].address) != 0) {
    set_error(error, error_cap, "every address must be in 127.0.0.0/8 (loopback only)");
    return -1;
  }
  quote_sim_gateway_answer(cfg.server_address, s->gateway_answer);
  qsim::MarketPhases phases{cfg.pre_open_s, cfg.opening_s, cfg.session_s, cfg.closing_s};
  // Needed for a replay too: accept_clients sizes the subscriptions by the instrument list and the
  // statistics ask for the phase.
  qsim::market_init(&s->market, cfg.seed, cfg.date, cfg.step_ms, phases, cfg.trade_rate, cfg.message_every_s);
  if (cfg.replay_path[0]) {
    s->replay = true;
    if (qsim::replay_load(cfg.replay_path, cfg.replay_connection, &s->replay_bytes, &s->replay_frames) != 0) {
      set_error(error, error_cap, "cannot read the recording to replay");
      return -1;
    }
  }
  s->server.port = cfg.server_port;
  s->gateways[0].port = cfg.gateway1_port;
  s->gateways[1].port = cfg.gateway2_port;
  s->gateways[0].mode = cfg.gateway1;
  s->gateways[1].mode = cfg.gateway2;
  if (listener_bind(&s->server) != 0 || listener_listen(&s->server) != 0) {
    set_error(error, error_cap, "cannot listen on the quote server port");
    release(s.get());
    return -1;
  }
  for (int g = 0; g < 2; ++g) {
    Listener* l = &s->gateways[g];
    // A gateway that starts in mode off is bound all the same, which reserves its port and makes
    // it known, but connects to it are refused.
    if (listener_bind(l) != 0 || (l->mode != SimGateway::off && listener_listen(l) != 0)) {
      set_error(error, error_cap, g == 0 ? "cannot listen on the gateway #1 port" : "cannot listen on the gateway #2 port");
      release(s.get());
      return -1;
    }
  }
  if (cfg.record_path[0] && qsim::record_open(cfg.record_path, &s->record) != 0) {
    set_error(error, error_cap, "cannot create the recording file");
    release(s.get());
    return -1;
  }
  s->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s->wake_fd < 0) {
    set_error(error, error_cap, "cannot create the wake-up event");
    release(s.get());
    return -1;
  }
  // Everything the thread reads is set up by now; from its start on, the fields belong to it.
  QuoteSim* raw = s.get();
  raw->thread = std::thread(server_run, raw);
  *out = s.release();
  return 0;
}

void quote_sim_stop(QuoteSim* sim) {
  if (!sim) return;
  // The flag comes before the wake-up, otherwise the thread could wake, find it unset and sleep
  // again. The join must precede release(), which closes sockets the thread uses.
  sim->stop.store(true);
  uint64_t one = 1;
  (void)!write(sim->wake_fd, &one, sizeof one);
  if (sim->thread.joinable()) sim->thread.join();
  release(sim);
  delete sim;
}

uint16_t quote_sim_port(const QuoteSim* sim, SimPort which) {
  if (!sim) return 0;
  switch (which) {
    case SimPort::server: return sim->server.port;
    case SimPort::gateway1: return sim->gateways[0].port;
    case SimPort::gateway2: return sim->gateways[1].port;
  }
  return 0;
}

int quote_sim_advance(QuoteSim* sim, uint32_t steps) {
  Command cmd(CommandKind::advance);
  cmd.steps = steps;
  return post(sim, &cmd);
}

int quote_sim_set_gateway(QuoteSim* sim, int which, SimGateway mode) {
  Command cmd(CommandKind::gateway);
  cmd.which = which;
  cmd.mode = mode;
  return post(sim, &cmd);
}

int quote_sim_post_message(QuoteSim* sim, const char* text) {
  Command cmd(CommandKind::message);
  cmd.text = text ? text : "";
  return post(sim, &cmd);
}

int quote_sim_inject(QuoteSim* sim, SimInject what) {
  Command cmd(CommandKind::inject);
  cmd.inject = what;
  return post(sim, &cmd);
}

void quote_sim_stats(QuoteSim* sim, SimStats* out) {
  *out = SimStats{};
  // `out` was zeroed first, so with a null simulator the caller reads zeros and not leftovers.
  Command cmd(CommandKind::stats);
  cmd.stats = out;
  post(sim, &cmd);
}

int quote_sim_instrument_count(const QuoteSim* sim) { return sim ? static_cast<int>(sim->market.inst.size()) : 0; }

int quote_sim_instrument(const QuoteSim* sim, int index, SimInstrumentInfo* out) {
  if (!sim || index < 0 || index >= quote_sim_instrument_count(sim)) return -1;
  qsim::market_info(sim->market, index, out);
  return 0;
}

bool quote_sim_read_password(const char* path, char* out, size_t cap) {
  FILE* f = path ? std::fopen(path, "r") : nullptr;
  if (!f) return false;
  char line[256] = {};
  bool ok = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!ok) return false;
  // Cuts at the first CR or LF, and at the end of the text if the line has neither.
  const size_t n = std::strcspn(line, "\r\n");
  line[n] = 0;
  // The client sends CP1250, so a UTF-8 "Hasło" must be compared as the bytes it becomes there.
  char narrow[sizeof line] = {};
  size_t i = 0, o = 0;
  bool narrowed = true;
  while (narrowed && i < n) {
    // Stops at the first character without a CP1250 byte; the line is then taken as it stands.
    // "Hasło" takes 6 bytes in UTF-8 and 5 in `narrow`.
    const int b = cp1250::from_unicode(cp1250::decode_utf8(line, n, &i));
    narrowed = b >= 0;
    if (narrowed) narrow[o++] = static_cast<char>(b);
  }
  const char* password = narrowed ? narrow : line;
  const size_t length = std::strlen(password);
  // `cap` includes the terminator: 15 characters need a buffer of 16. `out` is left untouched on
  // refusal.
  if (length >= cap) return false;  // a value that does not fit is refused, not cut
  std::memcpy(out, password, length + 1);
  return true;
}
