// SPDX-License-Identifier: GPL-3.0-or-later
// Adding an instrument to the watch list: the group dialog ("Wybierz grupę:") and the add dialog
// ("Dodaj walor:") with its searchable list, as state machines without widgets. A back-end shows
// the pages, calls the entry points below for what the person does and shows the texts they leave
// in the state; dialogs.h runs the two in a row.
//
// User-interface thread only. The entry points take the market lock themselves when they read the
// instrument list; call them without it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/list_control.h"

// One entry of both group lists, in the order of their (sorted) positions.
struct InstrumentGroup {
  const char* text;  // the list's text, CP1250
  int number;        // the group number
  const char* code;  // the group_code an instrument of the group has; "" for every instrument
};
inline constexpr int INSTRUMENT_GROUP_COUNT = 7;
extern const InstrumentGroup INSTRUMENT_GROUPS[INSTRUMENT_GROUP_COUNT];

// Controls of the add dialog.
enum : int {
  ADD_CONTROL_LIST = 100,
  ADD_CONTROL_FULL_NAME = 101,
  ADD_CONTROL_KEY_CODE = 102,
  ADD_CONTROL_GROUP = 118,
  ADD_CONTROL_MATCH_COUNT = 205,
};

// The add dialog shows at most this many instruments.
inline constexpr uint32_t ADD_MATCH_MAX = 1999;
// Timer ticks (100 ms) between the last change of the typed text and the refresh, plus one.
inline constexpr int ADD_REFRESH_TICKS = 4;

// The state of both dialogs: lives from the group dialog until the add dialog has closed and
// add_instrument_end released it.
struct AddInstrument {
  // Both dialogs.
  int group_position;     // chosen entry of the group lists
  char group_filter[8];   // its group code, empty for "<wszystkie>"
  bool closing;           // a soft key ended the page: a deactivation then cancels nothing
  // The group dialog's list box.
  int group_list_selection;  // highlighted position, -1 none
  // The add dialog.
  int group_combo;        // the combo box's selection (control 118), -1 none
  ListControl list;       // control 100
  uint8_t* bits;          // match bitmap: bit i for instrument i, the low bit first
  size_t bits_bytes;      // its size, (instrument count + 32) / 8 at the largest refresh so far
  uint32_t bits_count;    // instruments the bitmap covered at the last refresh
  uint32_t match_count;   // instruments shown, at most ADD_MATCH_MAX
  char typed[33];         // the list's typed text as read at the last tick
  int typed_length;
  int countdown;          // ticks since the typed text changed, 0 = no refresh due
  bool first_refresh;     // the list's first item was selected after the first refresh
  bool refresh_posted;    // a refresh waits to run (the back-end runs add_dialog_refresh)
  char item_text[128];    // the text handed to the list for the row being drawn
  // The texts of the add dialog's labels, CP1250.
  char full_name_text[64];   // control 101: full name of the selected instrument
  char key_code_text[8];     // control 102: the last key's code, four hexadecimal digits
  char match_count_text[16]; // control 205: the match count
  // What is searched for: the typed text as it is typed, and "brak wyników" once a refresh for
  // that text found nothing.
  char search_text[80];
  char filtered[33];         // the typed text of the last refresh
  bool refreshed;            // a refresh has run since the dialog opened
};

// Group dialog. open (on a zero-filled state, or one used before, whose memory it releases): the highlighted position from "cselCbWG". soft_key 1 ("OK") stores the
// choice as "cselCbWW" and "cselCbWG" and returns IDOK; 2 ("Anuluj") returns IDCANCEL; another key
// 0 (the page stays). deactivated: IDCANCEL unless a soft key already ended it, then 0.
void group_dialog_open(AddInstrument* state);
int group_dialog_soft_key(AddInstrument* state, int key);
int group_dialog_deactivated(AddInstrument* state);

// Add dialog. open sets up the list for a width × height control (the dialog's client width less
// 4) and posts the first refresh.
void add_dialog_open(AddInstrument* state, int list_width, int list_height);
// The posted refresh: group from the combo box, bitmap sized to the instrument list, every
// instrument filtered by group and typed text. Shows "Brak listy." or "Brak pamięci (lpNBITS)."
// when it cannot.
void add_dialog_refresh(AddInstrument* state);
// Timer 100, every 100 ms: the selection's full name, the typed text, and a refresh posted 0.3 s
// after the typing stopped.
void add_dialog_tick(AddInstrument* state);
// A key-down reaching the dialog (shown in control 102 and handed to the list), a character
// message (its Unicode code shown; a Polish letter, which has no key-down of its letter, also handed
// to the list as the key of its base letter), the Back key (Escape to the list), the group combo's
// completed selection.
void add_dialog_key_down(AddInstrument* state, int vk);
void add_dialog_char(AddInstrument* state, int code);
void add_dialog_back(AddInstrument* state);
void add_dialog_group_changed(AddInstrument* state, int position);
// Soft keys: 1 "OK" adds the selected instrument (add_watch_entry tells its own boxes) and returns
// 1, or 0 when nothing is selected (the page stays); 2 "Anuluj" returns IDCANCEL. deactivated as
// for the group dialog.
int add_dialog_soft_key(AddInstrument* state, int key);
int add_dialog_deactivated(AddInstrument* state);
// Paints the list control at client on the current surface, the instrument list locked meanwhile.
void add_dialog_paint_list(AddInstrument* state, Rect client);
// Releases the bitmap and the list: the end of the command.
void add_instrument_end(AddInstrument* state);

// Where the match bitmap comes from; nullptr restores realloc. Tests make it fail.
void add_set_allocator(void* (*reallocate)(void* block, size_t bytes));
