// SPDX-License-Identifier: GPL-3.0-or-later
// The named lists over the watch list: the first start's "Moje", the file's round trip and its
// damaged forms, and adding and removing across lists (unsubscribed only from the last).
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <iterator>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "market/watch_lists.h"
#include "util/file.h"
#include "util/registry.h"
#include "util/settings.h"
#include "util/text.h"

using namespace model_test;

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}
bool exists(const std::string& path) { return std::ifstream(path).good(); }

// Every list as "name: CODE CODE" lines (names in UTF-8), the shown one marked with "*".
std::string lists_outline() {
  MarketGuard guard(market_lock());
  watch_lists_sync();
  std::string out;
  for (int k = 0; k < g_lists.count; ++k) {
    out += (k == g_lists.shown ? "*" : "") + utf8_of(g_lists.lists[k].name) + ":";
    for (int i = 0; i < g_lists.lists[k].count; ++i) out += std::string(" ") + g_lists.lists[k].codes[i];
    out += "\n";
  }
  return out;
}

std::vector<std::string> watched() {
  MarketGuard guard(market_lock());
  std::vector<std::string> out;
  for (int i = 0; watch_entry_at(i); ++i) out.push_back(watch_entry_at(i)->short_name);
  return out;
}

class WatchListsTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    serve_list({"ALIOR", "KGHM", "PKOBP", "PZU", "CDR"});
    for (const char* c : {"KGHM", "PKOBP", "PZU"}) add_watch_entry(c, (std::string(c) + " SA").c_str());
    take_sent();
    headless::clear_boxes();
    // The registry outlives a test in the process: the shown list and the sorts of an earlier one
    // would be this one's.
    settings_write(SHOWN_LIST_VALUE, 0);
    char value[32];
    for (int i = 0; i < LIST_COUNT; ++i) settings_write(list_sort_value(i, value, sizeof value), 0);
  }
  void TearDown() override {
    set_file_hooks(nullptr);
    ModelTest::TearDown();
  }
  std::string path = folder + LISTS_FILE;
};

TEST_F(WatchListsTest, FirstStartMakesMojeOfTheWholeWatchList) {
  ASSERT_FALSE(exists(path));
  EXPECT_EQ(load_watch_lists(), 0);
  EXPECT_EQ(lists_outline(), "*Moje: KGHM PKOBP PZU\n");
  EXPECT_EQ(save_watch_lists(), 0);
  EXPECT_EQ(read_text(path), "[Moje]\nKGHM\nPKOBP\nPZU\n");
  // Nothing changed since: no second write.
  std::remove(path.c_str());
  EXPECT_EQ(save_watch_lists(), 0);
  EXPECT_FALSE(exists(path));
}

