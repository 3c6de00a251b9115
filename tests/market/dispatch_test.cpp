// SPDX-License-Identifier: GPL-3.0-or-later
// Field splitting, the dispatch table, server messages and compressed frames, driven with real bytes
// and real zlib.
#include "market/dispatch.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "market/lock.h"
#include "market/server_messages.h"
#include "frontends/headless/headless.h"
#include "platform/platform.h"
#include "util/settings.h"
#include "wire_bytes.h"

namespace {

// What each dispatched message looked like: "TYPE|F1|F2..." (trailing empty fields left out).
std::vector<std::string> g_seen;
// A slot whose bytes after its value were not zero (stale text of an earlier message).
bool g_dirty_slot = false;

std::string snapshot() {
  const MessageHeader& h = current_message_header();
  std::string s(h.type, 2);
  int last = 0;
  for (int i = 1; i < FIELD_SLOTS; ++i)
    if (message_field(i)[0]) last = i;
  for (int i = 1; i <= last; ++i) s += std::string("|") + message_field(i);
  for (int i = 0; i < FIELD_SLOTS; ++i) {
    const char* slot = message_field(i);
    for (size_t k = std::strlen(slot); k < FIELD_SLOT_SIZE; ++k)
      if (slot[k] != 0) g_dirty_slot = true;
  }
  return s;
}

void record() { g_seen.push_back(snapshot()); }

const char* const RECORDED_TYPES[] = {"HB", "CS", "OF", "T2", "0L", "MM", "AH", "ZP"};

void feed(char kind, const std::string& body) {
  process_frame(body.c_str(), static_cast<int>(body.size()), kind);
}

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_handlers();
    for (const char* t : RECORDED_TYPES) register_handler(t, record);
    g_seen.clear();
    g_dirty_slot = false;
    headless::set_output(nullptr);
    headless::clear_boxes();
    server_messages_reset();
    g_settings.bSkipLastMsg = 0;
    g_settings.nLastMsg = 0;
    g_settings.bMsgBoxes = 0;
  }
  void TearDown() override {
    EXPECT_FALSE(g_dirty_slot) << "a field slot kept bytes of an earlier message";
    clear_handlers();
    headless::clear_boxes();
    server_messages_reset();
    g_settings.bSkipLastMsg = 0;
    g_settings.nLastMsg = 0;
    g_settings.bMsgBoxes = 0;
  }
  static std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (int i = 0; i < headless::box_count(); ++i) out.push_back(headless::box_at(i));
    return out;
  }
  // The server messages kept, oldest first, as "CAPTION: TEXT".
  static std::vector<std::string> messages() {
    std::vector<std::string> out;
    ServerMessage m;
    for (int i = server_message_count() - 1; i >= 0 && server_message_at(i, &m); --i)
      out.push_back(std::string(m.caption) + ": " + m.text);
    return out;
  }
};

struct SplitCase {
  const char* name;
  std::string text;
  int length;  // -1: the whole text
  int slots;
  int slot_size;
  char separator;
  std::vector<std::string> fields;  // slots not listed must be empty
  int result;
};

// The two splitting passes: split_fields (64-byte blocks where it can) and the byte loop it falls
// back to. Each must pass every case on its own, and both must agree on any body.
using Splitter = int (*)(const char* text, int length, int slots, int slot_size, char* table, char separator);
struct NamedSplitter {
  const char* name;
  Splitter split;
};
const NamedSplitter SPLITTERS[] = {{"split_fields", split_fields}, {"byte loop", split_fields_bytes}};

