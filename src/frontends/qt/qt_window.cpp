// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt main window; see qt_window.h. Start with QtMainWindow's constructor and relayout.
#include "frontends/qt/qt_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QWindow>
#include <algorithm>
#include <cstdio>

#include "gfx/png.h"
#include "gfx/resource.h"
#include "gfx/surface.h"
#include "market/dispatch.h"
#include "platform/platform.h"
#include "frontends/qt/qt_host.h"
#include "shell/about.h"
#include "shell/app.h"
#include "shell/view_switch.h"
#include "shell/zoom.h"
#include "util/registry.h"
#include "util/settings.h"
#include "util/text.h"
#include "util/version.h"
#include "views/quote_table.h"
#include "views/view.h"

namespace {

inline constexpr int TICK_MS = 100;          // the main tick and the drawing client's tick
inline constexpr int LIVE_PAINT_MS = 50;     // live refresh: at most one data paint in this time
inline constexpr int MAX_ZOOM = ZOOM_LARGEST;

// Builds a QMenu from the shell's menu model: submenus by depth, separators, check marks.
void fill_menu(QMenu* top, Menu menu, const bool* checked) {
  QMenu* level[8] = {top};
  for (int i = 0; i < menu.count; ++i) {
    const MenuItem& item = menu.items[i];
    const int depth = item.depth < 7 ? item.depth : 7;
    QMenu* into = level[depth] ? level[depth] : top;
    if (item.command == 0 && !item.text) {
      into->addSeparator();
    } else if (item.command == 0) {
      QMenu* sub = into->addMenu(qt_text(item.text));
      level[depth + 1] = sub;
    } else {
      QAction* a = into->addAction(qt_text(item.text));
      a->setData(item.command);
      // A toggle shows its box whether set or not.
      a->setCheckable(checked[i] || command_checkable(item.command));
      a->setChecked(checked[i]);
      // The key beside the item; the window acts on it (handle_key), the menu only shows it.
      if (const Shortcut* key = shortcut_of(item.command)) {
        a->setShortcut(qt_key_sequence(*key));
        a->setShortcutContext(Qt::WidgetShortcut);
        a->setShortcutVisibleInContextMenu(true);
      }
    }
  }
}

// Registry values of the window's place and size on the desktop, restored at the next start.
constexpr const char* GEOMETRY_X = "WindowX";
constexpr const char* GEOMETRY_Y = "WindowY";
constexpr const char* GEOMETRY_WIDTH = "WindowWidth";
constexpr const char* GEOMETRY_HEIGHT = "WindowHeight";
constexpr const char* GEOMETRY_MAXIMISED = "bWindowMaximized";
// A stored size outside these is not the window's.
constexpr uint32_t GEOMETRY_SMALLEST = 100, GEOMETRY_LARGEST = 16384;

int command_of(QAction* chosen) { return chosen && chosen->data().isValid() ? chosen->data().toInt() : 0; }

// Runs a menu at a point and returns the command of the item chosen in it or in a submenu (by
// the pointer, the keyboard or a trigger of its action), 0 when it was dismissed.
int run_menu(QMenu* menu, QPoint at) {
  int chosen = 0;
  QObject::connect(menu, &QMenu::triggered, menu, [&chosen, menu](QAction* a) {
    chosen = command_of(a);
    menu->close();
  });
  QAction* returned = menu->exec(at);
  return returned ? command_of(returned) : chosen;
}

}  // namespace

