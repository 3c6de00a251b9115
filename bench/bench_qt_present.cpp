// Showing one painted surface in the window: Qt drawing the surface's 24-bit pixels (converted by
// Qt at every draw) against our one pass to 32-bit rows followed by a draw Qt takes as it is. The
// target stands in for the window's backing store (32-bit, as on X11 and Wayland).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <vector>

#include "platform/qt/qt_window.h"

namespace {

std::vector<uint8_t> surface_bits(int w, int h) {
  std::vector<uint8_t> bits(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  uint32_t seed = 12345;
  for (uint8_t& b : bits) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  return bits;
}

// Qt's way: the 24-bit rows as a QImage (already top-down, the kindest case), drawn by Qt.
void BM_DrawSurface24ByQt(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint8_t> bits = surface_bits(w, h);
  QImage target(w, h, QImage::Format_RGB32);
  for (auto _ : state) {
    QImage source(bits.data(), w, h, w * 3, QImage::Format_BGR888);
    QPainter p(&target);
    p.drawImage(0, 0, source);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

// Ours: the bottom-up 24-bit rows turned into 32-bit top-down rows once, then drawn.
void BM_ConvertTo32ThenDraw(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint8_t> bits = surface_bits(w, h);
  QImage frame;
  QImage target(w, h, QImage::Format_RGB32);
  for (auto _ : state) {
    surface_to_rgb32(bits.data(), w, h, w, &frame);
    QPainter p(&target);
    p.drawImage(0, 0, frame);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

// The conversion alone.
void BM_ConvertTo32(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  std::vector<uint8_t> bits = surface_bits(w, h);
  QImage frame;
  for (auto _ : state) {
    surface_to_rgb32(bits.data(), w, h, w, &frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

BENCHMARK(BM_DrawSurface24ByQt)->Args({320, 240})->Args({1280, 800});
BENCHMARK(BM_ConvertTo32ThenDraw)->Args({320, 240})->Args({1280, 800});
BENCHMARK(BM_ConvertTo32)->Args({320, 240})->Args({1280, 800});

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication application(argc, argv);
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
