// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated quote distributor: two gateways that name the quote server, and a quote server that
// logs clients in, sends the instrument list, answers subscriptions and history requests and streams a
// simulated market day. Runs in-process on its own thread; listens on loopback (127.0.0.0/8) only.
//
// Start with quote_sim_start(), read the bound ports with quote_sim_port(), stop with quote_sim_stop().
// The market is a pure function of the seed, the date and the requests of the clients: with
// `manual_clock` the market moves only through quote_sim_advance(), so a test that waits for each
// answer before advancing gets the same bytes in every run.
#pragma once

#include <cstddef>
#include <cstdint>

// What a gateway does with a connection.
enum class SimGateway : uint8_t {
  off = 0,     // port bound but not listening: the connect is refused
  close = 1,   // accepts and closes at once without an answer
  answer = 2,  // sends the 15-byte address of the quote server, then closes
};

// How server frames are packed.
enum class SimCompression : uint8_t {
  none = 0,   // every frame is kind "1"
  mixed = 1,  // mostly kind "1"; some single messages as kind "2", some rounds as kind "3" batches
  all = 2,    // single messages as kind "2", everything else as kind "3" batches
};

// Faults the server can play, each off by default. Times are simulated seconds.
struct SimFaults {
  bool refuse_login = false;        // every login is answered "AH,0,..."
  int32_t drop_after_s = -1;        // close the connection this long after it was accepted; -1 never
  int64_t drop_after_bytes = -1;    // close once this many bytes were written (mid-frame); -1 never
  int32_t silent_after_s = -1;      // this long after the login stop sending anything; -1 never
  bool split_frames = false;        // write every byte with its own send()
  int32_t oversized_every_s = 0;    // every n seconds after the login one frame with a 40 000-byte body
  int32_t garbage_every_s = 0;      // every n seconds after the login one framed piece of junk
};

struct SimConfig {
  uint64_t seed = 1;                     // drives every price, volume and compression choice
  uint32_t date = 20080111;              // exchange date YYYYMMDD of the simulated day
  char server_address[16] = "127.0.0.1";  // quote server bind address, must be in 127.0.0.0/8
  uint16_t server_port = 0;              // 0 = ephemeral
  char gateway1_address[16] = "127.0.0.1";
  uint16_t gateway1_port = 0;            // 0 = ephemeral
  SimGateway gateway1 = SimGateway::answer;
  char gateway2_address[16] = "127.0.0.1";
  uint16_t gateway2_port = 0;
  SimGateway gateway2 = SimGateway::answer;
  char user[32] = "";                    // empty: any user name and password are accepted
  char password[32] = "";                // compared only when `user` is set; never printed
  char welcome[64] = "Witaj";            // CP1250 text of "AH,1,<welcome>"
  char refusal[64] = "Z\xB3y u\xBFytkownik lub has\xB3o";  // CP1250 text of "AH,0,<refusal>"
  uint32_t step_ms = 100;                // simulated milliseconds per market step
  bool manual_clock = false;             // steps only through quote_sim_advance()
  uint32_t pre_open_s = 30;              // phase "P": theoretical opening prices ("TI", "M8")
  uint32_t opening_s = 5;                // phase "O"
  uint32_t session_s = 600;              // phase "S": continuous trading
  uint32_t closing_s = 30;               // phase "1"; then "ES" and the market stays closed
  double trade_rate = 0.5;               // trades per second of the most active instruments
  uint32_t heartbeat_s = 5;              // "HB" after this long without any frame to a client
  uint32_t message_every_s = 0;          // a "KO" server message this often; 0 never
  SimCompression compression = SimCompression::mixed;
  bool flood = false;                    // stream trades and offer lines as fast as a client reads
  SimFaults faults;
  char record_path[256] = "";            // record every frame sent to this file; empty none
  char replay_path[256] = "";            // serve this recording instead of the market; empty none
  bool replay_fast = false;              // replay without the recorded pauses
  uint32_t replay_connection = 0;        // which recorded connection every client is served
};

enum class SimPort : uint8_t { server, gateway1, gateway2 };

