// Continuous backlight against a screen saver on a private session bus: each test runs itself
// again under dbus-run-session (or with no bus at all), registers its own
// org.freedesktop.ScreenSaver there and watches the program's calls arrive.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/power_dbus.h"
#include "shell/power.h"
#include "util/settings.h"

extern char** environ;

namespace {

constexpr const char* INNER = "TARVIK_TEST_BUS_INNER";

bool inner_run() { return std::getenv(INNER) != nullptr; }

// Runs this test alone in a new process of this executable: under dbus-run-session (a private
// session bus of its own), or with a session bus address that leads nowhere. Its exit code; the
// output in *output.
int run_self(bool private_bus, std::string* output) {
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string("--gtest_filter=") + t->test_suite_name() + "." + t->name();
  char exe[4096] = {};
  if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return -1;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "DBUS_SESSION_BUS_ADDRESS=", 25) != 0) env.emplace_back(*e);
  env.emplace_back(std::string(INNER) + "=1");
  if (!private_bus) env.emplace_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tarvik-no-bus");
  std::vector<std::string> args;
  if (private_bus) args = {"dbus-run-session", "--"};
  args.push_back(exe);
  args.push_back(filter);
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buffer[4096];
  for (;;) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    output->append(buffer, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The outer run of a test: the inner run must pass (a skipped or missing inner test fails too).
#define RUN_INNER(private_bus)                                                          \
  if (!inner_run()) {                                                                   \
    std::string output;                                                                 \
    EXPECT_EQ(run_self(private_bus, &output), 0) << output;                            \
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;         \
    return;                                                                             \
  }

struct Call {
  std::string member;
  std::vector<std::string> texts;  // the text arguments
  uint32_t cookie = 0;             // given by Inhibit, taken by UnInhibit
};

// A screen saver of our own on the bus, answering on its own thread.
class ScreenSaver : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.freedesktop.ScreenSaver\">"
        "<method name=\"Inhibit\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
        "<arg type=\"u\" direction=\"out\"/></method>"
        "<method name=\"UnInhibit\"><arg type=\"u\" direction=\"in\"/></method>"
        "<method name=\"SimulateActivity\"/></interface>");
  }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
    if (m.interface() != QLatin1String("org.freedesktop.ScreenSaver")) return false;
    Call call;
    call.member = m.member().toStdString();
    QDBusMessage reply = m.createReply();
    for (const QVariant& a : m.arguments())
      if (a.typeId() == QMetaType::QString) call.texts.push_back(a.toString().toStdString());
    if (call.member == "Inhibit") {
      std::lock_guard<std::mutex> guard(lock_);
      call.cookie = next_cookie_++;
      reply << call.cookie;
    } else if (call.member == "UnInhibit" && !m.arguments().isEmpty()) {
      call.cookie = m.arguments().first().toUInt();
    }
    // Recorded before the reply leaves: a caller that waited for the reply must find its call.
    {
      std::lock_guard<std::mutex> guard(lock_);
      calls_.push_back(call);
    }
    connection.send(reply);
    return true;
  }
  std::vector<Call> calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }

 private:
  std::mutex lock_;
  std::vector<Call> calls_;
  uint32_t next_cookie_ = 4242;
};

// The service on the private bus, on a connection and thread apart from the program's.
class ScreenSaverOnBus {
 public:
  ScreenSaverOnBus() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("saver"))) {
    service_.moveToThread(&thread_);
    thread_.start();
    registered_ = bus_.isConnected() && bus_.registerService(QStringLiteral("org.freedesktop.ScreenSaver")) &&
                  bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &service_);
  }
  ~ScreenSaverOnBus() {
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
    thread_.quit();
    thread_.wait();
    QDBusConnection::disconnectFromBus(QStringLiteral("saver"));
  }
  bool registered() const { return registered_; }
  std::vector<Call> calls() { return service_.calls(); }

 private:
  QDBusConnection bus_;
  ScreenSaver service_;
  QThread thread_;
  bool registered_ = false;
};

