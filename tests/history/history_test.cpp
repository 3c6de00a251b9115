// SPDX-License-Identifier: GPL-3.0-or-later
// The history database on a real file: a session's trades written and read back, a repeated
// download written once, daily bars at the session's end and at program end, retention, a damaged
// file kept aside, a full disk, and kills of a writing process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frontends/headless/headless.h"
#include "history/history.h"
#include "market/model_fixture.h"

using namespace model_test;

namespace {

// "HY" of code: trade no, time 09:00:00 + no seconds on 2008-01-11, price 100.00 + no groszy.
std::string hy(const std::string& code, int no) {
  const int s = 9 * 3600 + no;
  char text[128];
  std::snprintf(text, sizeof text, "HY,%s,%d,%02d%02d%02d,20080111,%d.%02d,%d,0", code.c_str(), no, s / 3600,
                s / 60 % 60, s % 60, 100 + no / 100, no % 100, no);
  return text;
}

// "T3" of code, as hy, with the day's open, extremes and totals.
std::string t3(const std::string& code, int no) {
  const int s = 9 * 3600 + no;
  char text[160];
  std::snprintf(text, sizeof text, "T3,%s,%02d%02d%02d,20080111,%d,%d.%02d,%d,%d,%d,%d,120.00,90.00,95.00",
                code.c_str(), s / 3600, s / 60 % 60, s % 60, no, 100 + no / 100, no % 100, no, no, 7000 + no, 50000 + no);
  return text;
}

// One SQL count on the file, through a connection of the test's own.
int64_t count_rows(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  int64_t n = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return n;
}

std::string integrity_of(const std::string& file) {
  sqlite3* db = nullptr;
  std::string out = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

// The trades the file holds, by the counts of its blocks.
constexpr const char* STORED_TRADES = "SELECT SUM(count) FROM trade_blocks";

class HistoryTest : public ModelTest {
 protected:
  std::string db = folder + HISTORY_FILE;

  void SetUp() override {
    ModelTest::SetUp();
    headless::clear_boxes();
    serve_list({"KGHM", "PKN", "CDR"});
  }
  void TearDown() override {
    history_close();
    ModelTest::TearDown();
  }
  std::vector<TradeEntry> stored(const char* code) {
    MarketGuard guard(market_lock());
    std::vector<TradeEntry> out;
    const WatchEntry* e = find_watch_entry(code);
    for (int i = 0; const TradeEntry* t = trade_at(e, i, false, nullptr); ++i) out.push_back(*t);
    return out;
  }
  std::vector<TradeEntry> read_back(const char* code, uint32_t from = 0, uint32_t to = 0xFFFFFFFFu) {
    std::vector<TradeEntry> out(1 << 20);
    const int n = history_trades(code, from, to, out.data(), static_cast<int>(out.size()));
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
  }
  std::vector<DayBar> bars(const char* code) {
    std::vector<DayBar> out(100);
    const int n = history_day_bars(code, 0, 99999999, out.data(), 100);
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
  }
};

bool same(const TradeEntry& a, const TradeEntry& b) {
  return a.time == b.time && a.trade_no == b.trade_no && a.price == b.price && a.price_x == b.price_x &&
         a.volume == b.volume && a.open_interest == b.open_interest;
}

// A download, then live trades: what the database gives back is what the store holds. The program
// started again the same day downloads the day again: nothing is written twice.
TEST_F(HistoryTest, SessionTradesReadBackEqualAndADownloadIsWrittenOnce) {
  ASSERT_EQ(history_open(folder.c_str()), HistoryOpen::opened);
  watch_with_history("KGHM", 600);
  for (int i = 1; i <= 600; ++i) feed(hy("KGHM", i));
  feed("HE,KGHM");
  for (int i = 601; i <= 1000; ++i) feed(t3("KGHM", i));
  ASSERT_EQ(history_flush(), 0);
  const std::vector<TradeEntry> memory = stored("KGHM");
  ASSERT_EQ(memory.size(), 1000u);
  std::vector<TradeEntry> disk = read_back("KGHM");
  ASSERT_EQ(disk.size(), memory.size());
  for (size_t i = 0; i < disk.size(); ++i) ASSERT_TRUE(same(disk[i], memory[i])) << "trade " << i;
  // A time window: [from, to) of the trades' own times.
  disk = read_back("KGHM", memory[99].time, memory[200].time);
  ASSERT_EQ(disk.size(), 101u);
  EXPECT_EQ(disk.front().trade_no, 100u);
  EXPECT_EQ(disk.back().trade_no, 200u);
  EXPECT_EQ(read_back("PKN").size(), 0u);
  EXPECT_EQ(read_back("NONE").size(), 0u);

  history_close();
  forget_stored_trades();
  ASSERT_EQ(history_open(folder.c_str()), HistoryOpen::opened);
  watch_with_history("KGHM", 1000);
  for (int i = 1; i <= 1000; ++i) feed(hy("KGHM", i));
  feed("HE,KGHM");
  feed(t3("KGHM", 1001));
  ASSERT_EQ(history_flush(), 0);
  EXPECT_EQ(count_rows(db, STORED_TRADES), 1001);
  EXPECT_EQ(read_back("KGHM").size(), 1001u);
  EXPECT_EQ(history_stats().dropped, 0u);
}

// Live trades stored before the day's download (the program started late in the session): the
// download's earlier trades come after them in the file, in blocks of their own, and are read back
// in order, each once. Blocks end within a page, so a day of 4 000 trades takes several.
TEST_F(HistoryTest, EarlierTradesStoredLaterReadBackInOrder) {
  ASSERT_EQ(history_open(folder.c_str()), HistoryOpen::opened);
  auto trade = [](uint32_t no) { return TradeEntry{1200042000u + no, no, static_cast<int32_t>(10000 + no % 37), 255, no, 0}; };
  for (uint32_t no = 3001; no <= 4000; ++no) history_note_trade("KGHM", trade(no));
  ASSERT_EQ(history_flush(), 0);
  for (uint32_t no = 1; no <= 3500; ++no) history_note_trade("KGHM", trade(no));
  history_note_trade("PKN", trade(7));
  ASSERT_EQ(history_flush(), 0);
  const std::vector<TradeEntry> disk = read_back("KGHM");
  ASSERT_EQ(disk.size(), 4000u);
  for (uint32_t i = 0; i < 4000; ++i) ASSERT_TRUE(same(disk[i], trade(i + 1))) << i;
  EXPECT_EQ(count_rows(db, STORED_TRADES), 4001);
  EXPECT_GT(count_rows(db, "SELECT COUNT(*) FROM trade_blocks WHERE instrument = (SELECT id FROM instruments WHERE code = 'KGHM')"), 2);
  // A window of the first trades only, and one that ends where the stored trades begin.
  EXPECT_EQ(read_back("KGHM", 0, 1200042000u + 11).size(), 10u);
  EXPECT_EQ(read_back("KGHM", 0, 1200042001u).size(), 0u);
}

// A file of the earlier form, a row a trade in "trades", is read at open into blocks: every trade
// there as it was, the old table gone.
TEST_F(HistoryTest, TradesOfAnEarlierFileMoveIntoBlocks) {
  sqlite3* old = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &old), SQLITE_OK);
  std::string sql =
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE instruments(id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE);"
      "CREATE TABLE trades(instrument INTEGER NOT NULL, day INTEGER NOT NULL,"
      " trade_no INTEGER NOT NULL, time INTEGER NOT NULL, price INTEGER NOT NULL, price_x INTEGER NOT NULL,"
      " volume INTEGER NOT NULL, open_interest INTEGER NOT NULL,"
      " PRIMARY KEY(instrument, day, trade_no)) WITHOUT ROWID;"
      "INSERT INTO instruments VALUES(1, 'KGHM'), (2, 'FW20');"
      "BEGIN;";
  std::vector<TradeEntry> kghm, fw20;
  for (uint32_t no = 1; no <= 1500; ++no) {
    const uint32_t time = 1200042000u + (no > 1000 ? 86400 : 0) + no;  // two days
    kghm.push_back(TradeEntry{time, no, static_cast<int32_t>(9000 + no), static_cast<uint8_t>(no % 3 ? 255 : no % 100), no, 0});
    if (no <= 20) fw20.push_back(TradeEntry{time, no, 2500, 255, 1, 40000 + no});
  }
  for (int id : {1, 2})
    for (const TradeEntry& t : id == 1 ? kghm : fw20)
      sql += "INSERT INTO trades VALUES(" + std::to_string(id) + "," + std::to_string(t.time / 86400) + "," +
             std::to_string(t.trade_no) + "," + std::to_string(t.time) + "," + std::to_string(t.price) + "," +
             std::to_string(t.price_x) + "," + std::to_string(t.volume) + "," + std::to_string(t.open_interest) + ");";
  sql += "COMMIT;";
  ASSERT_EQ(sqlite3_exec(old, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(old);
  sqlite3_close(old);

  ASSERT_EQ(history_open(folder.c_str()), HistoryOpen::opened);
  for (const auto& [code, expected] : {std::pair{"KGHM", &kghm}, std::pair{"FW20", &fw20}}) {
    const std::vector<TradeEntry> disk = read_back(code);
    ASSERT_EQ(disk.size(), expected->size()) << code;
    for (size_t i = 0; i < disk.size(); ++i) ASSERT_TRUE(same(disk[i], (*expected)[i])) << code << " " << i;
  }
  EXPECT_EQ(count_rows(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'trades'"), 0);
  // The day moved is known to the writer: its trades noted again are not stored twice.
  history_note_trade("KGHM", kghm[1200]);
  ASSERT_EQ(history_flush(), 0);
  EXPECT_EQ(count_rows(db, STORED_TRADES), 1520);
}

// A bar for each instrument whose day the program saw, when its phase turns "po sesji" by any of
// the messages that set it, and at program end after the close; none for a day without trades.
TEST_F(HistoryTest, DailyBarWhenTheSessionEnds) {
  struct Case {
    const char* what;
    std::vector<std::string> end;  // the messages that end the session, empty: program end after "SW 1"
    bool at_close;                 // the bar is there before history_close
  };
  const Case cases[] = {
      {"end of session", {"ES"}, true},
      {"segment status", {"SG,IB,1"}, true},
      {"instrument status", {"SW,KGHM,1", "SW,PKN,1", "SW,CDR,1"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder other{"history"};
    const std::string f = other.path() + "/";
    ASSERT_EQ(history_open(f.c_str()), HistoryOpen::opened);
    feed("SW,KGHM,S");
    feed("SW,PKN,S");
    feed("SW,CDR,S");
    feed(t3("KGHM", 5));
    feed(t3("PKN", 7));
    for (const std::string& m : c.end) feed(m);
    ASSERT_EQ(history_flush(), 0);
    std::vector<DayBar> k = bars("KGHM");
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].date, 20080111u);
    EXPECT_EQ(k[0].open4, 950000);
    EXPECT_EQ(k[0].high4, 1200000);
    EXPECT_EQ(k[0].low4, 900000);
    EXPECT_EQ(k[0].close4, 1000500);  // no close price: the last
    EXPECT_EQ(k[0].volume, 7005u);
    EXPECT_EQ(k[0].turnover, 5000500);  // złoty as grosze
    EXPECT_EQ(k[0].open_interest, 5u);
    EXPECT_EQ(bars("PKN").size(), 1u);
    EXPECT_EQ(bars("CDR").size(), 0u) << "no trade, no day";
    history_close();
    // The program ending after the close writes the same day again, once.
    EXPECT_EQ(count_rows(f + HISTORY_FILE, "SELECT COUNT(*) FROM day_bars"), 2);
  }
  // The program ends after the close that no open database saw: the day is written at the end.
  feed("CS,KGHM,9,153000,20080114,101.00,1,300,30000,0,99.00,98.00,102.00,97.00,0,0,0,0,1,101.50");
  ASSERT_EQ(history_open(folder.c_str()), HistoryOpen::opened);
  EXPECT_EQ(bars("KGHM").size(), 0u);
  history_close();
  ASSERT_EQ(history_open(folder.c_str()), HistoryOpen::opened);
  const std::vector<DayBar> k = bars("KGHM");
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(k[0].date, 20080114u);
  EXPECT_EQ(k[0].close4, 1015000);
  EXPECT_EQ(k[0].open4, 990000);
}

// Trades older than the days kept go at open; bars stay for ever.
TEST_F(HistoryTest, RetentionDeletesOldTradesAndKeepsBars) {
  HistoryOptions o;
  o.today = 20080111;
  ASSERT_EQ(history_open(folder.c_str(), o), HistoryOpen::opened);
  const uint32_t day = 13889;  // 2008-01-11
  for (uint32_t back : {0u, 1u, 29u, 30u, 31u, 400u}) {
    TradeEntry t{(day - back) * 86400 + 36000, 1, 10000, 255, 1, 0};
    history_note_trade("KGHM", t);
  }
  ASSERT_EQ(history_put_day_bar("KGHM", DayBar{20070101, 1, 2, 1, 2, 3, 4, 0}), 1);
  ASSERT_EQ(history_put_day_bar("KGHM", DayBar{20070101, 1, 3, 1, 2, 3, 4, 0}), 2);
  ASSERT_EQ(history_flush(), 0);
  EXPECT_EQ(count_rows(db, STORED_TRADES), 6);
  history_close();
  o.keep_days = 30;
  ASSERT_EQ(history_open(folder.c_str(), o), HistoryOpen::opened);
  ASSERT_EQ(history_flush(), 0);  // the writer deletes them before its first batch
  EXPECT_EQ(count_rows(db, STORED_TRADES), 4) << "days 0, 1, 29 and 30 back are kept";
  history_set_keep_days(2);
  ASSERT_EQ(history_flush(), 0);
  EXPECT_EQ(count_rows(db, STORED_TRADES), 2);
  EXPECT_EQ(bars("KGHM").size(), 1u);
  EXPECT_EQ(bars("KGHM")[0].high4, 3);
  history_close();
  // Counted from the newest stored day: days far behind the clock stay while they are recent
  // among themselves.
  o.today = 20261226;
  ASSERT_EQ(history_open(folder.c_str(), o), HistoryOpen::opened);
  ASSERT_EQ(history_flush(), 0);
  EXPECT_EQ(count_rows(db, STORED_TRADES), 2) << "the newest stored days are kept";
}

// A file that fails the check at start is kept as NAME.bad with its journal, a new one is started,
// and a box says so.
TEST_F(HistoryTest, DamagedFileIsKeptAside) {
  ASSERT_EQ(history_open(folder.c_str()), HistoryOpen::opened);
  for (int i = 1; i <= 3000; ++i) history_note_trade("KGHM", TradeEntry{1200000000u + i, static_cast<uint32_t>(i), 1, 255, 1, 0});
  ASSERT_EQ(history_flush(), 0);
  history_close();
  struct Case {
    const char* what;
    long offset;  // where garbage is written; -1: the whole file is text
  };
  const Case cases[] = {{"pages overwritten", 8192}, {"not a database", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    headless::clear_boxes();
    if (c.offset < 0) {
      FILE* f = std::fopen(db.c_str(), "wb");
      std::fputs("this is no database at all, only some text of a file of the same name\n", f);
      std::fclose(f);
    } else {
      FILE* f = std::fopen(db.c_str(), "r+b");
      ASSERT_NE(f, nullptr);
      std::fseek(f, c.offset, SEEK_SET);
      std::vector<char> junk(4096, '\x5a');
      std::fwrite(junk.data(), 1, junk.size(), f);
      std::fclose(f);
    }
    const std::string damaged = read_whole(db);
    ASSERT_EQ(history_open(folder.c_str()), HistoryOpen::replaced_damaged);
    EXPECT_EQ(read_whole(db + ".bad"), damaged);
    ASSERT_EQ(headless::box_count(), 1);
    EXPECT_NE(std::string(headless::box_at(0)).find("Historia.db.bad"), std::string::npos) << headless::box_at(0);
    history_note_trade("PKN", TradeEntry{1200000000u, 1, 1, 255, 1, 0});
    ASSERT_EQ(history_flush(), 0);
    EXPECT_EQ(read_back("PKN").size(), 1u);
    EXPECT_EQ(read_back("KGHM").size(), 0u);
    history_close();
    EXPECT_EQ(integrity_of(db), "ok");
  }
}

// A full disk: the writer stops with one box, the rest of the program runs on.
TEST_F(HistoryTest, FullDiskStopsTheWriterWithOneBox) {
  HistoryOptions o;
  o.max_pages = 40;
  ASSERT_EQ(history_open(folder.c_str(), o), HistoryOpen::opened);
  watch_with_history("KGHM", 0);
  feed("HE,KGHM");
  int rc = 0, fed = 0;
  while (fed < 40000 && rc == 0) {
    for (int i = 0; i < 2000; ++i) feed(t3("KGHM", ++fed));
    rc = history_flush();
  }
  EXPECT_EQ(rc, -1);
  EXPECT_TRUE(history_stats().stopped);
  for (int i = 0; i < 2000; ++i) feed(t3("KGHM", ++fed));
  EXPECT_EQ(history_flush(), -1);
  ASSERT_EQ(headless::box_count(), 1);
  EXPECT_NE(std::string(headless::box_at(0)).find("Brak miejsca na dysku"), std::string::npos);
  EXPECT_EQ(stored("KGHM").size(), static_cast<size_t>(fed)) << "the day's trades are still kept in memory";
  history_close();
  EXPECT_EQ(integrity_of(db), "ok");
}

// kill -9 of a process writing batches, at random moments: the file is sound, and every batch the
// writer reported committed is there in full.
TEST_F(HistoryTest, KillDuringWritesLosesNoCommittedRow) {
  std::mt19937 random(26);
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string code = "RUN" + std::to_string(run);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_fds[0]);
      if (history_open(folder.c_str()) == HistoryOpen::failed) _exit(3);
      for (uint32_t batch = 0;; ++batch) {
        for (uint32_t i = 0; i < 1000; ++i) {
          const uint32_t no = batch * 1000 + i + 1;
          history_note_trade(code.c_str(), TradeEntry{1200000000u + no, no, static_cast<int32_t>(no), 255, no, 0});
        }
        if (history_flush() != 0) _exit(4);
        const uint32_t committed = (batch + 1) * 1000;
        if (write(pipe_fds[1], &committed, sizeof committed) != sizeof committed) _exit(5);
      }
    }
    close(pipe_fds[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 200));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << WEXITSTATUS(status);
    uint32_t committed = 0, value;
    while (read(pipe_fds[0], &value, sizeof value) == sizeof value) committed = value;
    close(pipe_fds[0]);
    EXPECT_EQ(integrity_of(db), "ok");
    ASSERT_EQ(history_open(folder.c_str()), HistoryOpen::opened);
    const std::vector<TradeEntry> kept = read_back(code.c_str());
    history_close();
    ASSERT_GE(kept.size(), committed);
    for (uint32_t i = 0; i < committed; ++i) ASSERT_EQ(kept[i].trade_no, i + 1);
    if (run == 0) {
      EXPECT_GT(committed, 0u) << "the first kill came before any commit";
    }
  }
}

}  // namespace
