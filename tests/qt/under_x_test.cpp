// SPDX-License-Identifier: GPL-3.0-or-later
// The built program's window on a real X server (the CTest entry window.x11 runs this under
// xvfb-run): against the quote simulator on loopback, views switched by keys that xdotool types,
// the window's picture taken from the X server with ImageMagick's import and compared with the
// surface the program itself presented (written on SIGUSR1 through --snapshot-dir). The view area
// must be the surface pixel for pixel, each surface pixel zoom × zoom pixels of the screen.
#include <sys/stat.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "qt/child_process.h"
#include "qt/qt_fixture.h"
#include "quote_sim.h"

namespace {

using namespace qt_test;

constexpr const char* UNDER_X = "TARVIK_X11_TEST";

void put(std::string* image, size_t at, const std::string& text) { image->replace(at, text.size(), text); }

class QtUnderX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv(UNDER_X) || !std::getenv("DISPLAY")) GTEST_SKIP() << "runs under xvfb-run as window.x11";
    xdotool_ = on_path("xdotool");
    import_ = on_path("import");
    if (xdotool_.empty() || import_.empty()) GTEST_SKIP() << "needs xdotool and ImageMagick's import";
    char pattern[] = "/tmp/tarvik-x11-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    scratch_ = pattern;
    home_ = scratch_ + "/home/";
    shots_ = scratch_ + "/shots";
    std::filesystem::create_directories(home_ + "QEL data");
    std::filesystem::create_directories(shots_);
    std::filesystem::create_directories(scratch_ + "/run");
    ::chmod((scratch_ + "/run").c_str(), 0700);

    SimConfig c;
    c.seed = 7;
    c.gateway1 = SimGateway::off;
    c.gateway2 = SimGateway::off;
    c.pre_open_s = 2;
    c.opening_s = 1;
    c.trade_rate = 2;
    char error[256] = "";
    ASSERT_EQ(quote_sim_start(&c, &sim_, error, sizeof error), 0) << error;

    // The registry and the server settings as a person leaves them; the password goes into the
    // program's memory at its start (no Secret Service here). One view at a time in a window of
    // the handheld's size: the view area is then the surface.
    std::ofstream(home_ + "registry.reg")
        << "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]\n\"bAutonet\"=dword:00000001\n"
        << "\"bPanes\"=dword:00000000\n\"WindowWidth\"=dword:000000f0\n\"WindowHeight\"=dword:00000140\n"
        << "\"GatewayPort\"=dword:" << hex8(quote_sim_port(sim_, SimPort::gateway1)) << "\n";
    write_server_settings();
    // The watch list: the headless program adds a few instruments once it has the server's list.
    // No session bus: nothing is started on the X display to find one.
    ChildProcess headless;
    headless.keep_input = true;
    ASSERT_TRUE(headless.start(binary(), {"--headless", "--home", home_},
                               {"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tarvik-x11-test"},
                               {"DISPLAY=", "TARVIK_HOME="}));
    ASSERT_TRUE(headless.wait_for_output("status: Inicjalizacja danych...\n", 60000)) << headless.output;
    std::string watch;
    for (int i = 0; i < 6; ++i) {
      SimInstrumentInfo info;
      ASSERT_EQ(quote_sim_instrument(sim_, i, &info), 0);
      watch += std::string("watch ") + info.code + "\n";
    }
    watch += "select 0\nquit\n";
    ASSERT_TRUE(headless.send(watch));
    headless.close_input();
    ASSERT_EQ(headless.finish(60000), 0) << headless.output;
    ASSERT_EQ(headless.output.find("error"), std::string::npos) << headless.output;
    write_server_settings();
  }

  void TearDown() override {
    quote_sim_stop(sim_);
    std::error_code ec;
    if (!scratch_.empty()) std::filesystem::remove_all(scratch_, ec);
  }

  static std::string hex8(unsigned v) {
    char t[16];
    std::snprintf(t, sizeof t, "%08x", v);
    return t;
  }
  static std::string binary() { return std::string(TARVIK_BINARY_DIR) + "/tarvik"; }

  void write_server_settings() {
    std::string image(1472, '\0');
    put(&image, 128, std::to_string(quote_sim_port(sim_, SimPort::server)));
    put(&image, 160, "demo");
    put(&image, 192, "Haslo-Testu-7");
    put(&image, 1088, "127.0.0.1");
    put(&image, 1216, "127.0.0.1");
    put(&image, 1344, "127.0.0.1");
    std::ofstream(home_ + "QEL data/sserver.nfo", std::ios::binary) << image;
  }

  void set_zoom(int zoom) {
    std::ifstream in(home_ + "registry.reg");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text = std::regex_replace(text, std::regex("\"Zoom\"=dword:[0-9a-f]{8}\n"), "");
    const size_t key_end = text.find("]\n") + 2;
    text.insert(key_end, "\"Zoom\"=dword:" + hex8(static_cast<unsigned>(zoom)) + "\n");
    std::ofstream(home_ + "registry.reg") << text;
  }

  // The window's picture from the X server.
  QImage screenshot(const std::string& window) {
    const std::string file = scratch_ + "/screen.png";
    std::string out;
    if (run_tool(import_, {"-window", window, file}, &out) != 0) {
      ADD_FAILURE() << "import: " << out;
      return {};
    }
    return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
  }

  // "hWnd" of the registry file: absent is 0.
  unsigned long stored_hwnd() const {
    std::ifstream in(home_ + "registry.reg");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = "\"hWnd\"=dword:";
    const size_t at = text.find(name);
    return at == std::string::npos ? 0 : std::strtoul(text.c_str() + at + name.size(), nullptr, 16);
  }

  // Starts the program on display (empty: the test's own) and waits until it has logged in, asked
  // for the six watched instruments and shows its main window alone by its title; the window's id,
  // or "" with the failure told.
  std::string start_window(ChildProcess* window, const std::string& display = "",
                           const std::vector<std::string>& extra_env = {}) {
    write_server_settings();  // a run before took the password into its memory and saved without it
    SimStats at_start{}, now{};
    quote_sim_stats(sim_, &at_start);
    std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb",
                                    "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tarvik-x11-test",
                                    "XDG_RUNTIME_DIR=" + scratch_ + "/run"};
    // Another display is a server of the test's own, which asks for no authorisation.
    std::vector<std::string> on_display, drop = {"TARVIK_HOME=", "WAYLAND_DISPLAY="};
    if (!display.empty()) {
      on_display = {"DISPLAY=" + display};
      drop.push_back("XAUTHORITY=");
    }
    env.insert(env.end(), on_display.begin(), on_display.end());
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    if (!window->start(binary(), {"--home", home_}, env, drop)) {
      ADD_FAILURE() << "the program did not start";
      return "";
    }
    std::string found, name;
    const bool ready = wait_until(
        [&] {
          window->read_output(0);
          quote_sim_stats(sim_, &now);
          if (now.connections == at_start.connections || now.messages_received < at_start.messages_received + 7)
            return false;
          if (run_tool(xdotool_, {"search", "--onlyvisible", "--pid", std::to_string(window->pid)}, &found, "",
                       on_display) != 0 ||
              std::count(found.begin(), found.end(), '\n') != 1)
            return false;
          return run_tool(xdotool_, {"getwindowname", found.substr(0, found.size() - 1)}, &name, "", on_display) ==
                     0 &&
                 name == "Qel v2.15\n";
        },
        60000);
    if (!ready) {
      ADD_FAILURE() << "the main window did not show alone (visible: " << found << "); the output:\n" << window->output;
      return "";
    }
    return found.substr(0, found.size() - 1);
  }

  // After an end in order: "hWnd" 0 and the files of the exit written again (the test removed them
  // while the program ran).
  void expect_ended_in_order() {
    EXPECT_EQ(stored_hwnd(), 0u);
    for (const char* f : {"QELset.cfg", "PWWal.dat", "PWIns.dat", "sserver.nfo"})
      EXPECT_TRUE(std::filesystem::exists(home_ + "QEL data/" + f)) << f << " was not saved";
  }
  void remove_exit_files() {
    for (const char* f : {"QELset.cfg", "PWWal.dat", "PWIns.dat", "sserver.nfo"})
      std::filesystem::remove(home_ + "QEL data/" + f);
  }

  // A new start on the same home folder opens its window, and SIGTERM ends it in order.
  void expect_new_start_opens_a_window() {
    ChildProcess again;
    EXPECT_NE(start_window(&again), "") << "a new start on the same home";
    ::kill(again.pid, SIGTERM);
    EXPECT_EQ(again.finish(15000), 0) << again.output;
    EXPECT_EQ(stored_hwnd(), 0u);
  }

  QuoteSim* sim_ = nullptr;
  std::string xdotool_, import_, scratch_, home_, shots_;
};

