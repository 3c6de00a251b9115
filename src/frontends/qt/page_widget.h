// SPDX-License-Identifier: GPL-3.0-or-later
// The full-window pages over the main window: the frame every dialog page shares and the read-only
// about, system and keys pages. User-interface thread only.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

#include "shell/about.h"

// A full-window page over the main window (the about and system pages, the dialogs) with its
// caption and its own soft keys in place of the main bar. The page's rules say what a soft key and
// a loss of activation do. As in a desktop dialog, Enter is soft key 1 ("OK") and Escape soft key 2
// ("Anuluj"), whichever control has the focus; the Back key (Backspace) goes to that control.
class PageWidget : public QWidget {
  Q_OBJECT

 public:
  PageWidget(QWidget* parent, const QString& caption_text, const QString& ok_text = QStringLiteral("OK"));
  QLabel* caption;
  QPushButton* ok;      // soft key 1
  QPushButton* cancel;  // soft key 2
  QWidget* body_area;   // the page's controls, between the caption and the soft keys

  // Soft key 1 or 2: the page's result (IDOK, IDCANCEL), 0 when the page stays open.
  virtual int soft_key(int key) = 0;
  // The program lost activation: the result the page ends with, 0 when a soft key ended it already.
  virtual int deactivated() = 0;
  // The Back key (Backspace) while focused has the focus; by default a text box loses a character.
  virtual void back(QWidget* focused);
  // The page has ended and is going: it stops its own timers here.
  virtual void ended() {}
  // The page is shown or uncovered: its first control takes the focus.
  virtual void take_focus();
  // The main window's zoom when the page was made (1..4).
  int zoom() const { return zoom_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A key that reached the page is the page's, used or not: a control passes on a key it acted on
  // (a list's Enter that ended the page), and the main window under it must never act on it too.
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  int zoom_ = 1;
};

// The column a dialog page lays its controls out in, over area: 2 px margins and spacing.
QVBoxLayout* page_column(QWidget* area);
// The line a dialog page says why "OK" was refused on, over area: plain text, wrapped, dark red.
QLabel* page_error_label(QWidget* area);

// Read-only lines of text that wrap within the widget's width: at a space or after a "/" where a
// break there fits, and anywhere where none does, so a folder name wider than the page is carried
// on to the next line instead of being cut off at the edge (a label only breaks between words).
class WrappedText : public QWidget {
  Q_OBJECT

 public:
  WrappedText(const QString& text, QWidget* parent);
  const QString& text() const { return text_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Lays the text out in lines of width, one layout per line of the text, and draws them with
  // painter when one is given. The height the lines take.
  int lay_out(int width, QPainter* painter) const;
  QString text_;
};

// The read-only about and system pages.
class InfoPageWidget : public PageWidget {
  Q_OBJECT

 public:
  InfoPageWidget(QWidget* parent, InfoPage* page);
  WrappedText* body;
  int soft_key(int key) override { return page_soft_key(page_, key); }
  int deactivated() override { return page_deactivated(page_); }

 private:
  InfoPage* page_;
};

// "Klawisze": every key of the window, from key_help_rows, in a table of two columns that wraps
// its lines to the page's width and scrolls (by the arrows, the Page keys and the wheel).
class KeysPage : public PageWidget {
  Q_OBJECT

 public:
  explicit KeysPage(QWidget* parent);
  QTextBrowser* rows = nullptr;
  int row_count = 0;  // rows of key_help_rows shown, headings included
  int soft_key(int key) override { return key == 1 || key == 2 ? key : 0; }
  int deactivated() override { return 2; }
  void take_focus() override { rows->setFocus(); }
};
