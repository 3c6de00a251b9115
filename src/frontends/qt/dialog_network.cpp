// The network choice page, the network thread's wait for it, and the installation of the dialog
// host; see dialog_pages.h. The network thread's dialog is shown like a message box it waits in:
// queued to the user-interface thread, answered there, and ended by a stop without the person.
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "net/network_dialog.h"
#include "platform/platform.h"
#include "frontends/qt/dialog_pages.h"
#include "frontends/qt/qt_host.h"
#include "util/text.h"

// ---------------------------------------------------------------- the page

NetworkPage::NetworkPage(QWidget* parent, const NetworkDialog& dialog)
    : PageWidget(parent, qt_text(dialog.caption), QStringLiteral("Menu")), dialog_(dialog) {
  setObjectName(QStringLiteral("SPSELECT_NETWORK"));
  networks = new QListWidget(body_area);
  networks->setObjectName(QStringLiteral("202"));
  for (int i = 0; i < dialog_.count; ++i) networks->addItem(qt_text(dialog_.entries[i].description));
  if (dialog_.selected >= 0 && dialog_.selected < dialog_.count) networks->setCurrentRow(dialog_.selected);
  connect(networks, &QListWidget::currentRowChanged, this, [this](int row) { network_dialog_pick(&dialog_, row); });
  auto* layout = new QVBoxLayout(body_area);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(networks);
  if (parent) {
    window_title_ = parent->windowTitle();
    parent->setWindowTitle(qt_text(dialog.title));
  }
}

void NetworkPage::ended() {
  if (parentWidget()) parentWidget()->setWindowTitle(window_title_);
}

int NetworkPage::soft_key(int key) {
  switch (network_dialog_soft_key(&dialog_, key)) {
    case 1: return IDOK;
    case 0: return IDCANCEL;
    default: return 0;
  }
}

int NetworkPage::deactivated() {
  network_dialog_deactivated(&dialog_);
  return IDCANCEL;
}

bool NetworkPage::eventFilter(QObject* watched, QEvent* event) {
  // The arrows move the highlight by the dialog's rule (with none, either one takes the first).
  if (watched == networks && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const int vk = key == Qt::Key_Up ? 0x26 : key == Qt::Key_Down ? 0x28 : 0;
    if (vk && network_dialog_key(&dialog_, vk)) {
      if (dialog_.selected >= 0) networks->setCurrentRow(dialog_.selected);
      return true;
    }
  }
  return PageWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the network thread's wait

namespace {

QPointer<QtMainWindow> g_window;  // UI thread: the window the pages open in

// The choice the network thread waits in. Shared by that thread, the UI thread and a stopping
// thread; whoever answers first sets the result, the others find it done.
struct NetworkRequest {
  NetworkDialog dialog;     // the thread's dialog as it was handed over; read by the UI thread
  std::mutex lock;          // guards the members below
  std::condition_variable answered;
  bool done = false;
  int result = 0;           // the hook's answer: 1 chosen, 0 cancelled
  int selected = -1;        // the entry chosen, with result 1
  QPointer<NetworkPage> page;  // UI thread only
};

std::mutex g_open_lock;
std::shared_ptr<NetworkRequest> g_open;  // the choice waited in now, under g_open_lock

void finish(const std::shared_ptr<NetworkRequest>& r, int result, int selected) {
  {
    std::lock_guard<std::mutex> guard(r->lock);
    if (r->done) return;
    r->done = true;
    r->result = result;
    r->selected = selected;
  }
  r->answered.notify_all();
}

// UI thread: the page of a waiting choice, unless a stop answered it first.
void show_network_page(const std::shared_ptr<NetworkRequest>& r) {
  {
    std::lock_guard<std::mutex> guard(r->lock);
    if (r->done) return;
  }
  if (!g_window) {
    finish(r, 0, -1);
    return;
  }
  auto* page = new NetworkPage(g_window, r->dialog);
  r->page = page;
  g_window->open_page(page, [r, page](int result) {
    finish(r, result == IDOK ? 1 : 0, page->dialog().selected);
  });
}

// The hook of select_network, on the network thread.
int qt_network_dialog(NetworkDialog* dialog) {
  auto r = std::make_shared<NetworkRequest>();
  r->dialog = *dialog;
  {
    std::lock_guard<std::mutex> guard(g_open_lock);
    if (g_open) return 0;  // one choice at a time
    g_open = r;
  }
  if (!qt_post_to_ui([r] { show_network_page(r); })) finish(r, 0, -1);
  int result;
  {
    std::unique_lock<std::mutex> guard(r->lock);
    r->answered.wait(guard, [&] { return r->done; });
    result = r->result;
    if (result == 1) dialog->selected = r->selected;
  }
  std::lock_guard<std::mutex> guard(g_open_lock);
  if (g_open == r) g_open.reset();
  return result;
}

// ---------------------------------------------------------------- the dialog host

int show_group_dialog(AddInstrument* state) {
  return g_window ? g_window->run_page(new GroupPage(g_window, state)) : IDCANCEL;
}
int show_add_dialog(AddInstrument* state) {
  return g_window ? g_window->run_page(new AddPage(g_window, state)) : IDCANCEL;
}
int show_server_dialog(ServerDialog* dialog) {
  return g_window ? g_window->run_page(new ServerPage(g_window, dialog)) : IDCANCEL;
}
int show_user_dialog(UserDialog* dialog) {
  return g_window ? g_window->run_page(new UserPage(g_window, dialog)) : IDCANCEL;
}
int show_chart_dialog(ChartSettingsDialog* dialog) {
  return g_window ? g_window->run_page(new ChartPage(g_window, dialog)) : IDCANCEL;
}

int show_price_alert_dialog(PriceAlertDialog* dialog) {
  return g_window ? g_window->run_page(new PriceAlertPage(g_window, dialog)) : IDCANCEL;
}

const DialogHost qt_dialog_host = {show_group_dialog, show_add_dialog,   show_server_dialog,
                                   show_user_dialog,  show_chart_dialog, show_price_alert_dialog};
const NetworkHooks qt_network_hooks = {qt_network_dialog};

}  // namespace

void qt_close_network_dialog() {
  std::shared_ptr<NetworkRequest> r;
  {
    std::lock_guard<std::mutex> guard(g_open_lock);
    r = g_open;
  }
  if (!r) return;
  finish(r, 0, -1);
  // The page goes on the UI thread; its end finds the request answered.
  qt_post_to_ui([r] {
    if (NetworkPage* page = r->page.data(); page && g_window) g_window->end_page(page, IDCANCEL);
  });
}

void qt_dialogs_install(QtMainWindow* window) {
  g_window = window;
  dialogs_set_host(window ? &qt_dialog_host : nullptr);
  set_network_hooks(window ? &qt_network_hooks : nullptr);
}
