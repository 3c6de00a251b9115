// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the headless program: the built tarvik executable run with a prepared home folder
// against the quote simulator on loopback, driven through its standard input.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/png.h"
#include "golden.h"
#include "history/history.h"
#include "quote_sim.h"
#include "shell/app.h"
#include "shell/instance.h"
#include "temp_folder.h"

extern char** environ;

namespace {

constexpr const char* PASSWORD = "Demo-Haslo-913";
constexpr const char* USER = "demo";

// A running tarvik with its standard input and output on pipes.
struct Program {
  pid_t pid = -1;
  int in = -1;   // the program's standard input
  int out = -1;  // its standard output and error
  std::string output;

  void start(const std::string& home, const std::vector<std::string>& options = {}) {
    int to_child[2], from_child[2];
    ASSERT_EQ(pipe2(to_child, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(from_child, O_CLOEXEC), 0);
    std::string binary = std::string(TARVIK_BINARY_DIR) + "/tarvik";
    // The password stays in the program's memory: no Secret Service is reachable.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "DBUS_SESSION_BUS_ADDRESS=", 25) != 0 && std::strncmp(*e, "DISPLAY=", 8) != 0 &&
          std::strncmp(*e, "TARVIK_HOME=", 12) != 0)
        env.emplace_back(*e);
    env.emplace_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tarvik-headless-test");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      dup2(from_child[1], 2);
      std::vector<char*> argv = {binary.data(), const_cast<char*>("--headless"), const_cast<char*>("--home"),
                                 const_cast<char*>(home.c_str())};
      for (const std::string& o : options) argv.push_back(const_cast<char*>(o.c_str()));
      argv.push_back(nullptr);
      execve(binary.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    in = to_child[1];
    out = from_child[0];
  }

  void send(const std::string& line) {
    std::string l = line + "\n";
    ASSERT_EQ(write(in, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }
  void close_input() {
    if (in >= 0) close(in);
    in = -1;
  }

  // Reads output until it holds text (true) or the time is up or the output ends (false).
  bool wait_for_output(const std::string& text, int ms = 10000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (output.find(text) == std::string::npos) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
      if (left <= 0) return false;
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) return false;
      char buf[4096];
      ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) return false;
      output.append(buf, static_cast<size_t>(n));
    }
    return true;
  }

  // Waits for the exit and drains the output; the exit code, or -1 after killing a hung program.
  int finish(int ms = 10000) {
    wait_for_output("\x01never", ms);  // reads until the output ends (or the time is up)
    int status = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
      }
      usleep(1000);
    }
    close_input();
    if (out >= 0) close(out);
    out = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// Every regular file under folder, with its content.
void collect_files(const std::string& folder, std::vector<std::pair<std::string, std::string>>* out) {
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      collect_files(path, out);
    else
      out->emplace_back(path, read_whole(path));
  }
  closedir(d);
}

class HeadlessProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.empty());
    data_ = home_ + "/QEL data";
    ASSERT_EQ(mkdir(data_.c_str(), 0755), 0);
    // The copies of a test meet in a runtime folder of its own; the programs inherit it.
    runtime_ = home_ + "/run";
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    if (sim_) quote_sim_stop(sim_);
  }

  // The gateways' port and the quote server's port after a gateway answer are settings here.
  void write_registry(bool autonet, unsigned gateway_port, unsigned server_port = 710) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]\n"
                  "\"bAutonet\"=dword:%08x\n\"GatewayPort\"=dword:%08x\n\"GatewayServerPort\"=dword:%08x\n",
                  autonet ? 1u : 0u, gateway_port, server_port);
    FILE* f = std::fopen((home_ + "/registry.reg").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
  }

  // "sserver.nfo" as a user would leave it: the password in its field, once.
  void write_server_settings(unsigned server_port) {
    char image[1472] = {};
    std::snprintf(image + 128, 32, "%u", server_port);
    std::snprintf(image + 160, 32, "%s", USER);
    std::snprintf(image + 192, 32, "%s", PASSWORD);
    std::snprintf(image + 1088, 128, "127.0.0.1");
    std::snprintf(image + 1216, 128, "127.0.0.1");
    std::snprintf(image + 1344, 128, "127.0.0.2");
    FILE* f = std::fopen((data_ + "/sserver.nfo").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(image, 1, sizeof image, f), sizeof image);
    std::fclose(f);
  }

  void start_sim(const char* replay = nullptr) {
    SimConfig c = sim_config_;
    if (replay) {
      std::snprintf(c.replay_path, sizeof c.replay_path, "%s", replay);
      c.replay_fast = true;
    }
    c.gateway1 = SimGateway::answer;  // gateway #1 names the server
    c.gateway2 = SimGateway::off;
    std::strcpy(c.user, USER);
    std::strcpy(c.password, PASSWORD);
    char error[256];
    ASSERT_EQ(quote_sim_start(&c, &sim_, error, sizeof error), 0) << error;
  }

  // A day of the simulator short enough to watch to its close: trades within two seconds.
  void short_day(uint32_t session_s) {
    sim_config_.pre_open_s = 1;
    sim_config_.opening_s = 1;
    sim_config_.session_s = session_s;
    sim_config_.closing_s = 1;
    sim_config_.trade_rate = 20;
  }

  // The program on the running simulator watching `code`, its transaction list shown (which asks
  // for the day's history), until the session has closed.
  void watch_to_the_close(Program& p, const char* code) {
    write_registry(true, quote_sim_port(sim_, SimPort::gateway1), quote_sim_port(sim_, SimPort::server));
    write_server_settings(1);
    p.start(home_);
    ASSERT_TRUE(p.wait_for_output("status: Inicjalizacja danych...\n")) << p.output;
    p.send(std::string("watch ") + code);
    p.send("select 0");
    p.send("view 2");
    ASSERT_TRUE(p.wait_for_output("status: Sesja gpw zamknięta.\n", 30000)) << p.output;
    p.send("wait 1");
  }

  // Where the running copy listens for this home folder.
  std::string socket_path() {
    char path[sizeof(sockaddr_un::sun_path)];
    return instance_socket_path(home_.c_str(), path, sizeof path) == 0 ? path : "";
  }

  TempFolder scratch_{"headless"};
  std::string home_ = scratch_.path(), data_, runtime_;
  SimConfig sim_config_;  // what start_sim starts from
  QuoteSim* sim_ = nullptr;
};

