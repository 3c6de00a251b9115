// SPDX-License-Identifier: GPL-3.0-or-later
// The server, user, chart settings and price-alert pages; see dialog_pages.h.
#include <string.h>  // explicit_bzero

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "chart/chart.h"
#include "platform/platform.h"
#include "frontends/qt/dialog_pages.h"
#include "frontends/qt/qt_host.h"
#include "util/text.h"

namespace {

// A labelled single-line box taking at most longest characters, filled with text (CP1250); the
// label into *label_out when asked.
QLineEdit* add_box(QWidget* parent, QVBoxLayout* layout, const char* label, int control, int longest, const char* text,
                   QLabel** label_out = nullptr) {
  auto* caption = new QLabel(qt_text(label), parent);
  // Handed out so that the price-alert page can reword the caption later, when a level fires or is
  // reset.
  if (label_out) *label_out = caption;
  layout->addWidget(caption);
  auto* box = new QLineEdit(parent);
  // The control number doubles as the object name: the soft_key() and take_text() methods turn it
  // back with toInt() to tell the state which field a text belongs to.
  box->setObjectName(QString::number(control));
  box->setMaxLength(longest);
  box->setText(qt_text(text));
  layout->addWidget(box);
  return box;
}

}  // namespace

// ---------------------------------------------------------------- server

ServerPage::ServerPage(QWidget* parent, ServerDialog* dialog)
    : PageWidget(parent, qt_text("Serwer notowań:"_pl)), dialog_(dialog) {
  setObjectName(QStringLiteral("SET_SERWERSP"));
  QVBoxLayout* layout = page_column(body_area);
  address = add_box(body_area, layout, "IP serwera:", SERVER_CONTROL_ADDRESS, SERVER_ADDRESS_MAX, dialog->address);
  port = add_box(body_area, layout, "Port: ", SERVER_CONTROL_PORT, SERVER_PORT_MAX, dialog->port);
  gateway1 = add_box(body_area, layout, "Brama nr 1", SERVER_CONTROL_GATEWAY1, SERVER_ADDRESS_MAX, dialog->gateway1);
  gateway2 = add_box(body_area, layout, "Brama nr 2", SERVER_CONTROL_GATEWAY2, SERVER_ADDRESS_MAX, dialog->gateway2);
  layout->addStretch(1);
}

// The boxes are copied into the state only on OK, and before the state judges the key, so it
// decides on what is on screen. With any other key the edits stay behind in the widgets.
int ServerPage::soft_key(int key) {
  if (key == IDOK) {
    const QLineEdit* const boxes[] = {address, port, gateway1, gateway2};
    for (const QLineEdit* box : boxes) {
      // One buffer, sized by the address limit plus the terminating zero, serves all four boxes,
      // the port included.
      char text[SERVER_ADDRESS_MAX + 1];
      qt_narrow(box->text(), text, sizeof text);
      server_dialog_set_text(dialog_, box->objectName().toInt(), text);
    }
  }
  return server_dialog_soft_key(dialog_, key);
}

// ---------------------------------------------------------------- user

UserPage::UserPage(QWidget* parent, UserDialog* dialog)
    : PageWidget(parent, qt_text("Uzytkownik serwera:")), dialog_(dialog) {
  setObjectName(QStringLiteral("SET_USERSP"));
  QVBoxLayout* layout = page_column(body_area);
  user = add_box(body_area, layout, "Użytkownik:"_pl, USER_CONTROL_NAME, USER_TEXT_MAX, dialog->user);
  password = add_box(body_area, layout, "Hasło:"_pl, USER_CONTROL_PASSWORD, USER_TEXT_MAX, dialog->password);
  // Only the display is masked; text() still returns what was typed, which soft_key() relies on.
  password->setEchoMode(QLineEdit::Password);
  password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  layout->addStretch(1);
}

// As on the server page, OK hands over both texts first and the state then gives the result.
int UserPage::soft_key(int key) {
  if (key == IDOK) {
    char text[USER_TEXT_MAX + 1];
    qt_narrow(user->text(), text, sizeof text);
    user_dialog_set_text(dialog_, USER_CONTROL_NAME, text);
    qt_narrow(password->text(), text, sizeof text);
    user_dialog_set_text(dialog_, USER_CONTROL_PASSWORD, text);
    // The buffer last held the password. A plain memset just before the end of its scope could be
    // dropped as a dead store; explicit_bzero is not.
    explicit_bzero(text, sizeof text);
  }
  return user_dialog_soft_key(dialog_, key);
}

// The box keeps its own copy of the password, apart from the buffer wiped in soft_key(), so it is
// emptied when the page ends.
void UserPage::ended() { password->clear(); }

// ---------------------------------------------------------------- chart settings

