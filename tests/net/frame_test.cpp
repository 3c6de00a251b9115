// SPDX-License-Identifier: GPL-3.0-or-later
// Frame transport over real loopback TCP: a server thread writes frames in awkward pieces and the
// receive loop, on its own thread, must dispatch exactly the expected messages; sending, the status
// line and the transmission icon.
#include "net/frame.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "market/dispatch.h"
#include "market/link.h"
#include "net/replay.h"
#include "net/session.h"
#include "net/session_state.h"
#include "net/socket_errors.h"
#include "net/status.h"
#include "frontends/headless/headless.h"
#include "platform/platform.h"
#include "sim_clock.h"
#include "util/text.h"
#include "wire_bytes.h"

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_seen_lock;
std::vector<std::string> g_seen;  // "TYPE|F1|F2..." of every message dispatched

void record() {
  std::string s(current_message_header().type, 2);
  int last = 0;
  for (int i = 1; i < FIELD_SLOTS; ++i)
    if (message_field(i)[0]) last = i;
  for (int i = 1; i <= last; ++i) s += std::string("|") + message_field(i);
  std::lock_guard<std::mutex> guard(g_seen_lock);
  g_seen.push_back(s);
}

std::vector<std::string> seen() {
  std::lock_guard<std::mutex> guard(g_seen_lock);
  return g_seen;
}

