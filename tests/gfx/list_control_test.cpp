// SPDX-License-Identifier: GPL-3.0-or-later
// The list control: its messages with their results, the keys, the press rule, and what a paint
// asks of the parent and draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "golden.h"
#include "gfx/font.h"
#include "gfx/list_control.h"
#include "util/settings.h"
#include "util/text.h"

namespace {

// A parent that answers every row with a text of its own, or draws the rows itself.
struct Parent {
  std::vector<std::string> texts;  // by id; an id past the end answers a null text
  bool draws = false;              // the parent keeps the drawing
  std::vector<ListItemDraw> asked;  // every request, in order
  std::vector<ListItemDraw> drawn;  // every row the parent drew
};

void answer(void* p, ListItemDraw* item) {
  Parent& parent = *static_cast<Parent*>(p);
  parent.asked.push_back(*item);
  if (parent.draws) {
    item->item = item->control_id;
    return;
  }
  const size_t id = static_cast<size_t>(item->item_data);
  item->text = id < parent.texts.size() ? parent.texts[id].c_str() : nullptr;
  item->item = -1;
}

void draw(void* p, const ListItemDraw* item) { static_cast<Parent*>(p)->drawn.push_back(*item); }

struct ListControlTest : ::testing::Test {
  Parent parent;
  ListControl list{};

