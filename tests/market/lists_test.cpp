// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument list and the watch list: file images byte by byte, fallbacks for damaged files,
// the code indexes against plain scans, the user's commands, flash decay and subscriptions.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "model_fixture.h"
#include "frontends/headless/headless.h"
#include "util/file.h"
#include "util/name_match.h"
#include "util/text.h"

using namespace model_test;

namespace {

using Bytes = std::vector<unsigned char>;

void put_text(Bytes& b, size_t at, const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) b[at + i] = static_cast<unsigned char>(s[i]);
}
void put_u32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

void write_bytes(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// One watch slot as the file holds it: names, offer lines, pin bit; run-time fields as given.
Bytes watch_slot(const std::string& code, const std::string& name, uint8_t lines, bool pin) {
  Bytes b(212, 0);
  put_text(b, 0, code);
  put_text(b, 64, name);
  b[128] = lines;
  b[163] = pin ? 1 : 0;
  return b;
}

std::vector<std::string> watched_codes() {
  MarketGuard guard(market_lock());
  std::vector<std::string> out;
  for (int i = 0; watch_entry_at(i); ++i) out.push_back(watch_entry_at(i)->short_name);
  return out;
}

class ListsTest : public ModelTest {};

// Three entries, the third pinned, with stale run-time state: loading resets that state, sorts the
// pinned one first, and saving writes the exact image back.
TEST_F(ListsTest, WatchFileLoadsResetsSortsAndSavesByteForByte) {
  Bytes file;
  Bytes a = watch_slot("PKOBP", "PKO BP SA", 2, false);
  Bytes b = watch_slot("ALIOR", "Alior Bank", 0, false);
  Bytes c = watch_slot("EURUSD", "Euro/Dolar", 5, true);
  for (Bytes* s : {&a, &b, &c}) {
    Bytes& x = *s;
    x[129] = 0xFF;             // watch_flags
    x[130] = 9;                // row_flash
    x[131] = 200;              // price_flash
    x[140] = 16;               // a book marker
    put_u32(x, 164, 0x1234);   // trades_handle
    put_u32(x, 168, 0x5678);   // trades
    put_u32(x, 172, 50);       // trades_capacity
    put_u32(x, 176, 77);       // trades_count
    put_u32(x, 180, 3);        // chart_scroll
    put_u32(x, 184, 5);        // last_trade_no
    put_u32(x, 188, 6);        // last_store_clock
    x[192] = 9;                // price_decimals
    x[193] = 1;                // history_pending
    x[195] = 0;                // list_follow
    put_u32(x, 196, 11);       // list_count_seen: kept
    put_u32(x, 200, 12);       // list_first
    put_u32(x, 204, 13);       // list_first_max: kept
    put_u32(x, 208, 14);       // last_trade_time
    file.insert(file.end(), x.begin(), x.end());
  }
  write_bytes(folder + "PWWal.dat", file);
  ASSERT_EQ(load_lists(), 0);
  EXPECT_EQ(watched_codes(), (std::vector<std::string>{"EURUSD", "ALIOR", "PKOBP"}));

  ASSERT_EQ(save_lists(), 0);
  // Every slot, free ones too, gets list_follow 1 and its decimals on load.
  Bytes expected(54272, 0);
  for (int i = 3; i < 256; ++i) expected[i * 212 + 192] = 2, expected[i * 212 + 195] = 1;
  struct Row {
    Bytes slot;
    uint8_t decimals;
  } rows[] = {{watch_slot("EURUSD", "Euro/Dolar", 5, true), 4},
              {watch_slot("ALIOR", "Alior Bank", 0, false), 2},
              {watch_slot("PKOBP", "PKO BP SA", 2, false), 2}};
  for (int i = 0; i < 3; ++i) {
    Bytes& s = rows[i].slot;
    s[192] = rows[i].decimals;
    s[195] = 1;
    put_u32(s, 196, 11);
    put_u32(s, 204, 13);
    std::copy(s.begin(), s.end(), expected.begin() + i * 212);
  }
  Bytes got = read_bytes(folder + "PWWal.dat");
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "byte " << i;
}

// The built-in instrument and a record whose 60-character market code is cut to 47 characters:
// "PWIns.dat" holds exactly these bytes and loads back.
TEST_F(ListsTest, InstrumentFileHoldsRawRecords) {
  ASSERT_EQ(instrument_count(), 1);
  const std::string market60(60, 'm');
  feed("LS");
  feed("0L,WIG,PL9999999995,IB,WIG,gpw,00I");
  feed("0L,KGHM,PLKGHM000017,IB,KGHM Polska Miedz SA," + market60 + ",01A");
  feed("LE");

  Bytes expected(2 * 408, 0);
  put_text(expected, 0, "WIG");
  put_text(expected, 32, "PL9999999995");
  put_text(expected, 64, "IB");
  put_text(expected, 72, "00I");
  put_text(expected, 80, "WIG");
  put_text(expected, 144, "gpw");
  put_text(expected, 408 + 0, "KGHM");
  put_text(expected, 408 + 32, "PLKGHM000017");
  put_text(expected, 408 + 64, "IB");
  put_text(expected, 408 + 72, "01A");
  put_text(expected, 408 + 80, "KGHM Polska Miedz SA");
  put_text(expected, 408 + 144, std::string(47, 'm'));
  EXPECT_EQ(read_bytes(folder + "PWIns.dat"), expected);

  // The built-in record is the same image as the server's "WIG" above.
  close_lists();
  std::remove((folder + "PWIns.dat").c_str());
  EXPECT_EQ(load_lists(), 0);
  EXPECT_EQ(save_lists(), 0);
  EXPECT_EQ(read_bytes(folder + "PWIns.dat"), Bytes(expected.begin(), expected.begin() + 408));

  write_bytes(folder + "PWIns.dat", expected);
  EXPECT_EQ(load_lists(), 0);
  MarketGuard guard(market_lock());
  ASSERT_EQ(instrument_count(), 2);
  EXPECT_EQ(std::string(find_instrument("KGHM")->market), std::string(47, 'm'));
}

std::atomic<int> g_allocations_left{-1};  // below 0: no limit
void* rationed_realloc(void* block, std::size_t size) {
  if (g_allocations_left.load() == 0) return nullptr;
  if (g_allocations_left.load() > 0) --g_allocations_left;
  return std::realloc(block, size);
}

// Memory running out at each allocation of a save or a load: the call fails, a failed save leaves
// both files as the last save wrote them, a load with no memory for its first copy keeps both lists,
// and a load with no memory for the instrument list leaves that list unusable, so it is not saved.
TEST_F(ListsTest, LoadAndSaveWithoutMemoryFailAndKeepTheOldData) {
  serve_list({"KGHM", "PKN"});
  ASSERT_EQ(add_watch_entry("KGHM", "KGHM SA"), 1);
  ASSERT_EQ(save_lists(), 0);
  const Bytes watch_file = read_bytes(folder + "PWWal.dat");
  const Bytes instrument_file = read_bytes(folder + "PWIns.dat");
  ASSERT_EQ(add_watch_entry("PKN", "PKN SA"), 1);  // what a save that went through would write

  for (int allowed : {0, 1}) {
    g_allocations_left = allowed;
    set_market_allocator(rationed_realloc);
    EXPECT_EQ(save_lists(), -1) << allowed;
    set_market_allocator(nullptr);
    EXPECT_EQ(read_bytes(folder + "PWWal.dat"), watch_file) << allowed;
    EXPECT_EQ(read_bytes(folder + "PWIns.dat"), instrument_file) << allowed;
  }

  g_allocations_left = 0;
  set_market_allocator(rationed_realloc);
  EXPECT_EQ(load_lists(), -1);
  set_market_allocator(nullptr);
  EXPECT_EQ(watched_codes(), (std::vector<std::string>{"KGHM", "PKN"}));
  {
    MarketGuard guard(market_lock());
    EXPECT_EQ(instrument_count(), 2);
    EXPECT_NE(find_instrument("PKN"), nullptr);
  }

  g_allocations_left = 1;
  set_market_allocator(rationed_realloc);
  EXPECT_EQ(load_lists(), -1);
  set_market_allocator(nullptr);
  EXPECT_EQ(watched_codes(), (std::vector<std::string>{"KGHM"}));
  {
    MarketGuard guard(market_lock());
    EXPECT_EQ(instrument_count(), 0);
    EXPECT_EQ(find_instrument("PKN"), nullptr);
  }
  EXPECT_EQ(save_lists(), 0);
  EXPECT_EQ(read_bytes(folder + "PWIns.dat"), instrument_file);
}

TEST_F(ListsTest, DamagedFilesFallBackWithoutHarm) {
  struct Case {
    const char* what;
    Bytes watch;              // empty vector: no file
    std::vector<std::string> codes;
    Bytes instruments;        // empty vector: no file
    std::vector<std::string> instrument_codes;
  };
  auto slots = [](std::initializer_list<std::string> codes) {
    Bytes out;
    for (const std::string& c : codes) {
      Bytes s = watch_slot(c, c + " full", 0, false);
      out.insert(out.end(), s.begin(), s.end());
    }
    return out;
  };
  auto records = [](std::initializer_list<std::pair<std::string, std::string>> rs) {
    Bytes out;
    for (auto& [code, name] : rs) {
      Bytes r(408, 0);
      put_text(r, 0, code);
      put_text(r, 80, name);
      out.insert(out.end(), r.begin(), r.end());
    }
    return out;
  };
  Bytes unterminated_watch(212, 'A');
  Bytes unterminated_ins(408, 'X');
  Bytes gap = slots({"AAA", "", "CCC"});
  Bytes many;
  for (int i = 0; i < 300; ++i) {
    Bytes s = watch_slot("W" + std::to_string(1000 + i), "x", 0, false);
    many.insert(many.end(), s.begin(), s.end());
  }
  Bytes big_lines = slots({"KGHM"});
  big_lines[128] = 200;
  std::vector<std::string> many_codes;
  for (int i = 0; i < 256; ++i) many_codes.push_back("W" + std::to_string(1000 + i));
  Case cases[] = {
      {"no files", {}, {}, {}, {"WIG"}},
      {"sizes not whole records", Bytes(211, 1), {}, Bytes(407, 1), {"WIG"}},
      {"empty files", Bytes{}, {}, Bytes{}, {"WIG"}},
      {"three slots", slots({"AAA", "BBB", "CCC"}), {"AAA", "BBB", "CCC"}, records({{"KGHM", "K"}}), {"KGHM"}},
      {"free slot ends the list", gap, {"AAA"}, records({{"A", "a"}, {"B", ""}, {"C", "c"}}), {"A"}},
      {"more than 256 slots", many, many_codes, {}, {"WIG"}},
      {"texts without terminator", unterminated_watch, {std::string(63, 'A')}, unterminated_ins,
       {std::string(31, 'X')}},
      {"too many offer lines", big_lines, {"KGHM"}, {}, {"WIG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove((folder + "PWWal.dat").c_str());
    std::remove((folder + "PWIns.dat").c_str());
    bool empty_files = std::string(c.what) == "empty files";
    if (!c.watch.empty() || empty_files) write_bytes(folder + "PWWal.dat", c.watch);
    if (!c.instruments.empty() || empty_files) write_bytes(folder + "PWIns.dat", c.instruments);
    EXPECT_EQ(load_lists(), 0);
    EXPECT_EQ(watched_codes(), c.codes);
    MarketGuard guard(market_lock());
    std::vector<std::string> ins;
    for (int i = 0; instrument_at(i); ++i) ins.push_back(instrument_at(i)->short_name);
    EXPECT_EQ(ins, c.instrument_codes);
    EXPECT_LE(offer_lines_of("KGHM"), 5);
    for (int i = 0; i < 256; ++i) EXPECT_TRUE(watch_entry_at(i) || !g_watch.slots[i].short_name[0]);
  }
}

// A watch file one byte short is the user's list with a cut: its whole slots are taken, and the
// first save keeps the file as it was in "PWWal.dat.bad" and says so once; so for "PWIns.dat".
TEST_F(ListsTest, DamagedFilesAreKeptBesideAndTheirWholeSlotsTaken) {
  Bytes watch;
  for (const char* code : {"CCC", "AAA", "BBB"}) {
    Bytes slot = watch_slot(code, std::string(code) + " full", 2, false);
    watch.insert(watch.end(), slot.begin(), slot.end());
  }
  watch.pop_back();
  Bytes instruments(408 * 2 + 5, 0);
  put_text(instruments, 0, "KGHM");
  put_text(instruments, 80, "KGHM SA");
  write_bytes(folder + "PWWal.dat", watch);
  write_bytes(folder + "PWIns.dat", instruments);
  static const FileHooks hooks = {[](const char* text, bool error) {
    platform_message_box(text, "Qel v2.15", error ? MB_ICONHAND : MB_ICONEXCLAMATION);
  }};
  set_file_hooks(&hooks);
  headless::clear_boxes();
  EXPECT_EQ(load_lists(), 0);
  EXPECT_EQ(watched_codes(), (std::vector<std::string>{"AAA", "CCC"}));
  EXPECT_EQ(offer_lines_of("AAA"), 2);
  EXPECT_EQ(headless::box_count(), 0) << "nothing is said until the file would be replaced";

  ASSERT_EQ(save_lists(), 0);
  ASSERT_EQ(save_lists(), 0);
  set_file_hooks(nullptr);
  EXPECT_EQ(read_bytes(folder + "PWWal.dat.bad"), watch);
  EXPECT_EQ(read_bytes(folder + "PWIns.dat.bad"), instruments);
  Bytes saved = read_bytes(folder + "PWWal.dat");
  ASSERT_EQ(saved.size(), 54272u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved.data())), "AAA");
  ASSERT_EQ(headless::box_count(), 2);
  EXPECT_EQ(std::string(headless::box_at(0)),
            "Qel v2.15: "_pl + std::string("Plik PWWal.dat był uszkodzony; zachowano go jako PWWal.dat.bad."_pl));
  EXPECT_EQ(std::string(headless::box_at(1)),
            "Qel v2.15: "_pl + std::string("Plik PWIns.dat był uszkodzony; zachowano go jako PWIns.dat.bad."_pl));
}

// A watch file that is there but cannot be read is not damaged: the load says why, the list starts
// empty, and saves leave the file alone for the run; once readable it is saved again. Root reads
// any mode, so there only a link loop in the file's place makes the read fail.
TEST_F(ListsTest, UnreadableWatchFileIsToldAndNotReplaced) {
  static const FileHooks hooks = {[](const char* text, bool error) {
    platform_message_box(text, "Qel v2.15", error ? MB_ICONHAND : MB_ICONEXCLAMATION);
  }};
  const std::string path = folder + "PWWal.dat";
  struct Row {
    const char* what;
    bool loop;  // else a file of mode 000
    const char* reason;
  } rows[] = {
      {"a link loop", true, "błąd systemu plików"_pl},
      {"mode 000", false, "brak uprawnień"_pl},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (!r.loop && geteuid() == 0) continue;
    if (r.loop) {
      ASSERT_EQ(symlink("PWWal.dat", path.c_str()), 0);
    } else {
      write_bytes(path, watch_slot("OLD", "OLD full", 0, false));
      ASSERT_EQ(chmod(path.c_str(), 0), 0);
    }
    set_file_hooks(&hooks);
    headless::clear_boxes();
    EXPECT_EQ(load_lists(), 0);
    EXPECT_EQ(watched_codes(), std::vector<std::string>{});
    ASSERT_EQ(headless::box_count(), 1);
    EXPECT_EQ(std::string(headless::box_at(0)),
              "Qel v2.15: "_pl + std::string("Nie można odczytać pliku PWWal.dat: "_pl) + r.reason + ".");
    EXPECT_EQ(save_lists(), -1);
    EXPECT_EQ(headless::box_count(), 1) << "the save leaves the file alone without a second box";
    set_file_hooks(nullptr);
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(r.loop ? S_ISLNK(st.st_mode) : st.st_size == 212, true) << "the file is as it was";
    EXPECT_EQ(read_bytes(folder + "PWIns.dat").size(), 408u) << "the other list is saved";
    EXPECT_NE(access((path + ".bad").c_str(), F_OK), 0) << "nothing is called damaged";

    ASSERT_EQ(unlink(path.c_str()), 0);
    write_bytes(path, watch_slot("AAA", "AAA full", 0, false));
    EXPECT_EQ(load_lists(), 0);
    EXPECT_EQ(save_lists(), 0);
    EXPECT_EQ(read_bytes(path).size(), 54272u) << "readable again, saved again";
    std::remove(path.c_str());
  }
}

TEST_F(ListsTest, ListGrowsPastTheFileAndKeepsRepeatsApart) {
  feed("LS");
  for (int i = 0; i < 250; ++i) feed("0L,C" + std::to_string(i) + ",PL,IB,Name,gpw,01A");
  feed("0L,C7,PL,IB,Name,gpw,01A");        // the same five texts: not added
  feed("0L,C7,PL,IB,Other name,gpw,01A");  // same code, other name: added after the first
  feed("LE");
  MarketGuard guard(market_lock());
  EXPECT_EQ(instrument_count(), 251);
  EXPECT_EQ(find_instrument("C7"), instrument_at(7));
  EXPECT_STREQ(instrument_at(250)->full_name, "Other name");
  EXPECT_EQ(g_instruments.capacity % 100, 0u);
}

// The index answers exactly what a scan of the list answers: repeated codes, "LS" in between,
// growth, a reload, codes too long for a record.
TEST_F(ListsTest, IndexAgreesWithScans) {
  std::mt19937 rng(7);
  std::vector<std::string> probes = {"", std::string(31, 'Q'), std::string(40, 'Q'), "nothing"};
  auto check = [&] {
    MarketGuard guard(market_lock());
    for (const std::string& p : probes) {
      ASSERT_EQ(find_instrument(p.c_str()), find_instrument_linear(p.c_str())) << p;
      ASSERT_EQ(find_watch_entry(p.c_str()), find_watch_entry_linear(p.c_str())) << p;
    }
  };
  for (int round = 0; round < 3; ++round) {
    feed("LS");
    for (int i = 0; i < 400; ++i) {
      std::string code = "K" + std::to_string(rng() % 60);
      if (i % 50 == 0) code = std::string(31, 'Q');
      probes.push_back(code);
      feed("0L," + code + ",PL,IB,N" + std::to_string(rng() % 3) + ",gpw,01A");
      if (i % 97 == 0) check();
    }
    feed("LE");
    check();
    for (int i = 0; i < 40; ++i) {
      std::string code = "K" + std::to_string(rng() % 60);
      switch (rng() % 4) {
        case 0: add_watch_entry(code.c_str(), "x"); break;
        case 1: remove_watch_entry(code.c_str()); break;
        case 2: move_watch_entry(code.c_str(), rng() % 2); break;
        case 3: sort_watch_list(); break;
      }
    }
    check();
    EXPECT_EQ(load_lists(), 0);
    check();
  }
}

TEST_F(ListsTest, AddingInsertsByNameSelectsAndSubscribes) {
  serve_list({"ALFA", "BETA", "KGHM", "ABC", "AMBER"});
  add_watch_entry("BETA", "Beta SA");
  add_watch_entry("ALFA", "Alfa SA");
  EXPECT_EQ(take_sent(), (std::vector<std::string>{"S+,BETA,gpw", "S+,ALFA,gpw"}));
  EXPECT_EQ(add_watch_entry("AMBER", "Amber"), 1);
  EXPECT_EQ(watched_codes(), (std::vector<std::string>{"ALFA", "AMBER", "BETA"}));
  EXPECT_EQ(selected_watch_slot(), 1);
  add_watch_entry("ABC", "Abc");  // sorts before ALFA
  EXPECT_EQ(watched_codes(), (std::vector<std::string>{"ABC", "ALFA", "AMBER", "BETA"}));
  EXPECT_EQ(selected_watch_slot(), 0);

  // Full-name mode orders by the full name instead.
  g_settings.wNameMode = 0;
  add_watch_entry("KGHM", "Aaa first by name");
  EXPECT_EQ(watched_codes()[0], "KGHM");

  // Unknown to the instrument list, or no session: added, nothing sent.
  take_sent();
  g_ready = 0;
  EXPECT_EQ(add_watch_entry("ZZZ1", "z"), 1);
  g_ready = 1;
  EXPECT_EQ(add_watch_entry("ZZZ2", "z"), 1);
  EXPECT_TRUE(take_sent().empty());
  EXPECT_EQ(headless::box_count(), 0);
  EXPECT_EQ(add_watch_entry("", "empty"), 0);
}

TEST_F(ListsTest, RefusalsShowTheirBoxAfterUnlocking) {
  add_watch_entry("KGHM", "KGHM");
  headless::clear_boxes();
  EXPECT_EQ(add_watch_entry("KGHM", "again"), 0);
  ASSERT_EQ(headless::box_count(), 1);
  EXPECT_EQ(std::string(headless::box_at(0)), std::string("KGHM: ") + "Walor już jest na liście."_pl);
  EXPECT_EQ(headless::box_flags_at(0) & MB_ICONASTERISK, unsigned{MB_ICONASTERISK});
  EXPECT_TRUE(market_lock().try_lock());  // the box did not leave the lock taken
  market_lock().unlock();

  for (int i = 1; i < 256; ++i) ASSERT_EQ(add_watch_entry(("W" + std::to_string(i)).c_str(), "w"), 1);
  headless::clear_boxes();
  EXPECT_EQ(add_watch_entry("ONEMORE", "x"), 0);
  ASSERT_EQ(headless::box_count(), 1);
  EXPECT_EQ(std::string(headless::box_at(0)), std::string("Qel v2.15: ") + "Lista jest już pełna"_pl);
  EXPECT_EQ(headless::box_flags_at(0) & MB_ICONHAND, unsigned{MB_ICONHAND});
  EXPECT_EQ(watched_codes().size(), 256u);
}

// The restarting bubble sort and pinned moves exactly as described, for comparison.
std::vector<int> reference_order(const std::vector<std::string>& keys, const std::vector<bool>& pins) {
  std::vector<int> o(keys.size());
  for (size_t i = 0; i < o.size(); ++i) o[i] = static_cast<int>(i);
  auto bubble = [&](size_t n) {
    for (bool swapped = true; swapped;) {
      swapped = false;
      for (size_t i = 0; i + 1 < n; ++i)
        if (compare_names(keys[o[i]].c_str(), keys[o[i + 1]].c_str()) == -1) {
          std::swap(o[i], o[i + 1]);
          swapped = true;
          break;
        }
    }
  };
  bubble(o.size());
  for (;;) {
    size_t i = 1;
    while (i < o.size() && !(pins[o[i]] && !pins[o[i - 1]])) ++i;
    if (i >= o.size()) break;
    int moved = o[i];
    o.erase(o.begin() + static_cast<long>(i));
    o.insert(o.begin(), moved);
  }
  size_t p = 0;
  while (p < o.size() && pins[o[p]]) ++p;
  bubble(p);
  return o;
}

TEST_F(ListsTest, SortingPutsPinnedFirstEachGroupByName) {
  add_watch_entry("ALFA", "a");
  add_watch_entry("ZETA", "z");
  add_watch_entry("MIDI", "m");
  {
    MarketGuard guard(market_lock());
    find_watch_entry("ZETA")->pin_flags = WATCH_PINNED;
  }
  add_watch_entry("BETA", "b");  // selects BETA (slot 1)
  sort_watch_list();
  EXPECT_EQ(watched_codes(), (std::vector<std::string>{"ZETA", "ALFA", "BETA", "MIDI"}));
  EXPECT_EQ(selected_watch_slot(), 2);  // the selection follows its entry

  // Random lists in full-name mode (mixed case, Polish letters, empty names) against the
  // described procedure.
  std::mt19937 rng(11);
  const char* parts[] = {"a", "B", "b", "\xA5", "z", "", "Ab", "aB"};
  for (int round = 0; round < 30; ++round) {
    for (const std::string& c : watched_codes()) remove_watch_entry(c.c_str());
    g_settings.wNameMode = 1;
    int n = 1 + static_cast<int>(rng() % 40);
    std::vector<std::string> keys;
    std::vector<bool> pins;
    for (int i = 0; i < n; ++i) {
      char code[8];
      std::snprintf(code, sizeof code, "C%03d", i);
      std::string name = std::string(parts[rng() % 8]) + parts[rng() % 8];
      add_watch_entry(code, name.c_str());
    }
    std::vector<std::string> codes = watched_codes();
    {
      MarketGuard guard(market_lock());
      for (int i = 0; i < n; ++i) {
        WatchEntry* e = watch_entry_at(i);
        e->pin_flags = rng() % 4 == 0 ? WATCH_PINNED : 0;
        keys.push_back(e->full_name);
        pins.push_back(e->pin_flags != 0);
      }
    }
    g_settings.wNameMode = 0;
    sort_watch_list();
    std::vector<std::string> want;
    for (int i : reference_order(keys, pins)) want.push_back(codes[i]);
    ASSERT_EQ(watched_codes(), want) << "round " << round;
  }
  g_settings.wNameMode = 1;
}

TEST_F(ListsTest, RemovingAndMovingKeepTheListAPrefix) {
  serve_list({"AAA", "BBB", "CCC"});
  for (const char* c : {"AAA", "BBB", "CCC"}) add_watch_entry(c, c);
  take_sent();
  struct Step {
    const char* op;
    const char* code;
    int result;
    std::vector<std::string> after;
  } steps[] = {
      {"up", "AAA", 0, {"AAA", "BBB", "CCC"}},
      {"down", "CCC", 0, {"AAA", "BBB", "CCC"}},
      {"down", "AAA", 1, {"BBB", "AAA", "CCC"}},
      {"up", "CCC", 1, {"BBB", "CCC", "AAA"}},
      {"remove", "CCC", 1, {"BBB", "AAA"}},
      {"remove", "CCC", 0, {"BBB", "AAA"}},
      {"up", "nothing", 0, {"BBB", "AAA"}},
  };
  for (const Step& s : steps) {
    std::string op = s.op;
    int r = op == "remove" ? remove_watch_entry(s.code) : move_watch_entry(s.code, op == "up");
    EXPECT_EQ(r, s.result) << op << " " << s.code;
    EXPECT_EQ(watched_codes(), s.after) << op << " " << s.code;
  }
  EXPECT_EQ(take_sent(), (std::vector<std::string>{"S-,CCC,gpw"}));
  MarketGuard guard(market_lock());
  EXPECT_EQ(find_watch_entry("AAA"), watch_entry_at(1));
}

TEST_F(ListsTest, FlashesFadeInSixteenTicks) {
  add_watch_entry("KGHM", "k");
  add_watch_entry("PKN", "p");
  {
    MarketGuard guard(market_lock());
    WatchEntry* e = find_watch_entry("KGHM");
    e->row_flash = FLASH_UP;
    e->price_flash = FLASH_UP;
    e->book_flash[0] = FLASH_DOWN;
    e->book_flash[29] = FLASH_UP;
    find_watch_entry("PKN")->price_flash = FLASH_DOWN;
  }
  for (int t = 1; t <= 16; ++t) {
    decay_flashes();
    MarketGuard guard(market_lock());
    const WatchEntry* e = find_watch_entry("KGHM");
    int up = 16 - t, down = t == 16 ? 0 : 240 + t;
    ASSERT_EQ(e->row_flash, up);
    ASSERT_EQ(e->price_flash, up);
    ASSERT_EQ(e->book_flash[29], up);
    ASSERT_EQ(e->book_flash[0], down) << t;
    ASSERT_EQ(find_watch_entry("PKN")->price_flash, down);
    // While a marker lasts its value tells the direction.
    if (t < 16) {
      ASSERT_TRUE(e->book_flash[0] > 128 && e->price_flash >= 1 && e->price_flash <= 128);
    }
  }
}

TEST(PriceDecimals, ByCodeAndName) {
  struct Case {
    const char* code;
    const char* name;
    int decimals;
  } cases[] = {
      {"FW20M08", nullptr, 0}, {"eurpln", nullptr, 4}, {"KGHM", nullptr, 2}, {"KGHM", "EURUSD", 4},
      {"FW2", "EURUSD", 0},    {"CHFJPY", "x", 4},     {"EURPLNX", nullptr, 2}, {"", nullptr, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(price_decimals_of(c.code, c.name), c.decimals) << c.code;
}

// After "LE" an entry whose last trade was stored 10 minutes ago resumes with "SA" and keeps its
// trades; one stored 20 minutes ago starts again with "S+" and loses them.
TEST_F(ListsTest, ListEndResumesRecentEntriesOnly) {
  serve_list({"KGHM", "PKN"});
  watch_with_history("KGHM");
  watch_with_history("PKN");
  g_now = 1200000000;
  feed("T2,KGHM,093015,20080111,41,110.50,100,0,0,0,0,0");
  g_now = 1200000000 - 600;
  feed("T2,PKN,093016,20080111,7,50.00,100,0,0,0,0,0");
  g_now = 1200000000 + 600;
  take_sent();
  feed("LS");
  feed("0L,KGHM,PLKGHM,IB,KGHM SA,gpw,01A");
  feed("0L,PKN,PLPKN,IB,PKN SA,gpw,01A");
  feed("LE");
  EXPECT_EQ(take_sent(), (std::vector<std::string>{"SA,KGHM,42,gpw,20080111", "S+,PKN,gpw"}));
  MarketGuard guard(market_lock());
  const WatchEntry* kghm = find_watch_entry("KGHM");
  const WatchEntry* pkn = find_watch_entry("PKN");
  EXPECT_EQ(kghm->trades_count, 1u);
  EXPECT_NE(trades_of(kghm), nullptr);
  EXPECT_EQ(trades_of(pkn), nullptr);
  EXPECT_EQ(pkn->watch_flags, 0);
  EXPECT_TRUE(g_list_marks.complete);
}

}  // namespace
