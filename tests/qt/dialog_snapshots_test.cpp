// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of every dialog page at 240 x 320 and at 480 x 640 with zoom 2, written as PNG into
// the folder TARVIK_SNAPSHOT_DIR names (scripts/dialog_snapshots.sh); skipped without it.
#include "market/dispatch.h"  // before Qt: the market's headers name a member "slots"

#include <atomic>
#include <cstdlib>
#include <string>

#include "market/instruments.h"
#include "market/lock.h"
#include "market/server_messages.h"
#include "net/server_settings.h"
#include "platform/platform.h"
#include "frontends/qt/dialog_pages.h"
#include "frontends/qt/qt_host.h"
#include "qt/qt_fixture.h"
#include "util/text.h"

namespace {

using qt_test::wait_until;

void feed(const char* utf8) {
  char body[256];
  const size_t n = utf8_to_cp1250(utf8, body, sizeof body);
  process_frame(body, static_cast<int>(n), '1');
}

// The clock the server messages of the pictures arrive by, so each picture shows the same times.
std::atomic<uint32_t> g_message_clock{0};
uint32_t message_clock() { return g_message_clock.load(); }

class QtDialogSnapshots : public qt_test::QtProgram {
 protected:
  void SetUp() override {
    folder_ = std::getenv("TARVIK_SNAPSHOT_DIR") ? std::getenv("TARVIK_SNAPSHOT_DIR") : "";
    if (folder_.empty()) GTEST_SKIP() << "TARVIK_SNAPSHOT_DIR not set";
    QtProgram::SetUp();
    const char* list[] = {
        "0L,KGHM,PLKGHM,IB,KGHM Polska Miedź,gpw,01A",  "0L,PKOBP,PLPKOBP,IB,PKO Bank Polski,gpw,01A",
        "0L,PZU,PLPZU,IB,Powszechny Zakład Ubezpieczeń,gpw,01A", "0L,ĆMA,PLCMA,IB,Ćma SA,gpw,01O",
        "0L,WIG20,PLWIG20,IB,WIG20,gpw,00I",            "0L,CDPROJEKT,PLCDPR,IB,CD Projekt,gpw,01A",
        "0L,ALIOR,PLALIOR,IB,Alior Bank,gpw,01A",       "0L,BUDIMEX,PLBDX,IB,Budimex,gpw,01A",
        // Enough of them that the add list's search for "a" fills more than the list's rows.
        "0L,ASSECOPOL,PLASSE,IB,Asseco Poland,gpw,01A", "0L,CYFRPLSAT,PLCYFR,IB,Cyfrowy Polsat,gpw,01A",
        "0L,DINOPL,PLDINO,IB,Dino Polska,gpw,01A",      "0L,JSW,PLJSW,IB,Jastrzębska Spółka Węglowa,gpw,01A",
        "0L,KETY,PLKETY,IB,Grupa Kęty,gpw,01A",         "0L,LPP,PLLPP,IB,LPP SA,gpw,01A",
        "0L,MBANK,PLMBANK,IB,mBank,gpw,01A",            "0L,ORANGEPL,PLORANGE,IB,Orange Polska,gpw,01A",
        "0L,PEKAO,PLPEKAO,IB,Bank Pekao,gpw,01A",       "0L,PGE,PLPGE,IB,Polska Grupa Energetyczna,gpw,01A",
        "0L,PKNORLEN,PLPKN,IB,Orlen SA,gpw,01A",        "0L,SANPL,PLSANPL,IB,Santander Bank Polska,gpw,01A",
        "0L,TAURONPE,PLTAURN,IB,Tauron Polska Energia,gpw,01A", "0L,ALLEGRO,PLALLEG,IB,Allegro.eu,gpw,01A",
    };
    feed("LS");
    for (const char* l : list) feed(l);
    feed("LE");
    // The alert page shows the current price beside its empty boxes.
    ASSERT_EQ(add_watch_entry("KGHM", "KGHM Polska Miedź"_pl), 1);
    {
      MarketGuard guard(market_lock());
      find_instrument("KGHM")->last_price = 13150;
      find_instrument("KGHM")->last_price_x = NO_EXTRA_DIGITS;
    }
    copy_text(g_server.user_name, sizeof g_server.user_name, "jan.kowalski");
    // The page "Komunikaty": three messages of the day at set times (UTC; the
    // page shows Warsaw time, an hour on in January).
    PlatformHost clocked = *qt_platform_host();
    clocked.utc_seconds = message_clock;
    platform_set_host(&clocked);
    const struct {
      uint32_t utc;
      const char* body;
    } messages[] = {
        {1200046502, "KO,Komunikat giełdy##Sesja przebiega bez zakłóceń.##1"},
        {1200049200, "KO,Uwaga##Krótka przerwa techniczna w dystrybucji danych.##2"},
        {1200053130, "KO,Informacja##Nowe walory w notowaniach ciągłych.##3"},
    };
    for (const auto& m : messages) {
      g_message_clock.store(m.utc);
      feed(m.body);
    }
    platform_set_host(qt_platform_host());
  }
  void TearDown() override {
    QtProgram::TearDown();
    server_messages_reset();
  }

