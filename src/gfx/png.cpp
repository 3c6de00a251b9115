// SPDX-License-Identifier: GPL-3.0-or-later
// PNG reading and writing through libpng's simplified interface, and snapshots of the surface.
#include "gfx/png.h"

#include <png.h>

#include <cstring>

#include "gfx/surface.h"

// Moves tightly packed 8-bit RGB rows between memory and PNG files. A snapshot goes through
// surface_to_rgb, which strips row padding and the top byte of each pixel, and then through
// write_png_rgb. Reading sets the size only on success.
int write_png_rgb(const char* path, const uint8_t* rgb, int width, int height) {
  if (!path || !rgb || width <= 0 || height <= 0) return -1;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  int ok = png_image_write_to_file(&image, path, 0, rgb, width * 3, nullptr);
  png_image_free(&image);
  return ok ? 0 : -1;
}

int read_png_rgb(const char* path, std::vector<uint8_t>* rgb, int* width, int* height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return -1;
  image.format = PNG_FORMAT_RGB;
  // PNG_IMAGE_SIZE depends on the format, so the format must be set first.
  rgb->assign(PNG_IMAGE_SIZE(image), 0);
  png_color black = {0, 0, 0};
  // Row stride 0 means packed rows; black is the background for transparent pixels.
  if (!png_image_finish_read(&image, &black, rgb->data(), 0, nullptr)) {
    png_image_free(&image);
    rgb->clear();
    return -1;
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return 0;
}

void surface_to_rgb(std::vector<uint8_t>* rgb, int* width, int* height) {
  rgb->clear();
  *width = 0;
  *height = 0;
  // Reads the program's own surface, even while a painter has bound another.
  if (!surface.bits || surface.visible_width <= 0 || surface.surface_height <= 0) return;
  int w = surface.visible_width, h = surface.surface_height;
  rgb->resize(static_cast<size_t>(w) * h * 3);
  uint8_t* out = rgb->data();
  for (int y = 0; y < h; ++y) {
    // Rows advance by surface_width, not w: 5 visible columns occupy 8 stored pixels, and the last
    // 3 are skipped.
    const uint32_t* row = surface.bits + static_cast<size_t>(y) * static_cast<size_t>(surface.surface_width);
    for (int x = 0; x < w; ++x, out += 3) {
      // The cast keeps the low byte: 0xFFF7EFDE gives F7, EF, DE.
      out[0] = static_cast<uint8_t>(row[x] >> 16);
      out[1] = static_cast<uint8_t>(row[x] >> 8);
      out[2] = static_cast<uint8_t>(row[x]);
    }
  }
  *width = w;
  *height = h;
}

int write_surface_png(const char* path) {
  std::vector<uint8_t> rgb;
  int w, h;
  surface_to_rgb(&rgb, &w, &h);
  // An empty buffer is how surface_to_rgb reports that no surface exists.
  if (rgb.empty()) return -1;
  return write_png_rgb(path, rgb.data(), w, h);
}