// What the file says, against the watch list: unwatched codes go, watched ones the file leaves out
// join the first list, a code twice keeps its first place, CR LF and blank lines are read.
TEST_F(WatchListsTest, FileLoadsAgainstTheWatchList) {
  struct Row {
    const char* file;
    const char* outline;
  } rows[] = {
      {"[Moje]\nPZU\nKGHM\nPKOBP\n", "*Moje: PZU KGHM PKOBP\n"},
      {"[Moje]\nPZU\n\n[Banki]\nPKOBP\nPKOBP\n", "*Moje: KGHM PZU\nBanki: PKOBP\n"},
      {"[A]\r\nCDR\r\nPZU\r\n[B]\r\nWIG20\r\n", "*A: KGHM PKOBP PZU\nB:\n"},
      {"[Pusta]\n", "*Pusta: KGHM PKOBP PZU\n"},
      {"[\xC5\x81\xC3\xB3\x64\xC5\xBA ]\nKGHM\n[]]\nKGHM\n", "*\xC5\x81\xC3\xB3\x64\xC5\xBA : KGHM PKOBP PZU\n]: KGHM\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    write_text(path, r.file);
    EXPECT_EQ(load_watch_lists(), 0);
    EXPECT_EQ(lists_outline(), r.outline);
    EXPECT_FALSE(exists(path + ".bad"));
  }
}

// A change of the name mode orders every list by the names shown, as the watch list; ties keep
// their order.
TEST_F(WatchListsTest, NameModeOrdersEveryListAgain) {
  write_text(path, "[Moje]\nPZU\nKGHM\nPKOBP\n[Druga]\nPKOBP\nKGHM\n");
  ASSERT_EQ(load_watch_lists(), 0);
  {
    MarketGuard guard(market_lock());
    copy_text(find_watch_entry("PZU")->full_name, 16, "Alfa");
    copy_text(find_watch_entry("PKOBP")->full_name, 16, "Alfa");
  }
  g_settings.wNameMode = 0;
  sort_watch_lists_by_name();
  EXPECT_EQ(lists_outline(), "*Moje: PZU PKOBP KGHM\nDruga: PKOBP KGHM\n");
  g_settings.wNameMode = 1;
  sort_watch_lists_by_name();
  EXPECT_EQ(lists_outline(), "*Moje: KGHM PKOBP PZU\nDruga: KGHM PKOBP\n");
}

// Lists made, renamed and shown survive a save and a load; the file is their text exactly.
TEST_F(WatchListsTest, RoundTripKeepsNamesOrderAndTheShownList) {
  ASSERT_EQ(load_watch_lists(), 0);
  EXPECT_EQ(create_watch_list("Banki"), 1);
  EXPECT_TRUE(add_watch_entry("PKOBP", "PKO"));  // watched already: joins the shown list, no box
  EXPECT_TRUE(add_watch_entry("ALIOR", "Alior"));  // new: watched and in the shown list
  EXPECT_EQ(headless::box_count(), 0);
  EXPECT_EQ(create_watch_list("Zwykłe"_pl), 2);
  EXPECT_EQ(rename_watch_list("Spółki Łódź"_pl), LIST_OK);
  EXPECT_EQ(show_watch_list(1), LIST_OK);
  const std::string before = lists_outline();
  EXPECT_EQ(before, "Moje: KGHM PKOBP PZU\n*Banki: ALIOR PKOBP\nSpółki Łódź:\n");
  ASSERT_EQ(save_watch_lists(), 0);
  EXPECT_EQ(read_text(path), "[Moje]\nKGHM\nPKOBP\nPZU\n\n[Banki]\nALIOR\nPKOBP\n\n[Spółki Łódź]\n");
  {
    MarketGuard guard(market_lock());
    watch_lists_reset();
  }
  ASSERT_EQ(load_watch_lists(), 0);
  EXPECT_EQ(lists_outline(), before);
}

// Each damaged form: the first start's list, the file kept as "Listy.txt.bad" at the next save,
// which says so in a box.
TEST_F(WatchListsTest, DamagedFileIsKeptBesideWithABox) {
  static const FileHooks hooks = {[](const char* text, bool error) {
    platform_message_box(text, "Qel v2.15", error ? MB_ICONHAND : MB_ICONEXCLAMATION);
  }};
  set_file_hooks(&hooks);
  std::string many;
  for (int i = 0; i < 17; ++i) many += "[L" + std::to_string(i) + "]\n";
  const std::string cases[] = {
      "",                                        // empty
      "[Moje]\nKGHM",                            // cut short
      "KGHM\n[Moje]\n",                          // a code before the first list
      "[Moje\nKGHM\n",                           // no closing bracket
      "[]\nKGHM\n",                              // no name
      "[   ]\n",                                  // only spaces
      "[" + std::string(32, 'x') + "]\n",        // name too long
      "[Moje]\n[MOJE]\n",                        // the same name twice
      many,                                      // more lists than there can be
      "[Moje]\n\xFF\xFE\n",                      // not UTF-8
      "[\xE6\x97\xA5]\n",                        // a character CP1250 lacks
      "[Moje]\n" + std::string(64, 'K') + "\n",  // code too long
      "[Moje]\nKG\tHM\n",                        // control character
      "[Moje]\n\xC0\x80\n",                      // overlong form
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    std::remove((path + ".bad").c_str());
    write_text(path, text);
    headless::clear_boxes();
    EXPECT_EQ(load_watch_lists(), -1);
    EXPECT_EQ(lists_outline(), "*Moje: KGHM PKOBP PZU\n");
    EXPECT_EQ(headless::box_count(), 0) << "said when the file is replaced";
    ASSERT_EQ(save_watch_lists(), 0);
    EXPECT_EQ(read_text(path + ".bad"), text);
    EXPECT_EQ(read_text(path), "[Moje]\nKGHM\nPKOBP\nPZU\n");
    ASSERT_EQ(headless::box_count(), 1);
    EXPECT_EQ(std::string(headless::box_at(0)),
              "Qel v2.15: "_pl + std::string("Plik Listy.txt był uszkodzony; zachowano go jako Listy.txt.bad."_pl));
  }
}

// A file that is there but cannot be read is not damaged: the load says why, the first start's
// list stands in for the run, and the save leaves the file alone.
TEST_F(WatchListsTest, UnreadableFileIsToldAndLeftAlone) {
  static const FileHooks hooks = {[](const char* text, bool error) {
    platform_message_box(text, "Qel v2.15", error ? MB_ICONHAND : MB_ICONEXCLAMATION);
  }};
  set_file_hooks(&hooks);
  ASSERT_EQ(symlink(LISTS_FILE, path.c_str()), 0);  // a link to itself
  EXPECT_EQ(load_watch_lists(), -1);
  EXPECT_EQ(lists_outline(), "*Moje: KGHM PKOBP PZU\n");
  ASSERT_EQ(headless::box_count(), 1);
  EXPECT_EQ(std::string(headless::box_at(0)),
            "Qel v2.15: "_pl + std::string("Nie można odczytać pliku Listy.txt: błąd systemu plików."_pl));
  EXPECT_EQ(save_watch_lists(true), -1);
  EXPECT_EQ(headless::box_count(), 1) << "no second box";
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the file is as it was";
  EXPECT_FALSE(exists(path + ".bad"));
  ASSERT_EQ(unlink(path.c_str()), 0);
  EXPECT_EQ(load_watch_lists(), 0);
}

// Removing from a list unsubscribes only what no other list holds; deleting a list likewise.
TEST_F(WatchListsTest, RemovingUnsubscribesOnlyFromTheLastList) {
  ASSERT_EQ(load_watch_lists(), 0);
  ASSERT_EQ(create_watch_list("Banki"), 1);
  add_watch_entry("PKOBP", "PKO");
  add_watch_entry("ALIOR", "Alior");
  EXPECT_EQ(take_sent(), std::vector<std::string>{"S+,ALIOR,gpw"});
  // PKOBP is in "Moje" too: it leaves "Banki" only.
  EXPECT_EQ(remove_from_shown_list("PKOBP"), 1);
  EXPECT_TRUE(take_sent().empty());
  EXPECT_EQ(watched(), (std::vector<std::string>{"ALIOR", "KGHM", "PKOBP", "PZU"}));
  EXPECT_EQ(remove_from_shown_list("PKOBP"), 0) << "not in the shown list";
  // KGHM joins "Banki"; from "Moje" it then goes without an unsubscription.
  add_watch_entry("KGHM", "KGHM");
  ASSERT_EQ(show_watch_list(0), LIST_OK);
  EXPECT_EQ(remove_from_shown_list("KGHM"), 1);
  EXPECT_EQ(remove_from_shown_list("PZU"), 1);  // its last list
  EXPECT_EQ(take_sent(), std::vector<std::string>{"S-,PZU,gpw"});
  EXPECT_EQ(lists_outline(), "*Moje: PKOBP\nBanki: ALIOR KGHM\n");
  // Deleting "Banki" takes ALIOR and KGHM, which only it holds, off the watch list.
  ASSERT_EQ(show_watch_list(1), LIST_OK);
  EXPECT_EQ(delete_watch_list(), LIST_OK);
  EXPECT_EQ(take_sent(), (std::vector<std::string>{"S-,ALIOR,gpw", "S-,KGHM,gpw"}));
  EXPECT_EQ(lists_outline(), "*Moje: PKOBP\n");
  EXPECT_EQ(delete_watch_list(), LIST_LAST);
  EXPECT_EQ(watched(), std::vector<std::string>{"PKOBP"});
}

// The names a list may take, and per-list sorts that move down when a list before them goes.
TEST_F(WatchListsTest, NamesAreCheckedAndSortsFollowTheirList) {
  ASSERT_EQ(load_watch_lists(), 0);
  struct Row {
    const char* name;
    int want;
  } rows[] = {
      {"", LIST_NAME_EMPTY},      {"   ", LIST_NAME_EMPTY},  {"moje", LIST_NAME_TAKEN},
      {"MOJE", LIST_NAME_TAKEN},  {"Nowa", LIST_OK},         {"ąąąąąąąąąąąąąąą"_pl, LIST_OK},  // 30 bytes
      {"ąąąąąąąąąąąąąąąą"_pl, LIST_NAME_LONG},               // 32 bytes of UTF-8
  };
  for (const Row& r : rows) EXPECT_EQ(check_list_name(r.name, -1), r.want) << r.name;
  EXPECT_EQ(check_list_name("Moje", 0), LIST_OK) << "its own name";
  for (int i = 1; i < LIST_COUNT; ++i) ASSERT_EQ(create_watch_list(("L" + std::to_string(i)).c_str()), i);
  EXPECT_EQ(create_watch_list("Jeszcze"), LIST_FULL);
  // Each list keeps its sort: the first in "TabelaSort", the others numbered.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(show_watch_list(i), LIST_OK);
    g_settings.TabelaSort = 0;
    char value[24];
    settings_write(list_sort_value(i, value, sizeof value), static_cast<uint32_t>(i + 1));
  }
  ASSERT_EQ(show_watch_list(0), LIST_OK);
  EXPECT_EQ(g_settings.TabelaSort, 1u);
  ASSERT_EQ(show_watch_list(1), LIST_OK);
  EXPECT_EQ(g_settings.TabelaSort, 2u);
  EXPECT_EQ(delete_watch_list(), LIST_OK);
  EXPECT_EQ(shown_watch_list(), 0);
  EXPECT_EQ(g_settings.TabelaSort, 1u);
  ASSERT_EQ(show_watch_list(1), LIST_OK);
  EXPECT_EQ(g_settings.TabelaSort, 3u) << "the third list's sort came down with it";
  EXPECT_EQ(read_setting(HKEY_CURRENT_USER, SETTINGS_KEY, "TabelaSort2", 0), 3u);
}

}  // namespace
