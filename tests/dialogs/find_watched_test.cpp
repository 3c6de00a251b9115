// SPDX-License-Identifier: GPL-3.0-or-later
// "Znajdź walor:" over the real model: it finds only what the shown list holds, in its order.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/find_watched.h"
#include "market/model_fixture.h"
#include "market/watch_lists.h"
#include "util/text.h"

using namespace model_test;

namespace {

// Fills two watch lists through the model, shows one of them, types into the find box and checks
// the match text and slot.
class FindWatchedTest : public ModelTest {};

TEST_F(FindWatchedTest, FindsOnlyInTheShownList) {
  serve_list({"KGHM", "PKOBP", "PEKAO"});
  for (const char* code : {"KGHM", "PKOBP", "PEKAO"}) ASSERT_EQ(add_watch_entry(code, code), 1);
  ASSERT_EQ(create_watch_list("Banki"), 1);
  for (const char* code : {"PKOBP", "PEKAO"}) ASSERT_EQ(add_watch_entry(code, code), 1);
  // In both lists "p" fits PKOBP and PEKAO; the expected match is PEKAO although PKOBP was added
  // first.
  struct Row {
    int list;
    const char* typed;
    const char* found;  // "" for no match
  } rows[] = {
      {1, "kg", ""},         {1, "p", "PEKAO; PEKAO"}, {1, "pko", "PKOBP; PKOBP"},
      {0, "kg", "KGHM; KGHM"}, {0, "p", "PEKAO; PEKAO"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    ASSERT_EQ(show_watch_list(r.list), LIST_OK);
    FindWatched find;
    find_watched_open(&find);
    find_watched_typed(&find, r.typed);
    if (r.found[0]) {
      EXPECT_STREQ(find.found_text, r.found);
      // The text before the semicolon is the code: "PEKAO; PEKAO" gives "PEKAO".
      const std::string code = std::string(r.found).substr(0, std::string(r.found).find(';'));
      // Held for the lookup in the shared model and released before the next list is shown.
      MarketGuard guard(market_lock());
      EXPECT_EQ(find.slot, watch_slot_of(find_watch_entry(code.c_str())));
    } else {
      EXPECT_EQ(find.slot, -1);
      EXPECT_STREQ(find.found_text, "brak wyników"_pl);
    }
  }
}

}  // namespace