TEST(SplitFields, TableOfCases) {
  const std::string a63(63, 'a');
  const std::string x63(FIELD_MAX_CHARS, 'x');
  std::string sixty_five;
  std::vector<std::string> first64;
  for (int i = 0; i <= 64; ++i) {
    sixty_five += (i ? "," : "") + std::string("F") + std::to_string(i);
    if (i < 64) first64.push_back("F" + std::to_string(i));
  }
  const SplitCase cases[] = {
      {"spaces cut, empty field keeps its place", "CS, ABC ,,5", -1, 64, 1024, ',', {"CS", "ABC", "", "5"}, 3},
      {"two characters give nothing", "HB", -1, 64, 1024, ',', {}, 0},
      {"three characters are split", "AB,", -1, 64, 1024, ',', {"AB"}, 1},
      {"63 characters kept whole", "CS," + a63, -1, 64, 1024, ',', {"CS", a63}, 2},
      {"64th character dropped", "CS," + a63 + "b,X", -1, 64, 1024, ',', {"CS", a63, "X"}, 3},
      {"cut field loses trailing spaces", "CS," + std::string(62, 'a') + "   b", -1, 64, 1024, ',',
       {"CS", std::string(62, 'a')}, 2},
      {"64 fields kept, the 65th ignored", sixty_five, -1, 64, 1024, ',', first64, 64},
      {"CR LF ends the message", "CS,A\r\nOF,B", -1, 64, 1024, ',', {"CS", "A"}, 2},
      {"LF ends the message", "CS,A\nB,C", -1, 64, 1024, ',', {"CS", "A"}, 2},
      {"CR ends the message", "CS,A\rB,C", -1, 64, 1024, ',', {"CS", "A"}, 2},
      {"NUL ends the message", std::string("CS,A\0B,C", 8), -1, 64, 1024, ',', {"CS", "A"}, 2},
      {"inner spaces kept", "  CS  ,  a b  ,   ,X", -1, 64, 1024, ',', {"CS", "a b", "", "X"}, 3},
      {"only separators", ",,,", -1, 64, 1024, ',', {}, 0},
      {"nothing read past length", "CS,ABC", 4, 64, 1024, ',', {"CS", "A"}, 2},
      {"no slots", "CS,A", -1, 0, 1024, ',', {}, 0},
      {"slot too small", "CS,A", -1, 64, 1, ',', {}, 0},
      {"fewer slots", "A,B,C", -1, 2, 1024, ',', {"A", "B"}, 2},
      {"small slot limits the value", "CS,ABCDE", -1, 64, 4, ',', {"CS", "ABC"}, 2},
      {"other separator", "CS;A,B;C", -1, 64, 1024, ';', {"CS", "A,B", "C"}, 3},
      {"a 33 792-byte body", "CS," + std::string(FRAME_CAPACITY - 5, 'x') + ",Z", -1, 64, 1024, ',',
       {"CS", x63, "Z"}, 3},
      {"a body beyond any frame", "CS,A," + std::string(FRAME_CAPACITY, 'x') + ",Z", -1, 64, 1024, ',',
       {"CS", "A", x63, "Z"}, 4},
  };
  for (const NamedSplitter& s : SPLITTERS) {
    for (const SplitCase& c : cases) {
      SCOPED_TRACE(std::string(s.name) + ": " + c.name);
      std::vector<char> table(static_cast<size_t>(FIELD_SLOTS) * FIELD_SLOT_SIZE, 0);
      int length = c.length < 0 ? static_cast<int>(c.text.size()) : c.length;
      EXPECT_EQ(s.split(c.text.data(), length, c.slots, c.slot_size, table.data(), c.separator), c.result);
      for (int i = 0; i < FIELD_SLOTS && (i + 1) * c.slot_size <= static_cast<int>(table.size()); ++i) {
        const char* slot = table.data() + static_cast<size_t>(i) * c.slot_size;
        std::string expected = i < static_cast<int>(c.fields.size()) ? c.fields[i] : "";
        EXPECT_EQ(std::string(slot), expected) << "slot " << i;
        for (size_t k = expected.size(); k < static_cast<size_t>(c.slot_size); ++k)
          ASSERT_EQ(slot[k], 0) << "slot " << i << " byte " << k;
      }
    }
  }
}

