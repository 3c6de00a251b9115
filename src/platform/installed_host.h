// SPDX-License-Identifier: GPL-3.0-or-later
// The keeper of an installed host or hook struct (the installation idiom is described at the top of
// platform/platform.h). It lives in util so that every layer, util itself included, can use it.
#pragma once

#include <atomic>

// Where an installed host or hook struct is kept, with the defaults that answer for it: what the
// owner of every host and hook struct holds (one per struct, a namespace-scope object).
template <typename Host>
class InstalledHost {
 public:
  constexpr explicit InstalledHost(const Host& defaults) : defaults_(defaults) {}
  // nullptr: the defaults again. UI thread, before the threads that call the host start.
  void install(const Host* host) { host_.store(host, std::memory_order_release); }
  // The installed host's member, or the default's when no host is installed or it leaves the
  // member null. Any thread.
  template <typename Member>
  Member operator()(Member Host::*member) const {
    const Host* host = host_.load(std::memory_order_acquire);
    Member m = host ? host->*member : nullptr;
    return m ? m : defaults_.*member;
  }

 private:
  const Host& defaults_;                    // complete: every member set
  std::atomic<const Host*> host_{nullptr};  // the installed host, nullptr for none
};
