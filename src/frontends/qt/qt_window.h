// The main window of the Qt back-end: the status line, the drawing client window, the two scroll
// bars and the bottom soft-key bar, placed by the shell's main_window_layout; its events become the
// shell's entry points (main_command, client_key_down, client_button_down, main_tick, ...), and the
// shell's requests (ShellHost) and the platform's (PlatformHost, qt_host.cpp) come back here.
// User-interface thread only.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/about.h"
#include "shell/main_window.h"

class QtMainWindow;
class QMenu;

// Qt's key code to the virtual-key code the core uses, 0 for a key it has none for.
int qt_key_to_vk(int qt_key);

// The drawing client window: shows the surface scaled by the window's zoom and takes the stylus.
class DrawingClient : public QWidget {
  Q_OBJECT

 public:
  explicit DrawingClient(QtMainWindow* owner);
  const QImage& frame() const { return frame_; }
  int paints() const { return paints_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPoint surface_point(QPointF local) const;
  // Takes the surface just painted (its 32-bit rows) as the image shown, without a copy.
  void take_surface();

  QtMainWindow* owner_;
  QImage frame_;  // the surface's pixels as the last paint left them, visible width only; no copy
                  // of its own, so cleared at the start of every paint (the surface may be new)
  int paints_ = 0;
  friend class QtMainWindow;
};

// The bottom bar: the left soft key "Menu", the transmission icon, the right soft key.
class SoftKeyBar : public QWidget {
  Q_OBJECT

 public:
  explicit SoftKeyBar(QWidget* parent);
  QPushButton* left;
  QLabel* icon;
  QPushButton* right;
  void set_icon(int state);
  int icon_state() const { return icon_state_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  static constexpr int ICON_STATES = 8;  // states 0-7; the icon shows 2, 3 and 7
  int icon_state_ = 0;
  bool icon_shown_ = false;  // icon_state_ is on the label
  QPixmap icons_[ICON_STATES];  // decoded on first use
  bool decoded_[ICON_STATES] = {};
};

// A full-window page over the main window (the about and system pages, the dialogs) with its
// caption and its own soft keys in place of the main bar. The page's rules say what a soft key and
// a loss of activation do; the Back key (Escape) goes to the control that has the focus.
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
  // The Back key while focused has the focus; by default a line edit loses a character.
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

 private:
  int zoom_ = 1;
};

// The read-only about and system pages.
class InfoPageWidget : public PageWidget {
  Q_OBJECT

 public:
  InfoPageWidget(QWidget* parent, InfoPage* page);
  QLabel* body;
  int soft_key(int key) override { return page_soft_key(page_, key); }
  int deactivated() override { return page_deactivated(page_); }

 private:
  InfoPage* page_;
};

// The splash banner: a top-most frameless window with the bitmap "BANNER" and its label strip.
class SplashBanner : public QWidget {
  Q_OBJECT

 public:
  explicit SplashBanner(const QImage& banner);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage banner_;
};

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
  // Live refresh (bLiveRefresh): paints data changes as they arrive, at most one paint per 50 ms.
  void set_live_refresh(bool on);
  // model_change_count as the last paint began: what the window shows.
  uint32_t painted_changes() const { return painted_changes_; }
  // After start-up: names the window system for the system page, picks the zoom, starts the main
  // tick and the drawing client's tick (100 ms each, in the shell's order).
  void start_timers();
  // The zoom in use (1..4) and what it came from: the registry's Zoom, else the screen.
  int zoom() const { return zoom_; }
  void pick_zoom();

  // With a folder (UTF-8) every painted surface is kept, and write_snapshot writes the last one
  // as folder/surface-N.png (N = 1, 2, ...; written whole under another name, then renamed):
  // exactly the pixels the window shows, before the zoom. 0, or -1 when nothing is kept or the
  // file cannot be written.
  void set_snapshot_dir(const char* folder);
  int write_snapshot();

  // Widgets, for tests and the layout.
  QLabel* status_line;
  DrawingClient* client;
  QScrollBar* vertical_bar;
  QScrollBar* horizontal_bar;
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
  // The window closed (the close button, "&Koniec", a signal): the program's loop ends.
  void closed();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void scroll_action(int bar, int action);
  void page_lost_activation();
  void screen_changed();
  void live_check();
  // The transmission icon's state last asked for (qt_wanted_transmission_icon), if it changed.
  void show_wanted_icon();
  bool handle_key(QKeyEvent* event);
  void lay_out();
  // With a snapshot folder, a copy of a paint's pixels for write_snapshot.
  void keep_snapshot(const uint32_t* pixels, int width, int height);

  QTimer main_timer_;
  QTimer client_timer_;
  QTimer live_timer_;              // single shot: the paint of changes that came too soon after one
  bool live_refresh_ = false;
  uint32_t painted_changes_ = 0;   // model_change_count at the last paint
  QElapsedTimer last_paint_;       // started as each paint begins
  bool closing_ = false;           // the window is being closed: no more commands
  bool in_scroll_action_ = false;  // a bar's own action runs: the view's position wins after it
  int zoom_ = 1;
  bool alt_alone_ = false;         // Alt went down with no other key since
  int action_depth_ = 0;           // user actions in progress (UserAction)
  bool layout_wanted_ = false;     // a layout was asked for during the action
  bool repaint_wanted_ = false;    // and a repaint
  bool laying_out_ = false;        // lay_out runs: the client's resize is its own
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
  int snapshots_ = 0;              // files written so far
  friend class DrawingClient;
};
