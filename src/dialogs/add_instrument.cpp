// SPDX-License-Identifier: GPL-3.0-or-later
// The add-instrument dialogs: the group choice, then the searchable list of the instrument list
// with its match bitmap, the refresh 0.3 s after the typing pauses, and the addition to the watch
// list. Start at add_dialog_refresh for the filter.
#include "dialogs/add_instrument.h"

#include <cstdlib>
#include <cstring>

#include "gfx/font.h"
#include "market/instruments.h"
#include "market/lock.h"
#include "platform/platform.h"
#include "util/format.h"
#include "util/name_match.h"
#include "util/settings.h"
#include "util/text.h"

// Sorted by their texts, as the system's sorted lists show them.
const InstrumentGroup INSTRUMENT_GROUPS[INSTRUMENT_GROUP_COUNT] = {
    {"<wszystkie>", 0, ""},       {"Akcje", 1, "01A"},     {"Indeksy", 4, "00I"},
    {"Kontrakty terminowe", 3, "01F"}, {"New Connect", 5, "01S"}, {"Obligacje", 2, "01O"},
    {"Pozostałe"_pl, 255, "X"},
};

namespace {

constexpr const char* BOX_CAPTION = "Tarvik";
constexpr unsigned BOX_FLAGS = MB_OK | MB_ICONHAND | MB_TOPMOST;
// The list holds positions for at most this many items.
constexpr uint32_t LIST_POSITIONS = 2000;

void* (*bitmap_reallocate)(void*, size_t) = nullptr;

int clamp_position(uint32_t position) {
  return position < static_cast<uint32_t>(INSTRUMENT_GROUP_COUNT) ? static_cast<int>(position) : 0;
}

void choose_group(AddInstrument* state, int position) {
  if (position < 0 || position >= INSTRUMENT_GROUP_COUNT) position = 0;
  state->group_position = position;
  copy_text(state->group_filter, sizeof state->group_filter, INSTRUMENT_GROUPS[position].code);
}

void store_setting(const char* name, uint32_t* field, int value) {
  *field = static_cast<uint32_t>(value);
  settings_write(name, *field);
}

bool bit_set(const AddInstrument* s, uint32_t i) { return s->bits[i / 8] & (1u << (i % 8)); }
void clear_bit(AddInstrument* s, uint32_t i) { s->bits[i / 8] = static_cast<uint8_t>(s->bits[i / 8] & ~(1u << (i % 8))); }

// The bitmap covers count instruments: it is sized from the instrument list at every refresh and
// grows with it, since an "0L" message may add instruments while the dialog is open. Caller holds
// the market lock. false without memory (the old bitmap stays).
bool size_bitmap(AddInstrument* s, uint32_t count) {
  const size_t bytes = (static_cast<size_t>(count) + 32) / 8;
  if (!s->bits || bytes > s->bits_bytes) {
    void* grown = bitmap_reallocate ? bitmap_reallocate(s->bits, bytes) : std::realloc(s->bits, bytes);
    if (!grown) return false;
    s->bits = static_cast<uint8_t*>(grown);
    s->bits_bytes = bytes;
  }
  std::memset(s->bits, 0, s->bits_bytes);
  s->bits_count = count;
  return true;
}

// The list's row text of an instrument: "CODE; full name". Caller holds the market lock.
void row_text(const InstrumentRecord& r, char* out, size_t cap) {
  size_t n = copy_text(out, cap, r.short_name);
  n += copy_text(out + n, cap - n, "; ");
  copy_text(out + n, cap - n, r.full_name);
}

// Keeps the bits of the instruments that match, in ascending index, and gives the list their
// indices as ids. Caller holds the market lock.
void filter(AddInstrument* s, const char* typed) {
  char pattern[33];
  const int length = static_cast<int>(copy_text(pattern, sizeof pattern, typed));
  const bool keypad = !g_settings.bQwerty;
  s->match_count = 0;
  list_set_count(&s->list, 0);
  char text[sizeof s->item_text];
  for (uint32_t i = 0; i < s->bits_count; ++i) {
    if (!bit_set(s, i)) continue;
    const InstrumentRecord* r = s->match_count < ADD_MATCH_MAX ? instrument_at(static_cast<int>(i)) : nullptr;
    bool keep = r && (!s->group_filter[0] || std::strcmp(s->group_filter, r->group_code) == 0);
    if (keep && length > 0) {
      row_text(*r, text, sizeof text);
      keep = find_name_match(pattern, length, text, keypad) >= 0;
    }
    if (keep)
      ++s->match_count;
    else
      clear_bit(s, i);
  }
  list_set_count(&s->list, s->match_count);
  copy_text(s->match_count_text, sizeof s->match_count_text, format_int(static_cast<int32_t>(s->match_count), 0, false));
  uint32_t position = 0;
  for (uint32_t i = 0; i < s->bits_count && position < LIST_POSITIONS; ++i)
    if (bit_set(s, i)) list_set_item_id(&s->list, position++, static_cast<int32_t>(i));
}

// The item-text request: the instrument whose index is the row's id, drawn by the list itself.
// Runs inside add_dialog_paint_list, with the market lock held.
void item_text(void* parent, ListItemDraw* item) {
  AddInstrument* s = static_cast<AddInstrument*>(parent);
  const InstrumentRecord* r = item->item_data >= 0 ? instrument_at(item->item_data) : nullptr;
  if (r)
    row_text(*r, s->item_text, sizeof s->item_text);
  else
    copy_text(s->item_text, sizeof s->item_text, "?");
  item->text = s->item_text;
  item->item = -1;  // anything but the control id: the list draws the text
}

// The search line from the list's typed text, which changes with every key, before the refresh.
void show_search(AddInstrument* s) {
  char typed[LIST_TYPED_MAX + 1];
  list_typed_text(&s->list, typed, sizeof typed);
  size_t n = copy_text(s->search_text, sizeof s->search_text, "Szukaj: ");
  n += copy_text(s->search_text + n, sizeof s->search_text - n, typed[0] ? typed : "wpisz kod lub nazwę"_pl);
  if (s->refreshed && s->match_count == 0 && std::strcmp(typed, s->filtered) == 0)
    copy_text(s->search_text + n, sizeof s->search_text - n, typed[0] ? " (brak wyników)"_pl : " (brak walorów)"_pl);
}

void show_key_code(AddInstrument* s, int code) {
  copy_text(s->key_code_text, sizeof s->key_code_text, format_hex_word(static_cast<uint32_t>(code)));
}

int end_page(AddInstrument* s, int result) {
  s->closing = true;
  return result;
}

}  // namespace

