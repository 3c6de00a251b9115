// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets of the data files share: a scratch folder, the headless host with its
// output off, a market that sends nowhere, and the input written as the file under test.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "frontends/headless/headless.h"
#include "market/instruments.h"
#include "market/link.h"

namespace fuzz_files {

// A new folder under /tmp named after tag, with its '/'; the headless host installed, silent.
inline std::string scratch_folder(const char* tag) {
  std::string pattern = std::string("/tmp/") + tag + "_XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  headless::install();
  headless::set_output(nullptr);
  return pattern + "/";
}

// The market's link and hooks: every message "sent", no status, no session.
inline void quiet_market() {
  static const MarketLink link = {[](const char*) { return 1; }, [](const char*) {}};
  static const MarketHooks hooks = {.session_ready = [] { return 0; }};
  set_market_link(&link);
  set_market_hooks(&hooks);
}

inline void write_input(const std::string& folder, const char* name, const uint8_t* data, size_t size) {
  const std::string path = folder + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

}  // namespace fuzz_files
