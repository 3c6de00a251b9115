// SPDX-License-Identifier: GPL-3.0-or-later
// The pages' frame and the read-only pages; see page_widget.h.
#include "frontends/qt/page_widget.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>

#include "frontends/qt/qt_host.h"
#include "frontends/qt/qt_window.h"
#include "frontends/qt/soft_key_bar.h"
#include "shell/main_window.h"
#include "util/text.h"

PageWidget::PageWidget(QWidget* parent, const QString& caption_text, const QString& ok_text) : QWidget(parent) {
  setAutoFillBackground(true);
  // A page is a screen of its own: at zoom 2 its text, caption and soft keys are twice as large,
  // as the drawn views and the dialog's list are.
  if (const auto* window = qobject_cast<const QtMainWindow*>(parent)) zoom_ = window->zoom();
  if (zoom_ > 1) {
    QFont larger = font();
    larger.setPointSizeF(larger.pointSizeF() * zoom_);
    setFont(larger);
  }
  caption = new QLabel(caption_text, this);
  QFont bold = caption->font();
  bold.setBold(true);
  caption->setFont(bold);
  body_area = new QWidget(this);
  ok = new QPushButton(ok_text, this);
  cancel = new QPushButton(QStringLiteral("Anuluj"), this);
  ok->setFocusPolicy(Qt::NoFocus);
  cancel->setFocusPolicy(Qt::NoFocus);
  // The Back key reaches the page before the control with the focus sees it as Escape; a combo
  // box's open list is a window of its own and keeps its Escape.
  qApp->installEventFilter(this);
}

void PageWidget::take_focus() {
  // The first control that takes the focus; the Back key goes to it.
  setFocus();
  focusNextChild();
}

void PageWidget::back(QWidget* focused) {
  if (auto* edit = qobject_cast<QLineEdit*>(focused); edit && !edit->isReadOnly()) edit->backspace();
}

bool PageWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // The keypad's Enter carries the keypad modifier; nothing else may be held.
  const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
  const int k = key->key();
  if (held != Qt::NoModifier ||
      (k != Qt::Key_Escape && k != Qt::Key_Return && k != Qt::Key_Enter && k != Qt::Key_Backspace))
    return false;
  auto* w = static_cast<QWidget*>(watched);
  if (w != this && !isAncestorOf(w)) return false;
  // Only the page on top: one covered by another page keeps still.
  if (!isVisible()) return false;
  if (k == Qt::Key_Backspace) {
    back(QApplication::focusWidget());
  } else {
    // As a desktop dialog's default and escape buttons: Enter is "OK", Escape "Anuluj".
    QPushButton* soft = k == Qt::Key_Escape ? cancel : ok;
    if (soft->isVisible() && soft->isEnabled()) soft->click();
  }
  return true;
}

void PageWidget::keyPressEvent(QKeyEvent* event) { event->accept(); }

void PageWidget::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

void PageWidget::resizeEvent(QResizeEvent*) {
  const int w = width(), h = height();
  const int top = STATUS_LINE_HEIGHT * zoom_, keys = SOFT_KEYS_HEIGHT * zoom_;
  caption->setGeometry(4, 0, w - 8, top);
  body_area->setGeometry(2, top + 2, w - 4, h - top - keys - 4);
  ok->setGeometry(0, h - keys, w / 2, keys);
  cancel->setGeometry(w / 2, h - keys, w - w / 2, keys);
}

void PageWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  p.setPen(palette().mid().color());
  p.drawLine(0, STATUS_LINE_HEIGHT * zoom_ - 1, width(), STATUS_LINE_HEIGHT * zoom_ - 1);
}

WrappedText::WrappedText(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int WrappedText::lay_out(int width, QPainter* painter) const {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  const qreal line_width = width > 1 ? width : 1;
  qreal y = 0;
  for (const QString& paragraph : text_.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font());
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(line_width);
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    layout.endLayout();
    if (painter) layout.draw(painter, QPointF(0, 0));
  }
  return static_cast<int>(std::ceil(y));
}

int WrappedText::heightForWidth(int width) const { return lay_out(width, nullptr); }

QSize WrappedText::sizeHint() const {
  const int width = fontMetrics().averageCharWidth() * 30;
  return QSize(width, heightForWidth(width));
}

// Any width will do: the text wraps to fit it.
QSize WrappedText::minimumSizeHint() const { return QSize(fontMetrics().averageCharWidth(), fontMetrics().height()); }

void WrappedText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  lay_out(width(), &p);
}

void WrappedText::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) updateGeometry();
  QWidget::changeEvent(event);
}

InfoPageWidget::InfoPageWidget(QWidget* parent, InfoPage* page)
    : PageWidget(parent, qt_text(page->caption)), page_(page) {
  QString text;
  for (int i = 0; i < page->count; ++i) {
    if (i) text += QLatin1Char('\n');
    text += qt_text(page->fields[i].text);
  }
  body = new WrappedText(text, body_area);
  auto* layout = new QVBoxLayout(body_area);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(body);
  setObjectName(QString::fromLatin1(page->name));
}

KeysPage::KeysPage(QWidget* parent) : PageWidget(parent, QStringLiteral("Klawisze")) {
  setObjectName(QStringLiteral("keys"));
  rows = new QTextBrowser(body_area);
  rows->setOpenLinks(false);
  rows->setFrameShape(QFrame::NoFrame);
  KeyHelpRow help[64];
  const int count = key_help_rows(help, 64);
  // A table that wraps within the page: keys in the narrower column, a heading across both.
  QString html = QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"1\">");
  for (int i = 0; i < count && i < 64; ++i) {
    const QString action = qt_text(help[i].action).toHtmlEscaped();
    if (!help[i].keys)
      html += QStringLiteral("<tr><td colspan=\"2\"><b>%1</b></td></tr>").arg(action);
    else
      html += QStringLiteral("<tr><td width=\"38%\">%1</td><td>%2</td></tr>").arg(qt_text(help[i].keys).toHtmlEscaped(), action);
    ++row_count;
  }
  html += QStringLiteral("</table>");
  rows->setHtml(html);
  auto* layout = new QVBoxLayout(body_area);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(rows);
}

QVBoxLayout* page_column(QWidget* area) {
  auto* layout = new QVBoxLayout(area);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  return layout;
}

QLabel* page_error_label(QWidget* area) {
  auto* label = new QLabel(area);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  QPalette red = label->palette();
  red.setColor(QPalette::WindowText, Qt::darkRed);
  label->setPalette(red);
  return label;
}