void add_set_allocator(void* (*reallocate)(void* block, size_t bytes)) { bitmap_reallocate = reallocate; }

// ---- group dialog ----

void group_dialog_open(AddInstrument* state) {
  add_instrument_end(state);
  *state = AddInstrument{};
  state->group_list_selection = clamp_position(settings_read("cselCbWG", 0));
  state->group_combo = -1;
}

int group_dialog_soft_key(AddInstrument* state, int key) {
  if (key == IDCANCEL) return end_page(state, IDCANCEL);
  if (key != IDOK) return 0;
  choose_group(state, state->group_list_selection < 0 ? 0 : state->group_list_selection);
  store_setting("cselCbWW", &g_settings.cselCbWW, state->group_position);
  store_setting("cselCbWG", &g_settings.cselCbWG, state->group_position);
  return end_page(state, IDOK);
}

int group_dialog_deactivated(AddInstrument* state) {
  return state->closing ? 0 : end_page(state, IDCANCEL);
}

// ---- add dialog ----

void add_dialog_open(AddInstrument* state, int list_width, int list_height) {
  state->closing = false;
  choose_group(state, clamp_position(settings_read("cselCbWW", 0)));
  state->group_combo = state->group_position;
  state->first_refresh = false;
  list_destroy(&state->list);
  list_create(&state->list, ADD_CONTROL_LIST, list_width, list_height, STYLE_8,
              ListParent{state, item_text, nullptr});
  list_set_count(&state->list, 0);
  state->typed[0] = 0;
  state->typed_length = 0;
  state->countdown = 0;
  state->full_name_text[0] = 0;
  state->key_code_text[0] = 0;
  state->match_count_text[0] = 0;
  state->filtered[0] = 0;
  state->refreshed = false;
  show_search(state);
  state->refresh_posted = true;
}