// Runs the event loop until done() or the time is up.
bool pump_until(const std::function<bool()>& done, int ms = 5000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::string members(const std::vector<Call>& calls) {
  std::string out;
  for (const Call& c : calls) out += c.member + "(" + std::to_string(c.cookie) + ") ";
  return out;
}

void backlight(bool on) {
  g_settings.bBacklight = on ? 1 : 0;
  apply_backlight();
}

class DbusPower : public ::testing::Test {
 protected:
  void SetUp() override {
    g_power = PowerState{};
    g_settings.bBacklight = 1;
  }
  void TearDown() override {
    g_power = PowerState{};
    g_settings.bBacklight = 1;
  }
};

// The whole life: Inhibit with our name and reason when the backlight goes on, SimulateActivity
// at every keep-awake, UnInhibit with that cookie when it goes off, and again with the second
// cookie at the exit step.
TEST_F(DbusPower, InhibitHeldWhileLitReleasedWithItsCookie) {
  RUN_INNER(true);
  ScreenSaverOnBus saver;
  ASSERT_TRUE(saver.registered());
  DbusPowerRun run;
  backlight(true);
  ASSERT_TRUE(pump_until([&] { return run.holding(); })) << members(saver.calls());
  keep_awake();
  keep_awake();
  ASSERT_TRUE(pump_until([&] { return saver.calls().size() == 3; })) << members(saver.calls());
  backlight(false);
  EXPECT_FALSE(run.holding());
  ASSERT_TRUE(pump_until([&] { return saver.calls().size() == 4; })) << members(saver.calls());
  backlight(true);
  ASSERT_TRUE(pump_until([&] { return run.holding(); })) << members(saver.calls());
  restore_backlight_at_exit();
  EXPECT_FALSE(run.holding());
  ASSERT_TRUE(pump_until([&] { return saver.calls().size() == 6; })) << members(saver.calls());

  const std::vector<Call> calls = saver.calls();
  EXPECT_EQ(members(calls),
            "Inhibit(4242) SimulateActivity(0) SimulateActivity(0) UnInhibit(4242) Inhibit(4243) UnInhibit(4243) ");
  ASSERT_EQ(calls[0].texts.size(), 2u);
  EXPECT_EQ(calls[0].texts[0], INHIBIT_APPLICATION);
  EXPECT_EQ(calls[0].texts[1], reinterpret_cast<const char*>(INHIBIT_REASON));
}

// The end of the run gives back what it holds and what it still waits to be given, and returns
// only once the release is on the screen saver's side: the backlight left on (a start-up that
// failed after switching it on), a cookie not yet answered, a switch off before the answer.
TEST_F(DbusPower, EndOfRunReleasesHeldAndUnansweredInhibitions) {
  RUN_INNER(true);
  ScreenSaverOnBus saver;
  ASSERT_TRUE(saver.registered());
  {
    DbusPowerRun run;
    backlight(true);
    ASSERT_TRUE(pump_until([&] { return run.holding(); }));
  }
  EXPECT_EQ(members(saver.calls()), "Inhibit(4242) UnInhibit(4242) ") << "held, left on";
  {
    DbusPowerRun run;
    backlight(true);  // no event is handled before the end: the answer is still on its way
  }
  EXPECT_EQ(members(saver.calls()), "Inhibit(4242) UnInhibit(4242) Inhibit(4243) UnInhibit(4243) ")
      << "unanswered at the end";
  {
    DbusPowerRun run;
    backlight(true);
    backlight(false);  // before the answer: the answer gives the cookie back
    ASSERT_TRUE(pump_until([&] { return saver.calls().size() == 6; })) << members(saver.calls());
    EXPECT_FALSE(run.holding());
  }
  EXPECT_EQ(members(saver.calls()),
            "Inhibit(4242) UnInhibit(4242) Inhibit(4243) UnInhibit(4243) Inhibit(4244) UnInhibit(4244) ");
}

// No screen saver on the bus, or no bus at all: nothing is held, nothing is told, and the end of
// the run does not linger.
void silent_without_screen_saver() {
  auto start = std::chrono::steady_clock::now();
  {
    DbusPowerRun run;
    backlight(true);
    keep_awake();
    pump_until([] { return false; }, 300);
    EXPECT_FALSE(run.holding());
    backlight(false);
    backlight(true);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
}

TEST_F(DbusPower, SilentWithoutAScreenSaver) {
  RUN_INNER(true);
  silent_without_screen_saver();
}

TEST_F(DbusPower, SilentWithoutASessionBus) {
  RUN_INNER(false);
  ASSERT_FALSE(QDBusConnection::sessionBus().isConnected());
  silent_without_screen_saver();
}

}  // namespace