// The right soft key of the main window's picture: the bottom bar (26 pixels high at zoom 1, on a
// screen of ratio 1) right of the transmission icon in its middle (as wide as the bar is high),
// which shows the data's arrival.
QImage right_soft_key(const QImage& screen, int zoom) {
  const int BAR = 26 * zoom;
  const int left = (screen.width() - BAR) / 2 + BAR;
  return screen.copy(left, screen.height() - BAR, screen.width() - left, BAR);
}

// The first pixel where the picture's view area (client at top_left) differs from the surface
// scaled by zoom, as text; "" when they agree.
std::string first_difference(const QImage& screen, QPoint top_left, const QImage& surface, int zoom) {
  if (surface.isNull()) return "no surface";
  if (screen.width() < top_left.x() + surface.width() * zoom || screen.height() < top_left.y() + surface.height() * zoom)
    return "the picture is smaller than the view";
  for (int y = 0; y < surface.height() * zoom; ++y)
    for (int x = 0; x < surface.width() * zoom; ++x) {
      const QRgb want = surface.pixel(x / zoom, y / zoom), got = screen.pixel(top_left.x() + x, top_left.y() + y);
      if (qRed(want) != qRed(got) || qGreen(want) != qGreen(got) || qBlue(want) != qBlue(got)) {
        char t[160];
        std::snprintf(t, sizeof t, "screen pixel (%d, %d) of the view is #%06x, the surface's (%d, %d) #%06x", x, y,
                      got & 0xFFFFFF, x / zoom, y / zoom, want & 0xFFFFFF);
        return t;
      }
    }
  return "";
}