ChartPage::ChartPage(QWidget* parent, ChartSettingsDialog* dialog)
    : PageWidget(parent, qt_text("Ustawienia wykresu:")), dialog_(dialog) {
  setObjectName(QStringLiteral("WYKRES"));
  type = new QComboBox(body_area);
  type->setObjectName(QString::number(CHART_CONTROL_TYPE));
  // Items go in table order, so an item's index is its index in CHART_TYPES; dialog->combo and
  // chart_settings_select() use that same index.
  for (const ChartTypeEntry& t : CHART_TYPES) type->addItem(qt_text(t.text));
  type->setCurrentIndex(dialog->combo);
  interval = new QLineEdit(body_area);
  interval->setObjectName(QString::number(CHART_CONTROL_INTERVAL));
  // The star also admits an empty box, so the person can delete the old number before typing a new
  // one. The box owns the validator.
  interval->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), interval));
  // Nine digits at most: 999999999 still fits a 32-bit int, and the text fits the 16-byte buffer
  // used below.
  interval->setMaxLength(9);
  up = new QToolButton(body_area);
  down = new QToolButton(body_area);
  up->setArrowType(Qt::UpArrow);
  down->setArrowType(Qt::DownArrow);
  up->setObjectName(QString::number(CHART_CONTROL_UPDOWN));
  for (QToolButton* b : {up, down}) {
    // A click on an arrow leaves the focus where it was, so typing and the arrow keys go on
    // working in the interval box.
    b->setFocusPolicy(Qt::NoFocus);
    // While an arrow is held down, clicked comes repeatedly, and each one makes a step.
    b->setAutoRepeat(true);
    b->setIconSize(QSize(8 * zoom(), 8 * zoom()));
  }
  black_white = new QCheckBox(qt_text("Czarno-białe świece i słupki"_pl), body_area);
  black_white->setObjectName(QString::number(CHART_CONTROL_BLACK_WHITE));
  black_white->setChecked(dialog->black_white);
  // At zoom 1 the style's own indicator stays. At zoom 2 the side is 26 pixels, and arg() fills
  // both %1 marks with it.
  if (zoom() > 1) {
    const int side = 13 * zoom();
    black_white->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: %1px; height: %1px; }").arg(side));
  }
  period = new QComboBox(body_area);
  period->setObjectName(QString::number(CHART_CONTROL_PERIOD));
  for (const char* name : CHART_PERIOD_NAMES) period->addItem(qt_text(name));
  period->setCurrentIndex(dialog->period);
  show_interval();

  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addWidget(interval);
  row->addWidget(up);
  row->addWidget(down);
  row->addSpacing(4);
  row->addWidget(new QLabel(qt_text("Interwał (minuty)"_pl), body_area), 1);
  // Wide enough for five digits and a small margin; a longer number scrolls inside the box.
  interval->setFixedWidth(interval->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 8);
  const int arrow = interval->sizeHint().height();
  // The arrows are as tall as the box and three quarters as wide: a height of 24 gives a width of
  // 18.
  for (QToolButton* b : {up, down}) b->setFixedSize(arrow * 3 / 4, arrow);
  QVBoxLayout* layout = page_column(body_area);
  layout->addWidget(type);
  layout->addLayout(row);
  layout->addWidget(black_white);
  auto* period_row = new QHBoxLayout;
  period_row->setSpacing(0);
  period_row->addWidget(new QLabel(qt_text("Okres"), body_area));
  period_row->addSpacing(4);
  period_row->addWidget(period, 1);
  layout->addLayout(period_row);
  layout->addStretch(1);

  // Connected once the controls are filled: the state hears only what the person changes.
  connect(type, &QComboBox::activated, this, [this](int item) {
    chart_settings_select(dialog_, item);
    // The interval text is read back from the state, in case the choice of type changed it.
    show_interval();
  });
  // textEdited comes from the person's typing and not from setText(), so show_interval() can
  // rewrite the box in here without calling this handler again.
  connect(interval, &QLineEdit::textEdited, this, [this](const QString& text) {
    char narrow[16];
    qt_narrow(text, narrow, sizeof narrow);
    chart_settings_interval_changed(dialog_, narrow);
    // The box is rewritten only when the state holds a different text, since setText() moves the
    // cursor to the end and would disturb typing in the middle of a number.
    if (qt_text(dialog_->interval_text) != text) show_interval();
  });
  connect(up, &QToolButton::clicked, this, [this] { step(+1); });
  connect(down, &QToolButton::clicked, this, [this] { step(-1); });
  // toggled also fires when code changes the box, so connecting it before the setChecked() above
  // could report the starting value as a change.
  connect(black_white, &QCheckBox::toggled, this, [this](bool on) { chart_settings_black_white(dialog_, on); });
  connect(period, &QComboBox::activated, this, [this](int item) { chart_settings_period(dialog_, item); });
}

void ChartPage::show_interval() { interval->setText(qt_text(dialog_->interval_text)); }

// Shared by the arrow buttons and the arrow keys. The state works out the new interval; the page
// just shows the text it leaves.
void ChartPage::step(int delta) {
  chart_settings_step(dialog_, delta);
  show_interval();
}

