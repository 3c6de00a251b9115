// SPDX-License-Identifier: GPL-3.0-or-later
// A scratch folder of one test, /tmp/tarvik-TAG-XXXXXX: made with its owner and removed, with all
// it holds, when the owner goes, so an assertion that ends a test early leaves nothing behind; and
// the bytes of a file written there.
//
//   TempFolder scratch_{"registry"};
//   std::string home_ = scratch_.path();  // empty when the folder could not be made
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

class TempFolder {
 public:
  explicit TempFolder(const char* tag) {
    std::string pattern = std::string("/tmp/tarvik-") + tag + "-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The whole content of a file; empty when it cannot be read.
inline std::string read_whole(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}
