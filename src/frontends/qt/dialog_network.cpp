// SPDX-License-Identifier: GPL-3.0-or-later
// The network choice page and the network thread's wait for it; see dialog_pages.h. The network
// thread's dialog is shown like a message box it waits in: queued to the user-interface thread,
// answered there, and ended by a stop without the person.
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>
#include <mutex>

#include "net/network_dialog.h"
#include "platform/platform.h"
#include "frontends/qt/dialog_pages.h"
#include "frontends/qt/qt_host.h"
#include "frontends/qt/qt_ui_queue.h"
#include "util/text.h"

// ---------------------------------------------------------------- the page

NetworkPage::NetworkPage(QWidget* parent, const NetworkDialog& dialog)
    : PageWidget(parent, qt_text(dialog.caption), QStringLiteral("Menu")), dialog_(dialog) {
  setObjectName(QStringLiteral("SPSELECT_NETWORK"));
  networks = new QListWidget(body_area);
  networks->setObjectName(QStringLiteral("202"));
  for (int i = 0; i < dialog_.count; ++i) networks->addItem(qt_text(dialog_.entries[i].description));
  if (dialog_.selected >= 0 && dialog_.selected < dialog_.count) networks->setCurrentRow(dialog_.selected);
  // The highlight follows the selection, not the current row: a view that gets the focus with no
  // current row makes its first one current, and that must not become the choice unasked.
  connect(networks, &QListWidget::itemSelectionChanged, this, [this] {
    const QList<QListWidgetItem*> picked = networks->selectedItems();
    if (!picked.isEmpty()) network_dialog_pick(&dialog_, networks->row(picked.first()));
  });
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

// The choice the network thread waits in. Shared by that thread, the UI thread and a stopping
// thread; whoever answers first sets the result, the others find it done.
struct NetworkRequest {
  NetworkDialog dialog;        // the thread's dialog as it was handed over; read by the UI thread
  UiAnswer answer;             // 1 chosen (the entry as its detail), 0 cancelled
  QPointer<NetworkPage> page;  // UI thread only
};

std::mutex g_open_lock;
std::shared_ptr<NetworkRequest> g_open;  // the choice waited in now, under g_open_lock

// UI thread: the page of a waiting choice, unless a stop answered it first.
void show_network_page(const std::shared_ptr<NetworkRequest>& r) {
  if (r->answer.was_given()) return;
  QtMainWindow* window = qt_window();
  if (!window) {
    r->answer.give(0, -1);
    return;
  }
  auto* page = new NetworkPage(window, r->dialog);
  r->page = page;
  window->open_page(page, [r, page](int result) {
    r->answer.give(result == IDOK ? 1 : 0, page->dialog().selected);
  });
}

}  // namespace

int qt_network_dialog(NetworkDialog* dialog) {
  auto r = std::make_shared<NetworkRequest>();
  r->dialog = *dialog;
  {
    std::lock_guard<std::mutex> guard(g_open_lock);
    if (g_open) return 0;  // one choice at a time
    g_open = r;
  }
  if (!qt_post_to_ui([r] { show_network_page(r); })) r->answer.give(0, -1);
  int selected = -1;
  const int result = r->answer.wait(&selected);
  if (result == 1) dialog->selected = selected;
  std::lock_guard<std::mutex> guard(g_open_lock);
  if (g_open == r) g_open.reset();
  return result;
}


void qt_close_network_dialog() {
  std::shared_ptr<NetworkRequest> r;
  {
    std::lock_guard<std::mutex> guard(g_open_lock);
    r = g_open;
  }
  if (!r) return;
  r->answer.give(0, -1);
  // The page goes on the UI thread; its end finds the request answered.
  qt_post_to_ui([r] {
    if (NetworkPage* page = r->page.data(); page && qt_window()) qt_window()->end_page(page, IDCANCEL);
  });
}
