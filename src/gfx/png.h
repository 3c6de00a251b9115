// SPDX-License-Identifier: GPL-3.0-or-later
// PNG files of pixel images and of the surface: snapshots of the program and golden images of tests.
#pragma once

#include <cstdint>
#include <vector>

// Writes width × height 8-bit RGB pixels (top row first, rows width × 3 bytes apart). 0 or -1.
[[nodiscard]] int write_png_rgb(const char* path, const uint8_t* rgb, int width, int height);
// Reads any PNG as 8-bit RGB, top row first (alpha is composed over black). 0 or -1.
[[nodiscard]] int read_png_rgb(const char* path, std::vector<uint8_t>* rgb, int* width, int* height);
// The visible part of the surface (visible_width × surface_height) as RGB, top row first;
// empty without a surface.
void surface_to_rgb(std::vector<uint8_t>* rgb, int* width, int* height);
// Writes the visible part of the surface. 0, or -1 without a surface or when the file fails.
[[nodiscard]] int write_surface_png(const char* path);