// Both passes over one body into fresh tables: the same count and byte for byte the same table.
::testing::AssertionResult same_split(const std::string& body, int length, int slots, int slot_size, char separator) {
  const size_t size = static_cast<size_t>(FIELD_SLOTS) * static_cast<size_t>(slot_size);
  std::vector<char> blocks(size, 0), bytes(size, 0);
  const int a = split_fields(body.data(), length, slots, slot_size, blocks.data(), separator);
  const int b = split_fields_bytes(body.data(), length, slots, slot_size, bytes.data(), separator);
  const auto where = [&] {
    return " (length " + std::to_string(length) + ", " + std::to_string(slots) + " slots of " +
           std::to_string(slot_size) + ", separator '" + separator + "', body \"" + body.substr(0, 200) + "\")";
  };
  if (a != b) return ::testing::AssertionFailure() << "counts " << a << " and " << b << where();
  for (size_t k = 0; k < size; ++k)
    if (blocks[k] != bytes[k])
      return ::testing::AssertionFailure() << "slot " << k / static_cast<size_t>(slot_size) << " byte "
                                           << k % static_cast<size_t>(slot_size) << " differs" << where();
  return ::testing::AssertionSuccess();
}

// Bodies built from fields: lengths around the 16-byte store and the 63-character cut, spaces
// around values, now and then a byte that ends the message or one above 0x7F.
std::string random_body(std::mt19937& rng, char separator) {
  static const int lengths[] = {0, 1, 2, 3, 5, 8, 14, 15, 16, 17, 31, 32, 33, 47, 48, 49, 61, 62, 63, 64, 65, 66, 80, 130};
  static const char other[] = {'\r', '\n', '\0', ',', ';', ' ', '\xA5', '\xFF', '\x80'};
  const int fields = static_cast<int>(rng() % 72);
  std::string body = "CS";
  for (int f = 0; f < fields; ++f) {
    body += separator;
    int n = lengths[rng() % std::size(lengths)];
    for (int k = 0; k < n; ++k) {
      const unsigned r = static_cast<unsigned>(rng() % 100);
      if (r < 8) body += ' ';
      else if (r < 9) body += other[rng() % std::size(other)];
      else body += static_cast<char>('A' + rng() % 26);
    }
    if (rng() % 4 == 0) body.append(rng() % 4, ' ');
  }
  return body;
}

TEST(SplitFields, BothPassesAgreeOnAnyBody) {
  std::mt19937 rng(20240613);
  // Random bodies on the field table's shape and on other shapes and separators.
  for (int i = 0; i < 6000; ++i) {
    const char separator = i % 5 == 4 ? ';' : ',';
    const std::string body = random_body(rng, separator);
    int length = static_cast<int>(body.size());
    if (i % 7 == 6 && length > 0) length -= static_cast<int>(rng() % static_cast<unsigned>(length));
    static const int slot_sizes[] = {1024, 64, 65, 100, 63, 8, 2};
    const bool table_shape = i % 3 != 2;
    const int slots = table_shape ? FIELD_SLOTS : static_cast<int>(rng() % 70);
    const int slot_size = table_shape ? FIELD_SLOT_SIZE : slot_sizes[rng() % std::size(slot_sizes)];
    ASSERT_TRUE(same_split(body, length, slots, slot_size, separator)) << "body " << i;
  }
  // A comma at every position of a text of two and a half blocks, and two commas at every distance.
  const std::string plain(160, 'a');
  for (size_t p = 0; p < plain.size(); ++p) {
    std::string one = plain;
    one[p] = ',';
    ASSERT_TRUE(same_split(one, static_cast<int>(one.size()), FIELD_SLOTS, FIELD_SLOT_SIZE, ','));
    for (size_t q = p + 1; q < plain.size(); q += 7) {
      std::string two = one;
      two[q] = ',';
      ASSERT_TRUE(same_split(two, static_cast<int>(two.size()), FIELD_SLOTS, FIELD_SLOT_SIZE, ','));
    }
  }
  // Fields of 62 to 66 characters with spaces where the cut falls, and 63 to 66 fields.
  for (int n = 62; n <= 66; ++n) {
    for (int spaces = 0; spaces <= 3; ++spaces) {
      std::string body = "CS," + std::string(static_cast<size_t>(n - spaces), 'v') + std::string(static_cast<size_t>(spaces), ' ') + ",E";
      ASSERT_TRUE(same_split(body, static_cast<int>(body.size()), FIELD_SLOTS, FIELD_SLOT_SIZE, ','));
    }
    std::string many = "CS";
    for (int f = 1; f < n; ++f) many += "," + std::to_string(f);
    ASSERT_TRUE(same_split(many, static_cast<int>(many.size()), FIELD_SLOTS, FIELD_SLOT_SIZE, ','));
  }
  // The longest body, and one byte more (the block pass copies only frame-sized texts).
  for (int length : {FRAME_CAPACITY, FRAME_CAPACITY + 1}) {
    std::string body;
    while (static_cast<int>(body.size()) < length) body += random_body(rng, ',').substr(2);
    body.resize(static_cast<size_t>(length));
    body[0] = 'C';
    ASSERT_TRUE(same_split(body, length, FIELD_SLOTS, FIELD_SLOT_SIZE, ','));
  }
}