QtMainWindow::QtMainWindow(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QString::fromLatin1(MAIN_CAPTION));
  setObjectName(QStringLiteral("Qel_class"));
  status_line = new QLabel(qt_text("Rozłączony."_pl), this);
  status_line->setObjectName(QStringLiteral("status"));
  status_line->setIndent(2);
  status_line->setAutoFillBackground(true);
  client = new DrawingClient(this);
  client->setObjectName(QStringLiteral("Qel_GdiClient"));
  vertical_bar = new QScrollBar(Qt::Vertical, this);
  horizontal_bar = new QScrollBar(Qt::Horizontal, this);
  vertical_bar->setObjectName(QStringLiteral("scrollbar"));
  horizontal_bar->setObjectName(QStringLiteral("scrollbar"));
  vertical_bar->setFocusPolicy(Qt::NoFocus);
  horizontal_bar->setFocusPolicy(Qt::NoFocus);
  vertical_bar->hide();
  horizontal_bar->hide();
  soft_keys = new SoftKeyBar(this);

  // The panes: the table on the left, the chart on the right above the transaction list and the
  // information view. Hidden until the window is wide enough and the user wants them.
  panes_area = new QSplitter(Qt::Horizontal, this);
  right_split = new QSplitter(Qt::Vertical);
  bottom_split = new QSplitter(Qt::Horizontal);
  for (int v = 0; v < 4; ++v) panes[v] = new PaneBox(this, v);
  panes_area->addWidget(panes[VIEW_TABLE]);
  panes_area->addWidget(right_split);
  right_split->addWidget(panes[VIEW_CHART]);
  right_split->addWidget(bottom_split);
  bottom_split->addWidget(panes[VIEW_TRANSACTIONS]);
  bottom_split->addWidget(panes[VIEW_INFO]);
  for (QSplitter* split : {panes_area, right_split, bottom_split}) {
    split->setChildrenCollapsible(false);
    split->setHandleWidth(PANE_GAP);
    connect(split, &QSplitter::splitterMoved, this, [this] { splits_moved(); });
  }
  panes_area->hide();
  for (int v = 0; v < 4; ++v) {
    connect(panes[v]->vertical, &QScrollBar::actionTriggered, this, [this, v](int a) {
      focus_pane(v);
      scroll_action(SB_VERT, a);
    });
    connect(panes[v]->horizontal, &QScrollBar::actionTriggered, this, [this, v](int a) {
      focus_pane(v);
      scroll_action(SB_HORZ, a);
    });
    connect(panes[v]->vertical, &QScrollBar::sliderReleased, this, [this] { scroll_action(SB_VERT, -1); });
    connect(panes[v]->horizontal, &QScrollBar::sliderReleased, this, [this] { scroll_action(SB_HORZ, -1); });
  }

  connect(vertical_bar, &QScrollBar::actionTriggered, this, [this](int a) { scroll_action(SB_VERT, a); });
  connect(horizontal_bar, &QScrollBar::actionTriggered, this, [this](int a) { scroll_action(SB_HORZ, a); });
  connect(vertical_bar, &QScrollBar::sliderReleased, this, [this] { scroll_action(SB_VERT, -1); });
  connect(horizontal_bar, &QScrollBar::sliderReleased, this, [this] { scroll_action(SB_HORZ, -1); });
  connect(soft_keys->left, &QPushButton::clicked, this, [this] { open_main_menu(); });
  connect(soft_keys->right, &QPushButton::clicked, this, [this] {
    {
      const UserAction action(this);
      main_command(CMD_NEXT_VIEW);
    }
    shown_client()->setFocus();
  });

  main_timer_.setTimerType(Qt::PreciseTimer);
  main_timer_.setInterval(TICK_MS);
  connect(&main_timer_, &QTimer::timeout, this, [this] {
    // The main window's tick first, then the drawing client's, as their timers were started. The
    // program's tick is the shell's main tick and the requests of a second copy.
    app_main_tick();
    ++main_ticks;
    client_tick();
    ++client_ticks;
    show_wanted_icon();
    update_title();
  });
  live_timer_.setSingleShot(true);
  connect(&live_timer_, &QTimer::timeout, this, [this] { live_check(); });

  filter_line = new QLineEdit(this);
  filter_line->setObjectName(QStringLiteral("filter"));
  filter_line->setPlaceholderText(qt_text("Filtr: kod lub nazwa"));
  filter_line->hide();
  filter_line->installEventFilter(this);
  connect(filter_line, &QLineEdit::textEdited, this, [this](const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    char cp1250[sizeof g_table.filter];
    utf8_to_cp1250(utf8.constData(), cp1250, sizeof cp1250);
    set_table_filter(cp1250);
    update_title();
  });

  resize(240, 320);
  setFocusProxy(client);
}

void QtMainWindow::place_filter_line() {
  // Along the table's bottom edge: a line edit is taller than a row, and over the top it hid the
  // headings and the first rows the filter keeps; a filtered list seldom reaches the bottom.
  DrawingClient* table = g_main_view.panes ? panes[VIEW_TABLE]->client : client;
  const QRect r(table->mapTo(this, QPoint(0, 0)), table->size());
  const int h = std::min(filter_line->sizeHint().height(), r.height());
  filter_line->setGeometry(r.left(), r.bottom() + 1 - h, r.width(), h);
}

void QtMainWindow::open_filter() {
  place_filter_line();
  filter_line->setText(qt_text(table_filter()));
  filter_line->show();
  filter_line->raise();
  filter_line->setFocus();
  filter_line->selectAll();
}

void QtMainWindow::update_title() {
  const QString title = qt_text(main_window_title());
  if (windowTitle() != title) setWindowTitle(title);
  // Cleared elsewhere (Escape in the table): the line goes once the keys are not in it.
  if (filter_line->isVisible() && !table_filter()[0] && !filter_line->hasFocus()) filter_line->hide();
}

bool QtMainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == filter_line && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
      if (key == Qt::Key_Escape) {
        filter_line->clear();
        set_table_filter("");
      }
      if (!table_filter()[0]) filter_line->hide();
      shown_client()->setFocus();
      update_title();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

QtMainWindow::~QtMainWindow() {
  delete banner;
  banner = nullptr;
}

