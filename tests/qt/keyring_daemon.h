// SPDX-License-Identifier: GPL-3.0-or-later
// The real gnome-keyring on a test's private session bus (private_bus.h): started, restarted and
// ended by the test, on a throw-away home whose login keyring is created and unlocked with a
// throw-away password; and a stand-in for the desktop's prompter, the window the keyring puts up to
// unlock a locked keyring, which has no screen here. The stand-in holds the keyring's request as
// long as a person would think, then turns it down, which the keyring takes as a dismissed prompt.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "qt/private_bus.h"

namespace keyring_test {

inline bool daemon_installed() { return std::system("command -v gnome-keyring-daemon >/dev/null 2>&1") == 0; }

inline bool secret_service_owned() {
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

class KeyringDaemon {
 public:
  explicit KeyringDaemon(std::string home) : home_(std::move(home)) {}
  ~KeyringDaemon() { stop(); }

  // Starts the daemon in the foreground and waits until it owns the Secret Service's name.
  bool start() {
    const std::string run = home_ + "/run";
    if (std::system(("mkdir -p '" + run + "' && chmod 700 '" + run + "'").c_str()) != 0) return false;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("HOME=", 0) == 0 || v.rfind("XDG_", 0) == 0 || v.rfind("DISPLAY=", 0) == 0) continue;
      env.push_back(v);
    }
    env.push_back("HOME=" + home_);
    env.push_back("XDG_DATA_HOME=" + home_ + "/data");
    env.push_back("XDG_CONFIG_HOME=" + home_ + "/config");
    env.push_back("XDG_RUNTIME_DIR=" + run);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int in[2];
    if (pipe(in) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that is killed takes its daemon along
      dup2(in[0], 0);
      close(in[1]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      char* argv[] = {const_cast<char*>("gnome-keyring-daemon"), const_cast<char*>("--foreground"),
                      const_cast<char*>("--unlock"), const_cast<char*>("--components=secrets"), nullptr};
      execvpe(argv[0], argv, envp.data());
      _exit(127);
    }
    close(in[0]);
    const char password[] = "throwaway";
    (void)!write(in[1], password, sizeof password - 1);
    close(in[1]);
    return private_bus::pump_until(secret_service_owned, 10000);
  }

  // Ends the daemon and waits until its name is gone from the bus.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    private_bus::pump_until([] { return !secret_service_owned(); }, 5000);
  }

 private:
  std::string home_;
  pid_t pid_ = -1;
};

// Locks the keyring's default collection, as a screen lock or the keyring's own timeout does.
inline bool lock_default_collection() {
  QDBusMessage m = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
      QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
  m << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath("/org/freedesktop/secrets/collection/login")});
  return QDBusConnection::sessionBus().call(m, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

// The prompter's side of the keyring's unlock prompt, answering on its own thread.
class HeldPrompter : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
    if (m.member() != QLatin1String("BeginPrompting")) return false;
    int hold = 0;
    {
      std::lock_guard<std::mutex> guard(lock);
      ++requests_;
      hold = hold_ms_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(hold));
    connection.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                       QStringLiteral("no screen to prompt on")));
    return true;
  }
  // How long each request is held before it is turned down; the count of requests starts again.
  void hold(int ms) {
    std::lock_guard<std::mutex> guard(lock);
    hold_ms_ = ms;
    requests_ = 0;
  }
  // Prompts the keyring asked for.
  int requests() {
    std::lock_guard<std::mutex> guard(lock);
    return requests_;
  }

  // Also taken once the thread has ended, so that what it touched last is seen as done before
  // (the thread's end itself is not visible to the thread sanitizer through Qt).
  std::mutex lock;

 private:
  int hold_ms_ = 1000;
  int requests_ = 0;
};

class PrompterOnBus {
 public:
  PrompterOnBus()
      : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("prompter"))) {
    prompter_.moveToThread(&thread_);
    thread_.start();
    registered_ = bus_.isConnected() && bus_.registerService(QStringLiteral("org.gnome.keyring.SystemPrompter")) &&
                  bus_.registerVirtualObject(QStringLiteral("/org/gnome/keyring/Prompter"), &prompter_);
  }
  ~PrompterOnBus() {
    bus_.unregisterObject(QStringLiteral("/org/gnome/keyring/Prompter"));
    thread_.quit();
    thread_.wait();
    { std::lock_guard<std::mutex> guard(prompter_.lock); }
    QDBusConnection::disconnectFromBus(QStringLiteral("prompter"));
  }
  bool registered() const { return registered_; }
  HeldPrompter& prompter() { return prompter_; }

 private:
  QDBusConnection bus_;
  HeldPrompter prompter_;
  QThread thread_;
  bool registered_ = false;
};

}  // namespace keyring_test
