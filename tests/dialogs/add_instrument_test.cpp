// SPDX-License-Identifier: GPL-3.0-or-later
// The add-instrument dialogs over a real instrument list: groups, the keypad and letter searches,
// the refresh after the typing pauses, the cap, the Back key, the soft keys, and a list that grows
// while the dialog is open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "dialogs/add_instrument.h"
#include "dialogs/dialogs.h"
#include "gfx/font.h"
#include "market/model_fixture.h"
#include "util/registry.h"
#include "util/text.h"

namespace {

using model_test::feed;

struct Instrument {
  const char* code;
  const char* name;  // CP1250
  const char* group;
};

struct AddInstrumentTest : model_test::ModelTest {
  AddInstrument state{};

  void SetUp() override {
    ModelTest::SetUp();
    set_font_resource_finder(nullptr);
    ASSERT_TRUE(load_font_tables());
    g_settings.bQwerty = 0;
    registry_close();
    add_set_allocator(nullptr);
  }
  void TearDown() override {
    add_instrument_end(&state);
    add_set_allocator(nullptr);
    registry_close();
    ModelTest::TearDown();
  }

  void serve(const std::vector<Instrument>& list) {
    feed("LS");
    for (const Instrument& i : list) append(i);
    feed("LE");
    model_test::take_sent();
  }
  static void append(const Instrument& i) {
    feed(std::string("0L,") + i.code + ",PL" + i.code + ",IB," + i.name + ",gpw," + i.group);
  }

  // Opens the add dialog on group position `group` and runs its first refresh.
  void open(int group = 0) {
    group_dialog_open(&state);
    state.group_list_selection = group;
    ASSERT_EQ(group_dialog_soft_key(&state, IDOK), IDOK);
    add_dialog_open(&state, 236, 200);
    run_posted();
  }
  void run_posted() {
    if (state.refresh_posted) add_dialog_refresh(&state);
  }
  void type(const char* keys) {
    for (const char* k = keys; *k; ++k) add_dialog_key_down(&state, static_cast<unsigned char>(*k));
  }
  // Ticks until the refresh is posted and runs it; the number of ticks it took.
  int ticks_to_refresh(int limit = 20) {
    for (int t = 1; t <= limit; ++t) {
      add_dialog_tick(&state);
      if (state.refresh_posted) {
        add_dialog_refresh(&state);
        return t;
      }
    }
    return -1;
  }
  // The codes the list shows, in order.
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    MarketGuard guard(market_lock());
    for (uint32_t i = 0; i < state.list.count; ++i) {
      const InstrumentRecord* r = instrument_at(list_item_id(&state.list, i));
      out.push_back(r ? r->short_name : "?");
    }
    return out;
  }
};

// clang 14 fails on these literals inside an initializer list of a vector: they go into arrays
// and named strings first.
std::vector<Instrument> sample() {
  static const Instrument list[] = {
    {"KGHM", "KGHM Polska Miedź", "01A"},   {"PKOBP", "PKO Bank Polski", "01A"},
    {"ĄTEST"_pl, "Ąbc"_pl, "01A"},          {"ĆMA"_pl, "Ćma SA"_pl, "01O"},
    {"WIG20", "WIG20", "00I"},              {"FW20M12", "FW20", "01F"},
    {"XYZ", "Inny walor", "X"},             {"MNO", "Mno", "01S"},
    {"DEF", "Def", "01A"},                  {"TWO", "Test 2", "XX"},
  };
  return std::vector<Instrument>(std::begin(list), std::end(list));
}
const std::string ATEST = "ĄTEST"_pl, CMA = "ĆMA"_pl, A_OGONEK = "Ą"_pl;