void QtMainWindow::set_status(const QString& text) { status_line->setText(text); }

void QtMainWindow::set_transmission_icon(int state) { soft_keys->set_icon(state); }

QtMainWindow::UserAction::UserAction(QtMainWindow* window) : window_(window) { ++window_->action_depth_; }

QtMainWindow::UserAction::~UserAction() {
  if (window_->action_depth_ == 1) {
    // Still inside the action, so that the layout's own repaint joins those already asked for.
    if (window_->layout_wanted_) {
      window_->layout_wanted_ = false;
      window_->lay_out();
    }
    if (window_->repaint_wanted_) {
      window_->repaint_wanted_ = false;
      ++window_->repaint_requests;
      window_->update_clients();
    }
  }
  --window_->action_depth_;
}

void QtMainWindow::request_repaint() {
  if (action_depth_ > 0) {
    repaint_wanted_ = true;
    return;
  }
  ++repaint_requests;
  update_clients();
}

void QtMainWindow::update_clients() {
  if (!g_main_view.panes) {
    client->update();
    return;
  }
  for (PaneBox* p : panes) p->client->update();
}

void QtMainWindow::update_changed() {
  if (!g_main_view.panes) {
    client->update();
    return;
  }
  Rect rows[TABLE_ROWS_UPDATED];
  update_table_rows(rows, table_changed_rows(rows, TABLE_ROWS_UPDATED), QRegion());
  if (shown_instrument_stamp() != shown_painted_stamp)
    for (int v : {VIEW_INFO, VIEW_TRANSACTIONS, VIEW_CHART}) panes[v]->client->update();
}

void QtMainWindow::update_table_rows(const Rect* rows, int count, const QRegion& painted) {
  DrawingClient* table = panes[VIEW_TABLE]->client;
  if (count < 0) {
    if (painted != QRegion(table->rect())) table->update();
    return;
  }
  // Surface rows to the client's own pixels, widened to whole pixels.
  const double scale = zoom_ / table->devicePixelRatioF();
  for (int i = 0; i < count; ++i) {
    const int top = static_cast<int>(std::floor(rows[i].top * scale));
    const int bottom = static_cast<int>(std::ceil(rows[i].bottom * scale));
    const QRect r(0, top, table->width(), bottom - top);
    if (!painted.contains(r)) table->update(r);
  }
}

DrawingClient* QtMainWindow::shown_client() const {
  return g_main_view.panes ? panes[g_main_view.view & 3]->client : client;
}

void QtMainWindow::focus_pane(int view) {
  if (!g_main_view.panes || g_main_view.view == view) return;
  const UserAction action(this);
  switch_view(view);
  relayout();
}

void QtMainWindow::pane_resized(int view) {
  const DrawingClient* c = panes[view]->client;
  const double dpr = c->devicePixelRatioF();
  const int w = static_cast<int>(c->width() * dpr) / zoom_, h = static_cast<int>(c->height() * dpr) / zoom_;
  const Surface& s = pane_surface(view);
  if (w == s.visible_width && h == s.surface_height && s.bits) return;
  resize_pane(view, w, h);
  panes[view]->client->update();
}

QScrollBar* QtMainWindow::bar_of(int bar) const {
  if (g_main_view.panes) {
    const int view = scroll_bar_view() >= 0 ? scroll_bar_view() : g_main_view.view;
    return bar == SB_VERT ? panes[view & 3]->vertical : panes[view & 3]->horizontal;
  }
  return bar == SB_VERT ? vertical_bar : horizontal_bar;
}

void QtMainWindow::apply_splits() {
  const QSize size = panes_area->size();
  splits_for_ = size;
  const double to_surface = devicePixelRatioF() / zoom_;
  const int w = static_cast<int>(size.width() * to_surface), h = static_cast<int>(size.height() * to_surface);
  const int gap = static_cast<int>(std::ceil(PANE_GAP * to_surface));
  const PaneLayout l = pane_layout(w, h, stored_pane_splits(), gap);
  auto length = [&](int surface_pixels) { return static_cast<int>(std::lround(surface_pixels / to_surface)); };
  applying_splits_ = true;
  bottom_split->setOrientation(l.bottom_side_by_side ? Qt::Horizontal : Qt::Vertical);
  const Rect& t = l.pane[VIEW_TABLE];
  const Rect& c = l.pane[VIEW_CHART];
  const Rect& tr = l.pane[VIEW_TRANSACTIONS];
  const Rect& in = l.pane[VIEW_INFO];
  panes_area->setSizes({length(t.right - t.left), length(w - t.right - gap)});
  right_split->setSizes({length(c.bottom - c.top), length(h - c.bottom - gap)});
  if (l.bottom_side_by_side)
    bottom_split->setSizes({length(tr.right - tr.left), length(in.right - in.left)});
  else
    bottom_split->setSizes({length(tr.bottom - tr.top), length(in.bottom - in.top)});
  // The least a pane takes, so that a splitter the user drags keeps the table's layout whole.
  panes[VIEW_TABLE]->setMinimumWidth(length(PANE_TABLE_MIN));
  for (int v : {VIEW_CHART, VIEW_TRANSACTIONS, VIEW_INFO}) {
    panes[v]->setMinimumWidth(length(PANE_MIN_WIDTH));
    panes[v]->setMinimumHeight(length(v == VIEW_CHART ? PANE_MIN_HEIGHT : PANE_MIN_HEIGHT / 2));
  }
  applying_splits_ = false;
}