// The dispatcher's own field table, which rewrites only what a message changed, against the byte
// loop on a fresh table: after every message of a random stream the fields are the same bytes.
TEST(SplitFields, FieldTableMatchesTheByteLoopAcrossAStream) {
  clear_handlers();
  std::mt19937 rng(7);
  std::vector<char> bytes(static_cast<size_t>(FIELD_SLOTS) * FIELD_SLOT_SIZE);
  for (int i = 0; i < 4000; ++i) {
    const std::string body = random_body(rng, ',');
    // Padding that would show as text if the block pass read past the body.
    const std::string padded = body + std::string(FRAME_READ_PADDING, 'P');
    const int length = static_cast<int>(body.size());
    if (i % 2)
      process_padded_frame(padded.data(), length, '1');
    else
      process_frame(body.data(), length, '1');
    std::fill(bytes.begin(), bytes.end(), 0);
    split_fields_bytes(body.data(), length, FIELD_SLOTS, FIELD_SLOT_SIZE, bytes.data(), ',');
    for (int f = 0; f < FIELD_SLOTS; ++f)
      ASSERT_EQ(std::memcmp(message_field(f), bytes.data() + static_cast<size_t>(f) * FIELD_SLOT_SIZE, FIELD_SLOT_SIZE), 0)
          << "message " << i << " field " << f << ": \"" << body.substr(0, 200) << "\"";
  }
}

TEST_F(Dispatch, PlainFramesReachTheirHandlersWithFreshFields) {
  feed('1', "CS,KGHM,1,2,3,4,5,6");
  feed('1', "CS,PKN");  // fields 2.. of the message before must not show through
  feed('1', "HB");
  feed('1', "XX,unknown type");
  feed('4', "CS,wrong kind");
  feed('1', "T2,KGHM, 12.50 ,,100");
  feed('1', "CS,B," + std::string(40000, 'x') + ",C");  // longer than any frame the transport keeps
  EXPECT_EQ(g_seen, (std::vector<std::string>{"CS|KGHM|1|2|3|4|5|6", "CS|PKN", "HB", "T2|KGHM|12.50||100",
                                              "CS|B|" + std::string(FIELD_MAX_CHARS, 'x') + "|C"}));
  EXPECT_EQ(std::string(message_field(0)), "CS");
  EXPECT_STREQ(message_field(64), "");
  EXPECT_STREQ(message_field(-1), "");
}

