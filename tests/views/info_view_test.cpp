// SPDX-License-Identifier: GPL-3.0-or-later
// Information view and view frame: the writes into the records, the change texts, titles, and
// the painter's view index.
#include <string>

#include "views_fixture.h"

using namespace views_test;

namespace {

TEST(InfoView, FuturesWithoutDecimalsKeepPrecisionZero) {
  struct Case {
    const char* code;
    const char* group;
    int precision_after;
  };
  const Case cases[] = {
      {"FW20M08", "01F", 0},
      {"FSNTM08", "01F", 2},  // a future whose code does not start with "FW2"
      {"FW2X", "01A", 2},     // not in the futures group
      {"EURPLN", "01F", 4},
  };
  for (const Case& c : cases) {
    reset_model();
    InstrumentRecord r = blank_record(c.code, c.code, c.group);
    r.last_price = 245000;
    const int slot = watch(r, 0);
    set_table_selection(slot);
    paint_surface_at(240, 320);
    for (int i = 0; i < 2; ++i) paint_view(surface, VIEW_INFO);
    MarketGuard guard(market_lock());
    EXPECT_EQ(entry(c.code)->price_decimals, c.precision_after) << c.code;
  }
}

TEST(InfoView, ExtraDigitsAreDroppedBelowPrecisionFour) {
  for (int precision : {2, 4}) {
    reset_model();
    InstrumentRecord r = blank_record("A", "A", "01A");
    std::memset(&r.last_price_x, 12, 10);
    const int slot = watch(r, 0);
    {
      MarketGuard guard(market_lock());
      entry("A")->price_decimals = static_cast<uint8_t>(precision);
    }
    set_table_selection(slot);
    paint_surface_at(240, 320);
    paint_view(surface, VIEW_INFO);
    MarketGuard guard(market_lock());
    const uint8_t* x = &record("A")->last_price_x;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(x[i], precision == 4 ? 12 : 255) << precision << " byte " << i;
  }
}

TEST(InfoView, ChangeTextsAndOpeningMode) {
  struct Case {
    int32_t last;
    uint8_t last_x;
    int32_t tko;
    int32_t reference;
    int32_t open;
    bool opening;
    const char* against_reference;
    const char* against_open;
    int32_t stored;
  };
  const Case cases[] = {
      {12350, 255, 0, 12000, 12100, false, "2,91%", "2,06%", 291},
      {PRICE_PCRO, 255, 4150, 4100, 0, true, "1,21%", "0,00%", 121},  // no open: base 0 gives 0
      {0, 0, 0, 4100, 4000, true, "", "", 0},                         // no price at all
      {0, 12, 0, 4100, 4000, false, "", "", 0},                       // 0,0012 is below 0,01
      {1850, 255, 0, 1846, 1846, false, "0,21%", "0,21%", 21},
      {1846, 255, 0, 1850, 0, false, "-0,21%", "0,00%", -21},
  };
  for (const Case& c : cases) {
    InstrumentRecord r = blank_record("A", "A", "01A");
    r.last_price = c.last;
    r.last_price_x = c.last_x;
    r.theoretical_open = c.tko;
    r.reference_price = c.reference;
    r.open_price = c.open;
    r.change_cache = 0;
    const InfoChanges ch = info_changes(&r, nullptr);
    EXPECT_EQ(ch.opening_mode, c.opening) << c.last;
    EXPECT_STREQ(ch.against_reference, c.against_reference) << c.last;
    EXPECT_STREQ(ch.against_open, c.against_open) << c.last;
    EXPECT_EQ(r.change_cache, c.stored) << c.last;
  }
}

TEST(ViewFrame, TitlesNameTheInstrumentOnce) {
  InstrumentRecord same = blank_record("WIG20", "WIG20", "00I");
  InstrumentRecord differ = blank_record("PKOBP", "PKO Bank Polski", "01A");
  WatchEntry e{};
  std::strcpy(e.short_name, "KGHM");
  std::strcpy(e.full_name, "KGHM SA");
  WatchEntry unterminated{};
  std::memset(unterminated.short_name, 'N', sizeof unterminated.short_name);
  std::memset(unterminated.full_name, 'F', sizeof unterminated.full_name);
  struct Case {
    const InstrumentRecord* r;
    const WatchEntry* e;
    std::string title;
  };
  const Case cases[] = {
      {&same, &e, "WIG20"},
      {&differ, nullptr, "PKO Bank Polski (PKOBP)"},
      {nullptr, &e, "KGHM SA (KGHM)"},
      {nullptr, &unterminated, std::string(64, 'F') + " (" + std::string(64, 'N') + ")"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    char out[160];
    instrument_title(c.r, c.e, out, sizeof out);
    EXPECT_EQ(out, c.title);
  }
}

// A title too long for its bar keeps the instrument's code whole: the name alone when it holds
// the code, else the name cut before " (code)", else the code alone. Each limit is where the
// expected text's ink ends, so one character more would not fit.
TEST(ViewFrame, TitleTooLongKeepsTheCodeWhole) {
  reset_model();
  select_text_style(STYLE_8C_BOLD);
  auto ink_end = [](const char* text) {
    int first, end;
    text_ink_span(text, TEXT_BOLD, &first, &end);
    return end;
  };
  const InstrumentRecord future = blank_record("FW20H08", "Kontrakt terminowy FW20H08", "01F");
  const InstrumentRecord bank = blank_record("PEKAO", "Bank Pekao SA", "01A");
  const InstrumentRecord part = blank_record("PKO", "PKOBP Polska", "01A");  // the code inside a word
  struct Case {
    const InstrumentRecord* r;
    int limit;  // past the ink of this text, or a number of pixels when text is null
    const char* text;
    const char* expected;
    int fits;
  };
  const Case cases[] = {
      {&future, 0, "Kontrakt terminowy FW20H08 (FW20H08)", "Kontrakt terminowy FW20H08 (FW20H08)", 1},
      {&future, -1, "Kontrakt terminowy FW20H08 (FW20H08)", "Kontrakt terminowy FW20H08", 1},
      {&future, 0, "Kontrakt ter... (FW20H08)", "Kontrakt ter... (FW20H08)", 1},
      {&bank, 0, "Bank... (PEKAO)", "Bank... (PEKAO)", 1},  // no blank before the dots
      {&part, -1, "PKOBP Polska (PKO)", "PKOBP Pols... (PKO)", 1},
      {&future, 0, "FW20H08", "FW20H08", 1},
      {&future, -1, "FW20H08", "FW20H08", 0},  // not even the code: the caller cuts it
  };
  for (const Case& c : cases) {
    const int limit = 3 + ink_end(c.text) + c.limit;
    char out[160];
    EXPECT_EQ(fit_instrument_title(c.r, nullptr, 3, limit, out, sizeof out), c.fits) << c.expected;
    EXPECT_STREQ(out, c.expected);
    if (c.fits) {
      EXPECT_LE(3 + ink_end(out), limit) << c.expected;
    }
  }
  char out[160];
  EXPECT_EQ(fit_instrument_title(nullptr, nullptr, 3, 200, out, sizeof out), 0);
  EXPECT_STREQ(out, "");
}

TEST(ViewFrame, UnknownViewLeavesTheSurfaceCleared) {
  build_fixture_model();
  set_table_selection(slot_of("KGHM"));
  for (int view : {int{VIEW_CHART}, 4, -1, 255}) {  // the chart is the shell's to draw: view 3 stays blank too
    paint_surface_at(240, 320);
    EXPECT_EQ(paint_view(surface, view), 0);
    int other = 0;
    for (int y = 0; y < 320; ++y)
      for (int x = 0; x < 240; ++x) other += surface_pixel(x, y) != SURFACE_BACKGROUND;
    EXPECT_EQ(other, 0) << "view " << view;
  }
}

TEST(ViewFrame, ShownInstrumentCode) {
  build_fixture_model();
  char code[65];
  set_table_selection(slot_of("FW20M08"));
  EXPECT_EQ(shown_instrument_code(code, sizeof code), 1);
  EXPECT_STREQ(code, "FW20M08");
  set_table_selection(WATCH_SLOTS);
  EXPECT_EQ(shown_instrument_code(code, sizeof code), 0);
  EXPECT_STREQ(code, "");
}

// On a view wider than a handheld screen every value stands beside its label, inside the rows'
// width on the 320 pixel screen, and is drawn as it is there.
TEST(InfoView, ValuesStayBesideTheirLabelsOnAWideView) {
  build_fixture_model();
  set_table_selection(slot_of("KGHM"));
  paint_surface_at(320, 240);
  paint_view(surface, VIEW_INFO);
  std::vector<Rgb> narrow;
  for (int y = 15; y < 240; ++y)
    for (int x = 0; x < 320; ++x) narrow.push_back(surface_pixel(x, y));
  for (int w : {480, 1280}) {
    paint_surface_at(w, 240);
    paint_view(surface, VIEW_INFO);
    int differing = 0, beyond = 0;
    for (int y = 15; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) differing += surface_pixel(x, y) != narrow[static_cast<size_t>(y - 15) * 320 + x];
      for (int x = 320; x < w; ++x) beyond += surface_pixel(x, y) != SURFACE_BACKGROUND;
    }
    EXPECT_EQ(differing, 0) << w;
    EXPECT_EQ(beyond, 0) << w;
  }
}

// Each view draws into the surface it is given, laid out by that surface's size: into a surface of
// its own it draws what it draws into the program's surface at the same size, and leaves the
// program's surface as it was.
TEST(ViewFrame, PaintersDrawIntoTheSurfaceTheyAreGiven) {
  build_fixture_model();
  set_table_selection(slot_of("KGHM"));
  for (int view : {int{VIEW_TABLE}, int{VIEW_INFO}, int{VIEW_TRANSACTIONS}}) {
    SCOPED_TRACE(view);
    paint_surface_at(320, 240);  // the screen's size; the program's surface is then made smaller
    resize_surface(nullptr, Rect{0, 0, 176, 220});
    clear_surface(SURFACE_BACKGROUND);
    const std::vector<Rgb> before = paint_test::program_pixels();
    paint_test::OwnSurface own(320, 240);
    paint_view(own.record, view);
    EXPECT_TRUE(paint_test::program_pixels() == before) << "the program's surface was drawn on";
    resize_surface(nullptr, Rect{0, 0, 320, 240});
    clear_surface(SURFACE_BACKGROUND);
    paint_view(surface, view);
    int differing = 0, drawn = 0;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        differing += own.pixel(x, y) != surface_pixel(x, y);
        drawn += own.pixel(x, y) != SURFACE_BACKGROUND;
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(drawn, 320 * 240 / 4);
  }
}

}  // namespace