void QtMainWindow::splits_moved() {
  if (applying_splits_) return;
  auto share = [](const QList<int>& sizes) {
    const int whole = sizes.size() == 2 ? sizes[0] + sizes[1] : 0;
    return whole > 0 ? static_cast<int>(static_cast<int64_t>(sizes[0]) * 1000 / whole) : 500;
  };
  PaneSplits s;
  s.table = share(panes_area->sizes());
  s.chart = share(right_split->sizes());
  s.trades = share(bottom_split->sizes());
  store_pane_splits(s);
}

void QtMainWindow::show_wanted_icon() {
  const int state = qt_wanted_transmission_icon();
  if (state >= 0) set_transmission_icon(state);  // unchanged: nothing to do
}

void QtMainWindow::data_changed() {
  // Driven by the data, not polled: with nothing arriving the window does not wake for it.
  if (!live_refresh_ || closing_ || !main_timer_.isActive()) return;
  // The receive that brought the data also lit the icon: shown now, the two go out in one flush.
  show_wanted_icon();
  if (live_timer_.isActive()) return;
  const qint64 since = last_paint_.isValid() ? last_paint_.elapsed() : LIVE_PAINT_MS;
  if (since >= LIVE_PAINT_MS)
    update_changed();
  else
    live_timer_.start(static_cast<int>(LIVE_PAINT_MS - since));
}

void QtMainWindow::set_scroll_range(int bar, int min, int max) {
  QScrollBar* b = bar_of(bar);
  const QSignalBlocker quiet(b);
  b->setRange(min, max > min ? max : min);
}

void QtMainWindow::set_scroll_pos(int bar, int pos, bool) {
  QScrollBar* b = bar_of(bar);
  if (in_scroll_action_) {
    // Inside the bar's own action: the position the view took wins once the action is done.
    b->setSliderPosition(pos);
    return;
  }
  const QSignalBlocker quiet(b);
  b->setValue(pos);
}

void QtMainWindow::show_scroll_bar(int bar, bool show) {
  QScrollBar* b = bar_of(bar);
  b->setProperty("tarvik_shown", show);
  if (g_main_view.panes)
    static_cast<PaneBox*>(b->parentWidget())->lay_out();
  else
    relayout();
}

void QtMainWindow::scroll_action(int bar, int action) {
  QScrollBar* b = bar_of(bar);
  int code;
  int position = b->sliderPosition();
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    case QAbstractSlider::SliderToMinimum:
    case QAbstractSlider::SliderToMaximum:
    case -1: code = SB_THUMBPOSITION; break;
    default: return;
  }
  // The view owns the position: Qt's own step is undone unless the view sets it again.
  const int before = b->value();
  b->setSliderPosition(before);
  in_scroll_action_ = true;
  main_scroll(bar, code, position);
  in_scroll_action_ = false;
  request_repaint();
}

void QtMainWindow::keep_snapshot(const uint32_t* pixels, int width, int height) {
  if (snapshot_dir_.empty() || !pixels || width <= 0 || height <= 0) return;
  presented_.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
  presented_stride_ = width;
  presented_width_ = client->frame().width();
  presented_height_ = height;
}

void QtMainWindow::set_snapshot_dir(const char* folder) { snapshot_dir_ = folder ? folder : ""; }

void QtMainWindow::keep_pane_snapshot(int view, const uint32_t* pixels, int stride, int width, int height) {
  if (snapshot_dir_.empty() || !pixels || width <= 0 || height <= 0) return;
  PanePicture& p = pane_pictures_[view & 3];
  p.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    std::copy_n(pixels + static_cast<size_t>(y) * static_cast<size_t>(stride), width,
                p.pixels.begin() + static_cast<ptrdiff_t>(y) * width);
  p.width = width;
  p.height = height;
}