TEST_F(Dispatch, RegistrationReplacesClearsAndRefusesServerMessages) {
  static int other_calls;
  other_calls = 0;
  register_handler("CS", [] { ++other_calls; });
  feed('1', "CS,A");
  register_handler("CS", nullptr);
  feed('1', "CS,B");
  register_handler("KO", record);
  feed('1', "KO,Hej##");
  register_handler("X", record);  // one character is no type
  feed('1', "X");
  EXPECT_EQ(other_calls, 1);
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(Dispatch, MarketLockHeldOnlyForHandlersThatAskForIt) {
  static std::vector<bool> lock_was_free;
  lock_was_free.clear();
  auto probe = [] {
    // try_lock from another thread: the handler's own thread may not probe a mutex it might hold.
    bool free = false;
    std::thread([&free] {
      if (market_lock().try_lock()) {
        free = true;
        market_lock().unlock();
      }
    }).join();
    lock_was_free.push_back(free);
  };
  register_handler("LS", probe, HandlerLock::market);
  register_handler("AH", probe, HandlerLock::none);
  feed('1', "LS");
  feed('1', "AH,1,Witaj");
  EXPECT_EQ(lock_was_free, (std::vector<bool>{false, true}));
}

struct ServerMessageCase {
  std::string body;
  bool skip;
  uint32_t last_before;
  const char* kept;  // the text kept and told; nullptr: nothing
  uint32_t last_after;
};

TEST_F(Dispatch, ServerMessages) {
  const ServerMessageCase cases[] = {
      {"KO,Przerwa##techniczna##17", false, 0, "Przerwa\r\ntechniczna\r\n", 17},
      {"KO,Przerwa##techniczna##17", true, 17, nullptr, 17},
      {"KO,Przerwa##techniczna##17", true, 5, "Przerwa\r\ntechniczna\r\n", 17},
      {"KO,Przerwa##techniczna##17", false, 17, "Przerwa\r\ntechniczna\r\n", 17},
      {"KO,Uwaga", false, 3, nullptr, 3},
      {"KO,Uwaga##", false, 3, nullptr, 3},
      {"KO,Uwaga####", false, 3, "Uwaga\r\n", 3},
      {"KO,A##B", false, 3, "A\r\nB", 3},
      {"KO,A##0", false, 3, "A\r\n", 3},
      {"KO,A##12x", false, 3, "A\r\n12x", 12},
      {"KO,###a", false, 3, "\r\n#a", 3},
      {"KO,##7", false, 0, "\r\n", 7},
      {"KO,", false, 3, nullptr, 3},
  };
  // The list always; a box only with "Komunikaty w okienkach", and then one that nobody waits for.
  for (const bool in_boxes : {false, true}) {
    for (const ServerMessageCase& c : cases) {
      SCOPED_TRACE(c.body + (in_boxes ? " in a box" : ""));
      headless::clear_boxes();
      server_messages_reset();
      g_settings.bMsgBoxes = in_boxes;
      g_settings.bSkipLastMsg = c.skip;
      g_settings.nLastMsg = c.last_before;
      feed('1', c.body);
      const std::vector<std::string> told = c.kept ? std::vector<std::string>{std::string("Komunikat:: ") + c.kept}
                                                   : std::vector<std::string>{};
      EXPECT_EQ(messages(), told);
      EXPECT_EQ(boxes(), in_boxes ? told : std::vector<std::string>{});
      for (int i = 0; i < headless::box_count(); ++i) {
        EXPECT_FALSE(headless::box_waited_at(i)) << "the network thread waited for a person";
        EXPECT_EQ(headless::box_flags_at(i), MB_ICONASTERISK | MB_TOPMOST);
      }
      EXPECT_EQ(g_settings.nLastMsg.load(), c.last_after);
    }
  }
  EXPECT_TRUE(g_seen.empty()) << "a server message reached the dispatch table";
}

TEST_F(Dispatch, SingleCompressedMessage) {
  std::string t2 = zlib_bytes("T2,KGHM,1");
  feed('2', t2);
  ASSERT_EQ(g_seen, std::vector<std::string>{"T2|KGHM|1"});
  // The rebuilt frame is split whole: field 0 is the outer header followed by the type.
  char field0[16];
  std::snprintf(field0, sizeof field0, "1%05zuT2", t2.size());
  EXPECT_STREQ(message_field(0), field0);

  feed('2', zlib_bytes("HB"));
  feed('2', zlib_bytes("KO,Hej##1"));
  // One inflated byte: the type must not pick up a byte of the message before.
  register_handler("T2", record);
  feed('2', zlib_bytes("T"));
  register_handler("OF", record);
  feed('2', zlib_bytes("O"));
  EXPECT_EQ(g_seen, (std::vector<std::string>{"T2|KGHM|1", "HB"}));
  EXPECT_EQ(messages(), std::vector<std::string>{"Komunikat:: Hej\r\n"});
  EXPECT_TRUE(boxes().empty());
}

struct BatchCase {
  const char* name;
  std::string inflated;
  std::vector<std::string> seen;
  std::vector<std::string> messages;
};

TEST_F(Dispatch, CompressedBatches) {
  const std::string three = frame('1', "HB") + frame('1', "T2,KGHM,5") + frame('1', "OF,PKN,1");
  const BatchCase cases[] = {
      {"three frames and five stray bytes", three + "12345", {"HB", "T2|KGHM|5", "OF|PKN|1"}, {}},
      {"seven stray bytes", three + "1000099", {"HB", "T2|KGHM|5", "OF|PKN|1"}, {}},
      {"length digits followed by body digits", frame('1', "0L,1") + frame('1', "HB"), {"0L|1", "HB"}, {}},
      {"inner length runs past the data", frame('1', "HB") + "100050T2,KGHM", {"HB"}, {}},
      {"negative inner length", "1-0001HB" + frame('1', "HB"), {}, {}},
      {"inner kind not checked", frame('9', "CS,X") + frame('1', "HB"), {"CS|X", "HB"}, {}},
      {"server message inside", frame('1', "KO,Hej##2##") + frame('1', "KO,##") + frame('1', "HB"),
       {"HB"}, {"Komunikat:: Hej\r\n"}},
  };
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_seen.clear();
    headless::clear_boxes();
    server_messages_reset();
    feed('3', zlib_bytes(c.inflated));
    EXPECT_EQ(g_seen, c.seen);
    EXPECT_EQ(messages(), c.messages);
    EXPECT_TRUE(boxes().empty());
  }
}

