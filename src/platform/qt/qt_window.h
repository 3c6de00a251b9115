// The main window of the Qt back-end: the status line, the drawing client window, the two scroll
// bars and the bottom soft-key bar, placed by the shell's main_window_layout; its events become the
// shell's entry points (main_command, client_key_down, client_button_down, main_tick, ...), and the
// shell's requests (ShellHost) and the platform's (PlatformHost, qt_host.cpp) come back here.
// User-interface thread only.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "shell/main_window.h"

class QtMainWindow;
class QMenu;

// Qt's key code to the virtual-key code the core uses, 0 for a key it has none for.
int qt_key_to_vk(int qt_key);

// The surface's rows (24-bit blue, green, red, bottom row first, width pixels apart) as the
// 32-bit top-down image the backing store takes, the first shown columns of each row; *out is
// made again only when its size changes.
void surface_to_rgb32(const uint8_t* bits, int width, int height, int shown, QImage* out);

// The drawing client window: shows the surface scaled by the window's zoom and takes the stylus.
class DrawingClient : public QWidget {
  Q_OBJECT

 public:
  explicit DrawingClient(QtMainWindow* owner);
  // Copies one presented paint (the surface's 24-bit bottom-up rows) into the image shown.
  void take_frame(const uint8_t* bits, int width, int height);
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

  QtMainWindow* owner_;
  QImage frame_;        // the last presented paint, 32-bit, top row first; visible width only
  QPainter* painter_ = nullptr;  // the painter of the paint in progress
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
  int icon_state_ = 0;
};

// A read-only page (about, system information) over the whole main window with its own soft keys.
class InfoPageWidget : public QWidget {
  Q_OBJECT

 public:
  InfoPageWidget(QWidget* parent, const InfoPage& page);
  QPushButton* ok;
  QPushButton* cancel;
  QLabel* caption;
  QLabel* body;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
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
  void set_scroll_range(int bar, int min, int max);
  void set_scroll_pos(int bar, int pos, bool redraw);
  void show_scroll_bar(int bar, bool show);
  void present(void* target, const uint8_t* bits, int width, int height);

  // ---- ShellHost work ----
  int track_popup(Menu menu, const bool* checked, PopupPlacement where);
  void client_to_screen(int* x, int* y) const;
  void relayout();
  void remove_banner();
  void show_banner();
  void show_page(InfoPage* page);
  void close_main_window();
  // A second copy asked for this one: out of the task bar when minimised, raised and activated.
  void raise_main_window();

  // The popup "Menu" of the left soft key, marks set on opening; returns the command run, 0 none.
  int open_main_menu();
  // Live refresh (bLiveRefresh): paints data changes as they arrive, at most one paint per 50 ms.
  void set_live_refresh(bool on);
  // After start-up: names the window system for the system page, picks the zoom, starts the main
  // tick and the drawing client's tick (100 ms each, in the shell's order).
  void start_timers();
  // The zoom in use (1..4) and what it came from: the registry's Zoom, else the screen.
  int zoom() const { return zoom_; }
  void pick_zoom();

  // Widgets, for tests and the layout.
  QLabel* status_line;
  DrawingClient* client;
  QScrollBar* vertical_bar;
  QScrollBar* horizontal_bar;
  SoftKeyBar* soft_keys;
  InfoPageWidget* page = nullptr;     // the open page, nullptr when none
  SplashBanner* banner = nullptr;     // the splash banner while it is up
  QMenu* open_menu = nullptr;         // the popup or context menu being tracked

  // Main ticks run so far and paints done, for tests.
  int main_ticks = 0;
  int client_ticks = 0;

 Q_SIGNALS:
  // The window closed (the close button, "&Koniec", a signal): the program's loop ends.
  void closed();
  // The open page got its result.
  void page_ended();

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
  bool handle_key(QKeyEvent* event);

  QTimer main_timer_;
  QTimer client_timer_;
  QTimer live_timer_;
  bool live_refresh_ = false;
  uint32_t painted_changes_ = 0;   // model_change_count at the last paint
  bool closing_ = false;           // the window is being closed: no more commands
  bool in_scroll_action_ = false;  // a bar's own action runs: the view's position wins after it
  int zoom_ = 1;
  bool alt_alone_ = false;         // Alt went down with no other key since
  InfoPage* page_data_ = nullptr;  // the shell's page while its widget is open
  int page_result_ = 0;
  friend class DrawingClient;
};
