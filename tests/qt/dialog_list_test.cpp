// SPDX-License-Identifier: GPL-3.0-or-later
// The list control widget driven with QTest: keys typed and arrows, a press on a row, the Back
// key's Escape, and what the widget shows.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <string>
#include <vector>

#include "gfx/font.h"
#include "gfx/list_control.h"
#include "frontends/headless/headless.h"
#include "frontends/qt/dialog_list.h"

namespace {

struct Rows {
  std::vector<std::string> texts;
};

void answer(void* p, ListItemDraw* item) {
  auto& rows = *static_cast<Rows*>(p);
  const size_t id = static_cast<size_t>(item->item_data);
  item->text = id < rows.texts.size() ? rows.texts[id].c_str() : nullptr;
  item->item = -1;
}

TEST(QtDialogList, KeysAndPressesReachTheControl) {
  headless::set_output(nullptr);
  set_font_resource_finder(nullptr);
  ASSERT_TRUE(load_font_tables());
  Rows rows{{"KGHM; KGHM Polska", "PKO; PKO BP", "PZU; PZU SA", "ORLEN; PKN Orlen"}};
  ListControl list{};
  ASSERT_EQ(list_create(&list, 100, 236, 200, STYLE_8, ListParent{&rows, answer, nullptr}), 0);
  list_set_count(&list, 4);
  for (int i = 0; i < 4; ++i) list_set_item_id(&list, i, i);
  DialogListWidget widget(&list, nullptr, 2);
  widget.resize(472, 400);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  std::vector<int> seen;
  QObject::connect(&widget, &DialogListWidget::key_down, [&](int vk) { seen.push_back(vk); });

  QTest::keyClick(&widget, Qt::Key_Down);
  QTest::keyClick(&widget, Qt::Key_Down);
  EXPECT_EQ(list_selection(&list), 2u);
  QTest::keyClick(&widget, Qt::Key_Up);
  EXPECT_EQ(list_selection(&list), 1u);
  QTest::keyClicks(&widget, "p7");
  char typed[40];
  list_typed_text(&list, typed, sizeof typed);
  EXPECT_STREQ(typed, "P7");
  QTest::keyClick(&widget, Qt::Key_Escape);  // the Back key as the dialog hands it on
  list_typed_text(&list, typed, sizeof typed);
  EXPECT_STREQ(typed, "P");
  EXPECT_EQ(seen, (std::vector<int>{0x28, 0x28, 0x26, 'P', '7', 27}));
  // A press on the fourth row, at zoom 2: rows are 13 surface pixels from y = 1.
  QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(40, 2 * (1 + 3 * 13 + 6)));
  EXPECT_EQ(list_selection(&list), 3u);
  // The selected row shows the highlight, scaled by the zoom.
  const QImage shown = widget.grab().toImage();
  EXPECT_EQ(shown.pixelColor(20, 2 * (1 + 3 * 13 + 6)).rgb() & 0xFFFFFF, LIST_HIGHLIGHT);
  EXPECT_EQ(shown.pixelColor(300, 2 * (1 + 1 * 13 + 6)).rgb() & 0xFFFFFF, LIST_WINDOW);
  list_destroy(&list);
}

}  // namespace
