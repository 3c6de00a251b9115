// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the named lists' file: the input becomes "Listy.txt" beside a watch list of a few
// instruments and is loaded. Whatever it held, every watched instrument is in some list and every
// list holds watched codes once each; a file that loads writes back as a file that loads to the
// same lists, and writes the same text again.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_files.h"
#include "market/dispatch.h"
#include "market/instruments.h"
#include "market/link.h"
#include "market/lock.h"
#include "market/watch_lists.h"
#include "frontends/headless/headless.h"
#include "util/file.h"

namespace {

const char* const WATCHED[] = {"KGHM", "PKOBP", "FW20", "EURPLN", "WIG20", "\xA3\xD3\x44\x8F"};

std::string g_folder;

void set_up() {
  g_folder = fuzz_files::scratch_folder("fuzz_lists");
  fuzz_files::quiet_market();
  for (const char* c : WATCHED) (void)add_watch_entry(c, c);
  set_data_folder(g_folder.c_str());
}

// The lists as one text, after checking what must hold of them whatever the file said.
std::string checked_lists() {
  MarketGuard guard(market_lock());
  watch_lists_sync();
  if (g_lists.count < 1 || g_lists.count > LIST_COUNT || g_lists.shown < 0 || g_lists.shown >= g_lists.count)
    std::abort();
  std::string out;
  for (int k = 0; k < g_lists.count; ++k) {
    const NamedList& l = g_lists.lists[k];
    if (!l.name[0] || std::strlen(l.name) > LIST_NAME_BYTES || l.count < 0 || l.count > WATCH_SLOTS) std::abort();
    out += std::string("[") + l.name + "]";
    for (int i = 0; i < l.count; ++i) {
      if (!find_watch_entry(l.codes[i])) std::abort();
      for (int j = 0; j < i; ++j)
        if (std::strcmp(l.codes[i], l.codes[j]) == 0) std::abort();
      out += std::string(" ") + l.codes[i];
    }
  }
  for (const char* c : WATCHED) {
    bool held = false;
    for (int k = 0; k < g_lists.count && !held; ++k) held = watch_list_holds(k, c);
    if (!held) std::abort();
  }
  return out;
}

std::string file_text() {
  std::string path = g_folder + LISTS_FILE;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) std::abort();
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (set_up(), true);
  (void)ready;
  fuzz_files::write_input(g_folder, LISTS_FILE, data, size);
  const int loaded = load_watch_lists();
  const std::string before = checked_lists();
  if (loaded != 0) {
    // Damage gives the first start's one list of the whole watch list.
    if (before.rfind("[Moje]", 0) != 0 || std::strchr(before.c_str() + 1, '[')) std::abort();
    ::unlink((g_folder + LISTS_FILE + ".bad").c_str());
    return 0;
  }
  if (save_watch_lists(true) != 0) std::abort();
  const std::string written = file_text();
  if (load_watch_lists() != 0 || checked_lists() != before) std::abort();
  if (save_watch_lists(true) != 0 || file_text() != written) std::abort();
  return 0;
}