TEST_F(Dispatch, CompressedFramesThatDoNotInflateAreDropped) {
  std::string batch_exact, batch_over;
  for (int i = 0; i < 4096; ++i) batch_exact += "100002HB";  // exactly 32 768 bytes
  batch_over = batch_exact + "100002HB";
  std::string single_exact = "CS," + std::string(INFLATE_CAPACITY - 6 - 3, 'x');
  std::string valid = zlib_bytes(frame('1', "HB"));
  std::string bad = "not a zlib stream";
  std::string truncated = valid.substr(0, valid.size() - 3);

  feed('3', zlib_bytes(batch_over));
  feed('3', zlib_bytes(std::string(1 << 20, '\0')));  // a 1 MiB bomb
  feed('3', bad);
  feed('3', truncated);
  feed('2', bad);
  feed('2', zlib_bytes(single_exact + "x"));
  feed('2', "");
  EXPECT_TRUE(g_seen.empty());

  feed('3', zlib_bytes(batch_exact));
  EXPECT_EQ(g_seen.size(), 4096u);
  g_seen.clear();
  feed('2', zlib_bytes(single_exact));
  EXPECT_EQ(g_seen, std::vector<std::string>{"CS|" + std::string(FIELD_MAX_CHARS, 'x')});
}

}  // namespace
