// SPDX-License-Identifier: GPL-3.0-or-later
// The embedded resources: the font tables' exact bitmap layout, their glyphs' widths, and the banner.
// Header fields are read as values (unary +): they are unaligned members of packed records.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/font.h"
#include "gfx/resource.h"

namespace {

// Looks up embedded bitmaps by number or by name and checks their raw bytes against fixed sizes,
// header values and pixel positions. A missing entry or a wrong size ends the test through ASSERT
// before any header is copied, so the later reads rely on those checks.
TEST(Resources, FontTablesHaveTheirExactBitmapLayout) {
  struct Case {
    int number;
    uint32_t size;
    int32_t height;
    uint16_t bits;
    uint32_t offset;
    uint32_t colours;
  };
  // Each size is the pixel offset plus the rows: 62 + 208 * 32 = 6718 at 1 bit, 118 + 384 * 128 =
  // 49270 at 4 bits. The offset is 14 + 40 header bytes plus 4 per palette colour.
  const Case cases[] = {
      {191, 6718, 208, 1, 62, 2}, {200, 6718, 208, 1, 62, 2}, {199, 6718, 208, 1, 62, 2},
      {209, 6718, 208, 1, 62, 2}, {210, 49270, 384, 4, 118, 16},
  };
  for (const Case& c : cases) {
    const Resource* r = find_resource(c.number);
    ASSERT_NE(r, nullptr) << c.number;
    ASSERT_EQ(r->size, c.size) << c.number;
    const uint8_t* data = load_resource(r);
    ASSERT_NE(data, nullptr);
    BmpFileHeader file;
    BmpInfoHeader info;
    std::memcpy(&file, data, sizeof file);
    // The info header starts at byte 14, which is not a multiple of 4, so it is copied out instead
    // of read in place.
    std::memcpy(&info, data + 14, sizeof info);
    EXPECT_EQ(std::memcmp(file.magic, "BM", 2), 0);
    EXPECT_EQ(+file.file_size, c.size);
    EXPECT_EQ(+file.reserved1 | file.reserved2, 0);
    EXPECT_EQ(+file.bits_offset, c.offset);
    EXPECT_EQ(+info.size, 40u);
    EXPECT_EQ(+info.width, 256);
    EXPECT_EQ(+info.height, c.height);
    EXPECT_EQ(+info.planes, 1);
    EXPECT_EQ(+info.bit_count, c.bits);
    EXPECT_EQ(+info.compression, 0u);
    EXPECT_EQ(+info.image_size, c.size - c.offset);
    EXPECT_EQ(+info.x_pixels_per_metre | info.y_pixels_per_metre, 0);
    EXPECT_EQ(+info.colours_used, c.colours);
    EXPECT_EQ(+info.colours_important, c.colours);
    if (c.bits == 1) {
      const uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};  // black, then white
      EXPECT_EQ(std::memcmp(data + 54, palette, 8), 0) << c.number;
    }
  }
}

// Only the first width columns of a cell are drawn, so ink beyond them would be lost.
TEST(Resources, GlyphInkStaysWithinTheWidths) {
  struct Case {
    int number;
    const uint8_t* widths;
  };
  const Case cases[] = {{191, width_table_8}, {209, width_table_8c}};
  for (const Case& c : cases) {
    const uint8_t* image = load_resource(find_resource(c.number));
    ASSERT_NE(image, nullptr);
    int inked_cells = 0;
    for (int code = 0; code < 256; ++code) {
      bool inked = false;
      for (int k = 0; k < GLYPH_CELL_HEIGHT; ++k) {
        // Rows are stored bottom up, 32 bytes each, and a cell is 2 bytes wide and 13 rows high.
        // Code 65 is in cell row 4, column 1, so its top line is row 207 - 52 = 155, at byte 62 +
        // 4960 + 2 = 5024.
        const uint8_t* p = image + 62 + (207 - (code / 16) * 13 - k) * 32 + 2 * (code % 16);
        for (int i = 0; i < 16; ++i) {
          // A clear bit is ink, as palette entry 0 is black; the highest bit is the leftmost
          // pixel.
          bool ink = !(p[i / 8] & (0x80 >> (i % 8)));
          EXPECT_FALSE(ink && i >= c.widths[code]) << "table " << c.number << " code " << code << " column " << i;
          inked |= ink;
        }
      }
      inked_cells += inked;
    }
    // A blank image would pass the width check, having no ink to misplace.
    EXPECT_GE(inked_cells, 200) << "the tables hold real glyphs";
  }
}

TEST(Resources, BannerIsA24BitBitmap) {
  const Resource* r = find_resource("BANNER");
  ASSERT_NE(r, nullptr);
  // A row is 160 * 3 = 480 bytes, already a multiple of 4, so no padding is added.
  ASSERT_EQ(r->size, 54u + 160u * 3u * 129u);
  BmpFileHeader file;
  BmpInfoHeader info;
  std::memcpy(&file, r->data, sizeof file);
  std::memcpy(&info, r->data + 14, sizeof info);
  EXPECT_EQ(std::memcmp(file.magic, "BM", 2), 0);
  EXPECT_EQ(+file.file_size, r->size);
  EXPECT_EQ(+file.bits_offset, 54u);
  EXPECT_EQ(+info.width, 160);
  EXPECT_EQ(+info.height, 129);
  EXPECT_EQ(+info.bit_count, 24);
  EXPECT_EQ(+info.compression, 0u);
}

TEST(Resources, UnknownOnesAreNotFound) {
  EXPECT_EQ(find_resource(1), nullptr);
  EXPECT_EQ(find_resource(0), nullptr);  // the banner has a name, not a number
  EXPECT_EQ(find_resource("NOPE"), nullptr);
  EXPECT_EQ(find_resource(static_cast<const char*>(nullptr)), nullptr);
  // Null passes through, so a failed lookup can be handed straight to load_resource, as the glyph
  // test does.
  EXPECT_EQ(load_resource(nullptr), nullptr);
}

}  // namespace
