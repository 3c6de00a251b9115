// SPDX-License-Identifier: GPL-3.0-or-later
// The portfolio's pages; see portfolio_pages.h.
#include "frontends/qt/portfolio_pages.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QEvent>
#include <QVBoxLayout>

#include <vector>

#include "frontends/qt/qt_host.h"
#include "platform/platform.h"
#include "util/text.h"
#include "views/portfolio_view.h"

namespace {

// Prices arrive about once a second; the page follows them at that pace.
inline constexpr int REFRESH_MS = 1000;

}  // namespace

// ---------------------------------------------------------------- "Portfel"

PortfolioPage::PortfolioPage(QWidget* parent, InfoPage* page) : PageWidget(parent, qt_text(page->caption)), page_(page) {
  setObjectName(QString::fromLatin1(page->name));
  area = new QScrollArea(body_area);
  area->setObjectName(QStringLiteral("portfolio"));
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setFrameShape(QFrame::NoFrame);
  picture = new QLabel;
  picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  area->setWidget(picture);
  // The viewport, not the page, is what the picture must fit, so its resize events are watched
  // directly.
  area->viewport()->installEventFilter(this);
  auto* layout = new QVBoxLayout(body_area);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(area);
  timer_.setInterval(REFRESH_MS);
  connect(&timer_, &QTimer::timeout, this, [this] { refresh(); });
  timer_.start();
  refresh();
}

bool PortfolioPage::eventFilter(QObject* watched, QEvent* event) {
  if (area && watched == area->viewport() && event->type() == QEvent::Resize) refresh();
  return PageWidget::eventFilter(watched, event);
}

