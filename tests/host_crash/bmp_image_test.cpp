#include "host/crash/bmp_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "host_crash/bmp_file.h"

namespace {

TEST(BmpImageTest, TwoByTwoImageMatchesTheHandBuiltFile) {
  // Top row: blue, green; bottom row: red, white-ish with alpha 0x80. Bytes B, G, R, A.
  const std::uint8_t topDown[16] = {
      0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF,  // top row
      0x00, 0x00, 0xFF, 0xFF, 0xEE, 0xDD, 0xCC, 0x80,  // bottom row
  };
  const std::vector<std::uint8_t> expected = {
      'B',  'M',  86,   0,    0,    0,                                         // file size 70 + 16
      0,    0,    0,    0,                                                     // reserved
      70,   0,    0,    0,                                                     // pixel offset
      40,   0,    0,    0,                                                     // info size
      2,    0,    0,    0,                                                     // width
      2,    0,    0,    0,                                                     // height (bottom-up)
      1,    0,    32,   0,                                                     // planes, bits per pixel
      3,    0,    0,    0,                                                     // bit fields
      16,   0,    0,    0,                                                     // image size
      0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,  // resolution, palette counts
      0,    0,    0xFF, 0,                                                     // red mask
      0,    0xFF, 0,    0,                                                     // green mask
      0xFF, 0,    0,    0,                                                     // blue mask
      0,    0,    0,    0,                                                     // fourth mask
      0x00, 0x00, 0xFF, 0xFF, 0xEE, 0xDD, 0xCC, 0x80,                          // bottom row first
      0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF,
  };
  EXPECT_EQ(crash_test::BmpFile(topDown, 2, 2), expected);
}

TEST(BmpImageTest, RefusesSizesTheFormatCannotHold) {
  EXPECT_FALSE(Brel::EncodeBmpHeader(0, 1).has_value());
  EXPECT_FALSE(Brel::EncodeBmpHeader(1, 0).has_value());
  EXPECT_FALSE(Brel::EncodeBmpHeader(0x8000, 0x8000).has_value());  // 4 GiB of pixels
  EXPECT_FALSE(Brel::EncodeBmpHeader(0x80000000u, 1).has_value());  // negative as a signed width
  const auto largest = Brel::EncodeBmpHeader(0x7FFF, 0x7FFF);
  ASSERT_TRUE(largest.has_value());
  const std::uint32_t fileSize =
      (*largest)[2] | (*largest)[3] << 8 | (*largest)[4] << 16 | std::uint32_t((*largest)[5]) << 24;
  EXPECT_EQ(fileSize, 70u + 0x7FFFu * 0x7FFFu * 4u);
}

}  // namespace
