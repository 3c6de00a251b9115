// SPDX-License-Identifier: GPL-3.0-or-later
// The list control "QOB_LIST": its messages as functions, the keys, the press rule and the paint of
// the visible rows with the type-ahead highlight. Start at list_paint for the drawing.
#include "gfx/list_control.h"

#include <cstdlib>
#include <cstring>

#include "gfx/font.h"
#include "util/name_match.h"
#include "util/settings.h"
#include "util/text.h"

namespace {

void* (*id_allocator)(size_t) = nullptr;

int32_t* allocate_ids(uint32_t count) {
  const size_t bytes = static_cast<size_t>(count) * sizeof(int32_t);
  void* block = id_allocator ? id_allocator(bytes) : std::malloc(bytes);
  return static_cast<int32_t*>(block);
}

void release_ids(ListControl* list) {
  std::free(list->ids);
  list->ids = nullptr;
}

bool empty(Rect r) { return r.left >= r.right || r.top >= r.bottom; }

// Adds r (client coordinates) to what must be painted again.
void invalidate(ListControl* list, Rect r) {
  if (empty(r)) return;
  Rect& v = list->invalid;
  if (empty(v)) {
    v = r;
    return;
  }
  if (r.left < v.left) v.left = r.left;
  if (r.top < v.top) v.top = r.top;
  if (r.right > v.right) v.right = r.right;
  if (r.bottom > v.bottom) v.bottom = r.bottom;
}

void invalidate_all(ListControl* list) {
  invalidate(list, Rect{0, 0, list->client.right - list->client.left, list->client.bottom - list->client.top});
}

Rect inner_of(Rect client) { return Rect{client.left + 1, client.top + 1, client.right - 1, client.bottom - 1}; }

// The rectangle of item index as painted with the current top, in surface coordinates; false when
// the item is not on a painted row.
bool item_rect(const ListControl* list, uint32_t index, Rect* out) {
  if (index >= list->count || index < list->top) return false;
  const uint32_t row = index - list->top;
  if (row > static_cast<uint32_t>(list->visible < 0 ? 0 : list->visible)) return false;
  const Rect inner = inner_of(list->client);
  const int top = inner.top + static_cast<int>(row) * list->item_height;
  Rect r{inner.left, top, inner.right, top + list->item_height};
  if (r.bottom > inner.bottom) r.bottom = inner.bottom;
  if (index == list->selection) r.bottom += 1;
  *out = r;
  return true;
}

void invalidate_item(ListControl* list, uint32_t index) {
  Rect r;
  if (!item_rect(list, index, &r)) return;
  invalidate(list, Rect{r.left - list->client.left, r.top - list->client.top, r.right - list->client.left,
                        r.bottom - list->client.top});
}

// The highlighted part of an item that is not selected: where the type-ahead text matches. The
// match is drawn in the window's colour, so its fill must hold all of its ink with a margin: one
// column past the ink on either side, as a glyph whose ink fills its whole advance (the right
// column of "P", the left stroke of "W") would otherwise merge with the window beside it, and down
// to the item's bottom, where the descenders end. What the fill takes of the neighbouring letters
// is drawn again in the text colour. item is the item's rectangle, text_rect the box of its text.
void highlight_match(const ListControl* list, const char* text, Rect item, Rect text_rect) {
  const int p = find_name_match(list->typed, list->typed_length, text, !g_settings.bQwerty);
  if (p < 0) return;
  char part[256];
  const size_t length = std::strlen(text);
  if (static_cast<size_t>(p) + static_cast<size_t>(list->typed_length) > length) return;
  copy_text(part, static_cast<size_t>(p) + 1 < sizeof part ? static_cast<size_t>(p) + 1 : sizeof part, text);
  const int start = text_rect.left + text_width(part, 0);
  copy_text(part, static_cast<size_t>(list->typed_length) + 1, text + p);
  const int width = text_width(part, 0);
  int ink_first, ink_end;
  text_ink_span(part, 0, &ink_first, &ink_end);
  int left = start + (ink_first > 0 ? 0 : -1);
  int right = start + (ink_end < width ? width : ink_end + 1);
  if (left < item.left) left = item.left;
  if (right > text_rect.right) right = text_rect.right;
  if (left >= right) return;
  fill_rect(left, item.top, right, item.bottom, LIST_HIGHLIGHT);
  if (left < start)
    draw_text_clipped(text, text_rect.left, text_rect.top, text_rect.right, 0, LIST_WINDOW_TEXT, left, start);
  if (right > start + width)
    draw_text_clipped(text, text_rect.left, text_rect.top, text_rect.right, 0, LIST_WINDOW_TEXT, start + width,
                      right);
  draw_text(part, start, text_rect.top, text_rect.right, 0, LIST_HIGHLIGHT_TEXT);
}

// A dotted frame just inside r, as the window system marks the focused item.
void focus_rect(Rect r) {
  for (int x = r.left; x < r.right; ++x)
    if ((x - r.left) % 2 == 0) {
      put_pixel(x, r.top, LIST_HIGHLIGHT_TEXT);
      put_pixel(x, r.bottom - 1, LIST_HIGHLIGHT_TEXT);
    }
  for (int y = r.top; y < r.bottom; ++y)
    if ((y - r.top) % 2 == 0) {
      put_pixel(r.left, y, LIST_HIGHLIGHT_TEXT);
      put_pixel(r.right - 1, y, LIST_HIGHLIGHT_TEXT);
    }
}

void draw_item_text(const ListControl* list, const ListItemDraw& item) {
  const Rect r = item.rect;
  const Rect text_rect{r.left + 4, r.top, r.right - 1, r.bottom - 1};
  const bool selected = item.state & LIST_ITEM_SELECTED;
  if (selected) fill_rect(r.left, r.top, r.right, r.bottom, LIST_HIGHLIGHT);
  const char* text = item.text ? item.text : "NULL";
  draw_text(text, text_rect.left, text_rect.top, text_rect.right, 0, selected ? LIST_HIGHLIGHT_TEXT : LIST_WINDOW_TEXT);
  if (list->typed_length > 0 && !selected) highlight_match(list, text, r, text_rect);
  if (selected && (item.state & LIST_ITEM_FOCUS)) focus_rect(r);
}

uint32_t visible_rows(const ListControl* list) { return static_cast<uint32_t>(list->visible > 0 ? list->visible : 1); }

// Page Up, Page Down, Home, End: the selection a page of rows (or all the way) on, kept in view.
int page_key(ListControl* list, int vk) {
  if (list->count == 0) return 0;
  const uint32_t page = visible_rows(list), last = list->count - 1, s = list->selection;
  uint32_t to;
  if (vk == 0x21)
    to = s > page ? s - page : 0;
  else if (vk == 0x22)
    to = last - s > page ? s + page : last;
  else
    to = vk == 0x24 ? 0 : last;
  list->selection = to;
  if (to < list->top) list->top = to;
  if (to >= list->top + page) list->top = to - page + 1;
  invalidate_all(list);
  return 1;
}

}  // namespace

