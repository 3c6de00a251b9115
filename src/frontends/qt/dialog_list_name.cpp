// SPDX-License-Identifier: GPL-3.0-or-later
// The page of a list's name over the ListNameDialog state; see dialog_pages.h.
#include <QVBoxLayout>

#include "frontends/qt/dialog_pages.h"
#include "frontends/qt/qt_host.h"
#include "util/text.h"

ListNamePage::ListNamePage(QWidget* parent, ListNameDialog* dialog)
    : PageWidget(parent, qt_text(dialog->caption)), dialog_(dialog) {
  setObjectName(QStringLiteral("LIST_NAME"));
  text = new QLineEdit(body_area);
  text->setObjectName(QStringLiteral("name"));
  // Characters, not bytes: the lists' own check refuses a name whose UTF-8 is too long.
  text->setMaxLength(LIST_NAME_BYTES);
  text->setText(qt_text(dialog->typed));
  text->selectAll();
  connect(text, &QLineEdit::textChanged, this, [this](const QString& typed) {
    char narrow[LIST_NAME_BYTES * 2 + 1];
    qt_narrow(typed, narrow, sizeof narrow);
    list_name_typed(dialog_, narrow);
  });
  auto* layout = new QVBoxLayout(body_area);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text);
  layout->addStretch(1);
}
