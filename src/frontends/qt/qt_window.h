// SPDX-License-Identifier: GPL-3.0-or-later
// The main window of the Qt front-end: the status line, the drawing client window, the two scroll
// bars and the bottom soft-key bar, placed by the shell's main_window_layout; its events become the
// shell's entry points (main_command, client_key_down, client_button_down, main_tick, ...), and the
// shell's requests (ShellHost) and the platform's (PlatformHost, qt_host.cpp) come back here.
// User-interface thread only.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frontends/qt/drawing_client.h"
#include "frontends/qt/page_widget.h"
#include "frontends/qt/soft_key_bar.h"
#include "frontends/qt/splash_banner.h"
#include "shell/about.h"
#include "shell/main_window.h"
#include "shell/view_switch.h"
#include "shell/zoom.h"

class QLineEdit;
class QMenu;
class QSplitter;

class QtMainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit QtMainWindow(QWidget* parent = nullptr);
  ~QtMainWindow() override;

  // ---- PlatformHost work, on the UI thread ----
  void set_status(const QString& text);
  void set_transmission_icon(int state);
  // A repaint request: painted at the next turn of the event loop; requests before it are one.
  void request_repaint();
  // The model changed: in live refresh, painted at once, or when 50 ms have passed since the last
  // paint began; otherwise nothing (the session tick repaints).
  void data_changed();
  void set_scroll_range(int bar, int min, int max);
  void set_scroll_pos(int bar, int pos, bool redraw);
  void show_scroll_bar(int bar, bool show);

  // ---- ShellHost work ----
  int track_popup(Menu menu, const bool* checked, PopupPlacement where);
  void client_to_screen(int* x, int* y) const;
  // Lays the window out now, or once as the user action in progress ends.
  void relayout();
  void remove_banner();
  void show_banner();
  void show_page(InfoPage* page);
  // Shows a page (the window takes it) and returns its result once it has ended.
  int run_page(PageWidget* page);
  // Shows a page (the window takes it) and returns at once; ended gets its result. A page opened
  // over another covers it until it ends.
  void open_page(PageWidget* page, std::function<void(int)> ended);
  // Ends an open page with result as if its rules had given it (a stop closing a waiting dialog).
  void end_page(PageWidget* page, int result);
  void close_main_window();
  // A second copy asked for this one: out of the task bar when minimised, raised and activated.
  void raise_main_window();

  // The popup "Menu" of the left soft key, marks set on opening; returns the command run, 0 none.
  int open_main_menu();
  // The left soft key counts the server messages not seen yet (left_soft_key_caption).
  void show_unread();
  // A command of the menu or of a shortcut, and what the window takes from it afterwards.
  void run_command(int command);
  // The zoom a step larger (+1) or smaller (-1), or the screen's own (0), stored as "Zoom".
  void change_zoom(int step);
  // The zoom set to 1..4, stored as "Zoom".
  void set_zoom(int zoom);
  // The page "Klawisze", until it ends.
  void show_keys();
  // The filter line over the top of the quote table (its pane, or the view), with the keys; each
  // edit filters the table, Escape clears it and gives the keys back, Enter gives them back.
  void open_filter();
  // The title as the shell words it (the filter and its counts); the line hidden once the filter
  // was cleared elsewhere.
  void update_title();
  // Before the window is first shown: the size, place and maximised state of the last run, when
  // the registry holds them and the place is on a screen there is now. With none stored and
  // first_start_fills_screen, two thirds of the screen's available area, centred.
  void restore_geometry();
  bool first_start_fills_screen = false;  // the program's window; a test's keeps the size it was given
  // As the window closes: its size and place (or that it was maximised) into the registry.
  void save_geometry();
  // Live refresh (bLiveRefresh): paints data changes as they arrive, at most one paint per 50 ms.
  void set_live_refresh(bool on);
  // model_change_count as the last paint began: what the window shows.
  uint32_t painted_changes() const { return painted_changes_; }
  // After start-up: names the window system for the system page, picks the zoom, starts the main
  // tick and the drawing client's tick (100 ms each, in the shell's order).
  void start_timers();
  // The zoom in use (1..4) and what it came from: the registry's Zoom, else the screen and the
  // window's width (default_zoom).
  int zoom() const { return zoom_; }
  void pick_zoom();
  // What default_zoom is told of the window's screen and of the window.
  ZoomScreen zoom_screen() const;

  // With a folder (UTF-8) every painted surface is kept, and write_snapshot writes the last one
  // as folder/surface-N.png (N = 1, 2, ...; written whole under another name, then renamed):
  // exactly the pixels the window shows, before the zoom. 0, or -1 when nothing is kept or the
  // file cannot be written.
  void set_snapshot_dir(const char* folder);
  int write_snapshot();

  // ---- the panes: the four views at once where the window is wide enough ----
  // Whether the window shows them now.
  bool panes_shown() const { return g_main_view.panes; }
  // A press, the wheel or a bar of a pane gives its view the keys.
  void focus_pane(int view);
  // Tab (forward) or Shift+Tab in a pane: the keys to the next pane or the one before; false
  // when no panes show or a page or menu has the keys.
  bool tab_pane(bool forward);
  // A pane's drawing client got a new size: its surface follows.
  void pane_resized(int view);
  // The drawing client with the keys: the focused pane's, else the window's own.
  DrawingClient* shown_client() const;
  // Every client that shows a view: repainted at the next turn of the event loop.
  void update_clients();
  // The data changed: with the panes, only what shows a change (the table's rows whose
  // instruments changed, the other three when the selected instrument did); else the view.
  void update_changed();
  // The table pane's rows (table_changed_rows: count rows, or -1 for the whole pane) repainted,
  // but for what painted already covers.
  static constexpr int TABLE_ROWS_UPDATED = 32;
  void update_table_rows(const Rect* rows, int count, const QRegion& painted);
  // shown_instrument_stamp as the panes of the selected instrument were last painted.
  uint32_t shown_painted_stamp = 0;

  // Widgets, for tests and the layout.
  QLabel* status_line;
  DrawingClient* client;
  QLineEdit* filter_line;    // the table's filter line, shown by open_filter
  QScrollBar* vertical_bar;
  QScrollBar* horizontal_bar;
  QSplitter* panes_area;     // the table | the right column
  QSplitter* right_split;    // the chart above the row below
  QSplitter* bottom_split;   // the transaction list beside (or above) the information view
  PaneBox* panes[4];         // by view
  SoftKeyBar* soft_keys;
  PageWidget* page = nullptr;         // the open page on top, nullptr when none
  InfoPageWidget* info_page() const { return qobject_cast<InfoPageWidget*>(page); }
  SplashBanner* banner = nullptr;     // the splash banner while it is up
  QMenu* open_menu = nullptr;         // the popup or context menu being tracked

  // Main ticks run so far, layouts done and repaints asked of Qt, for tests.
  int main_ticks = 0;
  int client_ticks = 0;
  int layouts = 0;
  int repaint_requests = 0;

  // A user action the window hands to the shell (a key, the wheel, the right soft key): what it
  // asks of the layout and the repaint while it lasts is done once, as it ends. Never around what
  // may run an event loop of its own (a menu, a dialog), where the window must keep answering.
  class UserAction {
   public:
    explicit UserAction(QtMainWindow* window);
    ~UserAction();
    UserAction(const UserAction&) = delete;
    UserAction& operator=(const UserAction&) = delete;

   private:
    QtMainWindow* window_;
  };

 Q_SIGNALS:
  // The window closed (the close button, "&Koniec", a signal, its X window destroyed from outside):
  // the program's loop ends.
  void closed();
  // start_timers has started the main tick: from here start-up and the loop may wait in the
  // window's event loops.
  void ticking();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void scroll_action(int bar, int action);
  // The bar a view's call is for: the pane's of the view it names (or of the focused one) while
  // the panes show, else the window's own.
  QScrollBar* bar_of(int bar) const;
  // The splitters as the stored splits put them, for the size the panes have now.
  void apply_splits();
  // The user moved a splitter: the splits stored.
  void splits_moved();
  // A composed picture of the panes in surface pixels, for write_snapshot.
  void compose_panes();
  void page_lost_activation();
  void screen_changed();
  void live_check();
  // The transmission icon's state last asked for (qt_wanted_transmission_icon), if it changed.
  void show_wanted_icon();
  bool handle_key(QKeyEvent* event);
  // The filter line's place: the top of the table's client, as wide as it.
  void place_filter_line();
  void lay_out();
  void lay_out_once();
  // The zoom wanted now into zoom_ (and the shell's copy); true when it changed.
  bool take_zoom();
  // The bars' sizes at the zoom, their fonts set to match when the scale changed.
  BarSizes zoomed_bars(double dpr);
  // With a snapshot folder, a copy of a paint's pixels for write_snapshot.
  void keep_snapshot(const uint32_t* pixels, int width, int height);
  // The same for a pane's paint: its visible rows, for compose_panes.
  void keep_pane_snapshot(int view, const uint32_t* pixels, int stride, int width, int height);

  QTimer main_timer_;
  QTimer client_timer_;
  QTimer live_timer_;              // single shot: the paint of changes that came too soon after one
  bool live_refresh_ = false;
  uint32_t painted_changes_ = 0;   // model_change_count at the last paint
  QElapsedTimer last_paint_;       // started as each paint begins
  bool closing_ = false;           // the window is being closed: no more commands
  bool in_scroll_action_ = false;  // a bar's own action runs: the view's position wins after it
  int zoom_ = 1;
  double bar_font_scale_ = 1.0;    // the bars' fonts as last set (zoomed_bars)
  bool alt_alone_ = false;         // Alt went down with no other key since
  int action_depth_ = 0;           // user actions in progress (UserAction)
  bool layout_wanted_ = false;     // a layout was asked for during the action
  bool repaint_wanted_ = false;    // and a repaint
  bool laying_out_ = false;        // lay_out runs: the client's resize is its own
  bool lay_out_again_ = false;     // asked for while it ran
  bool applying_splits_ = false;   // apply_splits moves the splitters, not the user
  QSize splits_for_;               // the panes area's size apply_splits last saw
  struct OpenPage {
    PageWidget* widget;
    std::function<void(int)> ended;  // told the result
  };
  std::vector<OpenPage> pages_;  // open pages, the top one last
  std::string snapshot_dir_;       // empty: painted surfaces are not kept
  std::vector<uint32_t> presented_; // the last painted surface: 32-bit rows, top row first
  int presented_stride_ = 0;        // pixels a row of presented_ holds
  int presented_width_ = 0;        // of them shown
  int presented_height_ = 0;
  struct PanePicture {
    std::vector<uint32_t> pixels;  // width × height, top row first
    int width = 0, height = 0;
  };
  PanePicture pane_pictures_[4];   // each pane's last painted surface, with a snapshot folder
  int snapshots_ = 0;              // files written so far
  friend class DrawingClient;
};