void list_set_allocator(void* (*allocate)(size_t bytes)) { id_allocator = allocate; }

int list_create(ListControl* list, int control_id, int width, int height, int text_style, ListParent parent) {
  *list = ListControl{};
  list->control_id = control_id;
  list->parent = parent;
  list->text_style = text_style;
  list->columns = 1;
  list->client = Rect{0, 0, width, height};
  select_text_style(text_style);
  list->item_height = text_height("Ży"_pl);
  if (list->item_height <= 0) return -1;
  list->visible = height / list->item_height;
  return 0;
}

void list_destroy(ListControl* list) {
  release_ids(list);
  *list = ListControl{};
}

int list_set_count(ListControl* list, uint32_t count) {
  release_ids(list);
  list->count = count;
  if (count != 0) {
    list->ids = allocate_ids(count);
    if (!list->ids) return 0;
    for (uint32_t i = 0; i < count; ++i) list->ids[i] = -1;
  }
  list->top = 0;
  list->selection = 0;
  invalidate_all(list);
  return 1;
}

int32_t list_item_id(const ListControl* list, int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(list->count)) return -1;
  return list->ids ? list->ids[index] : static_cast<int32_t>(index);
}

int list_set_item_id(ListControl* list, int64_t index, int32_t id) {
  if (!list->ids || index < 0 || index >= static_cast<int64_t>(list->count)) return 0;
  list->ids[index] = id;
  return 1;
}