TEST_F(QtUnderX, ViewAreaIsThePresentedSurfaceAtZoomOneAndTwo) {
  for (int zoom : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "zoom " << zoom);
    set_zoom(zoom);
    // The last run took the password into its memory and saved the file without it.
    write_server_settings();
    // Each run of the program numbers its files from 1.
    int snapshot = 0;
    std::filesystem::remove_all(shots_);
    std::filesystem::create_directories(shots_);
    SimStats at_start{};
    quote_sim_stats(sim_, &at_start);
    ChildProcess window;
    ASSERT_TRUE(window.start(binary(), {"--home", home_, "--snapshot-dir", shots_},
                             {"QT_QPA_PLATFORM=xcb", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tarvik-x11-test",
                              "XDG_RUNTIME_DIR=" + scratch_ + "/run"},
                             {"TARVIK_HOME=", "WAYLAND_DISPLAY="}));
    // The banner goes after three seconds, leaving the main window, by its exact title, the only
    // visible window of the program; the list and the watched quotes come meanwhile, once the
    // simulator has read this run's login and a subscription for each of the six watched instruments.
    std::string found, id, name;
    SimStats now{};
    const bool ready = wait_until(
        [&] {
          quote_sim_stats(sim_, &now);
          if (now.connections == at_start.connections || now.messages_received < at_start.messages_received + 7)
            return false;
          found.clear();
          if (run_tool(xdotool_, {"search", "--onlyvisible", "--pid", std::to_string(window.pid)}, &found) != 0 ||
              std::count(found.begin(), found.end(), '\n') != 1)
            return false;
          return run_tool(xdotool_, {"getwindowname", found.substr(0, found.size() - 1)}, &name) == 0 &&
                 name == "Qel v2.15\n";
        },
        60000);
    if (!ready) {
      // Say why: a program that died at start, or one still running without its window alone.
      const int code = window.finish(2000);
      FAIL() << "the main window did not show alone (visible: " << found << "), or the simulator had "
             << now.messages_received - at_start.messages_received << " messages of this run; it ended with " << code
             << ", its output:\n" << window.output;
    }
    id = found.substr(0, found.size() - 1);
    // No window manager: the keys go to the window that has the focus, given by xdotool.
    std::string focus;
    ASSERT_EQ(run_tool(xdotool_, {"windowfocus", id}, &focus), 0) << focus;
    QImage previous;  // the surface of the view before
    for (int view = 0; view < 4; ++view) {
      SCOPED_TRACE(testing::Message() << "view " << view);
      if (view > 0) {
        // The right soft key names the next view, so it changes with the view and, unlike the view
        // area, with nothing else.
        const QImage shown = right_soft_key(screenshot(id), zoom);
        ASSERT_EQ(run_tool(xdotool_, {"key", "--clearmodifiers", "Right"}), 0);
        ASSERT_TRUE(wait_until([&] { return right_soft_key(screenshot(id), zoom) != shown; }, 20000))
            << "the right soft key stayed as it was";
      }
      // The surface written between two equal pictures is the one both show; the market moves,
      // so a paint in between means another try.
      std::string verdict = "never stable";
      for (int attempt = 0; attempt < 8 && !verdict.empty(); ++attempt) {
        const QImage before = screenshot(id);
        ::kill(window.pid, SIGUSR1);
        const std::string file = shots_ + "/surface-" + std::to_string(++snapshot) + ".png";
        if (!wait_until([&] { return ::access(file.c_str(), R_OK) == 0; }, 5000)) {
          run_tool(import_, {"-window", "root", std::string(TARVIK_BINARY_DIR) + "/x11_root.png"});
          ::kill(window.pid, SIGTERM);
          const int code = window.finish(15000);
          FAIL() << file << " was not written; the screen is in x11_root.png of the build; the program ended with "
                 << code << ":\n" << window.output;
        }
        const QImage after = screenshot(id);
        if (before.isNull() || before != after) continue;
        const QImage surface = QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
        // The status line is 20 surface pixels high, as the view's pixels are; the view starts below it.
        verdict = first_difference(after, QPoint(0, 20 * zoom), surface, zoom);
        if (!verdict.empty()) {
          after.save(QString::fromStdString(std::string(TARVIK_BINARY_DIR) + "/x11_screen.png"));
          surface.save(QString::fromStdString(std::string(TARVIK_BINARY_DIR) + "/x11_surface.png"));
          break;
        }
        // The view fills the client: at most a scroll bar and less than one surface pixel beside it.
        EXPECT_GT(surface.width() * zoom, after.width() - 40);
        EXPECT_NE(surface, previous) << "the key switched the view";
        previous = surface;
      }
      EXPECT_EQ(verdict, "");
    }
    ::kill(window.pid, SIGTERM);
    EXPECT_EQ(window.finish(15000), 0) << window.output;
  }
}

