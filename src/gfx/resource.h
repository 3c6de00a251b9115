// SPDX-License-Identifier: GPL-3.0-or-later
// The program's resources: the font tables and the splash banner, BMP file images compiled into the
// executable from res/ at build time, found by number or by name.
#pragma once

#include <cstddef>
#include <cstdint>

struct Resource {
  int number;           // resource number (the font tables: 191, 199, 200, 209, 210); 0 when named
  const char* name;     // resource name ("BANNER"); null when numbered
  const uint8_t* data;  // the file image; null when it cannot be loaded
  uint32_t size;        // bytes at data
};

// The resource with this number or name, or null when the program carries none.
const Resource* find_resource(int number);
const Resource* find_resource(const char* name);
// The bytes of a found resource, or null when it cannot be loaded. They stay for the process's life.
const uint8_t* load_resource(const Resource* resource);

// The table the build generates from res/ (every file that existed when the program was built).
extern const Resource embedded_resources[];
extern const int embedded_resource_count;

// Windows bitmap file images, as the resources carry them: little-endian, unaligned.
#pragma pack(push, 1)
struct BmpFileHeader {
  char magic[2];         // "BM"
  uint32_t file_size;    // bytes of the whole image
  uint16_t reserved1;    // 0
  uint16_t reserved2;    // 0
  uint32_t bits_offset;  // offset of the first pixel row from the start of the file
};
struct BmpInfoHeader {
  uint32_t size;               // 40
  int32_t width;               // pixels
  int32_t height;              // rows; positive: the bottom row is stored first
  uint16_t planes;             // 1
  uint16_t bit_count;          // bits a pixel: 1, 4 or 24 here
  uint32_t compression;        // 0: none
  uint32_t image_size;         // bytes of pixel rows
  int32_t x_pixels_per_metre;  // resolution, 0 when unstated
  int32_t y_pixels_per_metre;
  uint32_t colours_used;       // palette entries
  uint32_t colours_important;
};
#pragma pack(pop)
static_assert(sizeof(BmpFileHeader) == 14);
static_assert(sizeof(BmpInfoHeader) == 40);
static_assert(offsetof(BmpFileHeader, bits_offset) == 10);
static_assert(offsetof(BmpInfoHeader, image_size) == 20);
static_assert(offsetof(BmpInfoHeader, colours_important) == 36);