TEST_F(AddInstrumentTest, GroupsPickTheirCodesOnly) {
  serve(sample());
  struct Row {
    int position;
    std::vector<std::string> codes;
  } rows[] = {
      {0, {"KGHM", "PKOBP", ATEST, CMA, "WIG20", "FW20M12", "XYZ", "MNO", "DEF", "TWO"}},
      {1, {"KGHM", "PKOBP", ATEST, "DEF"}},
      {2, {"WIG20"}},
      {3, {"FW20M12"}},
      {4, {"MNO"}},
      {5, {CMA}},
      {6, {"XYZ"}},  // "Pozostałe": exactly "X", not "XX"
  };
  for (const Row& r : rows) {
    add_instrument_end(&state);
    open(r.position);
    EXPECT_EQ(shown(), r.codes) << r.position;
    EXPECT_EQ(std::string(state.match_count_text), std::to_string(r.codes.size()));
    EXPECT_EQ(g_settings.cselCbWW, static_cast<uint32_t>(r.position));
    EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "cselCbWG", 99), static_cast<uint32_t>(r.position));
  }
}

TEST_F(AddInstrumentTest, KeypadAndLetterSearch) {
  serve(sample());
  struct Row {
    uint8_t qwerty;
    const char* keys;
    std::set<std::string> codes;
  } rows[] = {
      // Keypad 2: A B C, the digit 2, and Ą Ć in either case.
      {0, "2", {"KGHM", "PKOBP", ATEST, CMA, "WIG20", "FW20M12", "XYZ", "TWO"}},
      {0, "544", {"KGHM"}},  // K G H on the keypad
      {1, "KGH", {"KGHM"}},
      {1, "kgh", {"KGHM"}},
      {1, "2", {"WIG20", "FW20M12", "TWO"}},
      // Letters: a Polish letter typed in the pattern matches (the text is folded, so is the key).
      {1, A_OGONEK.c_str(), {"KGHM", "PKOBP", ATEST, CMA, "XYZ"}},
  };
  for (const Row& r : rows) {
    add_instrument_end(&state);
    g_settings.bQwerty = r.qwerty;
    open();
    // Polish letters do not come as key-downs: the list takes what it is given, as typed text.
    for (const char* k = r.keys; *k; ++k) state.list.typed[state.list.typed_length++] = *k;
    ASSERT_EQ(ticks_to_refresh(), ADD_REFRESH_TICKS);
    const std::vector<std::string> got = shown();
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), r.codes) << r.keys;
  }
}

TEST_F(AddInstrumentTest, TwoQuickKeysRefreshOnceAfterTheTypingStops) {
  serve(sample());
  open();
  const int before = static_cast<int>(state.list.count);
  type("5");
  add_dialog_tick(&state);
  type("4");
  int refreshes = 0, at = -1;
  for (int t = 1; t <= 10; ++t) {
    add_dialog_tick(&state);
    if (state.refresh_posted) {
      ++refreshes;
      at = t;
      add_dialog_refresh(&state);
    }
  }
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(at, 4);  // seen at the first tick, refreshed three ticks (0.3 s) later
  EXPECT_LT(static_cast<int>(state.list.count), before);
  EXPECT_EQ(std::string(state.key_code_text), "0034");
}

TEST_F(AddInstrumentTest, BackRemovesTheLastCharacterAndNothingWhenEmpty) {
  serve(sample());
  open();
  type("54");
  add_dialog_back(&state);
  char typed[40];
  list_typed_text(&state.list, typed, sizeof typed);
  EXPECT_EQ(std::string(typed), "5");
  add_dialog_back(&state);
  add_dialog_back(&state);
  list_typed_text(&state.list, typed, sizeof typed);
  EXPECT_EQ(std::string(typed), "");
  add_dialog_char(&state, 0x41);
  EXPECT_EQ(std::string(state.key_code_text), "0041");
  list_typed_text(&state.list, typed, sizeof typed);
  EXPECT_EQ(std::string(typed), "");  // a character message is shown, not collected
}