void QtMainWindow::compose_panes() {
  // Each pane's last paint where its client stands in the panes area, in surface pixels; the
  // splitters, and a pane not painted yet, in the cream of an empty surface.
  const double to_surface = devicePixelRatioF() / zoom_;
  const int w = static_cast<int>(panes_area->width() * to_surface), h = static_cast<int>(panes_area->height() * to_surface);
  presented_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), SURFACE_OPAQUE | SURFACE_BACKGROUND);
  presented_stride_ = presented_width_ = w;
  presented_height_ = h;
  for (int v = 0; v < 4; ++v) {
    const PanePicture& p = pane_pictures_[v];
    const QPoint at = panes[v]->client->mapTo(panes_area, QPoint(0, 0));
    const int left = static_cast<int>(at.x() * to_surface), top = static_cast<int>(at.y() * to_surface);
    for (int y = 0; y < p.height && top + y < h; ++y)
      for (int x = 0; x < p.width && left + x < w; ++x)
        presented_[static_cast<size_t>(top + y) * static_cast<size_t>(w) + static_cast<size_t>(left + x)] =
            p.pixels[static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)];
  }
}

int QtMainWindow::write_snapshot() {
  if (!snapshot_dir_.empty() && g_main_view.panes) compose_panes();
  if (snapshot_dir_.empty() || presented_.empty()) return -1;
  const int w = presented_width_, h = presented_height_;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  uint8_t* out = rgb.data();
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = presented_.data() + static_cast<size_t>(y) * static_cast<size_t>(presented_stride_);
    for (int x = 0; x < w; ++x, out += 3) {
      out[0] = static_cast<uint8_t>(row[x] >> 16);
      out[1] = static_cast<uint8_t>(row[x] >> 8);
      out[2] = static_cast<uint8_t>(row[x]);
    }
  }
  // Whoever waits for the file never sees half of it.
  char name[32];
  std::snprintf(name, sizeof name, "/surface-%d.png", snapshots_ + 1);
  const std::string path = snapshot_dir_ + name, part = path + ".part";
  if (write_png_rgb(part.c_str(), rgb.data(), w, h) != 0 || std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    return -1;
  }
  ++snapshots_;
  return 0;
}

int QtMainWindow::track_popup(Menu menu, const bool* checked, PopupPlacement where) {
  QMenu popup(this);
  fill_menu(&popup, menu, checked);
  popup.ensurePolished();
  const QSize size = popup.sizeHint();
  const QPoint at(where.x - size.width() / 2, where.below ? where.y : where.y - size.height());
  popup.setProperty("tarvik_below", where.below);
  open_menu = &popup;
  const int chosen = run_menu(&popup, at);
  open_menu = nullptr;
  return chosen;
}

int QtMainWindow::open_main_menu() {
  if (open_menu || page) return 0;
  const Menu menu = main_popup_menu();
  bool checked[128] = {};
  if (menu.count <= 128) main_popup_marks(checked);
  QMenu popup(this);
  fill_menu(&popup, menu, checked);
  popup.ensurePolished();
  const QPoint corner = soft_keys->mapToGlobal(QPoint(0, 0));
  open_menu = &popup;
  const int command = run_menu(&popup, QPoint(corner.x(), corner.y() - popup.sizeHint().height()));
  open_menu = nullptr;
  if (command > 0 && !closing_) run_command(command);
  if (!closing_) shown_client()->setFocus();
  return command;
}

void QtMainWindow::show_unread() { soft_keys->left->setText(qt_text(left_soft_key_caption())); }

void QtMainWindow::run_command(int command) {
  main_command(command);
  if (closing_) return;
  set_live_refresh(g_settings.bLiveRefresh != 0);
  request_repaint();
  // The keys go back to the view, but for the filter line the command has just opened.
  if (!filter_line->isVisible() || command != CMD_FILTER) shown_client()->setFocus();
}

void QtMainWindow::change_zoom(int step) {
  const int wanted = step == 0 ? 0 : std::clamp(zoom_ + step, 1, MAX_ZOOM);
  settings_write("Zoom", static_cast<uint32_t>(wanted));
  pick_zoom();
  relayout();
  request_repaint();
}

void QtMainWindow::set_zoom(int zoom) {
  settings_write("Zoom", static_cast<uint32_t>(std::clamp(zoom, 1, MAX_ZOOM)));
  pick_zoom();
  relayout();
  request_repaint();
}

void QtMainWindow::show_keys() {
  if (page) return;
  run_page(new KeysPage(this));
}