// The main window's X window destroyed from outside ("xdotool windowclose" calls XDestroyWindow)
// is a close: the program ends in order, as by its close button, and the next start is not taken
// for a second copy of a program that has no window.
TEST_F(QtUnderX, WindowDestroyedFromOutsideEndsInOrder) {
  ChildProcess window;
  const std::string id = start_window(&window);
  ASSERT_NE(id, "");
  EXPECT_EQ(stored_hwnd(), static_cast<unsigned long>(window.pid));
  remove_exit_files();
  std::string out;
  ASSERT_EQ(run_tool(xdotool_, {"windowclose", id}, &out), 0) << out;
  EXPECT_EQ(window.finish(15000), 0) << window.output;
  expect_ended_in_order();
  expect_new_start_opens_a_window();
}

// The display connection lost under the running program (its X server killed): Qt ends the process
// from inside its event handling, and the end is still the orderly one, with Qt's exit code 1.
TEST_F(QtUnderX, LostDisplayEndsInOrder) {
  const std::string xvfb = on_path("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "needs Xvfb";
  // An X server of this test alone, on a display number it picks itself and writes out.
  ChildProcess server;
  const std::string display = start_x_server(&server, xvfb, "640x480x24");
  ASSERT_FALSE(display.empty()) << server.output;
  ChildProcess window;
  ASSERT_NE(start_window(&window, display,
                         {"LSAN_OPTIONS=suppressions=" TARVIK_SOURCE_DIR "/tests/qt/lsan_lost_display.supp"}),
            "");
  remove_exit_files();
  ::kill(server.pid, SIGTERM);
  server.finish(15000);
  EXPECT_EQ(window.finish(15000), 1) << window.output;
  expect_ended_in_order();
  expect_new_start_opens_a_window();
}

// The window moved and resized by the person (xdotool, as a window manager would): the next start
// opens it at the same place and size, from the registry the close wrote.
TEST_F(QtUnderX, NextStartOpensTheWindowWhereTheLastOneWas) {
  std::string out;
  auto at = [&](const std::string& id) {
    out.clear();
    run_tool(xdotool_, {"getwindowgeometry", "--shell", id}, &out);
    return out.find("X=120\nY=80\nWIDTH=300\nHEIGHT=420\n") != std::string::npos;
  };
  ChildProcess window;
  std::string id = start_window(&window);
  ASSERT_NE(id, "");
  ASSERT_EQ(run_tool(xdotool_, {"windowsize", id, "300", "420"}, &out), 0) << out;
  ASSERT_EQ(run_tool(xdotool_, {"windowmove", id, "120", "80"}, &out), 0) << out;
  ASSERT_TRUE(wait_until([&] { return at(id); }, 10000)) << out;
  QTest::qWait(300);  // the program hears of its new place
  ::kill(window.pid, SIGTERM);
  ASSERT_EQ(window.finish(15000), 0) << window.output;
  ChildProcess again;
  id = start_window(&again);
  ASSERT_NE(id, "");
  EXPECT_TRUE(wait_until([&] { return at(id); }, 10000)) << out;
  ::kill(again.pid, SIGTERM);
  EXPECT_EQ(again.finish(15000), 0) << again.output;
}

}  // namespace
