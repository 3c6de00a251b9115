// SPDX-License-Identifier: GPL-3.0-or-later
// The portfolio's pages: "Portfel" (the picture the views' painter draws of the positions, drawn
// again every second while open), "Dodaj transakcję" and "Transakcje" (the list with "Usuń").
// User-interface thread only.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include "dialogs/dialogs.h"
#include "frontends/qt/page_widget.h"

class PortfolioPage : public PageWidget {
  Q_OBJECT

 public:
  PortfolioPage(QWidget* parent, InfoPage* page);
  QScrollArea* area = nullptr;
  QLabel* picture = nullptr;  // the page as painted, scaled by the zoom
  int soft_key(int key) override { return page_soft_key(page_, key); }
  int deactivated() override { return page_deactivated(page_); }
  void ended() override { timer_.stop(); }
  // Paints the page again at the area's width.
  void refresh();

 protected:
  // The area's viewport got its size: the picture is painted again at its width.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  InfoPage* page_;
  QTimer timer_;
};

class AddTransactionPage : public PageWidget {
  Q_OBJECT

 public:
  AddTransactionPage(QWidget* parent, AddTransactionDialog* dialog);
  QLabel* hint = nullptr;          // "Posiadane: 100", hidden without a position
  QComboBox* side = nullptr;       // control 521: "Kupno", "Sprzedaż"
  QLineEdit* boxes[5] = {};        // controls 520, 522 … 525
  QLabel* error = nullptr;         // why "OK" was refused, until the next change
  int soft_key(int key) override;
  int deactivated() override { return add_transaction_deactivated(dialog_); }

 private:
  void take_texts();
  AddTransactionDialog* dialog_;
};

class TransactionListPage : public PageWidget {
  Q_OBJECT

 public:
  TransactionListPage(QWidget* parent, TransactionListDialog* dialog);
  QListWidget* list = nullptr;     // control 530
  QPushButton* remove = nullptr;   // control 531, "Usuń"
  QLabel* empty = nullptr;         // "Brak transakcji." while there is none
  int soft_key(int key) override { return transaction_list_soft_key(dialog_, key); }
  int deactivated() override { return transaction_list_deactivated(dialog_); }
  void take_focus() override { list->setFocus(); }

 private:
  void fill();
  TransactionListDialog* dialog_;
};
