// SPDX-License-Identifier: GPL-3.0-or-later
// The built program's window under a Wayland compositor (the CTest entry window.wayland runs this):
// weston on a runtime folder of the test's own, the program on Qt's Wayland platform, at a phone's
// size and at a desktop window's. What it draws is not looked at, only that it draws: the surface
// it presented (written on SIGUSR1 through --snapshot-dir) is there and is not one flat colour.
// Weston's headless back-end has no seat, so no key can reach a client there; the keys go through
// weston's X11 back-end instead, its output a window on an X server of the test's own, into which
// xdotool types: weston hands them on to the program as any Wayland keyboard does.
#include <sys/stat.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "qt/child_process.h"
#include "qt/qt_fixture.h"

namespace {

using namespace qt_test;

constexpr const char* UNDER_WAYLAND = "TARVIK_WAYLAND_TEST";
constexpr const char* SOCKET = "wayland-tarvik";

struct WindowSize {
  int width, height;
};
// One view on a phone's screen, and a window wide enough for the four views side by side.
constexpr WindowSize SIZES[] = {{360, 720}, {1280, 800}};

enum class Backend { headless, nested_in_x };

bool one_colour(const QImage& image) {
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != first) return false;
  return true;
}

class QtUnderWayland : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv(UNDER_WAYLAND)) GTEST_SKIP() << "runs as window.wayland";
    weston_ = on_path("weston");
    if (weston_.empty()) GTEST_SKIP() << "needs weston (scripts/setup.sh installs it)";
    char pattern[] = "/tmp/tarvik-wayland-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    scratch_ = pattern;
    home_ = scratch_ + "/home/";
    shots_ = scratch_ + "/shots";
    // Wayland's runtime folder: the caller's may be unset (CI runs as root without a session), and
    // weston and libwayland refuse one that others can enter.
    run_ = scratch_ + "/run";
    std::filesystem::create_directories(home_ + "QEL data");
    std::filesystem::create_directories(run_);
    ASSERT_EQ(::chmod(run_.c_str(), 0700), 0);
  }

  void TearDown() override {
    // The program first: it loses its compositor otherwise, which is another test's matter.
    program_.reset();
    stop(&compositor_);
    stop(&x_server_);
    std::error_code ec;
    if (!scratch_.empty()) std::filesystem::remove_all(scratch_, ec);
  }

  static void stop(ChildProcess* server) {
    if (server->pid <= 0) return;
    ::kill(server->pid, SIGTERM);
    server->finish(10000);
  }
  // Qt's Wayland client reads the compositor's events on a thread of its own and hands them on
  // under libwayland's locks, taken and released inside libraries the sanitizer does not see into:
  // none of their calls count, the program's own stay checked.
  static std::string tsan_options() {
    const char* given = std::getenv("TSAN_OPTIONS");
    return std::string("TSAN_OPTIONS=") + (given ? given : "") + ":ignore_noninstrumented_modules=1";
  }
  static std::string binary() { return std::string(TARVIK_BINARY_DIR) + "/tarvik"; }

  // An X server of this test alone, on a display number it picks itself: ":N", or "" with the
  // failure told.
  std::string start_x_server(const std::string& xvfb) {
    x_server_.end_with_test = true;
    if (!x_server_.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"})) return "";
    // Its warnings share the pipe: the number is a line of digits alone.
    std::string number;
    const bool told = wait_until(
        [&] {
          x_server_.read_output(0);
          for (size_t start = 0, end; (end = x_server_.output.find('\n', start)) != std::string::npos;
               start = end + 1) {
            const std::string line = x_server_.output.substr(start, end - start);
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) number = line;
          }
          return !number.empty();
        },
        20000);
    if (!told) ADD_FAILURE() << "Xvfb named no display: " << x_server_.output;
    return told ? ":" + number : "";
  }

  // A setting of the registry the program keeps in its home, -1 when it is not there.
  long setting(const char* name) const {
    std::ifstream in(home_ + "registry.reg");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string key = std::string("\"") + name + "\"=dword:";
    const size_t at = text.find(key);
    return at == std::string::npos ? -1 : static_cast<long>(std::strtoul(text.c_str() + at + key.size(), nullptr, 16));
  }

  void write_registry(WindowSize size) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]\n\"Zoom\"=dword:00000001\n"
                  "\"WindowWidth\"=dword:%08x\n\"WindowHeight\"=dword:%08x\n",
                  static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
    std::ofstream(home_ + "registry.reg") << text;
  }

  // What to say after a failure: the program's output and weston's log.
  std::string story() {
    program_->read_output(0);
    std::ifstream in(weston_log_);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return "the program's output:\n" + program_->output + "\nweston's log:\n" + log;
  }

  // Weston on the back-end given, its output (under X: its window) of the size given, and the
  // program on it from a home whose registry opens the window at that size. The program paints;
  // nested in X, Ctrl+= typed into weston's window zooms it in, as the zoom it stores at once shows;
  // SIGTERM ends it in order, the window still of that size. Weston ends after it.
  void run_window(Backend backend, WindowSize size, const std::string& display = "") {
    const std::string name = std::string(backend == Backend::headless ? "headless-" : "nested-") +
                             std::to_string(size.width) + "x" + std::to_string(size.height);
    SCOPED_TRACE(name);
    // What a failed run before left.
    program_.reset();
    stop(&compositor_);
    weston_log_ = scratch_ + "/weston-" + name + ".log";
    write_registry(size);
    std::filesystem::remove_all(shots_);
    std::filesystem::create_directories(shots_);
    std::vector<std::string> args = {
        backend == Backend::headless ? "--backend=headless-backend.so" : "--backend=x11-backend.so",
        std::string("--socket=") + SOCKET, "--width=" + std::to_string(size.width),
        "--height=" + std::to_string(size.height), "--no-config", "--idle-time=0", "--log=" + weston_log_};
    // Under X it draws into its window: with the CPU, there being no GPU.
    if (backend == Backend::nested_in_x) args.push_back("--use-pixman");
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + run_}, drop = {"WAYLAND_DISPLAY=", "WAYLAND_SOCKET="};
    if (display.empty())
      drop.push_back("DISPLAY=");
    else
      env.push_back("DISPLAY=" + display);
    compositor_.end_with_test = true;
    ASSERT_TRUE(compositor_.start(weston_, args, env, drop));
    const std::string socket = run_ + "/" + SOCKET;
    ASSERT_TRUE(wait_until([&] { return ::access(socket.c_str(), F_OK) == 0; }, 20000))
        << "weston made no socket; it ended with " << compositor_.finish(0) << ": " << compositor_.output;

    program_ = std::make_unique<ChildProcess>();
    program_->end_with_test = true;
    ASSERT_TRUE(program_->start(binary(), {"--home", home_, "--snapshot-dir", shots_},
                                {"QT_QPA_PLATFORM=wayland", std::string("WAYLAND_DISPLAY=") + SOCKET,
                                 "XDG_RUNTIME_DIR=" + run_,
                                 "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tarvik-wayland-test",
                                 "LSAN_OPTIONS=fast_unwind_on_malloc=0:suppressions=" TARVIK_SOURCE_DIR
                                 "/tests/qt/lsan_wayland.supp",
                                 tsan_options()},
                                {"DISPLAY=", "XAUTHORITY=", "WAYLAND_SOCKET=", "TARVIK_HOME="}));
    // "hWnd" names the program once start-up has put up its windows, SIGUSR1 taken; its output
    // ends when it does, and then there is nothing to wait for.
    const long pid = program_->pid;
    wait_until(
        [&] {
          program_->read_output(0);
          return setting("hWnd") == pid || program_->out < 0;
        },
        30000);
    ASSERT_EQ(setting("hWnd"), pid) << story();

    // Each snapshot is the next file; one comes once the window has presented a surface. The
    // views as they show: one at the phone's size, the four panes on the desktop's, where the
    // chart's black stands on the right above the middle once its pane has painted.
    const bool panes = size.width >= 1280;
    auto chart_shown = [panes](const QImage& s) {
      return (s.pixel(s.width() * 3 / 4, s.height() / 4) & 0xFFFFFF) == (panes ? 0x000000u : 0xF7EFDEu);
    };
    QImage surface;
    int written = 0;
    wait_until(
        [&] {
          program_->read_output(0);
          if (program_->out < 0) return true;  // it ended: no picture comes
          ::kill(program_->pid, SIGUSR1);
          const std::string file = shots_ + "/surface-" + std::to_string(written + 1) + ".png";
          if (!wait_until([&] { return ::access(file.c_str(), R_OK) == 0; }, 1000)) return false;
          ++written;
          surface = QImage(QString::fromStdString(file));
          return !surface.isNull() && !one_colour(surface) && chart_shown(surface);
        },
        20000);
    if (surface.isNull() || one_colour(surface) || !chart_shown(surface)) {
      if (!surface.isNull())
        surface.save(QString::fromStdString(std::string(TARVIK_BINARY_DIR) + "/wayland_surface.png"));
      FAIL() << written << " snapshots, none with a picture (the last in wayland_surface.png of the build); "
             << story();
    }
    surface.save(QString::fromStdString(std::string(TARVIK_BINARY_DIR) + "/wayland_" + name + ".png"));
    EXPECT_TRUE(chart_shown(surface)) << (panes ? "no chart pane" : "not the single table") << " in wayland_"
                                      << name << ".png of the build";

    if (backend == Backend::nested_in_x) {
      // Weston's one X window takes the keys; the banner may hold the keyboard a while, so the key
      // is typed again until it acts.
      std::string window;
      ASSERT_EQ(run_tool(xdotool_, {"search", "--class", "Weston Compositor"}, &window, "", {"DISPLAY=" + display}),
                0)
          << window;
      window = window.substr(0, window.find('\n'));
      std::string out;
      ASSERT_EQ(run_tool(xdotool_, {"windowfocus", window}, &out, "", {"DISPLAY=" + display}), 0) << out;
      ASSERT_EQ(setting("Zoom"), 1);
      const bool zoomed = wait_until(
          [&] {
            run_tool(xdotool_, {"key", "--clearmodifiers", "ctrl+equal"}, nullptr, "", {"DISPLAY=" + display});
            return wait_until([&] { return setting("Zoom") > 1; }, 1000);
          },
          15000);
      EXPECT_TRUE(zoomed) << "Ctrl+= did not zoom the window in; " << story();
    }

    ::kill(program_->pid, SIGTERM);
    EXPECT_EQ(program_->finish(15000), 0) << story();
    EXPECT_EQ(setting("hWnd"), 0) << "not the orderly end";
    EXPECT_EQ(setting("WindowWidth"), size.width);
    EXPECT_EQ(setting("WindowHeight"), size.height);
    program_.reset();
    stop(&compositor_);
  }

  std::string weston_, xdotool_, scratch_, home_, shots_, run_, weston_log_;
  ChildProcess compositor_, x_server_;
  std::unique_ptr<ChildProcess> program_;
};

TEST_F(QtUnderWayland, PaintsAndEndsInOrderOnHeadlessWeston) {
  for (WindowSize size : SIZES) run_window(Backend::headless, size);
}

TEST_F(QtUnderWayland, TakesKeysFromWestonsKeyboard) {
  const std::string xvfb = on_path("Xvfb");
  xdotool_ = on_path("xdotool");
  if (xvfb.empty() || xdotool_.empty()) GTEST_SKIP() << "needs Xvfb and xdotool";
  const std::string display = start_x_server(xvfb);
  ASSERT_NE(display, "");
  for (WindowSize size : SIZES) run_window(Backend::nested_in_x, size, display);
}

}  // namespace