int list_typed_text(const ListControl* list, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  int n = list->typed_length < size - 1 ? list->typed_length : size - 1;
  std::memcpy(buffer, list->typed, static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

int32_t list_selected_id(const ListControl* list) { return list_item_id(list, list->selection); }

int64_t list_find_id(const ListControl* list, int32_t id) {
  if (!list->ids) return -1;
  for (uint32_t i = 0; i < list->count; ++i)
    if (list->ids[i] == id) return i;
  return -1;
}

int list_select(ListControl* list, int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(list->count)) return 0;
  const uint32_t i = static_cast<uint32_t>(index);
  list->selection = i;
  if (i < list->top || i >= list->top + static_cast<uint32_t>(list->visible < 0 ? 0 : list->visible)) list->top = i;
  invalidate_all(list);
  return 1;
}

uint32_t list_selection(const ListControl* list) { return list->selection; }

int list_visible_rows(const ListControl* list) { return list->visible; }

int list_key_down(ListControl* list, int vk) {
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') || (vk >= 0x61 && vk <= 0x7A)) {
    if (list->typed_length < LIST_TYPED_MAX) {
      list->typed[list->typed_length++] = static_cast<char>(vk);
      list->typed[list->typed_length] = 0;
    }
    return 1;
  }
  if (vk == 8 || vk == 27) {
    if (list->typed_length == 0) return 0;
    list->typed[--list->typed_length] = 0;
    return 1;
  }
  if (vk == 0x21 || vk == 0x22 || vk == 0x24 || vk == 0x23) return page_key(list, vk);
  const bool up = vk == 0x26 || vk == 0x25, down = vk == 0x28 || vk == 0x27;
  if (!up && !down) return 0;
  if (list->count == 0) return 0;
  const uint32_t old_selection = list->selection, old_top = list->top;
  if (up && list->selection > 0) {
    --list->selection;
    if (list->selection < list->top) --list->top;
  } else if (down && list->selection + 1 < list->count) {
    ++list->selection;
    if (list->selection >= list->top + static_cast<uint32_t>(list->visible < 0 ? 0 : list->visible)) ++list->top;
  }
  if (list->top != old_top) {
    invalidate_all(list);
  } else if (list->selection != old_selection) {
    // The old item is one pixel shorter once it is no longer selected: mark it as it was drawn.
    const uint32_t now = list->selection;
    list->selection = old_selection;
    invalidate_item(list, old_selection);
    list->selection = now;
    invalidate_item(list, now);
  }
  return 1;
}

uint32_t list_last_top(const ListControl* list) {
  const uint32_t page = visible_rows(list);
  return list->count > page ? list->count - page : 0;
}

uint32_t list_scroll_to(ListControl* list, int64_t top) {
  const uint32_t last = list_last_top(list);
  const uint32_t to = top < 0 ? 0 : top > static_cast<int64_t>(last) ? last : static_cast<uint32_t>(top);
  if (to != list->top) {
    list->top = to;
    invalidate_all(list);
  }
  return to;
}

int64_t list_button_down(ListControl* list, int x, int y) {
  const int sx = x + list->client.left, sy = y + list->client.top;
  for (uint32_t index = list->top; index < list->count; ++index) {
    Rect r;
    if (!item_rect(list, index, &r)) return -1;
    if (sx >= r.left && sx <= r.right && sy >= r.top && sy <= r.bottom) {
      list_select(list, index);
      return index;
    }
  }
  return -1;
}

void list_paint(ListControl* list, Rect client) {
  list->client = client;
  list->invalid = Rect{};
  select_text_style(list->text_style);
  fill_rect(client.left, client.top, client.right, client.bottom, LIST_WINDOW);
  if (list->item_height <= 0) return;
  const int height = client.bottom - client.top;
  list->visible = (height - 2) / list->item_height;
  if (list->visible < 0) list->visible = 0;
  for (int row = 0; row <= list->visible; ++row) {
    const uint32_t index = list->top + static_cast<uint32_t>(row);
    if (index >= list->count || index < list->top) break;
    ListItemDraw item{};
    item.control_id = list->control_id;
    item.item = index;
    item.state = LIST_ITEM_FOCUS | (index == list->selection ? LIST_ITEM_SELECTED : 0u);
    item_rect(list, index, &item.rect);
    item.item_data = list_item_id(list, index);
    if (list->parent.item_text) list->parent.item_text(list->parent.parent, &item);
    if (item.item == list->control_id) {
      if (list->parent.draw_item) list->parent.draw_item(list->parent.parent, &item);
    } else {
      draw_item_text(list, item);
    }
  }
}
