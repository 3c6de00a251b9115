// SPDX-License-Identifier: GPL-3.0-or-later
// The group and add-instrument pages over the AddInstrument state; see dialog_pages.h.
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLineEdit>

#include "platform/platform.h"
#include "frontends/qt/dialog_pages.h"
#include "frontends/qt/qt_host.h"
#include "util/text.h"

GroupPage::GroupPage(QWidget* parent, AddInstrument* state)
    : PageWidget(parent, qt_text("Wybierz grupę:"_pl)), state_(state) {
  setObjectName(QStringLiteral("SET_GROUPSP"));
  groups = new QListWidget(body_area);
  groups->setObjectName(QStringLiteral("100"));
  for (const InstrumentGroup& g : INSTRUMENT_GROUPS) groups->addItem(qt_text(g.text));
  // Done before the connection below, so restoring the selection does not write back into the
  // state; a negative selection restores nothing.
  if (state->group_list_selection >= 0) groups->setCurrentRow(state->group_list_selection);
  connect(groups, &QListWidget::currentRowChanged, this, [this](int row) { state_->group_list_selection = row; });
  // A double press on a group confirms it, as "OK" does.
  connect(groups, &QListWidget::itemActivated, this, [this] { ok->click(); });
  auto* layout = new QVBoxLayout(body_area);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(groups);
}

AddPage::AddPage(QWidget* parent, AddInstrument* state)
    : PageWidget(parent, qt_text("Dodaj walor:")), state_(state) {
  setObjectName(QStringLiteral("INSTRUMENTY"));
  group = new QComboBox(body_area);
  group->setObjectName(QStringLiteral("118"));
  for (const InstrumentGroup& g : INSTRUMENT_GROUPS) group->addItem(qt_text(g.text));
  // A negative group_combo shows the first group, but the state itself keeps its value.
  group->setCurrentIndex(state->group_combo >= 0 ? state->group_combo : 0);
  match_count = new QLabel(body_area);
  match_count->setObjectName(QStringLiteral("205"));
  key_code = new QLabel(body_area);
  key_code->setObjectName(QStringLiteral("102"));
  key_code->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  full_name = new QLabel(body_area);
  full_name->setObjectName(QStringLiteral("101"));
  // Plain text keeps a "<" or "&" in the name from being taken for markup.
  full_name->setTextFormat(Qt::PlainText);
  search = new QLabel(body_area);
  search->setObjectName(QStringLiteral("search"));
  search->setTextFormat(Qt::PlainText);
  list = new DialogListWidget(&state->list, [state](Rect r) { add_dialog_paint_list(state, r); }, zoom(), body_area);
  list->setObjectName(QStringLiteral("100"));
  // With this handler set, the list widget no longer acts on keys itself. One press can bring both
  // codes: the A key gives 65 as vk and then 97 for a typed "a", while Backspace gives 8 and no
  // character. No refresh is queued here; one that a key asks for waits for the next tick().
  list->set_key_handler([this](int vk, int character) {
    if (vk) add_dialog_key_down(state_, vk);
    if (character) add_dialog_char(state_, character);
    show_texts();
  });

  auto* counts = new QHBoxLayout;
  counts->addWidget(match_count, 1);
  counts->addWidget(key_code);
  auto* layout = new QVBoxLayout(body_area);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(group);
  layout->addLayout(counts);
  layout->addWidget(full_name);
  layout->addWidget(search);
  layout->addWidget(list, 1);
  setTabOrder(list, group);
  // A double press on an instrument adds it, as "OK" does.
  connect(list, &DialogListWidget::activated, this, [this] { ok->click(); });

  // The activated signal comes only from the user's choice, so setCurrentIndex above does not
  // start a group change. Focus goes back to the list because typed characters reach the state
  // through its key handler.
  connect(group, &QComboBox::activated, this, [this](int position) {
    add_dialog_group_changed(state_, position);
    list->setFocus();
    post_refresh();
  });
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
  // The running timer also marks the page as live: refresh() does nothing once it is stopped.
  timer_.start();
  show_texts();
  post_refresh();  // the first refresh, which add_dialog_open asked for
}

void AddPage::post_refresh() {
  // The refresh runs as the dialog's posted message did: at the next turn of the loop, once.
  if (!state_->refresh_posted || refresh_queued_) return;
  refresh_queued_ = true;
  // Passing this as the context drops the call if the page is destroyed first.
  QTimer::singleShot(0, this, [this] { refresh(); });
}

void AddPage::refresh() {
  // Cleared before the check, so that a skipped refresh does not block later ones.
  refresh_queued_ = false;
  if (!timer_.isActive() || !state_->refresh_posted) return;  // ended meanwhile
  add_dialog_refresh(state_);
  // Counts the refreshes that ran, not those skipped above.
  ++refreshes;
  show_texts();
  list->update();
}

void AddPage::tick() {
  add_dialog_tick(state_);
  show_texts();
  // Last, so that a refresh add_dialog_tick asks for is queued in the same tick.
  post_refresh();
}

void AddPage::show_texts() {
  match_count->setText(qt_text(state_->match_count_text));
  key_code->setText(qt_text(state_->key_code_text));
  full_name->setText(qt_text(state_->full_name_text));
  search->setText(qt_text(state_->search_text));
}

// Focus moves to the list before the key is handled, so that typing afterwards goes on to the
// search.
int AddPage::soft_key(int key) {
  list->setFocus();
  return add_dialog_soft_key(state_, key);
}

// Only with the list focused does this act on the dialog's state; elsewhere the base class handles
// it. The labels are not updated here and follow at the next tick(), about 100 ms later at most.
void AddPage::back(QWidget* focused) {
  if (focused != list) {
    PageWidget::back(focused);
    return;
  }
  add_dialog_back(state_);
  list->update();
}

void AddPage::ended() {
  // A single shot already queued still fires, but finds the timer stopped and leaves the state
  // alone.
  timer_.stop();
  refresh_queued_ = false;
}

FindPage::FindPage(QWidget* parent, FindWatched* find)
    : PageWidget(parent, qt_text("Znajdź walor:"_pl)), find_(find) {
  setObjectName(QStringLiteral("FIND"));
  text = new QLineEdit(body_area);
  text->setMaxLength(FIND_TYPED_MAX);
  found = new QLabel(body_area);
  found->setObjectName(QStringLiteral("found"));
  found->setTextFormat(Qt::PlainText);
  found->setWordWrap(true);
  connect(text, &QLineEdit::textChanged, this, [this](const QString& typed) {
    // Two bytes for each character the field accepts, plus one; qt_narrow is given the size as its
    // limit.
    char narrow[FIND_TYPED_MAX * 2 + 1];
    qt_narrow(typed, narrow, sizeof narrow);
    find_watched_typed(find_, narrow);
    // Read after find_watched_typed, so the label shows the result for the text just typed.
    found->setText(qt_text(find_->found_text));
  });
  auto* layout = new QVBoxLayout(body_area);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text);
  layout->addWidget(found);
  layout->addStretch(1);
}
