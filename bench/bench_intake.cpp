// SPDX-License-Identifier: GPL-3.0-or-later
// Message intake throughput: a generated quote stream through frame cutting, field splitting and
// dispatch (BM_Intake), the same work written with strings and streams (BM_IntakeNaive), and the
// real receive loop reading the stream from a loopback TCP socket (BM_IntakeSocket).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "market/dispatch.h"
#include "market/lock.h"
#include "net/frame.h"
#include "net/session_state.h"
#include "frontends/headless/headless.h"
#include "platform/platform.h"

namespace {

// The generated stream and how many messages it carries.
struct Stream {
  std::string bytes;
  int64_t messages = 0;
};

const char* const CODES[] = {"KGHM", "PKOBP", "PKNORLEN", "PZU", "PEKAO", "CDPROJEKT", "ALLEGRO", "LPP",
                             "FW20H24", "WIG20", "ORANGEPL", "DINOPL"};

uint32_t next_random(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state >> 8;
}

std::string frame(char kind, const std::string& body) {
  char header[7];
  std::snprintf(header, sizeof header, "%c%05zu", kind, body.size());
  return header + body;
}

// One message body of the mix the server sends during a session: mostly offer-book lines and trades.
std::string message(uint32_t* rng) {
  uint32_t pick = next_random(rng) % 100;
  const char* code = CODES[next_random(rng) % (sizeof CODES / sizeof CODES[0])];
  uint32_t price = 1000 + next_random(rng) % 90000;
  char text[256];
  if (pick < 70) {
    std::snprintf(text, sizeof text, "OF,%s,%u,%u,%u,%u.%02u,%u.%02u,%u,%u", code, next_random(rng) % 5,
                  next_random(rng) % 40, next_random(rng) % 9000, price / 100, price % 100, (price + 5) / 100,
                  (price + 5) % 100, next_random(rng) % 9000, next_random(rng) % 40);
  } else if (pick < 90) {
    std::snprintf(text, sizeof text, "T2,%s,0930%02u,20240115,%u,%u.%02u,%u,%u,%u.%02u,%u.%02u", code,
                  next_random(rng) % 60, next_random(rng) % 99999, price / 100, price % 100,
                  next_random(rng) % 5000, next_random(rng) % 900000, (price + 90) / 100, (price + 90) % 100,
                  (price - 90) / 100, (price - 90) % 100);
  } else if (pick < 93) {
    std::snprintf(text, sizeof text,
                  "CS,%s,093015,20240115,%u.%02u,%u.%02u,%u.%02u,%u.%02u,%u,%u,%u,%u.%02u,%u.%02u,A,1,,%u",
                  code, price / 100, price % 100, price / 100, price % 100, (price + 90) / 100, (price + 90) % 100,
                  (price - 90) / 100, (price - 90) % 100, next_random(rng) % 99999, next_random(rng) % 900000,
                  next_random(rng) % 90000, price / 100, price % 100, (price + 5) / 100, (price + 5) % 100,
                  next_random(rng) % 100);
  } else if (pick < 96) {
    std::snprintf(text, sizeof text, "MM,%s,%u.%02u,%u.%02u,%u.%02u,%u.%02u", code, (price + 90) / 100,
                  (price + 90) % 100, (price - 90) / 100, (price - 90) % 100, price / 100, price % 100,
                  price / 100, price % 100);
  } else if (pick < 98) {
    std::snprintf(text, sizeof text, "OD,%s,%u.%02u", code, price / 100, price % 100);
  } else {
    std::snprintf(text, sizeof text, "HB");
  }
  return text;
}

// About 70 % "OF", 20 % "T2", the rest "CS", "MM", "OD" and "HB"; one frame in 20 is a compressed
// batch of batch_size messages (0: no compressed frames, to show what inflating costs).
Stream generate(int frames, int batch_size) {
  Stream s;
  uint32_t rng = 12345;
  for (int f = 0; f < frames; ++f) {
    if (batch_size > 0 && f % 20 == 19) {
      std::string inner;
      int count = batch_size;
      for (int i = 0; i < count; ++i) inner += frame('1', message(&rng));
      uLongf size = compressBound(inner.size());
      std::string packed(size, '\0');
      compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(inner.data()),
               inner.size());
      packed.resize(size);
      s.bytes += frame('3', packed);
      s.messages += count;
    } else {
      s.bytes += frame('1', message(&rng));
      s.messages += 1;
    }
  }
  return s;
}

// The benchmarks' argument is the number of messages in a batch: each batch costs zlib a fixed
// setup, and from about eight messages on the compressor switches to dynamic Huffman codes, whose
// tables inflate must rebuild for every batch.
const Stream& stream(int batch_size) {
  static std::map<int, Stream> streams;
  auto it = streams.find(batch_size);
  if (it == streams.end()) it = streams.emplace(batch_size, generate(40000, batch_size)).first;
  return it->second;
}

const char* const TYPES[] = {"OF", "T2", "CS", "MM", "OD", "HB"};

// Handlers do nothing, but take the market lock as the model's handlers do.
void empty_handler() {}

void stop_handler() { g_session.stop_requested = true; }

