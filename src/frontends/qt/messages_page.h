// SPDX-License-Identifier: GPL-3.0-or-later
// The page "Komunikaty": the server's messages of the day (market/server_messages.h), newest first,
// each with its time and caption, read again at leisure. Messages that arrive while it is open join
// the list at the top and count as seen. User-interface thread only.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QTimer>

#include "frontends/qt/page_widget.h"

class MessagesPage : public PageWidget {
  Q_OBJECT

 public:
  MessagesPage(QWidget* parent, InfoPage* page);
  QListWidget* list = nullptr;  // one row a message, newest first
  QLabel* empty = nullptr;      // "Brak komunikatów." while there is none
  int soft_key(int key) override { return page_soft_key(page_, key); }
  int deactivated() override { return page_deactivated(page_); }
  void ended() override { timer_.stop(); }
  void take_focus() override { list->setFocus(); }
  // Takes in what arrived since the list was filled. Also every half second while open.
  void refresh();

 private:
  InfoPage* page_;
  QTimer timer_;
  bool filled_ = false;        // the list was filled at least once
  uint32_t shown_serial_ = 0;  // server_message_serial as the list was last filled
};