void PortfolioPage::refresh() {
  const int z = zoom() > 0 ? zoom() : 1;
  // Painted in unscaled pixels and enlarged afterwards: at zoom 2 a viewport 401 wide gives 200,
  // shown 400 wide, so the picture never exceeds the viewport.
  const int width = area->viewport()->width() / z;
  // Too narrow to paint, as before the layout has run: the old picture stays until the next resize
  // or timer tick.
  if (width < 16) return;
  std::vector<uint8_t> rgb;
  int height = 0;
  portfolio_page_rgb(width, area->viewport()->height() / z, &rgb, &height);
  // QImage only wraps rgb, so the vector must live until the pixmap is made. The stride is passed
  // because the rows are packed: 201 pixels take 603 bytes, where QImage would otherwise assume
  // rows aligned to four, 604.
  QImage image(rgb.data(), width, height, width * 3, QImage::Format_RGB888);
  // Nearest neighbour, as the views are shown: the bitmap fonts stay crisp.
  picture->setPixmap(QPixmap::fromImage(image.scaled(width * z, height * z, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
  // The scroll area does not resize its widget here, so the label's own size sets how far the page
  // scrolls.
  picture->resize(width * z, height * z);
}

// ---------------------------------------------------------------- "Dodaj transakcję"

AddTransactionPage::AddTransactionPage(QWidget* parent, AddTransactionDialog* dialog)
    : PageWidget(parent, qt_text(dialog->title)), dialog_(dialog) {
  setObjectName(QStringLiteral("TRANSAKCJA"));
  QVBoxLayout* layout = page_column(body_area);
  hint = new QLabel(qt_text(dialog->hint), body_area);
  hint->setTextFormat(Qt::PlainText);
  hint->setVisible(dialog->hint[0] != 0);
  layout->addWidget(hint);
  side = new QComboBox(body_area);
  side->setObjectName(QString::number(TRANSACTION_CONTROL_SIDE));
  side->addItem(qt_text("Kupno"));
  side->addItem(qt_text("Sprzedaż"_pl));
  side->setCurrentIndex(dialog->sell ? 1 : 0);
  // Connected after the initial index is set, so filling the page does not call
  // add_transaction_set_sell; only later changes do.
  connect(side, &QComboBox::currentIndexChanged, this, [this](int i) { add_transaction_set_sell(dialog_, i == 1); });
  const struct {
    const char* label;
    int control;
    const char* text;
    // Longest text the box accepts: one less than the dialog's array, which leaves room for the
    // closing zero.
    int longest;
  } fields[5] = {
      {"Data (RRRR-MM-DD):", TRANSACTION_CONTROL_DATE, dialog->date_text, static_cast<int>(sizeof dialog->date_text) - 1},
      {"Liczba:", TRANSACTION_CONTROL_QUANTITY, dialog->quantity_text, static_cast<int>(sizeof dialog->quantity_text) - 1},
      {"Cena:", TRANSACTION_CONTROL_PRICE, dialog->price_text, static_cast<int>(sizeof dialog->price_text) - 1},
      {"Prowizja (zł):"_pl, TRANSACTION_CONTROL_COMMISSION, dialog->commission_text,
       static_cast<int>(sizeof dialog->commission_text) - 1},
      {"Mnożnik:"_pl, TRANSACTION_CONTROL_MULTIPLIER, dialog->multiplier_text,
       static_cast<int>(sizeof dialog->multiplier_text) - 1},
  };
  for (int i = 0; i < 5; ++i) {
    // Puts the side between the date (0) and the quantity (1) without giving it a place in boxes.
    if (i == 1) layout->addWidget(side);
    layout->addWidget(new QLabel(qt_text(fields[i].label), body_area));
    QLineEdit* box = new QLineEdit(body_area);
    box->setObjectName(QString::number(fields[i].control));
    box->setMaxLength(fields[i].longest);
    box->setText(qt_text(fields[i].text));
    if (i > 0) box->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // textEdited comes only from the user's editing, not from setText. That matters here because
    // error is still null until the loop is over.
    connect(box, &QLineEdit::textEdited, this, [this] { error->hide(); });
    layout->addWidget(box);
    boxes[i] = box;
  }
  error = page_error_label(body_area);
  error->hide();
  layout->addWidget(error);
  layout->addStretch(1);
}

void AddTransactionPage::take_texts() {
  for (QLineEdit* box : boxes) {
    char narrow[32];
    qt_narrow(box->text(), narrow, sizeof narrow);
    // The object name given in the constructor is the control number, so it tells the dialog which
    // field this text belongs to.
    add_transaction_set_text(dialog_, box->objectName().toInt(), narrow);
  }
}

int AddTransactionPage::soft_key(int key) {
  // The boxes' texts reach the dialog only here, and before the key is handled, so that "OK" is
  // judged on what is shown now. The side needs no such step: each change was passed on already.
  if (key == IDOK) take_texts();
  const int result = add_transaction_soft_key(dialog_, key);
  // Copied after every key, so an empty error also hides the message of an earlier refusal.
  error->setText(qt_text(dialog_->error));
  error->setVisible(dialog_->error[0] != 0);
  return result;
}

// ---------------------------------------------------------------- "Transakcje"

TransactionListPage::TransactionListPage(QWidget* parent, TransactionListDialog* dialog)
    : PageWidget(parent, qt_text("Transakcje")), dialog_(dialog) {
  setObjectName(QStringLiteral("TRANSAKCJE"));
  QVBoxLayout* layout = page_column(body_area);
  list = new QListWidget(body_area);
  list->setObjectName(QString::number(TRANSACTION_LIST_CONTROL));
  empty = new QLabel(qt_text("Brak transakcji."), body_area);
  remove = new QPushButton(qt_text("Usuń"_pl), body_area);
  remove->setObjectName(QString::number(TRANSACTION_LIST_DELETE));
  // Reached by Tab but not focused by a click, so deleting with the mouse leaves the focus where
  // it was.
  remove->setFocusPolicy(Qt::TabFocus);
  layout->addWidget(empty);
  layout->addWidget(list, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(remove);
  row->addStretch(1);
  layout->addLayout(row);
  connect(list, &QListWidget::currentRowChanged, this, [this](int r) { transaction_list_select(dialog_, r); });
  connect(remove, &QPushButton::clicked, this, [this] {
    // The rows are rebuilt only when the dialog reports a deletion; otherwise list and selection
    // stay as they are.
    if (transaction_list_delete(dialog_)) fill();
  });
  fill();
}

void TransactionListPage::fill() {
  const int keep = dialog_->selected;
  // Clearing the list moves the current row, which would call transaction_list_select and
  // overwrite the dialog's selection during the rebuild.
  list->blockSignals(true);
  list->clear();
  char row[TRANSACTION_ROW_CAP];
  for (int i = 0; i < dialog_->count; ++i) list->addItem(qt_text(transaction_list_row(i, row, sizeof row)));
  list->blockSignals(false);
  // Done with signals on again, so the dialog hears of the restored row. With 3 rows, a keep of 2
  // selects the last one, while 3 or -1 selects none.
  if (keep >= 0 && keep < dialog_->count) list->setCurrentRow(keep);
  list->setVisible(dialog_->count > 0);
  empty->setVisible(dialog_->count == 0);
  remove->setEnabled(dialog_->count > 0);
}
