// SPDX-License-Identifier: GPL-3.0-or-later
// The list control "QOB_LIST": a scrolling single-column list with type-ahead highlighting whose
// item texts come from its parent. The logic and the painting live here; a back-end widget owns
// one ListControl, forwards its keys and presses, and shows what list_paint drew on the surface.
//
// Window thread only. Only one list exists at a time (the add-instrument dialog's), but nothing
// here relies on that.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/surface.h"

// The list's answer to the dialog manager's "which keys do you want": arrows and characters.
inline constexpr int LIST_DIALOG_CODE = 0x81;
// Longest type-ahead text; further keys are dropped.
inline constexpr int LIST_TYPED_MAX = 30;
// The state bits an item is drawn with: always "has focus", plus 1 for the selected item.
enum : unsigned { LIST_ITEM_SELECTED = 0x1, LIST_ITEM_FOCUS = 0x10 };

// What the list asks its parent for each row it paints: the item-text request. The parent either
// puts the item's text (CP1250; nullptr shows "NULL") into text and sets item to any value other
// than control_id, and the list draws the text itself; or it sets item to control_id, and the list
// hands the same record, as the parent left it, to the parent's draw_item.
struct ListItemDraw {
  int control_type;   // always 0
  int control_id;     // the list's control id
  int64_t item;       // the item's index on the way in; see above for the answer
  int action;         // always 0
  unsigned state;     // LIST_ITEM_FOCUS, | LIST_ITEM_SELECTED for the selected item
  Rect rect;          // the item's rectangle on the surface
  int32_t item_data;  // the item's id (as list_item_id)
  const char* text;   // the parent's text, nullptr on the way in
};

// The parent's side: the item-text request for every painted row, and the drawing of a row the
// parent keeps to itself. parent is the value given at creation.
struct ListParent {
  void* parent = nullptr;
  void (*item_text)(void* parent, ListItemDraw* item) = nullptr;
  void (*draw_item)(void* parent, const ListItemDraw* item) = nullptr;
};

// The instance record. Zero-filled by list_create, released by list_destroy.
struct ListControl {
  int control_id;           // sent back in every item-text request
  ListParent parent;        // who answers the item-text requests
  int text_style;           // the font the rows are drawn and measured in
  Rect client;              // surface rectangle of the control, refreshed at every paint
  int item_height;          // height of "Ży" in the font, measured once at creation
  int columns;              // always 1
  uint32_t count;           // items
  uint32_t top;             // first visible item
  uint32_t selection;       // selected item (0 after a new count)
  int visible;              // rows that fit, recomputed at each paint
  char typed[LIST_TYPED_MAX + 1];  // type-ahead text collected from the keys
  int typed_length;
  int32_t* ids;             // count ids, -1 until set; nullptr when none could be had
  Rect invalid;             // what must be painted again (client coordinates), empty when nothing
};

// Creates the list in a client of width × height with the font of text_style. 0, or -1 when the
// record cannot be set up (no font).
int list_create(ListControl* list, int control_id, int width, int height, int text_style, ListParent parent);
// Releases the id array; the record is zero afterwards.
void list_destroy(ListControl* list);

// The messages of the control, with the same results.
int list_set_count(ListControl* list, uint32_t count);              // 2125: 1, 0 without memory
int32_t list_item_id(const ListControl* list, int64_t index);       // 2126
int list_set_item_id(ListControl* list, int64_t index, int32_t id); // 2127: 1, 0 out of range
int list_typed_text(const ListControl* list, char* buffer, int size);  // 2128: characters copied
int32_t list_selected_id(const ListControl* list);                  // 2129
int64_t list_find_id(const ListControl* list, int32_t id);          // 2130: index or -1
int list_select(ListControl* list, int64_t index);                  // 2131: 1, 0 out of range
uint32_t list_selection(const ListControl* list);                   // 2132
int list_visible_rows(const ListControl* list);                     // 2133

// A key-down by virtual-key code: 1 when the list used it, 0 when not. Beyond the control's own
// keys, Page Up and Page Down (0x21, 0x22) move the selection by the rows that fit, Home and End
// (0x24, 0x23) to the first and the last item, keeping it in view.
int list_key_down(ListControl* list, int vk);
// The list scrolled so that top is the first visible item (kept within 0 .. list_last_top), the
// selection left where it is, as a scroll bar or the wheel scrolls. The top now.
uint32_t list_scroll_to(ListControl* list, int64_t top);
// The largest top that still fills the rows that fit: 0 when every item fits.
uint32_t list_last_top(const ListControl* list);
// A press at (x, y) in the control's client coordinates selects the row under it: its index, or
// -1 when the press was on no row.
int64_t list_button_down(ListControl* list, int x, int y);

// Paints the whole control into the current surface at client (surface coordinates), asking the
// parent for the text of each visible row; clears invalid.
void list_paint(ListControl* list, Rect client);

// Where the id array comes from; nullptr restores malloc. Tests make it fail.
void list_set_allocator(void* (*allocate)(size_t bytes));

// Colours of the control (the window system's colours of a classic scheme).
inline constexpr Rgb LIST_WINDOW = 0xFFFFFF;
inline constexpr Rgb LIST_WINDOW_TEXT = 0x000000;
inline constexpr Rgb LIST_HIGHLIGHT = 0x0A246A;
inline constexpr Rgb LIST_HIGHLIGHT_TEXT = 0xFFFFFF;