  void SetUp() override {
    headless::set_output(nullptr);
    set_font_resource_finder(nullptr);
    ASSERT_TRUE(load_font_tables());
    fresh_surface(120, 120);
    g_settings.bQwerty = 0;
    // 118 high: (118 - 2) / 13 = 8 rows fit, a ninth shows in part.
    ASSERT_EQ(list_create(&list, 100, 120, 118, STYLE_8, ListParent{&parent, answer, draw}), 0);
  }
  void TearDown() override {
    list_destroy(&list);
    list_set_allocator(nullptr);
  }
  void paint() { list_paint(&list, Rect{0, 0, 120, 118}); }
};

TEST_F(ListControlTest, MessagesAnswerAsTheControlDoes) {
  EXPECT_EQ(list.item_height, 13);  // "Ży" in font "8"
  EXPECT_EQ(list_visible_rows(&list), 118 / 13);  // at creation: the whole height
  EXPECT_EQ(list_set_count(&list, 60), 1);
  paint();
  EXPECT_EQ(list_visible_rows(&list), 8);
  EXPECT_EQ(list_item_id(&list, 0), -1);  // no id set yet
  EXPECT_EQ(list_set_item_id(&list, 5, 42), 1);
  EXPECT_EQ(list_set_item_id(&list, 60, 1), 0);
  EXPECT_EQ(list_set_item_id(&list, -1, 1), 0);
  EXPECT_EQ(list_item_id(&list, 5), 42);
  EXPECT_EQ(list_item_id(&list, 60), -1);
  EXPECT_EQ(list_find_id(&list, 42), 5);
  EXPECT_EQ(list_find_id(&list, 43), -1);
  EXPECT_EQ(list_select(&list, 60), 0);
  EXPECT_EQ(list_select(&list, 50), 1);  // past the visible rows: it becomes the top one
  EXPECT_EQ(list.top, 50u);
  EXPECT_EQ(list_selection(&list), 50u);
  EXPECT_EQ(list_select(&list, 5), 1);
  EXPECT_EQ(list.top, 5u);
  EXPECT_EQ(list_select(&list, 12), 1);  // the last visible row of 5 .. 12
  EXPECT_EQ(list.top, 5u);
  EXPECT_EQ(list_select(&list, 13), 1);  // top + visible: outside
  EXPECT_EQ(list.top, 13u);
  list_select(&list, 5);
  EXPECT_EQ(list_selected_id(&list), 42);
  // A new count drops the ids and goes back to the first item.
  EXPECT_EQ(list_set_count(&list, 3), 1);
  EXPECT_EQ(list.top, 0u);
  EXPECT_EQ(list_selection(&list), 0u);
  EXPECT_EQ(list_item_id(&list, 1), -1);
  EXPECT_EQ(list_set_count(&list, 0), 1);
  EXPECT_EQ(list_selected_id(&list), -1);
  EXPECT_EQ(list_find_id(&list, -1), -1);
}

TEST_F(ListControlTest, WithoutMemoryForIdsTheCountStaysAndIndexesStandIn) {
  list_set_count(&list, 20);
  list_select(&list, 15);
  list_set_allocator([](size_t) -> void* { return nullptr; });
  EXPECT_EQ(list_set_count(&list, 30), 0);
  EXPECT_EQ(list.count, 30u);
  EXPECT_EQ(list_selection(&list), 15u);  // not reset
  EXPECT_EQ(list_item_id(&list, 7), 7);
  EXPECT_EQ(list_set_item_id(&list, 7, 1), 0);
  EXPECT_EQ(list_find_id(&list, 7), -1);
  EXPECT_EQ(list_selected_id(&list), 15);
}

TEST_F(ListControlTest, TypeAheadKeepsThirtyCharacters) {
  const std::string keys = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (char c : keys) EXPECT_EQ(list_key_down(&list, c), 1);
  char text[64];
  EXPECT_EQ(list_typed_text(&list, text, sizeof text), 30);
  EXPECT_EQ(std::string(text), keys.substr(0, 30));
  EXPECT_EQ(list_typed_text(&list, text, 5), 4);
  EXPECT_EQ(std::string(text), "ABCD");
  EXPECT_EQ(list_typed_text(&list, nullptr, 5), 0);
  EXPECT_EQ(list_typed_text(&list, text, 0), 0);
  for (int i = 0; i < 29; ++i) list_key_down(&list, i % 2 ? 8 : 27);
  EXPECT_EQ(list_typed_text(&list, text, sizeof text), 1);
  EXPECT_EQ(list_key_down(&list, 8), 1);
  EXPECT_EQ(list_key_down(&list, 27), 0);  // nothing left to remove
  EXPECT_EQ(list_key_down(&list, 0x61), 1);  // the codes 0x61 .. 0x7A are collected as well
  EXPECT_EQ(list_key_down(&list, 0x7B), 0);
  EXPECT_EQ(list_key_down(&list, ' '), 0);
}

TEST_F(ListControlTest, ArrowKeys) {
  EXPECT_EQ(list_key_down(&list, 0x28), 0);  // no items: not used
  EXPECT_EQ(list_key_down(&list, 0x26), 0);
  list_set_count(&list, 10);
  paint();
  EXPECT_EQ(list_key_down(&list, 0x26), 1);  // at the first item: used, nothing moves
  EXPECT_EQ(list_selection(&list), 0u);
  for (int i = 0; i < 7; ++i) list_key_down(&list, i % 2 ? 0x28 : 0x27);
  EXPECT_EQ(list_selection(&list), 7u);
  EXPECT_EQ(list.top, 0u);
  list.invalid = Rect{};
  list_key_down(&list, 0x28);  // reaches top + visible: the list scrolls by one
  EXPECT_EQ(list_selection(&list), 8u);
  EXPECT_EQ(list.top, 1u);
  EXPECT_EQ(list.invalid.bottom - list.invalid.top, 118);  // the whole control
  list_key_down(&list, 0x28);
  EXPECT_EQ(list_key_down(&list, 0x28), 1);  // on the last item: used, nothing changes
  EXPECT_EQ(list_selection(&list), 9u);
  EXPECT_EQ(list.top, 2u);
  paint();
  list_key_down(&list, 0x25);
  EXPECT_EQ(list.top, 2u);
  // Only the two rows of the move need painting: rows 7 and 6 of the view.
  EXPECT_EQ(list.invalid.top, 1 + 6 * 13);
  EXPECT_EQ(list.invalid.bottom, 1 + 8 * 13 + 1);
  for (int i = 0; i < 7; ++i) list_key_down(&list, 0x26);
  EXPECT_EQ(list_selection(&list), 1u);
  EXPECT_EQ(list.top, 1u);  // went above the top: up by one
}

TEST_F(ListControlTest, PressSelectsTheFirstRowThatHoldsThePoint) {
  list_set_count(&list, 5);
  paint();
  struct Row {
    int x, y;
    uint32_t selected;
  } rows[] = {
      {10, 1, 0},    // the first row's top edge
      {10, 14, 0},   // the edge between rows 0 and 1 belongs to both: the first wins
      {10, 15, 1},   {1, 30, 2}, {119, 30, 2}, {10, 66, 4},
      {10, 67, 4},   // five items end at 1 + 5 × 13 = 66: a point below selects nothing
      {10, 100, 4},
  };
  for (const Row& r : rows) {
    list_select(&list, 4);
    list_button_down(&list, r.x, r.y);
    EXPECT_EQ(list_selection(&list), r.selected) << r.x << "," << r.y;
  }
}

TEST_F(ListControlTest, PaintAsksOnlyForTheVisibleRowsAndDrawsNullText) {
  paint();
  EXPECT_TRUE(parent.asked.empty());
  for (int y = 0; y < 118; ++y)
    for (int x = 0; x < 120; ++x) ASSERT_EQ(surface_pixel(x, y), LIST_WINDOW);
  list_set_count(&list, 1000);
  for (int i = 0; i < 1000; ++i) list_set_item_id(&list, i, i);
  list_select(&list, 500);
  parent.texts = {"a"};  // every other id answers nullptr
  paint();
  ASSERT_EQ(parent.asked.size(), 9u);  // eight rows and the partial ninth
  EXPECT_EQ(parent.asked[0].item, 500);
  EXPECT_EQ(parent.asked[0].state, LIST_ITEM_FOCUS | LIST_ITEM_SELECTED);
  EXPECT_EQ(parent.asked[1].state, LIST_ITEM_FOCUS);
  EXPECT_EQ(parent.asked[0].rect.bottom - parent.asked[0].rect.top, 14);  // the selected row: one more
  EXPECT_EQ(parent.asked[8].rect.top, 1 + 8 * 13);
  EXPECT_EQ(parent.asked[8].rect.bottom, 117);  // cut at the inner bottom
  EXPECT_EQ(parent.asked[3].control_id, 100);
  EXPECT_EQ(parent.asked[3].item_data, 503);
  // A null text shows as "NULL": the second row looks as a row whose text is "NULL".
  std::vector<Rgb> null_row;
  for (int y = 14; y < 27; ++y)
    for (int x = 0; x < 120; ++x) null_row.push_back(surface_pixel(x, y));
  parent.texts.assign(1000, "NULL");
  paint();
  std::vector<Rgb> text_row;
  for (int y = 14; y < 27; ++y)
    for (int x = 0; x < 120; ++x) text_row.push_back(surface_pixel(x, y));
  EXPECT_EQ(null_row, text_row);
  size_t ink = 0;
  for (Rgb c : text_row) ink += c == LIST_WINDOW_TEXT;
  EXPECT_GT(ink, 10u);
}

TEST_F(ListControlTest, ParentThatDrawsGetsTheRowsAndTheListDrawsNothing) {
  parent.draws = true;
  list_set_count(&list, 3);
  paint();
  ASSERT_EQ(parent.drawn.size(), 3u);
  EXPECT_EQ(parent.drawn[2].item, 100);
  EXPECT_EQ(parent.drawn[2].rect.top, 1 + 2 * 13);
  for (int y = 0; y < 118; ++y)
    for (int x = 0; x < 120; ++x) ASSERT_EQ(surface_pixel(x, y), LIST_WINDOW);
}

// The typed text is highlighted where find_name_match finds it, in rows that are not selected.
TEST_F(ListControlTest, TypedTextHighlightsTheMatch) {
  parent.texts = {"KGHM; KGHM Polska", "PKO; PKO BP", "XX"};
  list_set_count(&list, 3);
  for (int i = 0; i < 3; ++i) list_set_item_id(&list, i, i);
  list_key_down(&list, '7');  // keypad 7: P Q R S
  list_key_down(&list, '5');  // keypad 5: J K L
  paint();
  auto highlighted = [](int row) {
    int first = -1, last = -1;
    for (int x = 0; x < 120; ++x)
      if (surface_pixel(x, 1 + row * 13 + 6) == LIST_HIGHLIGHT || surface_pixel(x, 1 + row * 13 + 1) == LIST_HIGHLIGHT) {
        if (first < 0) first = x;
        last = x;
      }
    return std::pair<int, int>(first, last);
  };
  // Row 0 is selected (all highlight), row 1 "PKO..." matches "PK" at 0, row 2 does not match.
  EXPECT_EQ(highlighted(0).first, 1);
  select_text_style(STYLE_8);
  const int pk = text_width("PK", 0);
  // "K" inks the last column of its advance: the fill takes one column more.
  EXPECT_EQ(highlighted(1), std::make_pair(5, 5 + pk));
  EXPECT_EQ(highlighted(2).first, -1);
}

// The match is drawn in the window's white on the fill: the fill must reach past its ink on both
// sides, or the outer columns of the first and last matched letters vanish into the window ("W20P"
// reads "W20F"), and down to the item's bottom, where the descenders end. Each case is one item
// over a selected one; the rows of the first item are 1 .. 13.
TEST_F(ListControlTest, HighlightReachesPastTheInkOfTheMatch) {
  struct Case {
    const char* text;
    const char* typed;
  } cases[] = {
      {"FW20P08; FW20P08", "W20P"},  // W inks its first column, P its last
      {"WIG20; WIG20", "W"},          // at the text's start
      {"AMA; AMA", "M"},             {"ilja; il", "L"}, {"Il1; Il", "I"},
      {"jpy; jpy", "JPY"},           // descenders in the bottom row
  };
  g_settings.bQwerty = 1;
  for (const Case& c : cases) {
    parent.texts = {c.text, ""};
    list_set_count(&list, 2);
    for (int i = 0; i < 2; ++i) list_set_item_id(&list, i, i);
    list_select(&list, 1);
    while (list_key_down(&list, 8) == 1) {
    }
    for (const char* k = c.typed; *k; ++k) list_key_down(&list, *k);
    fresh_surface(120, 120);
    paint();
    int left = -1, right = -1;
    for (int y = 1; y < 14; ++y)
      for (int x = 0; x < 120; ++x)
        if (surface_pixel(x, y) == LIST_HIGHLIGHT) {
          if (left < 0 || x < left) left = x;
          if (x > right) right = x;
        }
    ASSERT_GE(left, 0) << c.text;
    // The edge columns of the fill hold no ink of the match, and the fill covers every row of the item.
    for (int y = 1; y < 14; ++y) {
      EXPECT_NE(surface_pixel(left, y), LIST_HIGHLIGHT_TEXT) << c.text << " left edge, row " << y;
      EXPECT_NE(surface_pixel(right, y), LIST_HIGHLIGHT_TEXT) << c.text << " right edge, row " << y;
    }
    int ink_rows = 0;
    for (int y = 1; y < 14; ++y) {
      bool ink = false;
      for (int x = left; x <= right; ++x) ink |= surface_pixel(x, y) == LIST_HIGHLIGHT_TEXT;
      ink_rows += ink;
      EXPECT_NE(surface_pixel(left, y), LIST_WINDOW) << c.text << " row " << y;
    }
    EXPECT_GT(ink_rows, 6) << c.text;
  }
}

// The highlight over the widest letters (W, M) and the narrowest (i, j, l, I), at the start, in
// the middle and at the end of names, in a sheet of lists scaled by 3.
TEST_F(ListControlTest, HighlightGolden) {
  struct Panel {
    const char* typed;
    const char* texts[2];
  } panels[] = {
      {"W", {"WIG20; WIG20", "AWW; SWW"}},      {"W20P", {"FW20P08; FW20P", "W20P; W20P"}},
      {"M", {"MMM; MIM", "AMA; AM"}},            {"I", {"IIL; Il1", "LIL; il"}},
      {"L", {"ilja; Il1", "LLL; lll"}},         {"J", {"jj; Jan", "AJA; ijk"}},
  };
  constexpr int W = 100, H = 44, GAP = 4, SCALE = 3;
  const int sheet_w = 3 * (W + GAP) + GAP, sheet_h = 2 * (H + GAP) + GAP;
  fresh_surface(sheet_w, sheet_h, 0x404040);
  g_settings.bQwerty = 1;
  for (int i = 0; i < 6; ++i) {
    const Panel& p = panels[i];
    parent.texts = {p.texts[0], p.texts[1], "selected"};
    ListControl one{};
    ASSERT_EQ(list_create(&one, 100, W, H, STYLE_8, ListParent{&parent, answer, draw}), 0);
    list_set_count(&one, 3);
    for (int k = 0; k < 3; ++k) list_set_item_id(&one, k, k);
    list_select(&one, 2);
    for (const char* k = p.typed; *k; ++k) list_key_down(&one, *k);
    const int x = GAP + (i % 3) * (W + GAP), y = GAP + (i / 3) * (H + GAP);
    list_paint(&one, Rect{x, y, x + W, y + H});
    list_destroy(&one);
  }
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  surface_to_rgb(&rgb, &w, &h);
  std::vector<uint8_t> big(static_cast<size_t>(w) * SCALE * h * SCALE * 3);
  for (int y = 0; y < h * SCALE; ++y)
    for (int x = 0; x < w * SCALE; ++x)
      std::copy_n(&rgb[(static_cast<size_t>(y / SCALE) * w + x / SCALE) * 3], 3,
                  &big[(static_cast<size_t>(y) * w * SCALE + x) * 3]);
  EXPECT_TRUE(matches_golden(TARVIK_SOURCE_DIR "/tests/gfx/golden", "list_highlight", big.data(), w * SCALE,
                             h * SCALE));
}

}  // namespace