// A Polish letter comes as a character with no key of its own (the window system knows no letter
// key for "Ł"): it searches as the key of its base letter, which is what the names are folded to,
// by keypad and by letters, and the label shows the character typed.
TEST_F(AddInstrumentTest, PolishLetterTypedSearchesAsItsBaseLetterKey) {
  std::vector<Instrument> list = sample();
  const std::string lodz = "ŁÓDŹ"_pl, lodz_name = "Łódź Świecie"_pl;
  list.push_back({lodz.c_str(), lodz_name.c_str(), "01A"});
  list.push_back({"LPP", "LPP SA", "01A"});
  serve(list);
  struct Row {
    char16_t letter;
    char base;
  } rows[] = {
      {u'Ą', 'A'}, {u'ą', 'A'}, {u'Ć', 'C'}, {u'ć', 'C'}, {u'Ę', 'E'}, {u'ę', 'E'}, {u'Ł', 'L'}, {u'ł', 'L'},
      {u'Ń', 'N'}, {u'ń', 'N'}, {u'Ó', 'O'}, {u'ó', 'O'}, {u'Ś', 'S'}, {u'ś', 'S'}, {u'Ź', 'Z'}, {u'ź', 'Z'},
      {u'Ż', 'Z'}, {u'ż', 'Z'},
  };
  auto search = [&](bool qwerty, auto typing) {
    add_instrument_end(&state);
    g_settings.bQwerty = qwerty;
    open();
    typing();
    EXPECT_EQ(ticks_to_refresh(), ADD_REFRESH_TICKS);
    return shown();
  };
  for (bool qwerty : {false, true}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<int>(r.letter) << " qwerty " << qwerty);
      const std::vector<std::string> by_base = search(qwerty, [&] { add_dialog_key_down(&state, r.base); });
      const std::vector<std::string> by_letter = search(qwerty, [&] { add_dialog_char(&state, r.letter); });
      char typed[8];
      list_typed_text(&state.list, typed, sizeof typed);
      EXPECT_EQ(std::string(typed), std::string(1, r.base));
      EXPECT_EQ(by_letter, by_base);
      char code[8];
      std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(r.letter));
      EXPECT_EQ(std::string(state.key_code_text), code);
    }
  }
  // "Ł" by letters: the names with L or Ł, and no more; by keypad also J and K.
  const std::vector<std::string> letters = search(true, [&] { add_dialog_char(&state, u'Ł'); });
  EXPECT_EQ(std::set<std::string>(letters.begin(), letters.end()),
            (std::set<std::string>{"KGHM", "PKOBP", "XYZ", lodz, "LPP"}));
  const std::vector<std::string> keypad = search(false, [&] { add_dialog_char(&state, u'ł'); });
  EXPECT_EQ(keypad.size(), letters.size());  // the K of KGHM and PKOBP is on the same key
  // Two letters in a row keep their order: "Łó" is "LO", in "Łódź" and "walor", not the "ol" of "Polska".
  const std::vector<std::string> two = search(true, [&] {
    add_dialog_char(&state, u'Ł');
    add_dialog_char(&state, u'ó');
  });
  EXPECT_EQ(std::set<std::string>(two.begin(), two.end()), (std::set<std::string>{"XYZ", lodz}));
}

TEST_F(AddInstrumentTest, ShowsAtMost1999AndTheSelectionsFullName) {
  std::vector<std::string> codes;
  for (int i = 0; i < 2100; ++i) codes.push_back("C" + std::to_string(i));
  serve_list(codes);
  open();
  EXPECT_EQ(state.list.count, ADD_MATCH_MAX);
  EXPECT_EQ(std::string(state.match_count_text), "1999");
  EXPECT_EQ(list_item_id(&state.list, 1998), 1998);
  EXPECT_EQ(list_selection(&state.list), 0u);
  add_dialog_key_down(&state, 0x28);
  add_dialog_tick(&state);
  EXPECT_EQ(std::string(state.full_name_text), "C1 SA");
}