TEST_F(HeadlessProgram, ConnectsLogsInLoadsTheListAndSavesOnQuit) {
  start_sim();
  write_registry(true, quote_sim_port(sim_, SimPort::gateway1), quote_sim_port(sim_, SimPort::server));
  write_server_settings(1);  // the fallback server would fail: the gateway's answer leads
  SimInstrumentInfo info;
  ASSERT_EQ(quote_sim_instrument(sim_, 3, &info), 0);

  Program p;
  p.start(home_);
  ASSERT_TRUE(p.wait_for_output("status: Inicjalizacja danych...\n")) << p.output;
  p.send(std::string("watch ") + info.code);
  p.send("quit");
  EXPECT_EQ(p.finish(), 0) << p.output;

  for (const char* line : {"status: Rozłączony.\n", "status: Łączy z bramą #1\n", "status: Brama #1 Ok\n",
                           "status: Łączy z: 127.000.000.001\n",
                           "status: Czeka na autoryzację...\n", "status: Witaj\n", "status: Rozłączony\n"})
    EXPECT_NE(p.output.find(line), std::string::npos) << line << "\n" << p.output;

  std::string list = read_whole(data_ + "/PWIns.dat");
  EXPECT_NE(list.find(info.code), std::string::npos) << "the server's list was saved";
  EXPECT_NE(read_whole(data_ + "/PWWal.dat").find(info.code), std::string::npos) << "the watch list was saved";
  std::string registry = read_whole(home_ + "/registry.reg");
  EXPECT_NE(registry.find("\"hWnd\"=dword:00000000"), std::string::npos) << registry;
  EXPECT_NE(registry.find("\"RunPath\"=\""), std::string::npos) << registry;
  std::string nfo = read_whole(data_ + "/sserver.nfo");
  ASSERT_EQ(nfo.size(), 1472u);
  EXPECT_EQ(nfo.substr(192, 32), std::string(32, '\0'));
  EXPECT_EQ(std::string(nfo.data() + 160), USER);
  EXPECT_EQ(read_whole(data_ + "/QELset.cfg").size(), 20u);

  // The password appears nowhere: not in the output, not in any file the program left.
  EXPECT_EQ(p.output.find(PASSWORD), std::string::npos);
  std::vector<std::pair<std::string, std::string>> files;
  collect_files(home_, &files);
  for (const auto& [path, content] : files) EXPECT_EQ(content.find(PASSWORD), std::string::npos) << path;
}