void QtMainWindow::restore_geometry() {
  uint32_t x = 0, y = 0, w = 0, h = 0, maximised = 0;
  const bool sized = peek_setting(SETTINGS_KEY, GEOMETRY_WIDTH, &w) == 0 &&
                     peek_setting(SETTINGS_KEY, GEOMETRY_HEIGHT, &h) == 0 && w >= GEOMETRY_SMALLEST &&
                     w <= GEOMETRY_LARGEST && h >= GEOMETRY_SMALLEST && h <= GEOMETRY_LARGEST;
  if (sized) {
    resize(static_cast<int>(w), static_cast<int>(h));
  } else if (first_start_fills_screen) {
    // A first start on a desktop: a window of a good size in the middle of the screen, whose width
    // shows the panes; a handheld's small screen gets the 240 × 320 the views need, or all of it.
    // (A window maximised at the end of its first run stored no size: maximised again below.)
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s) {
      const QRect area = s->availableGeometry();
      const QSize size(std::max(240, area.width() * 2 / 3), std::max(320, area.height() * 2 / 3));
      const QSize fitted = size.boundedTo(area.size());
      resize(fitted);
      move(area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2);
    }
  }
  if (peek_setting(SETTINGS_KEY, GEOMETRY_X, &x) == 0 && peek_setting(SETTINGS_KEY, GEOMETRY_Y, &y) == 0) {
    // Stored as 32-bit words: a screen left of or above the first has negative coordinates.
    const QPoint at(static_cast<int32_t>(x), static_cast<int32_t>(y));
    // Only onto a screen there is now: a screen that went would leave the window out of sight.
    if (QGuiApplication::screenAt(at + QPoint(20, 10))) move(at);
  }
  if (peek_setting(SETTINGS_KEY, GEOMETRY_MAXIMISED, &maximised) == 0 && maximised)
    setWindowState(windowState() | Qt::WindowMaximized);
}

void QtMainWindow::save_geometry() {
  if (!isVisible() || isMinimized()) return;  // never shown, or out of sight: the last place stays
  const bool maximised = isMaximized() || isFullScreen();
  settings_write(GEOMETRY_MAXIMISED, maximised ? 1 : 0);
  if (maximised) return;  // the size to come back to is the one before
  settings_write(GEOMETRY_X, static_cast<uint32_t>(pos().x()));
  settings_write(GEOMETRY_Y, static_cast<uint32_t>(pos().y()));
  settings_write(GEOMETRY_WIDTH, static_cast<uint32_t>(width()));
  settings_write(GEOMETRY_HEIGHT, static_cast<uint32_t>(height()));
}

void QtMainWindow::client_to_screen(int* x, int* y) const {
  const DrawingClient* c = shown_client();
  const double to_window = zoom_ / c->devicePixelRatioF();
  const QPoint global = c->mapToGlobal(QPoint(static_cast<int>(*x * to_window), static_cast<int>(*y * to_window)));
  *x = global.x();
  *y = global.y();
}

void QtMainWindow::relayout() {
  if (action_depth_ > 0) {
    layout_wanted_ = true;
    return;
  }
  lay_out();
}

void QtMainWindow::lay_out() {
  if (laying_out_) {
    // A bar of the view shown or hidden while the layout changes mode: once more when it is done.
    lay_out_again_ = true;
    return;
  }
  do {
    lay_out_again_ = false;
    lay_out_once();
  } while (lay_out_again_);
}

void QtMainWindow::lay_out_once() {
  ++layouts;
  laying_out_ = true;
  const double dpr = devicePixelRatioF();
  const int thickness = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, vertical_bar);
  // The screen of the views is this window, in surface pixels.
  const int to_surface_w = static_cast<int>(width() * dpr) / zoom_;
  const int to_surface_h = static_cast<int>(height() * dpr) / zoom_;
  main_window_screen(to_surface_w, to_surface_h, static_cast<int>(thickness * dpr) / zoom_);
  // The panes while the window holds them: the whole width is theirs, their bars their own.
  const bool panes_wanted = panes_fit(to_surface_w);
  if (panes_wanted != g_main_view.panes) set_panes(panes_wanted);
  const bool v = !panes_wanted && vertical_bar->property("tarvik_shown").toBool();
  const bool h = !panes_wanted && horizontal_bar->property("tarvik_shown").toBool();
  const BarSizes bars = zoomed_bars(dpr);
  const MainLayout l = main_window_layout(width(), height(), bars.soft_keys, thickness, v, h, bars.status_line);
  auto place = [](QWidget* w, Rect r, bool shown) {
    w->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    w->setVisible(shown && r.right > r.left && r.bottom > r.top);
  };
  place(status_line, l.status_line, true);
  place(vertical_bar, l.vertical_bar, v);
  place(horizontal_bar, l.horizontal_bar, h);
  place(soft_keys, l.soft_keys, true);
  const QRect c(l.client.left, l.client.top, l.client.right - l.client.left, l.client.bottom - l.client.top);
  if (panes_wanted) {
    client->hide();
    if (panes_area->geometry() != c) panes_area->setGeometry(c);
    panes_area->show();
    if (panes_area->size() != splits_for_) apply_splits();
    for (int view = 0; view < 4; ++view) pane_resized(view);
    setFocusProxy(panes[g_main_view.view & 3]->client);
    if (!page && !open_menu && isActiveWindow()) shown_client()->setFocus();
  } else {
    panes_area->hide();
    splits_for_ = QSize();
    client->show();
    setFocusProxy(client);
    if (client->geometry() != c) client->setGeometry(c);  // its resize event comes back here
    const int sw = static_cast<int>(c.width() * dpr) / zoom_;
    const int sh = static_cast<int>(c.height() * dpr) / zoom_;
    if (sw != surface.visible_width || sh != surface.surface_height || !g_main_view.surface_ready) {
      client_resized(sw, sh);
      request_repaint();
    }
  }
  // The views' layout follows the window's width however the layout came (a client of the same
  // size is not resized, and the panes have clients of their own).
  client_laid_out();
  soft_keys->right->setText(qt_text(right_soft_key_caption()));
  show_unread();
  if (filter_line->isVisible()) place_filter_line();
  for (const OpenPage& p : pages_) p.widget->setGeometry(rect());
  laying_out_ = false;
}