void add_dialog_refresh(AddInstrument* state) {
  state->refresh_posted = false;
  platform_wait_cursor(true);
  const int previous = state->group_position;
  choose_group(state, state->group_combo < 0 ? 0 : state->group_combo);
  if (state->group_position != previous) store_setting("cselCbWW", &g_settings.cselCbWW, state->group_position);
  const char* failure = nullptr;
  {
    MarketGuard guard(market_lock());
    const int count = instrument_count();
    if (count <= 0) {
      failure = "Brak listy.";
    } else if (!size_bitmap(state, static_cast<uint32_t>(count))) {
      failure = "Brak pamięci (lpNBITS)."_pl;
    } else {
      state->match_count = 0;
      list_set_count(&state->list, 0);
      for (uint32_t i = 0; i < state->bits_count; ++i) state->bits[i / 8] = static_cast<uint8_t>(state->bits[i / 8] | (1u << (i % 8)));
      filter(state, state->typed);
      copy_text(state->filtered, sizeof state->filtered, state->typed);
      state->refreshed = true;
    }
  }
  platform_wait_cursor(false);
  show_search(state);
  if (failure) {
    platform_message_box(failure, BOX_CAPTION, BOX_FLAGS);
    return;
  }
  if (!state->first_refresh) {
    state->first_refresh = true;
    list_select(&state->list, 0);
  }
}

void add_dialog_tick(AddInstrument* state) {
  if (state->countdown >= 1) ++state->countdown;
  {
    MarketGuard guard(market_lock());
    const int32_t id = list_selected_id(&state->list);
    const InstrumentRecord* r = id >= 0 ? instrument_at(id) : nullptr;
    copy_text(state->full_name_text, sizeof state->full_name_text, r ? r->full_name : "");
  }
  char typed[33];
  list_typed_text(&state->list, typed, 32);
  if (std::strcmp(typed, state->typed) != 0)
    state->countdown = 1;
  else if (state->countdown == 0)
    return;
  state->typed_length = static_cast<int>(copy_text(state->typed, sizeof state->typed, typed));
  if (state->countdown >= ADD_REFRESH_TICKS) {
    state->countdown = 0;
    state->refresh_posted = true;
  }
}

void add_dialog_key_down(AddInstrument* state, int vk) {
  show_key_code(state, vk);
  list_key_down(&state->list, vk);
  show_search(state);
}

void add_dialog_char(AddInstrument* state, int code) {
  show_key_code(state, code);
  // A Polish letter comes as its character alone, with no letter key of its own: it searches as the
  // key of its base letter, which the names are folded to for matching ("Ł" as L).
  const int byte = code > 0 ? cp1250::from_unicode(static_cast<char32_t>(code)) : -1;
  if (byte < 0x80) return;
  if (const int key = polish_letter_key(static_cast<unsigned char>(byte))) list_key_down(&state->list, key);
  show_search(state);
}

void add_dialog_back(AddInstrument* state) {
  list_key_down(&state->list, 27);
  show_search(state);
}

void add_dialog_group_changed(AddInstrument* state, int position) {
  state->group_combo = position;
  state->refresh_posted = true;
}

int add_dialog_soft_key(AddInstrument* state, int key) {
  if (key == IDCANCEL) return end_page(state, IDCANCEL);
  if (key != IDOK) return 0;
  char short_name[sizeof InstrumentRecord{}.short_name];
  char full_name[sizeof InstrumentRecord{}.full_name];
  {
    MarketGuard guard(market_lock());
    const int32_t id = list_selected_id(&state->list);
    const InstrumentRecord* r = id >= 0 ? instrument_at(id) : nullptr;
    if (!r) return 0;
    copy_text(short_name, sizeof short_name, r->short_name);
    copy_text(full_name, sizeof full_name, r->full_name);
  }
  add_watch_entry(short_name, full_name);
  return end_page(state, IDOK);
}

int add_dialog_deactivated(AddInstrument* state) { return state->closing ? 0 : end_page(state, IDCANCEL); }

void add_dialog_paint_list(AddInstrument* state, Rect client) {
  MarketGuard guard(market_lock());
  list_paint(&state->list, client);
}

void add_instrument_end(AddInstrument* state) {
  std::free(state->bits);
  state->bits = nullptr;
  state->bits_bytes = 0;
  state->bits_count = 0;
  list_destroy(&state->list);
}
