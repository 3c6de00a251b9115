// SPDX-License-Identifier: GPL-3.0-or-later
// The page "Historia": the days of trades the history database keeps, and its size on disk.
// User-interface thread only.
#pragma once

#include <QLabel>
#include <QSpinBox>

#include "frontends/qt/page_widget.h"

class HistoryPage : public PageWidget {
  Q_OBJECT

 public:
  // days: shown, and on "OK" given the page's value; size_text CP1250.
  HistoryPage(QWidget* parent, uint32_t* days, const char* size_text);
  QSpinBox* days = nullptr;
  QLabel* size = nullptr;
  int soft_key(int key) override;
  int deactivated() override;
  void take_focus() override { days->setFocus(); }

 private:
  uint32_t* result_;
  bool closing_ = false;
};

// The shell host's history_settings: the page over the main window until a soft key ends it.
int qt_history_settings(uint32_t* days, const char* size_text);