BarSizes QtMainWindow::zoomed_bars(double dpr) {
  const BarSizes bars = bar_sizes(zoom_, dpr);
  if (bars.font_scale != bar_font_scale_) {
    bar_font_scale_ = bars.font_scale;
    status_line->setFont(scaled_font(status_line, bars.font_scale));
    soft_keys->set_font_scale(bars.font_scale);
  }
  return bars;
}

void QtMainWindow::show_banner() {
  const Resource* r = find_resource("BANNER");
  const uint8_t* bytes = r ? load_resource(r) : nullptr;
  const QImage image = bytes ? QImage::fromData(bytes, static_cast<int>(r->size), "BMP") : QImage();
  delete banner;
  banner = new SplashBanner(image);
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  const QRect g = s ? s->geometry() : QRect(0, 0, 240, 320);
  banner->move(g.x() + (g.width() - BANNER_WIDTH) / 2, g.y() + (g.height() - BANNER_HEIGHT) / 2);
  banner->show();
  banner->raise();
}

void QtMainWindow::remove_banner() {
  delete banner;
  banner = nullptr;
  raise();
  activateWindow();
}

void QtMainWindow::raise_main_window() {
  // A minimised window comes back as it was before, maximised or not.
  if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}

void QtMainWindow::show_page(InfoPage* info) {
  if (page) return;  // the about and system pages open from the main bar only
  run_page(new InfoPageWidget(this, info));
}

void QtMainWindow::open_page(PageWidget* widget, std::function<void(int)> ended) {
  if (closing_) {
    // Too late to show anything: the page ends as a lost activation ends it.
    const int result = widget->deactivated();
    if (ended) ended(result ? result : IDCANCEL);
    delete widget;
    return;
  }
  // A page needs its window to be seen, even one asked for before the window was first shown.
  if (!isVisible()) show();
  pages_.push_back(OpenPage{widget, std::move(ended)});
  page = widget;
  widget->setGeometry(rect());
  widget->show();
  widget->raise();
  connect(widget->ok, &QPushButton::clicked, widget, [this, widget] {
    if (const int result = widget->soft_key(IDOK)) end_page(widget, result);
  });
  connect(widget->cancel, &QPushButton::clicked, widget, [this, widget] {
    if (const int result = widget->soft_key(IDCANCEL)) end_page(widget, result);
  });
  widget->take_focus();
}

int QtMainWindow::run_page(PageWidget* widget) {
  int result = 0;
  bool done = false;
  QEventLoop loop;
  open_page(widget, [&](int r) {
    result = r;
    done = true;
    loop.quit();
  });
  if (!done) loop.exec();
  return result;
}

void QtMainWindow::end_page(PageWidget* widget, int result) {
  size_t i = 0;
  while (i < pages_.size() && pages_[i].widget != widget) ++i;
  if (i == pages_.size()) return;  // ended already
  std::function<void(int)> ended = std::move(pages_[i].ended);
  pages_.erase(pages_.begin() + static_cast<long>(i));
  page = pages_.empty() ? nullptr : pages_.back().widget;
  widget->ended();
  widget->hide();
  // It may be ending from inside one of its own signals: it goes at the next turn of the loop.
  widget->deleteLater();
  if (page) {
    page->take_focus();
  } else if (!closing_) {
    shown_client()->setFocus();
    request_repaint();
  }
  if (ended) ended(result);
}

void QtMainWindow::close_main_window() {
  closing_ = true;
  close();
}

void QtMainWindow::set_live_refresh(bool on) {
  live_refresh_ = on;
  qt_take_data_cues(on);
  if (on)
    live_check();  // what came while it was off
  else
    live_timer_.stop();
}

void QtMainWindow::live_check() {
  if (live_refresh_ && main_timer_.isActive() && model_change_count() != painted_changes_) update_changed();
}

void QtMainWindow::start_timers() {
  // Start-up has collected the platform's facts; the window system's name is the back-end's.
  char platform[64];
  qt_narrow(QGuiApplication::platformName(), platform, sizeof platform);
  set_platform_type(platform);
  pick_zoom();  // the registry is open from here on
  main_timer_.start();
  set_live_refresh(g_settings.bLiveRefresh != 0);
  Q_EMIT ticking();
}

