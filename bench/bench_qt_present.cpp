// SPDX-License-Identifier: GPL-3.0-or-later
// Showing one painted surface in the window. The surface keeps 32-bit rows, top row first, in the
// layout the backing store takes (X11 and Wayland alike), so Qt draws them as they are. Beside it,
// the two ways a 24-bit surface would have to go: Qt converting it at every draw, or one pass of
// our own to 32-bit rows before the draw. The target stands in for the window's backing store.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> random_bytes(size_t n) {
  std::vector<uint8_t> bits(n);
  uint32_t seed = 12345;
  for (uint8_t& b : bits) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  return bits;
}

// Surface pixels: random colours, opaque as the surface stores them.
std::vector<uint32_t> opaque_pixels(int w, int h) {
  std::vector<uint8_t> bytes = random_bytes(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = 0xFF000000u | static_cast<uint32_t>(bytes[i * 4]) << 16 | static_cast<uint32_t>(bytes[i * 4 + 1]) << 8 | bytes[i * 4 + 2];
  return pixels;
}

// The surface as it is: 32-bit pixels wrapped without a copy, drawn by Qt at a point.
void BM_DrawSurface32(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint32_t> bits = opaque_pixels(w, h);
  QImage target(w, h, QImage::Format_RGB32);
  for (auto _ : state) {
    QImage frame(reinterpret_cast<const uchar*>(bits.data()), w, h, w * 4, QImage::Format_RGB32);
    QPainter p(&target);
    p.drawImage(0, 0, frame);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

// A 24-bit surface (top-down, the kindest case) drawn by Qt, which converts it at every draw.
void BM_DrawSurface24ByQt(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint8_t> bits = random_bytes(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  QImage target(w, h, QImage::Format_RGB32);
  for (auto _ : state) {
    QImage source(bits.data(), w, h, w * 3, QImage::Format_BGR888);
    QPainter p(&target);
    p.drawImage(0, 0, source);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

// A 24-bit bottom-up surface turned into 32-bit top-down rows by one pass of our own, then drawn.
void BM_ConvertSurface24ThenDraw(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint8_t> bits = random_bytes(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  QImage frame(w, h, QImage::Format_RGB32);
  QImage target(w, h, QImage::Format_RGB32);
  for (auto _ : state) {
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = bits.data() + static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) * 3;
      uint32_t* dst = reinterpret_cast<uint32_t*>(frame.scanLine(y));
      for (int x = 0; x < w; ++x, src += 3)
        dst[x] = 0xFF000000u | static_cast<uint32_t>(src[2]) << 16 | static_cast<uint32_t>(src[1]) << 8 | src[0];
    }
    QPainter p(&target);
    p.drawImage(0, 0, frame);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

BENCHMARK(BM_DrawSurface32)->Args({320, 240})->Args({1280, 800});
BENCHMARK(BM_DrawSurface24ByQt)->Args({320, 240})->Args({1280, 800});
BENCHMARK(BM_ConvertSurface24ThenDraw)->Args({320, 240})->Args({1280, 800});

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication application(argc, argv);
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