void prepare() {
  static bool done = [] {
    if (frame_buffer_init() != 0) {
      std::fprintf(stderr, "no memory for the frame buffer\n");
      std::exit(1);
    }
    headless::install();
    headless::set_output(nullptr);
    clear_handlers();
    for (const char* t : TYPES) register_handler(t, empty_handler, HandlerLock::market);
    register_handler("ZZ", stop_handler, HandlerLock::none);
    return true;
  }();
  (void)done;
}

void BM_Intake(benchmark::State& state) {
  prepare();
  const Stream& s = stream(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    frame_receiver_reset();
    // In pieces of the receive buffer's size, as the receive loop gets them from the socket.
    for (size_t pos = 0; pos < s.bytes.size(); pos += RECEIVE_BUFFER_SIZE) {
      size_t n = std::min<size_t>(RECEIVE_BUFFER_SIZE, s.bytes.size() - pos);
      benchmark::DoNotOptimize(frame_feed(s.bytes.data() + pos, static_cast<int>(n)));
    }
  }
  state.SetItemsProcessed(state.iterations() * s.messages);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.bytes.size()));
}
BENCHMARK(BM_Intake)->Arg(0)->Arg(3)->Arg(16)->Unit(benchmark::kMillisecond);

// The same work as a first version would do it: a growing string buffer, substr and stoi for the
// headers, a vector of strings filled by getline, a map of std::function handlers.
struct NaiveIntake {
  std::string pending;
  std::map<std::string, std::function<void(const std::vector<std::string>&)>> handlers;
  std::mutex lock;

  static std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
  }

  void message(const std::string& body) {
    std::vector<std::string> fields;
    std::stringstream ss(body);
    std::string field;
    while (std::getline(ss, field, ',') && fields.size() < 64) fields.push_back(trim(field).substr(0, 63));
    if (fields.empty()) return;
    auto it = handlers.find(body.substr(0, 2));
    if (it == handlers.end()) return;
    std::lock_guard<std::mutex> guard(lock);
    it->second(fields);
  }

  void frame(char kind, const std::string& body) {
    if (kind == '1') {
      message(body);
    } else if (kind == '3') {
      std::vector<unsigned char> out(INFLATE_CAPACITY);
      uLongf size = out.size();
      if (uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(body.data()), body.size()) != Z_OK) return;
      std::string inflated(reinterpret_cast<char*>(out.data()), size);
      size_t pos = 0;
      while (inflated.size() - pos >= 8) {
        int length = std::stoi(inflated.substr(pos + 1, 5));
        if (pos + 6 + length > inflated.size()) break;
        message(inflated.substr(pos + 6, length));
        pos += 6 + length;
      }
    }
  }

  void feed(const char* bytes, size_t n) {
    pending.append(bytes, n);
    size_t pos = 0;
    while (pending.size() - pos >= 6) {
      std::string header = pending.substr(pos, 6);
      int length = std::stoi(header.substr(1));
      if (pending.size() - pos - 6 < static_cast<size_t>(length)) break;
      frame(header[0], pending.substr(pos + 6, length));
      pos += 6 + length;
    }
    pending.erase(0, pos);
  }
};

void BM_IntakeNaive(benchmark::State& state) {
  const Stream& s = stream(static_cast<int>(state.range(0)));
  NaiveIntake naive;
  for (const char* t : TYPES) naive.handlers[t] = [](const std::vector<std::string>& f) { benchmark::DoNotOptimize(f.data()); };
  for (auto _ : state) {
    naive.pending.clear();
    for (size_t pos = 0; pos < s.bytes.size(); pos += RECEIVE_BUFFER_SIZE)
      naive.feed(s.bytes.data() + pos, std::min<size_t>(RECEIVE_BUFFER_SIZE, s.bytes.size() - pos));
  }
  state.SetItemsProcessed(state.iterations() * s.messages);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.bytes.size()));
}
BENCHMARK(BM_IntakeNaive)->Arg(0)->Arg(3)->Arg(16)->Unit(benchmark::kMillisecond);

// A loopback listener on an ephemeral port; connect() gives a connected pair.
struct Loopback {
  int listener = -1;
  sockaddr_in addr{};
  Loopback() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener, 4);
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  }
  ~Loopback() { close(listener); }
  bool connect_pair(int* client, int* server) const {
    *client = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(*client, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return false;
    *server = accept(listener, nullptr, nullptr);
    return *server >= 0;
  }
};

void BM_IntakeSocket(benchmark::State& state) {
  prepare();
  const Stream& s = stream(static_cast<int>(state.range(0)));
  // The last frame asks the loop to stop, so it returns as soon as the stream is through.
  const std::string wire = s.bytes + frame('1', "ZZ");
  Loopback loopback;
  for (auto _ : state) {
    int client = -1, server = -1;
    if (!loopback.connect_pair(&client, &server)) {
      state.SkipWithError("loopback connection failed");
      break;
    }
    g_session.stop_requested = false;
    g_session.socket = client;
    std::thread writer([&] {
      size_t done = 0;
      while (done < wire.size()) {
        ssize_t n = send(server, wire.data() + done, wire.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
    });
    receive_loop();
    writer.join();
    g_session.socket = -1;
    close(client);
    close(server);
  }
  g_session.stop_requested = false;
  state.SetItemsProcessed(state.iterations() * s.messages);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(wire.size()));
}
BENCHMARK(BM_IntakeSocket)->Arg(3)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
