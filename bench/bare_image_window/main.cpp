// SPDX-License-Identifier: GPL-3.0-or-later
// The baseline of the window's benchmark: a bare Qt widget that does nothing but show one 32-bit
// image of its own size, repainted at a given rate, for a given time. What it costs is what Qt
// and the X server's showing cost, without intake, model or views.
//
//   bare_image_window WIDTH HEIGHT PAINTS_PER_SECOND SECONDS
//
// Prints "paints N" at its end.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

class ImageWidget : public QWidget {
 public:
  explicit ImageWidget(const QImage& image) : image_(image) { setAttribute(Qt::WA_OpaquePaintEvent); }
  long paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, image_);
    ++paints;
  }

 private:
  QImage image_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bare_image_window WIDTH HEIGHT PAINTS_PER_SECOND SECONDS\n");
    return 2;
  }
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
  const double rate = std::atof(argv[3]), seconds = std::atof(argv[4]);
  if (width <= 0 || height <= 0 || rate <= 0 || seconds <= 0) return 2;
  QApplication application(argc, argv);
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) row[x] = qRgb(x * 7 & 0xFF, y * 5 & 0xFF, (x ^ y) & 0xFF);
  }
  ImageWidget widget(image);
  widget.setFixedSize(width, height);
  widget.show();
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &widget, [&widget] { widget.update(); });
  tick.start(static_cast<int>(1000.0 / rate + 0.5));
  QTimer::singleShot(static_cast<int>(seconds * 1000), &application, &QCoreApplication::quit);
  application.exec();
  std::printf("paints %ld\n", widget.paints);
  return 0;
}