TEST_F(AddInstrumentTest, OkAddsTheSelectionAndCancelPathsChangeNothing) {
  serve(sample());
  // The group dialog cancelled: no add dialog, no setting written.
  group_dialog_open(&state);
  state.group_list_selection = 3;
  EXPECT_EQ(group_dialog_soft_key(&state, IDCANCEL), IDCANCEL);
  EXPECT_EQ(group_dialog_deactivated(&state), 0);  // already closing
  EXPECT_EQ(g_settings.cselCbWG, 0u);
  group_dialog_open(&state);
  EXPECT_EQ(group_dialog_deactivated(&state), IDCANCEL);
  // The add dialog: leaving it for another program or "Anuluj" adds nothing.
  open(1);
  EXPECT_EQ(add_dialog_deactivated(&state), IDCANCEL);
  open(1);
  EXPECT_EQ(add_dialog_soft_key(&state, IDCANCEL), IDCANCEL);
  {
    MarketGuard guard(market_lock());
    EXPECT_EQ(find_watch_entry("KGHM"), nullptr);
  }
  // "OK" with nothing that matches: the dialog stays.
  open(1);
  type("999999");
  ticks_to_refresh();
  EXPECT_EQ(state.list.count, 0u);
  EXPECT_EQ(add_dialog_soft_key(&state, IDOK), 0);
  EXPECT_FALSE(state.closing);
  // "OK" on the second instrument of "Akcje".
  open(1);
  add_dialog_key_down(&state, 0x28);
  EXPECT_EQ(add_dialog_soft_key(&state, IDOK), IDOK);
  EXPECT_EQ(add_dialog_deactivated(&state), 0);
  MarketGuard guard(market_lock());
  ASSERT_NE(find_watch_entry("PKOBP"), nullptr);
  EXPECT_STREQ(find_watch_entry("PKOBP")->full_name, "PKO Bank Polski");
}

TEST_F(AddInstrumentTest, NoListAndNoMemoryAreTold) {
  serve({});
  open();
  ASSERT_EQ(headless::box_count(), 1);
  EXPECT_EQ(std::string(headless::box_at(0)), "Tarvik: Brak listy.");
  EXPECT_EQ(headless::box_flags_at(0), MB_ICONHAND | MB_TOPMOST);
  EXPECT_EQ(state.list.count, 0u);
  headless::clear_boxes();
  add_instrument_end(&state);
  serve(sample());
  add_set_allocator([](void*, size_t) -> void* { return nullptr; });
  open();
  ASSERT_EQ(headless::box_count(), 1);
  EXPECT_EQ(std::string(headless::box_at(0)), std::string("Tarvik: ") + "Brak pamięci (lpNBITS)."_pl);
  EXPECT_EQ(state.list.count, 0u);
}

// Instruments added while the dialog is open ("0L" after the first refresh): the bitmap grows with
// the list, so the next refresh covers them and nothing is read or written past its end.
TEST_F(AddInstrumentTest, ListGrowingWhileOpen) {
  serve_list({"A1", "A2"});
  open();
  EXPECT_EQ(state.list.count, 2u);
  const size_t first_size = state.bits_bytes;
  for (int i = 0; i < 5000; ++i) append({("N" + std::to_string(i)).c_str(), "Nowy", "01A"});
  type("6");  // keypad 6: M N O
  ASSERT_GT(ticks_to_refresh(), 0);
  EXPECT_GT(state.bits_bytes, first_size);
  EXPECT_EQ(state.bits_bytes, (5002u + 32u) / 8u);
  EXPECT_EQ(state.list.count, ADD_MATCH_MAX);
  // A restarted list ("LS") leaves ids of instruments that are gone: their rows read "?".
  feed("LS");
  add_dialog_paint_list(&state, Rect{0, 0, 236, 200});
  EXPECT_STREQ(state.item_text, "?");
  add_dialog_tick(&state);
  EXPECT_STREQ(state.full_name_text, "");
  EXPECT_EQ(add_dialog_soft_key(&state, IDOK), 0);
}

}  // namespace