// A second copy on the same home folder asks the first to raise its window and ends at once with
// code 0, showing nothing; with a runtime folder and without one (the socket then lives in the
// home folder). SIGTERM ends the first in order: "hWnd" reads 0 and the socket is gone.
TEST_F(HeadlessProgram, SecondCopyRaisesTheFirstAndSigtermQuitsInOrder) {
  write_registry(false, 1);
  for (bool runtime_folder : {true, false}) {
    SCOPED_TRACE(runtime_folder ? "in the runtime folder" : "in the home folder");
    if (!runtime_folder) unsetenv("XDG_RUNTIME_DIR");
    const std::string socket = socket_path();
    ASSERT_EQ(socket.rfind(runtime_folder ? runtime_ + "/" : home_ + "/", 0), 0u) << socket;
    Program first;
    first.start(home_);
    ASSERT_TRUE(first.wait_for_output("status: Rozłączony.\n")) << first.output;
    char pid_line[64];
    std::snprintf(pid_line, sizeof pid_line, "\"hWnd\"=dword:%08x\n", static_cast<unsigned>(first.pid));
    EXPECT_NE(read_whole(home_ + "/registry.reg").find(pid_line), std::string::npos)
        << "the running copy's process id is stored";
    struct stat st;
    ASSERT_EQ(lstat(socket.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string registry = read_whole(home_ + "/registry.reg");

    for (int copy = 0; copy < 2; ++copy) {
      Program second;
      second.start(home_);
      EXPECT_EQ(second.finish(5000), 0);
      EXPECT_EQ(second.output, "");
      EXPECT_TRUE(first.wait_for_output(copy == 0 ? "raise\n" : "raise\nraise\n")) << first.output;
    }
    EXPECT_EQ(read_whole(home_ + "/registry.reg"), registry) << "the second copies wrote nothing";

    kill(first.pid, SIGTERM);
    EXPECT_EQ(first.finish(), 0) << first.output;
    EXPECT_NE(read_whole(home_ + "/registry.reg").find("\"hWnd\"=dword:00000000"), std::string::npos);
    EXPECT_EQ(read_whole(data_ + "/QELset.cfg").size(), 20u);
    EXPECT_NE(lstat(socket.c_str(), &st), 0) << "the socket goes at exit";
  }
}

// A copy killed without its exit steps leaves its process id in "hWnd" and its socket file; the
// next copy takes the home folder over, replaces the socket, and is raised by a second copy; its
// "quit" leaves "hWnd" at 0.
TEST_F(HeadlessProgram, CopyAfterAKillTakesOverAndIsRaised) {
  write_registry(false, 1);
  Program killed;
  killed.start(home_);
  ASSERT_TRUE(killed.wait_for_output("status: Rozłączony.\n")) << killed.output;
  kill(killed.pid, SIGKILL);
  EXPECT_EQ(killed.finish(), -1);
  struct stat st;
  ASSERT_EQ(lstat(socket_path().c_str(), &st), 0) << "left behind";
  EXPECT_EQ(read_whole(home_ + "/registry.reg").find("\"hWnd\"=dword:00000000"), std::string::npos);

  Program first;
  first.start(home_);
  ASSERT_TRUE(first.wait_for_output("status: Rozłączony.\n")) << first.output;
  Program second;
  second.start(home_);
  EXPECT_EQ(second.finish(5000), 0);
  EXPECT_EQ(second.output, "");
  EXPECT_TRUE(first.wait_for_output("raise\n")) << first.output;
  first.send("quit");
  EXPECT_EQ(first.finish(), 0) << first.output;
  EXPECT_NE(read_whole(home_ + "/registry.reg").find("\"hWnd\"=dword:00000000"), std::string::npos);
}

// While the home folder is held (here by the test itself), a "hWnd" that names no listening copy
// ends the second copy silently and at once: 0, a dead process, a live process without a socket,
// and a live process other than the one listening (the test listens). The registry file is read,
// never written, and the listener gets no request.
TEST_F(HeadlessProgram, StaleHandleEndsTheSecondCopySilently) {
  write_registry(false, 1);
  int lock = open((home_ + "/tarvik.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  pid_t sleeper = fork();
  ASSERT_GE(sleeper, 0);
  if (sleeper == 0) {
    pause();
    _exit(0);
  }
  struct Case {
    const char* what;
    pid_t hwnd;
    bool listening;
  };
  const Case cases[] = {{"zero", 0, false},
                        {"dead process", dead, false},
                        {"live, no socket", getpid(), false},
                        {"live, not the listener", sleeper, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char text[256];
    std::snprintf(text, sizeof text,
                  "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]\n"
                  "\"hWnd\"=dword:%08x\n",
                  static_cast<unsigned>(c.hwnd));
    FILE* f = std::fopen((home_ + "/registry.reg").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
    if (c.listening) {
      ASSERT_EQ(instance_listen(home_.c_str()), 0);
    }

    auto start = std::chrono::steady_clock::now();
    Program second;
    second.start(home_);
    EXPECT_EQ(second.finish(5000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900)) << "no wait for an answer";
    EXPECT_EQ(second.output, "");
    EXPECT_EQ(read_whole(home_ + "/registry.reg"), text);
    EXPECT_EQ(instance_serve(), 0);
    instance_close();
  }
  kill(sleeper, SIGKILL);
  waitpid(sleeper, nullptr, 0);
  close(lock);
}

// The history database is opened by the copy that holds the home folder only: a second copy ends
// before it would make or open the file.
TEST_F(HeadlessProgram, SecondCopyNeverOpensTheHistoryDatabase) {
  write_registry(false, 1);
  const std::string db = home_ + "/QEL data/Historia.db";
  Program first;
  first.start(home_);
  ASSERT_TRUE(first.wait_for_output("status: Rozłączony.\n")) << first.output;
  struct stat st;
  EXPECT_EQ(stat(db.c_str(), &st), 0) << "the running copy keeps its history there";
  first.send("quit");
  EXPECT_EQ(first.finish(), 0) << first.output;
  for (const char* end : {"", "-wal", "-shm"}) (void)unlink((db + end).c_str());

  int lock = open((home_ + "/tarvik.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  Program second;
  second.start(home_);
  EXPECT_EQ(second.finish(5000), 0);
  EXPECT_NE(stat(db.c_str(), &st), 0) << "the second copy made or opened the database";
  close(lock);
}

// A dialog with no person to answer it, unknown commands, malformed ones; end of input quits.
TEST_F(HeadlessProgram, CommandAnswersAndEndOfInput) {
  write_registry(false, 1);
  Program p;
  p.start(home_);
  struct Row {
    const char* command;
    const char* answer;
  } rows[] = {
      {"command 273", "dialog: server: cancelled"}, {"command 999", "error: unknown command"},
      {"command x", "error: command ID"},      {"fly", "error: unknown command"},
      {"wait x", "error: wait SECONDS"},   {"answer maybe", "error: answer yes|no|ok"},
      {"watch NOSUCH", "error: unknown instrument"}, {"file", "error: file PATH"},
      {"export", "error: export table|trades|intervals|portfolio FILE"},
      {"export rows x.csv", "error: export table|trades|intervals|portfolio FILE"},
      {"export trades x.csv", "error: no instrument selected"},
  };
  std::string expected;
  for (const Row& r : rows) {
    p.send(r.command);
    expected += std::string(r.answer) + "\n";
  }
  // "toggle" without a user name or password: the user dialog has nothing to take and is cancelled.
  p.send("toggle");
  expected += "dialog: user: cancelled (no login given)\n";
  // The table exports without a selection, even when empty: its header row alone, to a name with
  // a space in it.
  p.send("export table " + home_ + "/moja tabela.csv");
  p.close_input();
  EXPECT_EQ(p.finish(), 0);
  EXPECT_EQ(read_whole(home_ + "/moja tabela.csv").rfind("Walor,Nazwa,ISIN,Kurs,", 0), 0u);
  size_t at = p.output.find("error:");
  ASSERT_NE(at, std::string::npos) << p.output;
  std::string answers;
  for (size_t pos = 0; pos < p.output.size();) {
    size_t end = p.output.find('\n', pos);
    std::string line = p.output.substr(pos, end - pos);
    if (line.rfind("error:", 0) == 0 || line.rfind("dialog:", 0) == 0) answers += line + "\n";
    pos = end == std::string::npos ? p.output.size() : end + 1;
  }
  EXPECT_EQ(answers, expected) << p.output;
}

// The menu commands reach the main window's dispatch: a removal without a selection is refused
// with its box, "&Koniec" answered No keeps the program, answered Yes ends it in order.
TEST_F(HeadlessProgram, MenuCommandsRunThroughTheMainWindow) {
  write_registry(false, 1);
  Program p;
  p.start(home_);
  p.send("command 212");
  p.send("command 312");
  p.send("command 274");
  p.send("answer no");
  p.send("command 213");
  p.send("command 314");  // "Automatyczne łączenie": stored at once
  p.send("answer yes");
  p.send("command 213");
  p.send("wait 30");  // never reached: the program has ended
  EXPECT_EQ(p.finish(), 0) << p.output;
  const size_t refused = p.output.find("box: Qel v2.15: Nie wybrano waloru.\n");
  const size_t no = p.output.find("box: Qel v2.15: Zakończyć?\n", refused);
  const size_t yes = p.output.find("box: Qel v2.15: Zakończyć?\n", no + 1);
  EXPECT_NE(refused, std::string::npos) << p.output;
  EXPECT_NE(no, std::string::npos) << p.output;
  EXPECT_NE(yes, std::string::npos) << p.output;
  EXPECT_NE(p.output.find("dialog: about: 900 Tarvik v2.15\n"), std::string::npos) << p.output;
  EXPECT_NE(p.output.find("dialog: system: 101 " + home_ + "/\n"), std::string::npos) << p.output;
  EXPECT_NE(p.output.find("dialog: system: 102 " + home_ + "/QEL data/\n"), std::string::npos) << p.output;
  EXPECT_NE(p.output.find("dialog: system: 1904 240 * 320 QVGA 0dpi\n"), std::string::npos) << p.output;
  const std::string registry = read_whole(home_ + "/registry.reg");
  EXPECT_NE(registry.find("\"bAutonet\"=dword:00000001"), std::string::npos) << registry;
  EXPECT_NE(registry.find("\"hWnd\"=dword:00000000"), std::string::npos) << "ended in order";
}

// Server messages without a person: each printed as it arrives (what the window's notification
// tells) and on the status line, kept for "messages" and for the page "Komunikaty" (the key K),
// which marks them seen; with "Komunikaty w okienkach" (397) the next one comes as a box as well,
// and the program goes on without an answer.
TEST_F(HeadlessProgram, ServerMessagesArePrintedKeptAndReadAgainOnThePage) {
  start_sim();
  write_registry(true, quote_sim_port(sim_, SimPort::gateway1), quote_sim_port(sim_, SimPort::server));
  write_server_settings(1);
  Program p;
  p.start(home_);
  ASSERT_TRUE(p.wait_for_output("status: Inicjalizacja danych...\n")) << p.output;
  ASSERT_EQ(quote_sim_post_message(sim_, "Przerwa##techniczna"), 0);
  ASSERT_TRUE(p.wait_for_output("Komunikat: Przerwa\\ntechniczna\\n\n")) << p.output;
  EXPECT_NE(p.output.find("status: Komunikat: Przerwa techniczna\n"), std::string::npos) << p.output;
  EXPECT_NE(p.output.find("\nmessage: 1 "), std::string::npos) << p.output;
  p.send("messages");
  ASSERT_TRUE(p.wait_for_output("messages: 1 1\n")) << p.output;
  p.send("key 75");
  ASSERT_TRUE(p.wait_for_output("dialog: messages: 1\ndialog: messages: 1 ")) << p.output;
  p.send("messages");
  ASSERT_TRUE(p.wait_for_output("messages: 1 0\n")) << p.output;
  p.send("command 397");
  p.send("watch NIEZNANY");  // its answer says the command before it is done
  ASSERT_TRUE(p.wait_for_output("error: unknown instrument\n")) << p.output;
  ASSERT_EQ(quote_sim_post_message(sim_, "Koniec przerwy"), 0);
  ASSERT_TRUE(p.wait_for_output("box: Komunikat:: Koniec przerwy\\n\n")) << p.output;
  p.send("messages");
  ASSERT_TRUE(p.wait_for_output("messages: 2 0\n")) << p.output;
  p.send("quit");
  EXPECT_EQ(p.finish(), 0) << p.output;
  EXPECT_NE(read_whole(home_ + "/registry.reg").find("\"bMsgBoxes\"=dword:00000001"), std::string::npos);
}

// ---- data files under trouble: nothing lost without a word ----

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

void write_whole(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

// "PWIns.dat" with KGHM and PKN, "PWWal.dat" watching PKN.
void write_lists(const std::string& data) {
  std::string instruments(2 * 408, '\0');
  for (int i = 0; i < 2; ++i) {
    const char* code = i ? "PKN" : "KGHM";
    std::memcpy(&instruments[i * 408], code, std::strlen(code));
    std::memcpy(&instruments[i * 408 + 80], code, std::strlen(code));
    std::memcpy(&instruments[i * 408 + 144], "gpw", 3);
  }
  write_whole(data + "/PWIns.dat", instruments);
  std::string watch(54272, '\0');
  std::memcpy(&watch[0], "PKN", 3);
  std::memcpy(&watch[64], "PKN", 3);
  write_whole(data + "/PWWal.dat", watch);
}

// ---- home folders of any name ----

constexpr const char* QUIET_REGISTRY =
    "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]\n\"bAutonet\"=dword:00000000\n";

// "filter TEXT" types the table's filter line and answers the title; the export keeps to the rows
// shown; no text clears it.
TEST_F(HeadlessProgram, FilterAnswersTheTitleAndTheExportFollowsIt) {
  write_lists(data_);
  write_whole(home_ + "/registry.reg", QUIET_REGISTRY);
  Program p;
  p.start(home_);
  p.send("filter pk");
  p.send("filter xyz");
  p.send("export table " + home_ + "/pusta.csv");
  p.send("filter");
  p.send("quit");
  EXPECT_EQ(p.finish(), 0) << p.output;
  EXPECT_NE(p.output.find("title: Qel v2.15 - filtr: pk (1 z 1)\ntitle: Qel v2.15 - filtr: xyz (0 z 1)\n"
                          "title: Qel v2.15\n"),
            std::string::npos)
      << p.output;
  EXPECT_EQ(read_whole(home_ + "/pusta.csv").find("\nPKN,"), std::string::npos) << "the row the filter hides";
}

// "list ..." drives the menu "Listy": each answers the lists; the table and its CSV export hold the
// shown list only; the lists and the shown one are there again at the next start.
TEST_F(HeadlessProgram, ListCommandsShowOneListAndItIsKept) {
  write_lists(data_);
  write_whole(home_ + "/registry.reg", QUIET_REGISTRY);
  {
    Program p;
    p.start(home_);
    p.send("list new Banki");
    p.send("watch KGHM");
    p.send("export table " + home_ + "/banki.csv");
    p.send("list show 1");
    p.send("export table " + home_ + "/moje.csv");
    p.send("list show banki");
    p.send("list rename Banki i Spółki");
    p.send("list new Moje");
    p.send("list show 7");
    p.send("list new Puste");
    p.send("list delete");
    p.send("list");
    p.send("quit");
    EXPECT_EQ(p.finish(), 0) << p.output;
    EXPECT_NE(p.output.find("lists: Moje; *Banki\nlists: *Moje; Banki\nlists: Moje; *Banki\n"
                            "lists: Moje; *Banki i Spółki\nbox: Qel v2.15: Lista o tej nazwie już jest.\n"
                            "lists: Moje; *Banki i Spółki\nerror: no such list\n"
                            "lists: Moje; Banki i Spółki; *Puste\n"
                            "box: Qel v2.15: Czy usunąć listę:\\n\\nPuste ?\\n\\nWalory, których nie ma na innych listach, "
                            "przestaną być notowane.\nlists: Moje; *Banki i Spółki\n"
                            "error: list new NAME | show N|NAME | rename NAME | delete\n"),
              std::string::npos)
        << p.output;
    const std::string banki = read_whole(home_ + "/banki.csv"), moje = read_whole(home_ + "/moje.csv");
    EXPECT_NE(banki.find("\nKGHM,"), std::string::npos) << banki;
    EXPECT_EQ(banki.find("\nPKN,"), std::string::npos) << banki;
    EXPECT_NE(moje.find("\nPKN,"), std::string::npos) << moje;
    EXPECT_EQ(moje.find("\nKGHM,"), std::string::npos) << moje;
    EXPECT_EQ(read_whole(data_ + "/Listy.txt"), "[Moje]\nPKN\n\n[Banki i Spółki]\nKGHM\n");
  }
  Program again;
  again.start(home_);
  again.send("export table " + home_ + "/again.csv");
  again.send("list show 1");
  again.send("quit");
  EXPECT_EQ(again.finish(), 0) << again.output;
  EXPECT_NE(again.output.find("lists: *Moje; Banki i Spółki\n"), std::string::npos) << again.output;
  const std::string shown = read_whole(home_ + "/again.csv");
  EXPECT_NE(shown.find("\nKGHM,"), std::string::npos) << "the list shown at the end is shown again: " << shown;
  EXPECT_EQ(shown.find("\nPKN,"), std::string::npos) << shown;
}

// The portfolio through the program: transactions added and refused, the page and its picture,
// the CSV export read back, the file kept across a restart, and a damaged file kept as .bad with
// a box at the first save.
TEST_F(HeadlessProgram, PortfolioIsKeptShownAndExported) {
  write_lists(data_);
  write_whole(home_ + "/registry.reg", QUIET_REGISTRY);
  {
    Program p;
    p.start(home_);
    p.send("transaction PKN 2008-01-04 K 100 52,30 19");
    p.send("transaction PKN 2008-01-05 S 101 53");
    p.send("transaction PKN 2008-01-05 S 40 54,10 5");
    p.send("transaction FW20H27 2008-01-05 K 2 2400");
    p.send("transaction PKN 2008-01-05 K 0x10 53");  // read as the dialog reads it: no number
    p.send("command 450");
    p.send("portfolio " + home_ + "/portfel.png 480");
    p.send("export portfolio " + home_ + "/portfel.csv");
    p.send("quit");
    EXPECT_EQ(p.finish(), 0) << p.output;
    EXPECT_NE(p.output.find("error: Sprzedaż większa niż posiadana liczba.\n"), std::string::npos) << p.output;
    EXPECT_NE(p.output.find("error: Nieprawidłowa liczba: od 1 do 1 000 000 000.\n"), std::string::npos) << p.output;
    // 60 left of a cost of 5249,00: 3149,40; PKN has no price, FW20H27 is not in the list.
    EXPECT_NE(p.output.find("dialog: portfolio: 2\nposition: PKN 60 52,49 - - - - -\n"
                            "position: FW20H27 2 2_400,00 - - - - -\n"),
              std::string::npos)
        << p.output;
  }
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  ASSERT_EQ(read_png_rgb((home_ + "/portfel.png").c_str(), &rgb, &w, &h), 0);
  EXPECT_EQ(w, 480);
  const std::string csv = read_whole(home_ + "/portfel.csv");
  EXPECT_EQ(csv,
            "Rodzaj,Walor,Data,Strona,Liczba,Cena,Prowizja,Mnożnik,Średni koszt,Koszt,Kurs,Wartość,Zysk,Zysk %,"
            "Zmiana dziś,Zysk zrealizowany\r\n"
            "pozycja,PKN,,,60,,,1,52.49,3149.40,,,,,,59.40\r\n"
            "pozycja,FW20H27,,,2,,,1,2400.00,4800.00,,,,,,0.00\r\n"
            "transakcja,PKN,2008-01-04,K,100,52.30,19.00,1,,,,,,,,\r\n"
            "transakcja,PKN,2008-01-05,S,40,54.10,5.00,1,,,,,,,,\r\n"
            "transakcja,FW20H27,2008-01-05,K,2,2400.00,0.00,1,,,,,,,,\r\n");
  const std::string file = read_whole(data_ + "/Portfel.txt");
  EXPECT_EQ(file.rfind("TARVIK-PORTFOLIO 1\nPKN\t20080104\tK\t100\t52.3000\t19.00\t1\n", 0), 0u) << file;
  {
    Program p;
    p.start(home_);
    p.send("portfolio");
    p.send("quit");
    EXPECT_EQ(p.finish(), 0) << p.output;
    EXPECT_NE(p.output.find("position: PKN 60 52,49"), std::string::npos) << p.output;
  }
  write_whole(data_ + "/Portfel.txt", "TARVIK-PORTFOLIO 1\nPKN\t2008\n");
  {
    Program p;
    p.start(home_);
    p.send("portfolio");
    p.send("transaction PKN 2008-01-06 K 1 50");
    p.send("quit");
    EXPECT_EQ(p.finish(), 0) << p.output;
    EXPECT_EQ(p.output.find("position: PKN 60"), std::string::npos) << p.output;
    EXPECT_NE(p.output.find("Plik Portfel.txt był uszkodzony; zachowano go jako Portfel.txt.bad."), std::string::npos)
        << p.output;
  }
  EXPECT_EQ(read_whole(data_ + "/Portfel.txt.bad"), "TARVIK-PORTFOLIO 1\nPKN\t2008\n");
}

// Daily bars imported from the menu are on the chart at once: the days the chart showed before
// is read again, not kept as it was.
TEST_F(HeadlessProgram, ImportedDailyBarsReachTheChartShown) {
  write_lists(data_);
  write_whole(home_ + "/registry.reg", QUIET_REGISTRY);
  write_whole(home_ + "/bars.csv",
              "Date,Open,High,Low,Close,Volume\n2008-01-07,50,52,49,51,1000\n2008-01-08,51,55,50,54,2000\n"
              "2008-01-09,54,54,47,48,1500\n");
  Program p;
  p.start(home_);
  p.send("select 0");
  p.send("view 3");
  p.send("command 485");  // "Okres ▸ Wszystko"
  p.send("snapshot " + home_ + "/before.png");
  p.send("file " + home_ + "/bars.csv");
  p.send("command 471");  // "Import danych dziennych..."
  p.send("snapshot " + home_ + "/after.png");
  p.send("quit");
  ASSERT_EQ(p.finish(), 0) << p.output;
  ASSERT_NE(p.output.find("Dni dodane: 3"), std::string::npos) << p.output;
  const std::string before = read_whole(home_ + "/before.png"), after = read_whole(home_ + "/after.png");
  ASSERT_FALSE(before.empty());
  EXPECT_NE(before, after) << "the chart still shows the days it showed before the import";
}

// A simulated session, watched from before its close to after it: the history database holds the
// trades of the watched instrument exactly as its transactions export them, and its daily bar.
TEST_F(HeadlessProgram, SessionTradesAndDailyBarsReachTheHistory) {
  short_day(6);
  start_sim();
  SimInstrumentInfo info;
  ASSERT_EQ(quote_sim_instrument(sim_, 0, &info), 0);
  Program p;
  watch_to_the_close(p, info.code);
  if (HasFatalFailure()) return;
  p.send("export trades " + home_ + "/trades.csv");
  p.send("quit");
  ASSERT_EQ(p.finish(), 0) << p.output;

  // "Czas,Numer,Kurs,Wolumen,LOP": the trade numbers, in order.
  std::vector<int64_t> exported;
  const std::string csv = read_whole(home_ + "/trades.csv");
  for (size_t at = csv.find('\n'); at != std::string::npos && at + 1 < csv.size(); at = csv.find('\n', at + 1)) {
    const size_t comma = csv.find(',', at);
    exported.push_back(std::atoll(csv.c_str() + comma + 1));
  }
  ASSERT_GT(exported.size(), 10u) << csv;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((data_ + "/Historia.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  auto column = [&](const std::string& sql) {
    std::vector<int64_t> out;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(s) == SQLITE_ROW) out.push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    return out;
  };
  EXPECT_EQ(column("SELECT COUNT(DISTINCT instrument) FROM trade_blocks"), std::vector<int64_t>{1}) << "watched only";
  const std::string bar = " FROM day_bars b JOIN instruments i ON i.id = b.instrument WHERE i.code = '" +
                          std::string(info.code) + "'";
  EXPECT_EQ(column("SELECT b.date" + bar), std::vector<int64_t>{20080111});
  // The server sends the quotes of the subscribed instruments only: no other day was seen.
  EXPECT_EQ(column("SELECT COUNT(*) FROM day_bars"), std::vector<int64_t>{1});
  const int64_t low4 = column("SELECT b.low4" + bar)[0], high4 = column("SELECT b.high4" + bar)[0];
  sqlite3_close(db);

  // The stored trades, read as the chart reads them: the day's numbers, in order, and the day's
  // extremes hold every one's price.
  ASSERT_EQ(history_open(data_.c_str()), HistoryOpen::opened);
  std::vector<TradeEntry> stored(100000);
  stored.resize(static_cast<size_t>(std::max(0, history_trades(info.code, 0, 0xFFFFFFFFu, stored.data(), 100000))));
  history_close();
  std::vector<int64_t> numbers;
  for (const TradeEntry& t : stored) {
    numbers.push_back(t.trade_no);
    const int64_t price4 = int64_t{t.price} * 100 + (t.price_x < 100 ? t.price_x : 0);
    EXPECT_LE(low4, price4) << t.trade_no;
    EXPECT_GE(high4, price4) << t.trade_no;
  }
  EXPECT_EQ(numbers, exported);
}

// A home folder is the file system's bytes: one in Cyrillic is the one used, its lists read and
// every file saved there with no folder of '?' beside it; only the system page, a CP1250 text,
// shows '?'. Two Cyrillic homes of one length are two homes, neither a second copy of the other.
TEST_F(HeadlessProgram, HomeFoldersOfAnyNameAreUsedAsNamed) {
  const std::string home = home_ + "/Домашняя папка";
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((home + "/QEL data").c_str(), 0755), 0);
  write_lists(home + "/QEL data");
  write_whole(home + "/registry.reg", std::string(QUIET_REGISTRY) + "\"Zoom\"=dword:00000002\n");
  Program p;
  p.start(home);
  p.send("command 312");
  p.send("export table " + home + "/tabela.csv");
  p.send("quit");
  EXPECT_EQ(p.finish(), 0) << p.output;
  EXPECT_EQ(p.output.find("box:"), std::string::npos) << p.output;
  const std::string shown = home_ + "/" + std::string(8, '?') + " " + std::string(5, '?') + "/";  // a '?' a letter
  EXPECT_NE(p.output.find("dialog: system: 101 " + shown + "\n"), std::string::npos) << p.output;
  EXPECT_NE(read_whole(home + "/tabela.csv").find("\nPKN,"), std::string::npos) << "the watch list was read";
  const std::string registry = read_whole(home + "/registry.reg");
  EXPECT_NE(registry.find("\"Zoom\"=dword:00000002\n"), std::string::npos) << registry;
  EXPECT_NE(registry.find("\"RunPath\"=\"" + std::string(TARVIK_BINARY_DIR) + "/tarvik\"\n"), std::string::npos)
      << registry;
  EXPECT_NE(registry.find("\"hWnd\"=dword:00000000"), std::string::npos) << registry;
  for (const char* f : {"QELset.cfg", "sserver.nfo", "PWWal.dat"})
    EXPECT_EQ(access((home + "/QEL data/" + f).c_str(), F_OK), 0) << f;
  EXPECT_EQ(read_whole(home + "/QEL data/PWWal.dat").substr(0, 4), std::string("PKN\0", 4));
  EXPECT_NE(access(shown.c_str(), F_OK), 0) << "nothing under another name";

  const std::string first_home = home_ + "/Дом", second_home = home_ + "/Кот";
  for (const std::string& h : {first_home, second_home}) {
    ASSERT_EQ(mkdir(h.c_str(), 0755), 0);
    write_whole(h + "/registry.reg", QUIET_REGISTRY);
  }
  Program first, second;
  first.start(first_home);
  ASSERT_TRUE(first.wait_for_output("status: Rozłączony.\n")) << first.output;
  second.start(second_home);
  EXPECT_TRUE(second.wait_for_output("status: Rozłączony.\n")) << "runs on its own home: " << second.output;
  first.send("quit");
  second.send("quit");
  EXPECT_EQ(first.finish(), 0) << first.output;
  EXPECT_EQ(second.finish(), 0) << second.output;
  EXPECT_EQ(first.output.find("raise"), std::string::npos) << first.output;
  for (const std::string& h : {first_home, second_home}) {
    const std::string r = read_whole(h + "/registry.reg");
    EXPECT_NE(r.find("\"RunPath\""), std::string::npos) << h << "\n" << r;
    EXPECT_NE(r.find("\"hWnd\"=dword:00000000"), std::string::npos) << h << "\n" << r;
  }
}

// The longest home folder the program takes holds every file it saves; a longer one, or one with a
// folder name longer than the system allows, is refused with a box that says so, touches nothing
// and ends with a code other than 0.
TEST_F(HeadlessProgram, HomeFolderTooLongIsRefusedWithItsBox) {
  // home_, folder names of at most 201 bytes, a trailing "/": HOME_PATH_LIMIT bytes in all.
  static_assert(HOME_PATH_LIMIT == 4022, "the box below says the limit");
  constexpr size_t LIMIT = HOME_PATH_LIMIT;
  std::string longest = home_;
  while (LIMIT - longest.size() > 203) longest += "/" + std::string(200, 'k');
  longest += "/" + std::string(LIMIT - longest.size() - 2, 'k') + "/";
  ASSERT_EQ(longest.size(), LIMIT);
  const std::string too_long = longest + "z/";
  const std::string long_name = home_ + "/" + std::string(256, 'n');
  const std::string box =
      "box: Qel: Ścieżka folderu programu jest za długa (najwyżej 4022 B, nazwa folderu 255 B).\n";

  for (const std::string& home : {too_long, long_name}) {
    Program p;
    p.start(home);
    EXPECT_EQ(p.finish(), 1) << p.output;
    EXPECT_EQ(p.output, box);
  }
  EXPECT_NE(access(longest.substr(0, home_.size() + 202).c_str(), F_OK), 0) << "nothing was made";

  Program p;
  p.start(longest);
  p.send("quit");
  EXPECT_EQ(p.finish(), 0) << p.output;
  EXPECT_EQ(p.output.find("box:"), std::string::npos) << p.output;
  EXPECT_NE(read_whole(longest + "registry.reg").find("\"hWnd\"=dword:00000000"), std::string::npos);
  for (const char* f : {"QELset.cfg", "sserver.nfo", "PWWal.dat"})
    EXPECT_EQ(access((longest + "QEL data/" + f).c_str(), F_OK), 0) << f;
}

// A full disk and a read-only home, on a real small tmpfs: every file that cannot be saved is told
// once, by name and reason, the other files are still tried, and the old lists stay as they were.
TEST_F(HeadlessProgram, SavesThatFailAreToldAndKeepTheOldFiles) {
  struct Row {
    const char* what;
    bool read_only;  // else the disk is filled
    const char* reason;
  } rows[] = {{"full", false, "brak miejsca na dysku."}, {"read-only", true, "system plików tylko do odczytu."}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string home = home_ + "/" + r.what;
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    if (mount("tarvik-test", home.c_str(), "tmpfs", 0, "size=512k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
      std::string path;
      ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{home};
    const std::string data = home + "/QEL data";
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    write_lists(data);
    const std::string watch_before = read_whole(data + "/PWWal.dat");

    // A file system with files open for writing (the instance lock) cannot become read-only: the
    // home is read-only from the start, the full one fills while the program runs.
    if (r.read_only) {
      ASSERT_EQ(mount(nullptr, home.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }
    Program p;
    p.start(home);
    ASSERT_TRUE(p.wait_for_output("status: Rozłączony.\n")) << p.output;
    if (!r.read_only) {
      const std::string filler(4096, 'f');
      FILE* f = std::fopen((home + "/filler").c_str(), "wb");
      ASSERT_NE(f, nullptr);
      while (std::fwrite(filler.data(), 1, filler.size(), f) == filler.size() && std::fflush(f) == 0) {
      }
      std::fclose(f);
    }
    p.send("watch KGHM");
    p.send("quit");
    EXPECT_EQ(p.finish(), 0) << p.output;
    for (const char* file : {"QELset.cfg", "sserver.nfo", "PWWal.dat", "PWIns.dat", "registry.reg"})
      EXPECT_EQ(count_of(p.output, std::string("box: Qel v2.15: Nie zapisano pliku ") + file + ": " + r.reason + "\n"), 1)
          << file << "\n" << p.output;
    EXPECT_EQ(read_whole(data + "/PWWal.dat"), watch_before) << "the old list is kept whole";
  }
}

// One line of the registry that does not parse: the others keep their values through a start and a
// quit, the line is noted in the trace folder and gone from the rewritten file.
TEST_F(HeadlessProgram, RegistryLineThatDoesNotParseCostsOnlyItself) {
  write_whole(home_ + "/registry.reg",
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Qobline\\Tarvik\\Setting]\n"
              "\"bAutonet\"=dword:00000000\n\"hWnd\"=dword:zz\n\"GatewayPort\"=dword:000004d2\n"
              "\"bWykresBLACK\"=dword:00000000\n\"Zoom\"=dword:00000003\n");
  Program p;
  p.start(home_);
  ASSERT_TRUE(p.wait_for_output("status: Rozłączony.\n")) << p.output;
  p.send("quit");
  EXPECT_EQ(p.finish(), 0) << p.output;
  const std::string registry = read_whole(home_ + "/registry.reg");
  for (const char* line : {"\"GatewayPort\"=dword:000004d2\n", "\"bWykresBLACK\"=dword:00000000\n",
                           "\"Zoom\"=dword:00000003\n", "\"bAutonet\"=dword:00000000\n", "\"hWnd\"=dword:00000000\n"})
    EXPECT_NE(registry.find(line), std::string::npos) << line << registry;
  EXPECT_EQ(registry.find("zz"), std::string::npos) << registry;
  const std::string log = read_whole(home_ + "/DEBUG/registry-skipped.log");
  EXPECT_NE(log.find("registry.reg skipped line 5 (value): \"hWnd\"=dword:zz\n"), std::string::npos) << log;
}

// Temporaries left by a save cut short: those of a process that is gone are removed at start, one
// of a live process stays.
TEST_F(HeadlessProgram, StaleTemporariesOfDeadProcessesGoAtStart) {
  const pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::string stale_home = home_ + "/.tarvik-" + std::to_string(dead) + "-0.tmp";
  const std::string stale_data = data_ + "/.tarvik-" + std::to_string(dead) + "-7.tmp";
  const std::string live = data_ + "/.tarvik-" + std::to_string(getpid()) + "-1.tmp";
  for (const std::string& path : {stale_home, stale_data, live}) write_whole(path, "half a save");
  write_registry(false, 1);
  Program p;
  p.start(home_);
  ASSERT_TRUE(p.wait_for_output("status: Rozłączony.\n")) << p.output;
  EXPECT_NE(access(stale_home.c_str(), F_OK), 0);
  EXPECT_NE(access(stale_data.c_str(), F_OK), 0);
  EXPECT_EQ(access(live.c_str(), F_OK), 0);
  p.send("quit");
  EXPECT_EQ(p.finish(), 0) << p.output;
}

// A FIFO in place of a data file or the registry: the start does not wait for a writer, the file
// reads as missing, the save at exit refuses to replace the FIFO and says so.
TEST_F(HeadlessProgram, FifoInPlaceOfAFileDoesNotHoldTheStart) {
  int row = 0;
  for (const char* name : {"QEL data/QELset.cfg", "QEL data/sserver.nfo", "QEL data/PWWal.dat",
                           "QEL data/PWIns.dat", "registry.reg"}) {
    SCOPED_TRACE(name);
    const std::string home = home_ + "/fifo" + std::to_string(row++);
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((home + "/QEL data").c_str(), 0755), 0);
    const std::string fifo = home + "/" + name;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    Program p;
    p.start(home);
    // The watchdog is generous: a start that hangs never gets there at all.
    EXPECT_TRUE(p.wait_for_output("status: Rozłączony.\n", 20000)) << p.output;
    p.send("quit");
    EXPECT_EQ(p.finish(), 0) << p.output;
    const std::string file = std::string(name).substr(std::string(name).rfind('/') + 1);
    EXPECT_EQ(count_of(p.output, "box: Qel v2.15: Nie zapisano pliku " + file +
                                     ": w jego miejscu nie ma zwykłego pliku.\n"),
              1)
        << p.output;
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
}

}  // namespace

// The watch list's file with the run-time fields of every slot zeroed: flash markers fade with the
// clock and the store's clock stamps are the wall clock, so only what the frames set is compared.
std::string watch_file_without_clock(std::string image) {
  constexpr size_t SLOT = 212;
  for (size_t at = 0; at + SLOT <= image.size(); at += SLOT) {
    std::memset(&image[at + 130], 0, 2 + 30);  // row and price markers, book markers
    std::memset(&image[at + 188], 0, 4);       // last_store_clock
    std::memset(&image[at + 172], 0, 4);       // trades_capacity: the growth steps may differ
  }
  return image;
}

// A live session against quote-sim recorded with --record; the recording replayed with --replay
// --speed 0, and served by quote-sim to a live client: the saved lists come out the same, the
// recording holds no password, and a cut recording plays up to the cut and says where.
TEST_F(HeadlessProgram, RecordedSessionReplaysToTheSameLists) {
  start_sim();
  SimInstrumentInfo info;
  ASSERT_EQ(quote_sim_instrument(sim_, 3, &info), 0);
  const unsigned gateway = quote_sim_port(sim_, SimPort::gateway1), server = quote_sim_port(sim_, SimPort::server);
  write_registry(true, gateway, server);
  write_server_settings(1);
  {  // the starting state of every run: the list known and one instrument watched
    Program p;
    p.start(home_);
    ASSERT_TRUE(p.wait_for_output("status: Inicjalizacja danych...\n")) << p.output;
    ASSERT_TRUE(p.wait_for_output("status: Połączony")) << p.output;
    p.send(std::string("watch ") + info.code);
    p.send("quit");
    ASSERT_EQ(p.finish(), 0) << p.output;
  }
  const std::string start = home_ + "/start";
  ASSERT_EQ(std::system(("cp -a '" + data_ + "' '" + start + "'").c_str()), 0);
  auto fresh_data = [&] {
    ASSERT_EQ(std::system(("rm -rf '" + data_ + "' && cp -a '" + start + "' '" + data_ + "'").c_str()), 0);
  };

  const std::string recording = home_ + "/session.rec";
  write_server_settings(1);  // the first run took the password out of the file
  {
    Program p;
    p.start(home_, {"--record", recording});
    ASSERT_TRUE(p.wait_for_output("status: Połączony")) << p.output;
    p.send("wait 4");
    p.send("quit");
    ASSERT_EQ(p.finish(), 0) << p.output;
  }
  const std::string live_ins = read_whole(data_ + "/PWIns.dat"), live_wal = read_whole(data_ + "/PWWal.dat");
  const std::string rec = read_whole(recording);
  ASSERT_GT(rec.size(), 1000u);
  EXPECT_EQ(rec.compare(0, 8, "QSIMREC1"), 0);
  EXPECT_EQ(rec.find(PASSWORD), std::string::npos) << "only what the server sent is recorded";

  // Replayed at once, with no network: the gateways point nowhere.
  fresh_data();
  write_registry(true, 1, 1);
  {
    Program p;
    p.start(home_, {"--replay", recording, "--speed", "0"});
    ASSERT_TRUE(p.wait_for_output("status: Koniec nagrania (ramek: ")) << p.output;
    EXPECT_NE(p.output.find("status: Odtwarzanie "), std::string::npos) << p.output;
    p.send("quit");
    ASSERT_EQ(p.finish(), 0) << p.output;
    EXPECT_EQ(p.output.find("Łączy z"), std::string::npos) << "no connection was tried\n" << p.output;
  }
  EXPECT_TRUE(read_whole(data_ + "/PWIns.dat") == live_ins) << "the instrument list with every quote";
  EXPECT_EQ(watch_file_without_clock(read_whole(data_ + "/PWWal.dat")), watch_file_without_clock(live_wal));

  // The same recording served by quote-sim to a live client.
  quote_sim_stop(sim_);
  sim_ = nullptr;
  start_sim(recording.c_str());
  fresh_data();
  write_registry(true, quote_sim_port(sim_, SimPort::gateway1), quote_sim_port(sim_, SimPort::server));
  write_server_settings(1);
  {
    Program p;
    p.start(home_);
    ASSERT_TRUE(p.wait_for_output("status: Połączony")) << p.output;
    p.send("wait 2");
    p.send("quit");
    ASSERT_EQ(p.finish(), 0) << p.output;
  }
  EXPECT_TRUE(read_whole(data_ + "/PWIns.dat") == live_ins) << "served by quote-sim";
  EXPECT_EQ(watch_file_without_clock(read_whole(data_ + "/PWWal.dat")), watch_file_without_clock(live_wal));

  // Cut in the middle of a frame: played up to the cut, which the status line names.
  const size_t cut = rec.size() - 5;
  FILE* f = std::fopen((home_ + "/cut.rec").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(rec.data(), 1, cut, f), cut);
  std::fclose(f);
  fresh_data();
  write_registry(true, 1, 1);
  {
    Program p;
    p.start(home_, {"--replay", home_ + "/cut.rec", "--speed", "0"});
    ASSERT_TRUE(p.wait_for_output("status: Nagranie uszkodzone, zatrzymane w bajcie ")) << p.output;
    p.send("quit");
    ASSERT_EQ(p.finish(), 0) << p.output;
  }
}

// ---- a replay shows what the live session showed ----

// A market that trades at once and falls silent six seconds after each login, so a session's views
// stop changing and can be compared: the history a view asks for and the live trades after it are
// all in by then.
class RecordedViews : public HeadlessProgram {
 protected:
  void SetUp() override {
    HeadlessProgram::SetUp();
    sim_config_.pre_open_s = 1;
    sim_config_.opening_s = 1;
    sim_config_.trade_rate = 3.0;
    sim_config_.faults.silent_after_s = 6;
    sim_config_.compression = SimCompression::none;  // a frame a message: the first one can be read
    start_sim();
    // Two of the busiest shares watched, the list known: the state every run starts from.
    std::vector<std::string> codes;
    for (int i = 0; codes.size() < 2 && i < quote_sim_instrument_count(sim_); ++i) {
      SimInstrumentInfo info;
      ASSERT_EQ(quote_sim_instrument(sim_, i, &info), 0);
      if (std::strcmp(info.group, "01A") == 0) codes.push_back(info.code);
    }
    ASSERT_EQ(codes.size(), 2u);
    write_live_settings();
    Program p;
    p.start(home_);
    ASSERT_TRUE(p.wait_for_output("status: Inicjalizacja danych...\n")) << p.output;
    for (const std::string& code : codes) p.send("watch " + code);
    p.send("quit");
    ASSERT_EQ(p.finish(), 0) << p.output;
    ASSERT_EQ(std::system(("cp -a '" + data_ + "' '" + home_ + "/start'").c_str()), 0);
  }

  void write_live_settings() {
    write_registry(true, quote_sim_port(sim_, SimPort::gateway1), quote_sim_port(sim_, SimPort::server));
    write_server_settings(1);  // a run takes the password out of the file
  }

  // The data folder as every run starts from it; the gateways point nowhere for a replay.
  void fresh_start(bool live) {
    ASSERT_EQ(std::system(("rm -rf '" + data_ + "' && cp -a '" + home_ + "/start' '" + data_ + "'").c_str()), 0);
    if (live)
      write_live_settings();
    else
      write_registry(true, 1, 1);
  }

  // The first row shown in the transaction list, so that its history is asked for.
  static void show_trades(Program& p) {
    p.send("select 0");
    p.send("view 2");
  }

  // Snapshots of the four views into folder/view0.png .. view3.png, then quit.
  void snapshot_views_and_quit(Program& p, const std::string& folder) {
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (int view = 0; view < 4; ++view) {
      p.send("view " + std::to_string(view));
      p.send("snapshot " + folder + "/view" + std::to_string(view) + ".png");
    }
    p.send("quit");
    ASSERT_EQ(p.finish(30000), 0) << p.output;
  }

  // The recording replayed at speed, its views snapshotted into folder.
  void replay_views(const std::string& recording, const char* speed, const std::string& folder) {
    fresh_start(false);
    Program p;
    p.start(home_, {"--replay", recording, "--speed", speed});
    show_trades(p);
    ASSERT_TRUE(p.wait_for_output("status: Koniec nagrania (ramek: ", 30000)) << p.output;
    p.send("wait 2");  // the change markers fade as they did in the silence of the live session
    snapshot_views_and_quit(p, folder);
  }

  static void expect_same_views(const std::string& live, const std::string& replayed) {
    for (int view = 0; view < 4; ++view) {
      const std::string name = "/view" + std::to_string(view) + ".png";
      const std::string a = read_whole(live + name), b = read_whole(replayed + name);
      EXPECT_FALSE(a.empty()) << live + name;
      EXPECT_TRUE(a == b) << "view " << view << " differs: " << live + name << " and " << replayed + name;
    }
  }

  // The body of the recording's first frame, "" when it has none.
  static std::string first_frame_body(const std::string& recording) {
    const std::string rec = read_whole(recording);
    if (rec.size() < 8 + 12 + 6) return "";
    const unsigned char* head = reinterpret_cast<const unsigned char*>(rec.data()) + 8;
    const size_t length = head[8] | head[9] << 8 | head[10] << 16 | static_cast<size_t>(head[11]) << 24;
    return rec.substr(8 + 12 + 6, length < 6 ? 0 : length - 6);
  }
};

// A session recorded from the start with --record: its history download and the live trades after
// it replay with --replay to the same four views, as fast as possible and at the recorded pace.
TEST_F(RecordedViews, RecordingFromTheStartReplaysToTheSameViews) {
  const std::string recording = home_ + "/session.rec";
  fresh_start(true);
  {
    Program p;
    p.start(home_, {"--record", recording});
    ASSERT_TRUE(p.wait_for_output("status: Połączony")) << p.output;
    show_trades(p);
    p.send("wait 9");
    snapshot_views_and_quit(p, home_ + "/live");
  }
  ASSERT_EQ(first_frame_body(recording).rfind("AH,1", 0), 0u);
  for (const char* speed : {"0", "1"}) {
    SCOPED_TRACE(std::string("speed ") + speed);
    const std::string folder = home_ + "/replay" + speed;
    replay_views(recording, speed, folder);
    expect_same_views(home_ + "/live", folder);
  }
}

// "Nagrywanie sesji" switched on during a connection, whose history was downloaded already: the
// recording begins with the next connection, which the box offers at once, and replays to the
// views the live session ended with. Switched off before that connection, it leaves no file.
TEST_F(RecordedViews, RecordingSwitchedOnMidSessionReplaysToTheSameViews) {
  const std::string recording = home_ + "/mid.rec", unused = home_ + "/unused.rec";
  fresh_start(true);
  {
    Program p;
    p.start(home_);
    ASSERT_TRUE(p.wait_for_output("status: Połączony")) << p.output;
    show_trades(p);
    p.send("wait 3");
    // On and off with no new connection between.
    p.send("file " + unused);
    p.send("answer no");
    p.send("command 395");
    p.send("command 395");
    ASSERT_TRUE(p.wait_for_output("box: Qel v2.15: Nic nie nagrano: nie było nowego połączenia. Plik nagrania usunięto.\n"))
        << p.output;
    EXPECT_NE(p.output.find("box: Qel v2.15: Nagrywanie zacznie się od następnego połączenia, aby nagranie dało się "
                            "odtworzyć. Połączyć ponownie teraz?\n"),
              std::string::npos)
        << p.output;
    EXPECT_NE(access(unused.c_str(), F_OK), 0) << "a recording of nothing is not left behind";
    // On again, and the new connection at once.
    p.send("file " + recording);
    p.send("answer yes");
    p.send("command 395");
    ASSERT_TRUE(p.wait_for_output("status: Rozłączony\n")) << p.output;
    p.send("wait 9");
    snapshot_views_and_quit(p, home_ + "/live");
  }
  ASSERT_EQ(first_frame_body(recording).rfind("AH,1", 0), 0u) << "begins with the login answer";
  replay_views(recording, "0", home_ + "/replay");
  expect_same_views(home_ + "/live", home_ + "/replay");
}


// Five simulated trading days around a weekend, each watched to its close, then charted over
// "5 dni": the days the history kept join today's trades on one axis, divided by a line a day,
// labelled by dates, the weekend left out.
TEST_F(HeadlessProgram, FiveSimulatedDaysChartAsFiveDays) {
  sim_config_.seed = 3;
  short_day(4);
  sim_config_.message_every_s = 0;
  const uint32_t days[] = {20081217, 20081218, 20081219, 20081222, 20081223};  // over a weekend
  for (uint32_t day : days) {
    SCOPED_TRACE(day);
    sim_config_.date = day;
    start_sim();
    SimInstrumentInfo info;  // the first share of the list: an index has no volumes to draw
    for (int i = 0; quote_sim_instrument(sim_, i, &info) == 0 && std::strcmp(info.group, "01A") != 0; ++i) {
    }
    ASSERT_STREQ(info.group, "01A");
    Program p;
    watch_to_the_close(p, info.code);
    if (HasFatalFailure()) return;
    if (day == days[4]) {
      p.send("view 3");
      p.send("command 481");  // "Okres ▸ 5 dni"
      p.send("snapshot " + home_ + "/five_days_240.png");
      p.send("panes on 1280 800");
      p.send("snapshot " + home_ + "/five_days_1280.png 3");
    }
    p.send("quit");
    ASSERT_EQ(p.finish(), 0) << p.output;
    quote_sim_stop(sim_);
    sim_ = nullptr;
  }
  for (const char* name : {"five_days_240", "five_days_1280"}) {
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    ASSERT_EQ(read_png_rgb((home_ + "/" + name + ".png").c_str(), &rgb, &w, &h), 0) << name;
    EXPECT_TRUE(matches_golden(TARVIK_SOURCE_DIR "/tests/chart/golden", name, rgb.data(), w, h));
  }
}