bool wait_until(const std::function<bool()>& done, int ms = 3000) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A connected loopback pair: client is the session's socket, server the test's end.
struct Connection {
  int client = -1;
  int server = -1;
  Connection() {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "listen: " << std::strerror(errno);
      close(listener);
      return;
    }
    client = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      ADD_FAILURE() << "connect: " << std::strerror(errno);
    server = accept(listener, nullptr, nullptr);
    close(listener);
    int one = 1;
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Connection() {
    if (client >= 0) close(client);
    if (server >= 0) close(server);
  }
  void write(const std::string& bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::send(server, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      ASSERT_GT(n, 0) << std::strerror(errno);
      done += static_cast<size_t>(n);
    }
  }
  // What has arrived at the server within ms, up to want bytes.
  std::string read(size_t want, int ms = 1000) const {
    std::string out;
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (out.size() < want && Clock::now() < end) {
      pollfd p{server, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buf[4096];
      ssize_t n = recv(server, buf, std::min(sizeof buf, want - out.size()), 0);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
};

// receive_loop on its own thread over a connection's client socket.
struct LoopThread {
  std::atomic<bool> ended{false};
  std::thread thread;
  int fd;
  explicit LoopThread(int socket_fd) : fd(socket_fd) {
    g_session.socket = fd;
    thread = std::thread([this] {
      receive_loop();
      ended = true;
    });
  }
  // Requests a stop the way the session does (flag, then shut the socket) and returns the ms it took.
  long stop(int socket_fd) {
    auto start = Clock::now();
    g_session.stop_requested = true;
    shutdown(socket_fd, SHUT_RDWR);
    thread.join();
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  }
  ~LoopThread() {
    if (thread.joinable()) stop(fd);
  }
};

const char* const RECORDED_TYPES[] = {"HB", "CS", "OF", "T2", "ZZ"};

class Frames : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(frame_buffer_init(), 0);
    clear_handlers();
    for (const char* t : RECORDED_TYPES) register_handler(t, record);
    {
      std::lock_guard<std::mutex> guard(g_seen_lock);
      g_seen.clear();
    }
    headless::set_output(nullptr);
    session_reset();
    frame_set_end_pause_ms(0);
  }
  void TearDown() override {
    clear_handlers();
    set_market_link(nullptr);
    session_reset();
  }
  static std::string status() {
    char text[STATUS_TEXT_MAX + 1];
    status_text(text, sizeof text);
    return text;
  }
};

struct StreamCase {
  const char* name;
  std::vector<std::string> pieces;  // each written separately, 2 ms apart
  std::vector<std::string> expected;
};

TEST_F(Frames, StreamsCutIntoFramesInOrderOnceEach) {
  const std::string one_bytes = frame('1', "CS,KGHM, 12 ,,5");
  std::vector<std::string> byte_pieces;
  for (char c : one_bytes) byte_pieces.emplace_back(1, c);
  const std::string three = frame('1', "HB") + frame('1', "T2,KGHM,5") + frame('1', "OF,PKN,1");
  std::string many;  // several receive buffers' worth, frames straddling their edges
  std::vector<std::string> many_expected;
  for (int i = 0; i < 3000; ++i) {
    many += frame('1', "T2,K" + std::to_string(i));
    many_expected.push_back("T2|K" + std::to_string(i));
  }
  const std::string x63(63, 'x');
  const StreamCase cases[] = {
      {"heartbeat in the server's segments 1/0000/2HB", {"1", "0000", "2HB"}, {"HB"}},
      {"header split 1/4/1, then the body", {"1", "0000", "2", "HB"}, {"HB"}},
      {"one byte per receive", byte_pieces, {"CS|KGHM|12||5"}},
      {"two frames in one segment", {frame('1', "HB") + frame('1', "T2,KGHM")}, {"HB", "T2|KGHM"}},
      {"40 000-byte frame dropped, the next one processed",
       {"140000CS,X" + std::string(39996, 'y'), "100002HB"}, {"HB"}},
      {"33 792-byte body accepted", {frame('1', "CS," + std::string(33789, 'x'))}, {"CS|" + x63}},
      {"33 793-byte body dropped", {frame('1', "CS," + std::string(33790, 'x')), frame('1', "HB")}, {"HB"}},
      {"kind 2 heartbeat", {frame('2', zlib_bytes("HB"))}, {"HB"}},
      {"kind 3 batch of three and five stray bytes", {frame('3', zlib_bytes(three + "12345"))},
       {"HB", "T2|KGHM|5", "OF|PKN|1"}},
      {"kind 3 split across receives", {frame('3', zlib_bytes(three)).substr(0, 4), frame('3', zlib_bytes(three)).substr(4)},
       {"HB", "T2|KGHM|5", "OF|PKN|1"}},
      {"zero-length header skipped", {"100000", "100002HB", "100000100002HB"}, {"HB", "HB"}},
      {"unreadable lengths skipped", {"1abcde" + frame('1', "HB"), "1-0002" + frame('1', "HB")}, {"HB", "HB"}},
      {"unknown kind consumed", {frame('7', "CS,A") + frame('1', "HB")}, {"HB"}},
      {"many frames in one write", {many}, many_expected},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> guard(g_seen_lock);
      g_seen.clear();
    }
    g_session.stop_requested = false;
    Connection conn;
    LoopThread loop(conn.client);
    for (const std::string& piece : c.pieces) {
      conn.write(piece);
      if (c.pieces.size() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A last frame marks the end: frames are handled in order, so all before it are done.
    conn.write(frame('1', "ZZ,end"));
    EXPECT_TRUE(wait_until([] { auto s = seen(); return !s.empty() && s.back() == "ZZ|end"; }));
    std::vector<std::string> expected = c.expected;
    expected.push_back("ZZ|end");
    EXPECT_EQ(seen(), expected);
    // The stop releases a receive blocked on a real socket: a wall-clock bound, kept generous.
    EXPECT_LT(loop.stop(conn.client), 2000);
    EXPECT_EQ(status(), "");
  }
}

// A window in live refresh paints on this cue: once for all the messages of one receive that
// changed the model, never for a receive that changed nothing (a message without a handler, half a
// frame).
TEST_F(Frames, OneDataChangedCueForEachReceiveThatChangedTheModel) {
  frame_receiver_reset();
  headless::reset_view_records();
  const std::string three = frame('1', "T2,KGHM,5") + frame('1', "OF,PKN,1") + frame('1', "HB");
  ASSERT_EQ(frame_feed(three.data(), static_cast<int>(three.size())), 3);
  EXPECT_EQ(headless::data_change_count(), 1);
  const std::string unhandled = frame('1', "XX,1");
  ASSERT_EQ(frame_feed(unhandled.data(), static_cast<int>(unhandled.size())), 1);
  EXPECT_EQ(headless::data_change_count(), 1);
  const std::string one = frame('1', "CS,KGHM");
  ASSERT_EQ(frame_feed(one.data(), 5), 0);
  EXPECT_EQ(headless::data_change_count(), 1);
  ASSERT_EQ(frame_feed(one.data() + 5, static_cast<int>(one.size()) - 5), 1);
  EXPECT_EQ(headless::data_change_count(), 2);
}

TEST_F(Frames, StopRequestEndsTheLoopAtOnce) {
  {
    // Blocked in a receive: the stop shuts the socket and the loop leaves without a status text.
    Connection conn;
    LoopThread loop(conn.client);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(loop.ended);
    EXPECT_LT(loop.stop(conn.client), 2000);
    EXPECT_EQ(status(), "");
  }
  {
    // A stop requested while a segment is being handled leaves its remaining frames unhandled.
    g_session.stop_requested = false;
    register_handler("ST", [] { g_session.stop_requested = true; }, HandlerLock::none);
    Connection conn;
    LoopThread loop(conn.client);
    conn.write(frame('1', "HB") + frame('1', "ST") + frame('1', "HB"));
    EXPECT_TRUE(wait_until([&] { return loop.ended.load(); }));
    EXPECT_EQ(seen(), std::vector<std::string>{"HB"});
    EXPECT_EQ(status(), "");
  }
  {
    // A stop during the pause after the server closed: the pause is cut short and no text is left
    // behind to overwrite what the stop procedure shows. The stop comes with the pause's first
    // sleep, on simulated time.
    SimulatedTime time;
    g_sim_clock.on_sleep.store([](unsigned) { g_session.stop_requested = true; });
    g_session.stop_requested = false;
    frame_set_end_pause_ms(1000);
    Connection conn;
    LoopThread loop(conn.client);
    close(conn.server);
    conn.server = -1;
    EXPECT_TRUE(wait_until([&] { return loop.ended.load(); }));
    loop.stop(conn.client);
    EXPECT_LE(sim_tick_ms(), 20u) << "one slice of the pause, not the whole second";
    EXPECT_EQ(status(), "");
  }
}

TEST_F(Frames, ServerCloseIsReportedAfterAPause) {
  SimulatedTime time;
  frame_set_end_pause_ms(1000);
  g_session.silence_ticks = 50;
  Connection conn;
  LoopThread loop(conn.client);
  conn.write(frame('1', "HB"));
  ASSERT_TRUE(wait_until([] { return !seen().empty(); }));
  // Receiving shows the receiving icon for four ticks and resets the silence counter.
  EXPECT_EQ(g_session.icon_state.load(), ICON_RECEIVING);
  EXPECT_EQ(g_session.blink_ticks.load(), 4);
  EXPECT_EQ(g_session.silence_ticks.load(), 0);
  uint64_t closed = sim_tick_ms();
  close(conn.server);
  conn.server = -1;
  ASSERT_TRUE(wait_until([&] { return loop.ended.load(); }));
  EXPECT_EQ(sim_tick_ms() - closed, 1000u) << "the whole pause, then the text";
  EXPECT_EQ(status(), "Serwer zerwał połączenie"_pl);
}

TEST_F(Frames, SocketErrorIsReportedByItsText) {
  Connection conn;
  LoopThread loop(conn.client);
  // Closing with a zero linger resets the connection: the client's receive fails.
  linger hard{1, 0};
  setsockopt(conn.server, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close(conn.server);
  conn.server = -1;
  ASSERT_TRUE(wait_until([&] { return loop.ended.load(); }));
  std::string expected = socket_error_text(wsa_code_of_errno(ECONNRESET));
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(status(), expected);
}

TEST_F(Frames, AssembleFrameRefusesWhatDoesNotFit) {
  frame_receiver_reset();
  struct Case {
    const char* name;
    int n;
    int body_length;
  };
  const char chunk[8] = "HBxxxxx";
  const Case refused[] = {
      {"no body", 2, 0}, {"negative body", 2, -5}, {"body above the buffer", 2, FRAME_CAPACITY + 1},
      {"chunk longer than the body", 3, 2}, {"negative chunk", -1, 2},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(assemble_frame(chunk, c.n, c.body_length), 0);
  }
  frame_buffer_free();
  EXPECT_EQ(assemble_frame(chunk, 2, 2), 0);
  ASSERT_EQ(frame_buffer_init(), 0);
  EXPECT_EQ(assemble_frame(chunk, 1, 2), 0);
  EXPECT_EQ(assemble_frame(chunk + 1, 1, 2), 1);
  EXPECT_TRUE(seen().empty()) << "the refused chunks must not have started a frame";
}

struct SendCase {
  std::string text;
  int result;
  std::string wire;
};

TEST_F(Frames, SendPutsLengthAndTextOnTheWire) {
  const std::string t251(251, 'a');
  const SendCase cases[] = {
      {"HBS", 7, "0003HBS"},
      {"S+,KGHM,PKN", 15, "0011S+,KGHM,PKN"},
      {"", 4, "0000"},
      {t251, 255, "0251" + t251},
      {t251 + "b", 0, ""},
  };
  EXPECT_EQ(send_message("HBS"), 0) << "no socket";
  Connection conn;
  g_session.socket = conn.client;
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(send_message(c.text.c_str()), c.result);
    // A marker after each message shows that nothing else went out.
    EXPECT_GT(send_message("M"), 0);
    EXPECT_EQ(conn.read(c.wire.size() + 5), c.wire + "0001M");
  }
  EXPECT_EQ(send_message(nullptr), 0);
}

TEST_F(Frames, SendOnAClosedConnectionFailsWithoutKillingTheProcess) {
  Connection conn;
  g_session.socket = conn.client;
  close(conn.server);
  conn.server = -1;
  // The first send may still be taken; once the peer's reset is back a send fails (and, without
  // MSG_NOSIGNAL, would raise SIGPIPE).
  int result = 0;
  for (int i = 0; i < 50 && result != -1; ++i) {
    result = send_message("HBS");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(result, -1);
}

TEST_F(Frames, ConcurrentSendersNeverInterleave) {
  Connection conn;
  g_session.socket = conn.client;
  constexpr int THREADS = 4, EACH = 500;
  std::string received;
  std::thread reader([&] { received = conn.read(SIZE_MAX, 3000); });
  std::vector<std::thread> senders;
  for (int t = 0; t < THREADS; ++t)
    senders.emplace_back([t] {
      for (int i = 0; i < EACH; ++i) {
        std::string text = "S+," + std::to_string(t) + "," + std::to_string(i) + "," + std::string(i % 200, 'p');
        ASSERT_EQ(send_message(text.c_str()), static_cast<int>(text.size()) + 4);
      }
    });
  for (std::thread& s : senders) s.join();
  shutdown(conn.client, SHUT_WR);
  reader.join();
  // Every message must come out whole, and each sender's in its own order.
  int next[THREADS] = {};
  size_t pos = 0;
  int messages = 0;
  while (pos + 4 <= received.size()) {
    int length = std::stoi(received.substr(pos, 4));
    ASSERT_LE(pos + 4 + length, received.size());
    std::string text = received.substr(pos + 4, static_cast<size_t>(length));
    int t = 0, i = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "S+,%d,%d,", &t, &i), 2) << text;
    ASSERT_TRUE(t >= 0 && t < THREADS);
    EXPECT_EQ(i, next[t]++);
    EXPECT_EQ(text, "S+," + std::to_string(t) + "," + std::to_string(i) + "," + std::string(i % 200, 'p'));
    pos += 4 + static_cast<size_t>(length);
    ++messages;
  }
  EXPECT_EQ(pos, received.size());
  EXPECT_EQ(messages, THREADS * EACH);
}

TEST_F(Frames, LinkInstallsSendStatusAndHeartbeat) {
  frame_link_init();
  Connection conn;
  g_session.socket = conn.client;
  EXPECT_EQ(market_send("HBS"), 7);
  EXPECT_EQ(conn.read(7), "0003HBS");
  market_status("Inicjalizacja danych.");
  EXPECT_EQ(status(), "Inicjalizacja danych.");
  g_session.silence_ticks = 80;
  process_frame("HB", 2, '1');
  EXPECT_EQ(g_session.silence_ticks.load(), 0);
}

TEST_F(Frames, StatusTextIsCutTo255Characters) {
  const std::string long_text(300, 's');
  set_status_text(long_text.c_str());
  EXPECT_EQ(status(), long_text.substr(0, 255));
  char shown[400];
  headless::last_status(shown, sizeof shown);
  EXPECT_EQ(std::string(shown), long_text.substr(0, 255));
  set_status_text(nullptr);
  EXPECT_EQ(status(), "");
}

TEST_F(Frames, TransmissionIconChangesOnlyOnANewState) {
  struct Step {
    int blink_before;
    int state;
    int icon_after;
    int blink_after;
  };
  const Step steps[] = {
      {0, ICON_CONNECTED, ICON_CONNECTED, 0},
      {0, ICON_RECEIVING, ICON_RECEIVING, 4},
      {1, ICON_RECEIVING, ICON_RECEIVING, 1},  // already shown: the blink is not renewed
      {1, ICON_CONNECTED, ICON_CONNECTED, 1},
      {0, ICON_DISCONNECTED, ICON_DISCONNECTED, 0},
      {0, ICON_RECEIVING, ICON_RECEIVING, 4},
  };
  for (const Step& s : steps) {
    g_session.blink_ticks = s.blink_before;
    set_transmission_icon(s.state);
    EXPECT_EQ(g_session.icon_state.load(), s.icon_after);
    EXPECT_EQ(g_session.blink_ticks.load(), s.blink_after);
  }
}

// One source feeds the cutter at a time: a claim while another holds it fails, and only the holder's
// release frees it. A replay cannot start while the network holds it, nor the network while a
// replay does.
TEST_F(Frames, OneSourceFeedsTheCutterAtATime) {
  struct Step {
    bool claim;          // else release
    FrameSource source;
    bool claimed;        // what a claim answers
    FrameSource after;
  };
  const Step steps[] = {
      {true, FrameSource::none, false, FrameSource::none},
      {true, FrameSource::socket, true, FrameSource::socket},
      {true, FrameSource::replay, false, FrameSource::socket},
      {true, FrameSource::socket, false, FrameSource::socket},
      {false, FrameSource::replay, false, FrameSource::socket},  // not the holder: nothing changes
      {false, FrameSource::socket, false, FrameSource::none},
      {true, FrameSource::replay, true, FrameSource::replay},
      {false, FrameSource::replay, false, FrameSource::none},
  };
  for (const Step& s : steps) {
    if (s.claim)
      EXPECT_EQ(claim_frame_source(s.source), s.claimed) << static_cast<int>(s.source);
    else
      release_frame_source(s.source);
    EXPECT_EQ(frame_source(), s.after) << static_cast<int>(s.source);
  }

  ASSERT_TRUE(claim_frame_source(FrameSource::socket));
  EXPECT_EQ(replay_start("/nonexistent.rec", 0), 0);
  EXPECT_FALSE(replay_running());
  release_frame_source(FrameSource::socket);
  ASSERT_TRUE(claim_frame_source(FrameSource::replay));
  EXPECT_EQ(start_transmission(), 0);
  EXPECT_FALSE(network_thread_running());
  release_frame_source(FrameSource::replay);
}

}  // namespace
