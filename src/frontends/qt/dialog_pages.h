// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs as pages of the main window: the group and add-instrument dialogs, the server and
// user dialogs, the chart settings, the price alert and the network choice. Each page shows the texts its state
// machine (dialogs/, chart/, net/network_dialog.h) leaves, tells it what the person does, and ends
// with the result it gives. User-interface thread only, except where a function says otherwise.
// The widget members start null: a page filters the application's events while it is being built.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "dialogs/dialogs.h"
#include "net/network.h"
#include "frontends/qt/dialog_list.h"
#include "frontends/qt/qt_window.h"

// The session hook choose_network: the network choice page, which the network thread waits in like
// a message box. NET.
int qt_network_dialog(NetworkDialog* dialog);
// Ends the network choice the network thread waits in, as cancelled: a stop of the transmission
// must not wait for the person. Any thread.
void qt_close_network_dialog();

// "Wybierz grupę:": the sorted list of the seven groups.
class GroupPage : public PageWidget {
  Q_OBJECT

 public:
  GroupPage(QWidget* parent, AddInstrument* state);
  QListWidget* groups = nullptr;
  int soft_key(int key) override { return group_dialog_soft_key(state_, key); }
  int deactivated() override { return group_dialog_deactivated(state_); }

 private:
  AddInstrument* state_;
};

// "Dodaj walor:": the group combo box, the match count, the key code, the full name of the
// selection and the searchable list of instruments, refreshed 0.3 s after the typing pauses.
class AddPage : public PageWidget {
  Q_OBJECT

 public:
  AddPage(QWidget* parent, AddInstrument* state);
  QComboBox* group = nullptr;         // control 118
  QLabel* match_count = nullptr;      // control 205
  QLabel* key_code = nullptr;         // control 102
  QLabel* full_name = nullptr;        // control 101
  QLabel* search = nullptr;           // what is searched for, and when nothing was found
  DialogListWidget* list = nullptr;   // control 100
  int refreshes = 0;        // refreshes run so far, for tests
  AddInstrument* state() const { return state_; }

  int soft_key(int key) override;
  int deactivated() override { return add_dialog_deactivated(state_); }
  void back(QWidget* focused) override;
  void ended() override;
  void take_focus() override { list->setFocus(); }

 private:
  void tick();
  void post_refresh();
  void refresh();
  void show_texts();

  AddInstrument* state_;
  QTimer timer_;              // timer 100 of the dialog: every 100 ms
  bool refresh_queued_ = false;
};

// "Znajdź walor:": the box to type into and the watched instrument it finds.
class FindPage : public PageWidget {
  Q_OBJECT

 public:
  FindPage(QWidget* parent, FindWatched* find);
  QLineEdit* text = nullptr;
  QLabel* found = nullptr;  // "CODE; full name" of the match, or "brak wyników"
  int soft_key(int key) override { return find_watched_soft_key(find_, key); }
  int deactivated() override { return find_watched_deactivated(find_); }

 private:
  FindWatched* find_;
};

// "Nowa lista:" or "Nazwa listy:": a list's name on one line.
class ListNamePage : public PageWidget {
  Q_OBJECT

 public:
  ListNamePage(QWidget* parent, ListNameDialog* dialog);
  QLineEdit* text = nullptr;
  int soft_key(int key) override { return list_name_soft_key(dialog_, key); }
  int deactivated() override { return list_name_deactivated(dialog_); }

 private:
  ListNameDialog* dialog_;
};

// "Serwer notowań:": the server's address and port and the two gateways.
class ServerPage : public PageWidget {
  Q_OBJECT

 public:
  ServerPage(QWidget* parent, ServerDialog* dialog);
  QLineEdit* address = nullptr;   // box 100
  QLineEdit* port = nullptr;      // box 101
  QLineEdit* gateway1 = nullptr;  // box 500
  QLineEdit* gateway2 = nullptr;  // box 501
  int soft_key(int key) override;
  int deactivated() override { return server_dialog_deactivated(dialog_); }

 private:
  ServerDialog* dialog_;
};

// "Uzytkownik serwera:": the user name and the masked password.
class UserPage : public PageWidget {
  Q_OBJECT

 public:
  UserPage(QWidget* parent, UserDialog* dialog);
  QLineEdit* user = nullptr;      // box 102
  QLineEdit* password = nullptr;  // box 103, masked
  int soft_key(int key) override;
  int deactivated() override { return user_dialog_deactivated(dialog_); }
  void ended() override;

 private:
  UserDialog* dialog_;
};

// "Ustawienia wykresu:": the chart type, the interval with its up-down control, black and white.
class ChartPage : public PageWidget {
  Q_OBJECT

 public:
  ChartPage(QWidget* parent, ChartSettingsDialog* dialog);
  QComboBox* type = nullptr;         // control 500
  QLineEdit* interval = nullptr;     // control 201
  QToolButton* up = nullptr;         // control 1201, its upper arrow
  QToolButton* down = nullptr;       // and its lower one
  QCheckBox* black_white = nullptr;  // control 505
  QComboBox* period = nullptr;       // control 506
  int soft_key(int key) override { return chart_settings_soft_key(dialog_, key); }
  int deactivated() override { return chart_settings_deactivated(dialog_); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void step(int delta);
  void show_interval();
  ChartSettingsDialog* dialog_;
};

// "Alarm cenowy: KGHM": the current price, the upper and the lower level, the position's loss in
// percent (a fired one struck
// through and greyed), the button that clears both, and the reason a refused "OK" gives, shown
// under the boxes until the next change.
class PriceAlertPage : public PageWidget {
  Q_OBJECT

 public:
  PriceAlertPage(QWidget* parent, PriceAlertDialog* dialog);
  QLabel* hint = nullptr;         // "Kurs: 131,50", hidden without a price
  QLabel* upper_label = nullptr;  // "Górny poziom:", "(wyzwolony)" while its level fired
  QLineEdit* upper = nullptr;     // control 510
  QLabel* lower_label = nullptr;
  QLineEdit* lower = nullptr;     // control 511
  QLabel* loss_label = nullptr;   // "Strata pozycji %:"
  QLineEdit* loss = nullptr;      // control 513: the position's loss in percent
  QPushButton* clear = nullptr;   // control 512, "Wyczyść"
  QLabel* error = nullptr;        // why "OK" was refused, hidden when it was not
  int soft_key(int key) override;
  int deactivated() override { return price_alert_deactivated(dialog_); }

 private:
  void take_text(const QLineEdit* box);
  // Labels, the fired look of the boxes and the reason, from the state.
  void show_state();
  PriceAlertDialog* dialog_;
};

// "Wybierz sieć" under the window title "Dostęp do sieci": the networks that are up. It works on
// a copy of the network thread's dialog, which waits for its result.
class NetworkPage : public PageWidget {
  Q_OBJECT

 public:
  NetworkPage(QWidget* parent, const NetworkDialog& dialog);
  void ended() override;
  QListWidget* networks = nullptr;  // list box 202
  const NetworkDialog& dialog() const { return dialog_; }
  int soft_key(int key) override;
  int deactivated() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  NetworkDialog dialog_;
  QString window_title_;  // the main window's title, given back when the page goes
};
