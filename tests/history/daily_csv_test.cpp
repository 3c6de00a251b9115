// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV of daily bars: every form of header, separator, date and decimal the reader takes, the
// lines it refuses, the merge into the database with its summary, and the export read back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontends/headless/headless.h"
#include "history/daily_csv.h"
#include "history/history.h"
#include "temp_folder.h"
#include "util/text.h"

namespace {

struct Form {
  const char* what;
  const char* text;
};

// Each form holds the same two days: 2024-03-01 12.5/13/12/12.75 vol 1000, 2024-03-04 with OpenInt 7
// where the form has the column.
const Form FORMS[] = {
    {"plain, ISO dates", "Date,Open,High,Low,Close,Volume\n2024-03-01,12.5,13,12,12.75,1000\n2024-03-04,1,2,1,2,5\n"},
    {"compact dates, CRLF", "Date,Open,High,Low,Close,Volume\r\n20240301,12.50,13.00,12.00,12.75,1000\r\n20240304,1,2,1,2,5\r\n"},
    {"any order and case",
     "volume,CLOSE,low,High,oPeN,date\n1000,12.75,12,13,12.5,2024-03-01\n5,2,1,2,1,2024-03-04\n"},
    {"semicolons, decimal comma", "Date;Open;High;Low;Close;Volume\n2024-03-01;12,5;13;12;12,75;1000\n20240304;1;2;1;2;5\n"},
    {"quoted decimal comma", "Date,Open,High,Low,Close,Volume\n2024-03-01,\"12,5\",13,12,\"12,75\",1000\n2024-03-04,1,2,1,2,5\n"},
    {"OpenInt and an extra column, BOM",
     "\xEF\xBB\xBFName,Date,Open,High,Low,Close,Volume,OpenInt\nX,2024-03-01,12.5,13,12,12.75,1000,\nX,2024-03-04,1,2,1,2,5,7\n"},
    {"angle-bracket header, blank lines",
     "<DATE>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>,<VOLUME>\n\n20240301,12.5,13,12,12.75,9,1000\n\n20240304,1,2,1,2,9,5\n"},
    {"spaces around fields", "Date, Open, High, Low, Close, Volume\n 2024-03-01 , 12.5 ,13, 12,12.75 , 1000\n2024-03-04,1,2,1,2,5\n"},
};

TEST(DailyCsv, EveryFormReadsTheSameDays) {
  for (const Form& f : FORMS) {
    SCOPED_TRACE(f.what);
    DailyCsv csv;
    ASSERT_TRUE(read_daily_csv(f.text, std::strlen(f.text), &csv));
    EXPECT_TRUE(csv.refused.empty()) << csv.refused[0];
    ASSERT_EQ(csv.bars.size(), 2u);
    const DayBar& b = csv.bars[0];
    EXPECT_EQ(b.date, 20240301u);
    EXPECT_EQ(b.open4, 125000);
    EXPECT_EQ(b.high4, 130000);
    EXPECT_EQ(b.low4, 120000);
    EXPECT_EQ(b.close4, 127500);
    EXPECT_EQ(b.volume, 1000u);
    EXPECT_EQ(b.open_interest, 0u);
    EXPECT_EQ(csv.bars[1].date, 20240304u);
    EXPECT_EQ(csv.bars[1].open_interest, std::string(f.what).find("OpenInt") != std::string::npos ? 7u : 0u);
  }
}

TEST(DailyCsv, BadLinesAreRefusedByNumberAndBadHeadersRefuseTheFile) {
  const char* text =
      "Date,Open,High,Low,Close,Volume,OpenInt\n"
      "2024-03-01,10,11,9,10.5,100,1\n"  // 2 good
      "2024-02-30,10,11,9,10.5,100,1\n"  // 3 no such day
      "2023-02-29,10,11,9,10.5,100,1\n"  // 4 not a leap year
      "2024-3-1,10,11,9,10.5,100,1\n"    // 5 date form
      "2024-03-05,10,11,9,abc,100,1\n"   // 6 not a number
      "2024-03-06,-10,11,9,10.5,100,1\n" // 7 negative
      "2024-03-07,10,11,9,10.5\n"        // 8 fields missing
      "2024-03-08,10,9,11,10.5,100,1\n"  // 9 low above high
      "2024-03-11,12,11,9,10.5,100,1\n"  // 10 open above high
      "2024-03-12,10,11,9,10.5,,1\n"     // 11 no volume
      "2024-03-13,10,11,9,10.5,100,x\n"  // 12 bad open interest
      "2024-02-29,10.12345,11,9,10.00005,100,1\n";  // 13 good: rounded to four decimals
  DailyCsv csv;
  ASSERT_TRUE(read_daily_csv(text, std::strlen(text), &csv));
  EXPECT_EQ(csv.refused, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  ASSERT_EQ(csv.bars.size(), 2u);
  EXPECT_EQ(csv.bars[1].open4, 101235);
  EXPECT_EQ(csv.bars[1].close4, 100001);

  for (const char* header : {"Date,Open,High,Low,Close\n2024-03-01,1,1,1,1\n", "Open,High,Low,Close,Volume\n", "", "\n\n"}) {
    SCOPED_TRACE(header);
    EXPECT_FALSE(read_daily_csv(header, std::strlen(header), &csv));
  }
}

class DailyImportTest : public ::testing::Test {
 protected:
  TempFolder scratch{"daily"};
  std::string folder = scratch.path() + "/";
  void SetUp() override {
    headless::clear_boxes();
    ASSERT_EQ(history_open(folder.c_str()), HistoryOpen::opened);
  }
  void TearDown() override { history_close(); }
  std::string write(const char* name, const std::string& text) {
    const std::string path = folder + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
  }
};

// A second file replaces the stored days it holds and adds the others; the summary counts both and
// names the refused lines. The export writes what is stored, and reads back the same.
TEST_F(DailyImportTest, MergeSummaryAndExportReadBack) {
  DailyImport r = import_daily_csv("KGHM", write("a.csv", FORMS[0].text).c_str());
  EXPECT_EQ(r.added, 2);
  EXPECT_EQ(r.replaced, 0);
  EXPECT_EQ(daily_import_summary(r), "Dni dodane: 2, zastąpione: 0, wiersze odrzucone: 0."_pl);
  r = import_daily_csv("KGHM", write("b.csv",
                                     "Date;Open;High;Low;Close;Volume;OpenInt\n"
                                     "2024-03-04;3;4;3;4;50;2\n"
                                     "bad\n"
                                     "2024-03-05;5,25;6;5;5,5;60;0\n"
                                     "2024-13-01;1;1;1;1;1;1\n")
                                   .c_str());
  EXPECT_EQ(r.added, 1);
  EXPECT_EQ(r.replaced, 1);
  EXPECT_EQ(daily_import_summary(r), "Dni dodane: 1, zastąpione: 1, wiersze odrzucone: 2 (3, 5)."_pl);
  DayBar bars[8];
  ASSERT_EQ(history_day_bars("KGHM", 0, 99999999, bars, 8), 3);
  EXPECT_EQ(bars[1].close4, 40000) << "the file's day replaced the stored one";
  EXPECT_EQ(history_day_bars("KGHM", 20240302, 20240304, bars, 8), 1);
  EXPECT_EQ(history_day_bars("PKN", 0, 99999999, bars, 8), 0);

  const std::string out = folder + "out.csv";
  ASSERT_EQ(export_daily_csv("KGHM", out.c_str()), 0);
  const std::string text = read_whole(out);
  EXPECT_EQ(text,
            "Date,Open,High,Low,Close,Volume,OpenInt\r\n"
            "2024-03-01,12.50,13.00,12.00,12.75,1000,0\r\n"
            "2024-03-04,3.00,4.00,3.00,4.00,50,2\r\n"
            "2024-03-05,5.25,6.00,5.00,5.50,60,0\r\n");
  r = import_daily_csv("KGHM", out.c_str());
  EXPECT_EQ(r.replaced, 3);
  EXPECT_EQ(r.refused.size(), 0u);
  EXPECT_EQ(export_daily_csv("PKN", out.c_str()), -2) << "no days, no file";

  struct Fault {
    const char* what;
    std::string path;
    const char* summary;
  };
  // A FIFO would hold the window for ever if it were opened to be read.
  ASSERT_EQ(mkfifo((folder + "pipe.csv").c_str(), 0600), 0);
  const Fault faults[] = {
      {"missing file", folder + "none.csv", "Nie można odczytać pliku."_pl},
      {"a FIFO", folder + "pipe.csv", "Nie można odczytać pliku."_pl},
      {"a folder", folder, "Nie można odczytać pliku."_pl},
      {"no header", write("c.csv", "1,2,3\n"), "Plik nie ma nagłówka z kolumnami Date, Open, High, Low, Close, Volume."_pl},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    EXPECT_EQ(daily_import_summary(import_daily_csv("KGHM", f.path.c_str())), f.summary);
  }
}

}  // namespace
