// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a watched instrument by its name; see find_watched.h.
#include "dialogs/find_watched.h"

#include "market/instruments.h"
#include "market/lock.h"
#include "market/watch_lists.h"
#include "platform/platform.h"
#include "util/name_match.h"
#include "util/settings.h"
#include "util/text.h"

namespace {

int end_page(FindWatched* f, int result) {
  f->closing = true;
  return result;
}

}  // namespace

void find_watched_open(FindWatched* find) {
  *find = FindWatched{};
  find->slot = -1;
}

void find_watched_typed(FindWatched* find, const char* text) {
  const int length = static_cast<int>(copy_text(find->typed, sizeof find->typed, text ? text : ""));
  find->slot = -1;
  find->found_text[0] = 0;
  if (length == 0) return;
  const bool keypad = !g_settings.bQwerty;
  char row[sizeof find->found_text];
  MarketGuard guard(market_lock());
  // The instruments of the list the table shows, in its order: one of another list would be
  // selected out of sight. Linear in the list: at most 256 slots.
  static int members[WATCH_SLOTS];
  const int count = shown_list_slots(members);
  for (int k = 0; k < count; ++k) {
    const int i = members[k];
    const WatchEntry* e = watch_entry_at(i);
    if (!e) continue;
    size_t n = copy_field(row, sizeof row, e->short_name, sizeof e->short_name);
    n += copy_text(row + n, sizeof row - n, "; ");
    copy_field(row + n, sizeof row - n, e->full_name, sizeof e->full_name);
    if (find_name_match(find->typed, length, row, keypad) >= 0) {
      find->slot = i;
      copy_text(find->found_text, sizeof find->found_text, row);
      return;
    }
  }
  copy_text(find->found_text, sizeof find->found_text, "brak wyników"_pl);
}

int find_watched_soft_key(FindWatched* find, int key) {
  if (key == IDCANCEL) return end_page(find, IDCANCEL);
  if (key != IDOK || find->slot < 0) return 0;
  return end_page(find, IDOK);
}

int find_watched_deactivated(FindWatched* find) { return find->closing ? 0 : end_page(find, IDCANCEL); }
