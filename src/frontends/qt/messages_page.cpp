// SPDX-License-Identifier: GPL-3.0-or-later
// The page "Komunikaty"; see messages_page.h.
#include "frontends/qt/messages_page.h"

#include <QVBoxLayout>

#include "frontends/qt/qt_host.h"
#include "market/server_messages.h"
#include "util/text.h"

namespace {

// A message arrives about once a second at most; a person reading the page sees it soon enough.
inline constexpr int REFRESH_MS = 500;

// "10:15:02  Komunikat:" over the text, its CR LF breaks as lines.
QString row_text(const ServerMessage& m) {
  char clock[16];
  QString text = qt_text(m.text);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  return qt_text(server_message_time_text(m, clock, sizeof clock)) + QStringLiteral("  ") + qt_text(m.caption) +
         QLatin1Char('\n') + text;
}

}  // namespace

MessagesPage::MessagesPage(QWidget* parent, InfoPage* page) : PageWidget(parent, qt_text(page->caption)), page_(page) {
  setObjectName(QString::fromLatin1(page->name));
  list = new QListWidget(body_area);
  list->setObjectName(QStringLiteral("messages"));
  list->setWordWrap(true);
  list->setResizeMode(QListView::Adjust);
  list->setSpacing(2);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  empty = new QLabel(qt_text("Brak komunikatów."_pl), body_area);
  empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* layout = new QVBoxLayout(body_area);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(empty);
  layout->addWidget(list);
  refresh();
  timer_.setInterval(REFRESH_MS);
  connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
  timer_.start();
}

void MessagesPage::refresh() {
  const uint32_t serial = server_message_serial();
  if (filled_ && serial == shown_serial_) return;
  filled_ = true;
  shown_serial_ = serial;
  server_messages_seen();
  // The row the person stands on stays theirs; a message arriving on top does not move it.
  const int selected_serial = list->currentItem() ? list->currentItem()->data(Qt::UserRole).toInt() : 0;
  list->clear();
  const int count = server_message_count();
  ServerMessage m;
  for (int i = 0; i < count && server_message_at(i, &m); ++i) {
    auto* item = new QListWidgetItem(row_text(m), list);
    item->setData(Qt::UserRole, static_cast<int>(m.serial));
    if (static_cast<int>(m.serial) == selected_serial) list->setCurrentItem(item);
  }
  list->setVisible(count > 0);
  empty->setVisible(count == 0);
}