  // Grabs the open page into NAME_WIDTH.png once it has settled, then ends it by "Anuluj".
  void snap_next(const char* name, int settle_ms = 150, std::function<void(PageWidget*)> before = nullptr) {
    on_page(name, settle_ms, std::move(before), true);
  }
  void on_page(const char* name, int settle_ms, std::function<void(PageWidget*)> before, bool cancel) {
    auto* timer = new QTimer(window_);
    QObject::connect(timer, &QTimer::timeout, [=, this] {
      PageWidget* p = window_->page;
      if (!p || p->property("tarvik_snapped").toBool()) return;
      p->setProperty("tarvik_snapped", true);
      timer->stop();
      timer->deleteLater();
      if (before) before(p);
      QTest::qWait(settle_ms);
      save(name);
      if (cancel) p->cancel->click();
    });
    timer->start(10);
  }
  void save(const char* name) {
    const std::string path = folder_ + "/dialog_" + name + "_" + std::to_string(window_->width()) + ".png";
    EXPECT_TRUE(window_->grab().toImage().save(QString::fromStdString(path))) << path;
  }

  void snap_all() {
    // The group page, then (after "OK") the add page with "a" typed: more matches than rows.
    on_page("group", 150, [](PageWidget* p) { static_cast<GroupPage*>(p)->groups->setCurrentRow(1); }, false);
    QTimer::singleShot(400, [this] { window_->page->ok->click(); });
    snap_next("add", 700, [](PageWidget* p) { QTest::keyClicks(static_cast<AddPage*>(p)->list, "a"); });
    run_add_instrument();
    snap_next("server");
    run_server_dialog();
    snap_next("user", 150, [](PageWidget* p) { QTest::keyClicks(static_cast<UserPage*>(p)->password, "sekret"); });
    run_user_dialog();
    snap_next("chart");
    int type = 0;
    bool bw = false;
    run_chart_settings(&type, &bw);
    snap_next("alert");
    run_price_alert("KGHM");
    snap_next("messages");
    main_command(CMD_MESSAGES);
    snap_next("keys");
    main_command(CMD_KEYS);
    snap_next("find", 150, [](PageWidget* p) { QTest::keyClicks(static_cast<FindPage*>(p)->text, "miedz"); });
    int slot = -1;
    run_find_watched(&slot);
    snap_next("list_name", 150,
              [](PageWidget* p) { static_cast<ListNamePage*>(p)->text->setText(QStringLiteral("Banki i Spółki")); });
    char name[LIST_NAME_BYTES + 1];
    (void)run_list_name("Nowa lista:", -1, name, sizeof name);

    NetworkDialog networks{};
    networks.caption = "Wybierz sieć"_pl;
    networks.title = "Dostęp do sieci"_pl;
    const char* lines[] = {"eth0 (192.168.1.20)", "wlan0 (10.0.0.7)", "usb0 (172.20.10.2)"};
    for (const char* l : lines) copy_text(networks.entries[networks.count++].description, 48, l);
    networks.selected = 1;
    auto* page = new NetworkPage(window_, networks);
    window_->open_page(page, nullptr);
    QTest::qWait(150);
    save("network");
    window_->end_page(page, IDCANCEL);
  }

  std::string folder_;
};

TEST_F(QtDialogSnapshots, EveryDialogAtBothSizes) {
  snap_all();
  settings_write("Zoom", 2);
  window_->pick_zoom();
  window_->resize(480, 640);
  QTest::qWait(100);
  snap_all();
}

}  // namespace
