// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing toolkit speed: clearing against a plain memset, glyphs per second, lines and discs.
#include <benchmark/benchmark.h>

#include <cstring>

#include "gfx/font.h"
#include "gfx/surface.h"
#include "frontends/headless/headless.h"
#include "platform/platform.h"

namespace {

void make_surface(int w, int h) {
  headless::install();
  headless::set_output(nullptr);
  resize_surface(nullptr, Rect{0, 0, w, h});
  surface.clip_rect = {0, 0, surface.surface_width, surface.surface_height};
}

size_t surface_bytes() { return static_cast<size_t>(surface.surface_width) * surface.surface_height * sizeof *surface.bits; }

void BM_ClearSurface(benchmark::State& state) {
  make_surface(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    surface.cleared = 0;  // the whole surface each time, as after a paint that drew on every row
    clear_surface(SURFACE_BACKGROUND);
    benchmark::DoNotOptimize(surface.bits);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(surface_bytes()));
}
BENCHMARK(BM_ClearSurface)->Args({240, 320})->Args({1920, 1080});

// The floor: the same bytes set to one value.
void BM_MemsetSurface(benchmark::State& state) {
  make_surface(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    std::memset(surface.bits, 0xDE, surface_bytes());
    benchmark::DoNotOptimize(surface.bits);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(surface_bytes()));
}
BENCHMARK(BM_MemsetSurface)->Args({240, 320})->Args({1920, 1080});

// A quote-table row of text in the bold style, line after line down a 240 × 320 surface.
void BM_DrawText(benchmark::State& state) {
  make_surface(240, 320);
  if (!load_font_tables()) {
    state.SkipWithError("no font tables");
    return;
  }
  select_text_style(STYLE_8C_BOLD);
  const char* row = "KGHM 123,45 +1,25% 12.345";
  const int glyphs = static_cast<int>(std::strlen(row));
  int y = 0;
  for (auto _ : state) {
    draw_text(row, 2, y, 0, 0, 0x000000);
    y = y >= 300 ? 0 : y + 14;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * glyphs);
}
BENCHMARK(BM_DrawText);

// Lines of every slope across a 240 × 320 surface; items are pixels plotted.
void BM_DrawLine(benchmark::State& state) {
  make_surface(240, 320);
  int64_t pixels = 0;
  int i = 0;
  for (auto _ : state) {
    int x0 = (i * 37) % 240, y0 = (i * 53) % 320, x1 = (i * 101 + 17) % 240, y1 = (i * 71 + 5) % 320;
    draw_line(x0, y0, x1, y1, 0x0000FF);
    int dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
    pixels += (dx > dy ? dx : dy) + 1;
    ++i;
  }
  state.SetItemsProcessed(pixels);
}
BENCHMARK(BM_DrawLine);

void BM_FillCircle(benchmark::State& state) {
  make_surface(240, 320);
  build_circle_table();
  int radius = static_cast<int>(state.range(0));
  int i = 0;
  for (auto _ : state) {
    fill_circle(20 + (i * 37) % 200, 20 + (i * 53) % 280, radius, 0x00A000);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FillCircle)->Arg(3)->Arg(6)->Arg(50);

}  // namespace

BENCHMARK_MAIN();