ZoomScreen QtMainWindow::zoom_screen() const {
  ZoomScreen z;
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  const double dpr = s ? s->devicePixelRatio() : 1.0;
  const QRect room = s ? s->availableGeometry() : QRect(0, 0, 240, 320);
  z.width = static_cast<int>(room.width() * dpr);
  z.height = static_cast<int>(room.height() * dpr);
  z.device_pixel_ratio = dpr;
  z.window_width = static_cast<int>(width() * dpr);
  z.window_height = static_cast<int>(height() * dpr);
  z.narrowest_pane = narrowest_pane;
  return z;
}

bool QtMainWindow::take_zoom() {
  const uint32_t wanted = settings_read("Zoom", 0);
  const int z = wanted >= 1 && wanted <= MAX_ZOOM ? static_cast<int>(wanted) : default_zoom(zoom_screen());
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  g_main_window.dpi = s ? static_cast<int>(std::lround(s->logicalDotsPerInch())) : 96;
  g_main_window.zoom = z;
  if (z == zoom_) return false;
  zoom_ = z;
  return true;
}

void QtMainWindow::pick_zoom() {
  if (take_zoom()) relayout();
}

void QtMainWindow::screen_changed() {
  pick_zoom();
  relayout();
  request_repaint();
}

void QtMainWindow::resizeEvent(QResizeEvent*) {
  // The screen's own zoom depends on the window's width too; the layout below follows it. Not
  // before the ticks start: the registry is not open until then.
  if (main_timer_.isActive()) take_zoom();
  relayout();
}

void QtMainWindow::closeEvent(QCloseEvent* event) {
  // The close button closes without the question "Zakończyć?"; the shutdown follows the loop.
  save_geometry();
  closing_ = true;
  main_timer_.stop();
  live_timer_.stop();
  while (!pages_.empty()) {
    PageWidget* top = pages_.back().widget;
    const int result = top->deactivated();
    end_page(top, result ? result : IDCANCEL);
  }
  delete banner;
  banner = nullptr;
  event->accept();
  Q_EMIT closed();
}

bool QtMainWindow::handle_key(QKeyEvent* event) {
  if (closing_ || page) return false;
  const int key = event->key();
  if (key != Qt::Key_Alt) alt_alone_ = false;
  if (key == Qt::Key_F10) {
    open_main_menu();
    return true;
  }
  const int vk = qt_key_to_vk(key);
  if (!vk) return false;
  // Shift plays no part ("Ctrl++" is Ctrl with "="), nor does the keypad; Alt and Meta are not ours.
  const Qt::KeyboardModifiers held = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if ((held & ~Qt::ControlModifier) == Qt::NoModifier) {
    if (const int command = shortcut_command(vk, (held & Qt::ControlModifier) ? unsigned{SHORTCUT_CTRL} : 0u)) {
      // Not a user action: the command may open a menu, a page or a box with an event loop.
      run_command(command);
      return true;
    }
  }
  const UserAction action(this);
  const bool handled = client_key_down(vk);
  request_repaint();
  return handled;
}

void QtMainWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Alt && !event->isAutoRepeat()) {
    alt_alone_ = true;
    return;
  }
  if (!handle_key(event)) QWidget::keyPressEvent(event);
}

void QtMainWindow::keyReleaseEvent(QKeyEvent* event) {
  // Alt pressed and let go alone opens "Menu", as a desktop menu bar does.
  if (event->key() == Qt::Key_Alt && alt_alone_ && !event->isAutoRepeat()) {
    alt_alone_ = false;
    open_main_menu();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

bool QtMainWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowDeactivate) page_lost_activation();
  if (event->type() == QEvent::Show && windowHandle() && !windowHandle()->property("tarvik_watched").toBool()) {
    windowHandle()->setProperty("tarvik_watched", true);
    connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen*) { screen_changed(); });
  }
  return QWidget::event(event);
}

void QtMainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) page_lost_activation();
  QWidget::changeEvent(event);
}

bool QtMainWindow::tab_pane(bool forward) {
  if (page || open_menu || closing_ || !g_main_view.panes) return false;
  {
    const UserAction action(this);
    cycle_panes(forward);
  }
  shown_client()->setFocus();
  return true;
}

void QtMainWindow::page_lost_activation() {
  // A page closes itself when the program loses activation; its own boxes and menus are part of
  // the program, so only a window of another program counts.
  if (pages_.empty()) return;
  if (QApplication::activeWindow() && QApplication::activeWindow() != this) return;
  // Every open page was left, the covered ones too; each decides whether that ends it.
  std::vector<PageWidget*> open;
  for (const OpenPage& p : pages_) open.push_back(p.widget);
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    if (const int result = (*it)->deactivated()) end_page(*it, result);
}