// Events can arrive while the page is still being built. interval is null until its box exists, so
// the comparison fails and the base class handles them.
bool ChartPage::eventFilter(QObject* watched, QEvent* event) {
  // The up-down control reacts to the arrow keys of its box.
  if (watched == interval && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      step(key == Qt::Key_Up ? +1 : -1);
      // The key is used up here, so the box does not see it as well.
      return true;
    }
  }
  return PageWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- price alert

PriceAlertPage::PriceAlertPage(QWidget* parent, PriceAlertDialog* dialog)
    : PageWidget(parent, qt_text(dialog->title)), dialog_(dialog) {
  setObjectName(QStringLiteral("ALARM"));
  QVBoxLayout* layout = page_column(body_area);
  // The limit comes from the state's own array less the terminating zero, so a 16-byte array would
  // allow 15 characters. All three boxes share it.
  constexpr int longest = static_cast<int>(sizeof dialog->upper_text) - 1;
  hint = new QLabel(qt_text(dialog->hint), body_area);
  // Without this QLabel guesses the format, and a text that looks like markup would be rendered as
  // such.
  hint->setTextFormat(Qt::PlainText);
  hint->setVisible(dialog->hint[0] != 0);
  layout->addWidget(hint);
  upper = add_box(body_area, layout, price_alert_label(dialog, ALERT_CONTROL_UPPER), ALERT_CONTROL_UPPER, longest,
                  dialog->upper_text, &upper_label);
  lower = add_box(body_area, layout, price_alert_label(dialog, ALERT_CONTROL_LOWER), ALERT_CONTROL_LOWER, longest,
                  dialog->lower_text, &lower_label);
  loss = add_box(body_area, layout, price_alert_label(dialog, ALERT_CONTROL_LOSS), ALERT_CONTROL_LOSS, longest,
                 dialog->loss_text, &loss_label);
  for (QLineEdit* box : {upper, lower, loss}) {
    box->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(box, &QLineEdit::textEdited, this, [this, box] {
      // The state must take the text first: show_state() then draws the fired flags and the reason
      // as the edit left them.
      take_text(box);
      show_state();
    });
  }
  clear = new QPushButton(qt_text("Wyczyść"_pl), body_area);
  clear->setObjectName(QString::number(ALERT_CONTROL_CLEAR));
  clear->setFocusPolicy(Qt::TabFocus);
  connect(clear, &QPushButton::clicked, this, [this] {
    // Clearing the boxes from code sends no textEdited, so the state has to be cleared by its own
    // call.
    price_alert_clear(dialog_);
    upper->clear();
    lower->clear();
    loss->clear();
    show_state();
  });
  auto* row = new QHBoxLayout;
  row->addWidget(clear);
  row->addStretch(1);
  layout->addLayout(row);
  error = page_error_label(body_area);
  layout->addWidget(error);
  layout->addStretch(1);
  // Must come last: it writes to the boxes, their labels and the error label, which all have to
  // exist by now.
  show_state();
}

void PriceAlertPage::take_text(const QLineEdit* box) {
  // The same size as the limit in the constructor is derived from, so a full box fits with its
  // terminating zero.
  char narrow[sizeof dialog_->upper_text];
  qt_narrow(box->text(), narrow, sizeof narrow);
  price_alert_set_text(dialog_, box->objectName().toInt(), narrow);
}

// Redraws everything from the state and keeps nothing of its own, so it may be called after any
// change.
void PriceAlertPage::show_state() {
  // A level that fired is struck through and greyed until the person types a new one.
  const struct {
    QLineEdit* box;
    QLabel* label;
    int control;
    bool fired;
  } boxes[] = {{upper, upper_label, ALERT_CONTROL_UPPER, dialog_->upper_fired},
               {lower, lower_label, ALERT_CONTROL_LOWER, dialog_->lower_fired},
               {loss, loss_label, ALERT_CONTROL_LOSS, dialog_->loss_fired}};
  for (const auto& b : boxes) {
    b.label->setText(qt_text(price_alert_label(dialog_, b.control)));
    QFont font = b.box->font();
    font.setStrikeOut(b.fired);
    b.box->setFont(font);
    QPalette colours = b.box->palette();
    // The colour is taken from the page's palette, not the box's, which an earlier call may have
    // greyed; that is how the normal colour returns once the flag is off.
    colours.setColor(QPalette::Text, b.fired ? palette().color(QPalette::Disabled, QPalette::Text)
                                             : palette().color(QPalette::Active, QPalette::Text));
    b.box->setPalette(colours);
  }
  error->setText(qt_text(dialog_->error));
  error->setVisible(dialog_->error[0] != 0);
}

int PriceAlertPage::soft_key(int key) {
  // Whatever the boxes hold now, typed or not.
  if (key == IDOK)
    for (const QLineEdit* box : {upper, lower, loss}) take_text(box);
  // The state may leave a reason when it refuses OK, so the page is redrawn before the result goes
  // back.
  const int result = price_alert_soft_key(dialog_, key);
  show_state();
  return result;
}
