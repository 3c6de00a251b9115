// SPDX-License-Identifier: GPL-3.0-or-later
// The page "Historia"; see history_page.h.
#include "frontends/qt/history_page.h"

#include <QFormLayout>

#include "frontends/qt/qt_host.h"
#include "frontends/qt/qt_window.h"
#include "history/history.h"
#include "platform/platform.h"
#include "util/text.h"

// Keeps the caller's pointer, so the number behind it must outlive the page; it is read here and
// written again only when soft key 1 ends the page.
HistoryPage::HistoryPage(QWidget* parent, uint32_t* days_kept, const char* size_text)
    : PageWidget(parent, QStringLiteral("Historia")), result_(days_kept) {
  setObjectName(QStringLiteral("history"));
  days = new QSpinBox(body_area);
  days->setObjectName(QStringLiteral("days"));
  // The range goes first: a spin box starts at 0..99 and would cut a larger value to 99. A stored
  // 0 shows as 1, which "OK" then writes back.
  days->setRange(1, static_cast<int>(HISTORY_DAYS_MAX));
  days->setValue(static_cast<int>(*days_kept));
  size = new QLabel(qt_text(size_text), body_area);
  size->setObjectName(QStringLiteral("size"));
  size->setWordWrap(true);
  auto* note = new QLabel(qt_text("Notowania dzienne są przechowywane bez ograniczeń."_pl), body_area);
  note->setWordWrap(true);
  auto* layout = new QFormLayout(body_area);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addRow(qt_text("Dni transakcji:"), days);
  layout->addRow(size);
  layout->addRow(note);
}

// Whichever of this and deactivated() comes first sets closing_ and decides the result; later
// calls get 0, so losing activation after "OK" cannot turn it into a cancel.
int HistoryPage::soft_key(int key) {
  if (closing_ || (key != 1 && key != 2)) return 0;
  closing_ = true;
  if (key == 1) *result_ = static_cast<uint32_t>(days->value());
  return key == 1 ? IDOK : IDCANCEL;
}

int HistoryPage::deactivated() {
  if (closing_) return 0;
  closing_ = true;
  return IDCANCEL;
}

// Gives 1 only after "OK"; with no main window or any other ending it gives 0 and *days keeps its
// value.
int qt_history_settings(uint32_t* days, const char* size_text) {
  QtMainWindow* window = qt_window();
  return window && window->run_page(new HistoryPage(window, days, size_text)) == IDOK ? 1 : 0;
}
