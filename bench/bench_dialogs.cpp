// SPDX-License-Identifier: GPL-3.0-or-later
// The add dialog's costs: one refresh (bitmap, group and name filter, the list's ids) of 5 000 and
// 50 000 instruments with a three-key pattern on the keypad and with letters, and one paint of the
// list control at 240 × 200 with the typed text highlighted.
#include <benchmark/benchmark.h>

#include <string>

#include "dialogs/add_instrument.h"
#include "gfx/font.h"
#include "gfx/list_control.h"
#include "market/dispatch.h"
#include "market/instruments.h"
#include "market/quotes.h"
#include "frontends/headless/headless.h"
#include "platform/platform.h"
#include "util/settings.h"

namespace {

int not_ready() { return 0; }

void feed(const std::string& m) { process_frame(m.c_str(), static_cast<int>(m.size()), '1'); }

// count instruments with codes and names of mixed letters; groups in turn.
void serve(int count) {
  static const MarketHooks hooks = {.session_ready = not_ready};
  set_market_hooks(&hooks);
  static bool registered = false;
  if (!registered) {
    register_market_handlers();
    (void)load_lists();  // without a data folder: empty lists, ready for the server's
    registered = true;
  }
  static const char* const groups[] = {"01A", "01O", "01F", "00I", "01S", "X"};
  static const char* const words[] = {"Bank", "Polska", "Miedz", "Energia", "Budowa", "Handel", "Media", "Grupa"};
  feed("LS");
  for (int i = 0; i < count; ++i) {
    const std::string code = "I" + std::to_string(i * 7919 % 100000);
    const std::string name = std::string(words[i % 8]) + " " + words[(i / 8) % 8] + " SA " + std::to_string(i);
    feed("0L," + code + ",PL" + code + ",IB," + name + ",gpw," + groups[i % 6]);
  }
  feed("LE");
}

void BM_AddDialogRefresh(benchmark::State& state) {
  headless::install();
  headless::set_output(nullptr);
  serve(static_cast<int>(state.range(0)));
  // 0: keypad "226" (many matches, the cap ends the search early), 1: letters "BAN", 2: keypad
  // "999", which few names hold, so every name is searched.
  g_settings.bQwerty = state.range(1) == 1 ? 1 : 0;
  static AddInstrument dialog;
  group_dialog_open(&dialog);
  (void)group_dialog_soft_key(&dialog, IDOK);
  add_dialog_open(&dialog, 236, 200);
  const char* keys = state.range(1) == 1 ? "BAN" : state.range(1) == 2 ? "999" : "226";
  for (const char* k = keys; *k; ++k) list_key_down(&dialog.list, *k);
  add_dialog_tick(&dialog);
  for (auto _ : state) {
    add_dialog_refresh(&dialog);
    benchmark::DoNotOptimize(dialog.match_count);
  }
  state.counters["shown"] = dialog.match_count;
  add_instrument_end(&dialog);
  g_settings.bQwerty = 0;
}
BENCHMARK(BM_AddDialogRefresh)->Args({5000, 0})->Args({5000, 1})->Args({5000, 2})->Args({50000, 0})
    ->Args({50000, 1})->Args({50000, 2})
    ->Unit(benchmark::kMicrosecond);

void BM_ListPaint(benchmark::State& state) {
  headless::install();
  headless::set_output(nullptr);
  if (!load_font_tables()) {
    state.SkipWithError("no font tables");
    return;
  }
  serve(5000);
  resize_surface(nullptr, Rect{0, 0, 240, 200});
  static AddInstrument dialog;
  group_dialog_open(&dialog);
  (void)group_dialog_soft_key(&dialog, IDOK);
  add_dialog_open(&dialog, 236, 200);
  add_dialog_refresh(&dialog);
  list_key_down(&dialog.list, '2');
  list_key_down(&dialog.list, '2');
  for (auto _ : state) {
    add_dialog_paint_list(&dialog, Rect{2, 0, 238, 200});
    benchmark::ClobberMemory();
  }
  add_instrument_end(&dialog);
}
BENCHMARK(BM_ListPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