// One-off injections into the stream of every logged-in client.
enum class SimInject : uint8_t {
  oversized,  // one frame with a body beyond the client's 33 792-byte frame buffer
  garbage,    // one framed piece of junk (unknown kind or type, bad zlib, truncated batch, ...)
  heartbeat,  // one "HB"
  drop,       // close every client connection
};

// Counters of a running simulator, read through quote_sim_stats().
struct SimStats {
  uint32_t connections;    // quote-server connections accepted so far
  uint32_t clients;        // connections open now
  uint32_t logged_in;      // open connections with an accepted login
  uint32_t gateway_hits;   // gateway connections accepted (answered or closed)
  uint64_t frames_sent;    // frames composed for clients
  uint64_t bytes_sent;     // bytes written to client sockets
  uint64_t messages_received;  // complete client messages read
  uint64_t sim_ms;         // simulated time since start
  char phase;              // 'P', 'O', 'S', '1' or 'C' (closed after "ES")
};

// An instrument of the simulated market, as its "0L" line announces it.
struct SimInstrumentInfo {
  char code[16];       // short name
  char isin[16];
  char segment[4];
  char group[4];       // "01A", "01O", "01F", "00I", "01S", "01W", "00W"
  char market[8];      // "gpw" or "fx"
  char full_name[64];  // CP1250
};

struct QuoteSim;

// Binds every listener and starts the server thread. On failure returns -1 with a reason in `error`
// (when given); addresses outside 127.0.0.0/8 are refused.
[[nodiscard]] int quote_sim_start(const SimConfig* config, QuoteSim** out, char* error, size_t error_cap);
// Closes every socket, joins the thread, finishes the recording and frees the simulator (null is fine).
void quote_sim_stop(QuoteSim* sim);
// The bound port, or 0 when unknown.
uint16_t quote_sim_port(const QuoteSim* sim, SimPort which);
// Manual clock only: reads what the clients have sent, then runs `steps` market steps. Returns 0 once
// every frame they produced is queued (and recorded), -1 when the clock is not manual.
int quote_sim_advance(QuoteSim* sim, uint32_t steps);
// Switches gateway 1 or 2; 0 or -1.
int quote_sim_set_gateway(QuoteSim* sim, int which, SimGateway mode);
// Sends "KO,<text>##<number>" to every logged-in client; `text` is CP1250 and may hold "##" breaks.
int quote_sim_post_message(QuoteSim* sim, const char* text);
int quote_sim_inject(QuoteSim* sim, SimInject what);
void quote_sim_stats(QuoteSim* sim, SimStats* out);
// The instrument universe (fixed for a date): count, and one entry; 0 or -1.
int quote_sim_instrument_count(const QuoteSim* sim);
int quote_sim_instrument(const QuoteSim* sim, int index, SimInstrumentInfo* out);

// The 15-byte gateway answer for a dotted IPv4 address: every part zero-padded to three digits,
// "127.0.0.1" -> "127.000.000.001". Writes 15 characters and a NUL; returns 15, or -1 when the text
// is not an address.
int quote_sim_gateway_answer(const char* dotted, char out[16]);

// The password of --password-file: the first line of the file, without its line end, in the wire's
// code page (CP1250), as the client sends it. Files are UTF-8; a line that is not UTF-8 text CP1250
// can hold is taken byte for byte, as it always was. False when the file cannot be read or the
// password does not fit `cap`.
bool quote_sim_read_password(const char* path, char* out, size_t cap);

// Recording file: the 8-byte magic "QSIMREC1", then one record per frame: the 12-byte header below
// (little-endian) followed by the frame's bytes exactly as composed (kind, five length digits, body).
inline constexpr char SIM_RECORD_MAGIC[9] = "QSIMREC1";
struct SimRecordHeader {
  uint32_t time_ms;     // simulated milliseconds since the connection was accepted
  uint32_t connection;  // connection number in accept order, from 0
  uint32_t length;      // bytes of the frame that follows
};
static_assert(sizeof(SimRecordHeader) == 12);
