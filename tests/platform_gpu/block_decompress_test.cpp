#include "platform/gpu/block_decompress.h"

#include <gtest/gtest.h>

#include <array>

namespace vemra::gpu {
namespace {

using Texel = std::array<int, 4>;

Texel texel(const uint8_t* rgba, int i) {
  return {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]};
}

// Colour endpoints: pure red (0xF800) and pure blue (0x001F); indices 0,1,2,3 in the first row, then
// every texel of the other rows takes index 1.
constexpr uint8_t kRedBlueIndices[4] = {0b11100100, 0b01010101, 0b01010101, 0b01010101};

TEST(BlockDecompress, Bc1FourColourMode) {
  const uint8_t block[8] = {
      0x00, 0xF8, 0x1F, 0x00, kRedBlueIndices[0], kRedBlueIndices[1], kRedBlueIndices[2], kRedBlueIndices[3]};
  uint8_t out[64];
  DecodeBc1Block(block, out);
  EXPECT_EQ(texel(out, 0), (Texel{255, 0, 0, 255}));
  EXPECT_EQ(texel(out, 1), (Texel{0, 0, 255, 255}));
  EXPECT_EQ(texel(out, 2), (Texel{170, 0, 85, 255}));  // 2/3 red + 1/3 blue
  EXPECT_EQ(texel(out, 3), (Texel{85, 0, 170, 255}));
  for (int i = 4; i < 16; ++i) EXPECT_EQ(texel(out, i), (Texel{0, 0, 255, 255})) << i;
}

TEST(BlockDecompress, Bc1ThreeColourModeHasTransparentBlack) {
  // colour0 (blue) <= colour1 (red): midpoint and transparent black.
  const uint8_t block[8] = {
      0x1F, 0x00, 0x00, 0xF8, kRedBlueIndices[0], kRedBlueIndices[1], kRedBlueIndices[2], kRedBlueIndices[3]};
  uint8_t out[64];
  DecodeBc1Block(block, out);
  EXPECT_EQ(texel(out, 0), (Texel{0, 0, 255, 255}));
  EXPECT_EQ(texel(out, 1), (Texel{255, 0, 0, 255}));
  EXPECT_EQ(texel(out, 2), (Texel{128, 0, 128, 255}));
  EXPECT_EQ(texel(out, 3), (Texel{0, 0, 0, 0}));
}

TEST(BlockDecompress, Bc2ExplicitAlphaAndAlwaysFourColours) {
  uint8_t block[16] = {0x10,
                       0x32,
                       0x54,
                       0x76,
                       0x98,
                       0xBA,
                       0xDC,
                       0xFE,  // alpha nibbles 0..15
                       0x1F,
                       0x00,
                       0x00,
                       0xF8,
                       kRedBlueIndices[0],
                       kRedBlueIndices[1],
                       kRedBlueIndices[2],
                       kRedBlueIndices[3]};
  uint8_t out[64];
  DecodeBc2Block(block, out);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[4 * i + 3], i * 17) << i;
  // colour0 <= colour1 would mean three colours in BC1; BC2 interpolates anyway.
  EXPECT_EQ(texel(out, 3), (Texel{170, 0, 85, 255 * 3 / 15}));
}

TEST(BlockDecompress, Bc3AlphaModes) {
  // Index i of texel i for the first 8 texels, index 7 after: bits 3i of a 48-bit little-endian word.
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= uint64_t(i < 8 ? i : 7) << (3 * i);
  auto make = [&](uint8_t a0, uint8_t a1, uint8_t* block) {
    block[0] = a0;
    block[1] = a1;
    for (int i = 0; i < 6; ++i) block[2 + i] = uint8_t(bits >> (8 * i));
    const uint8_t colour[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    std::copy(colour, colour + 8, block + 8);
  };
  struct Case {
    uint8_t a0, a1;
    std::array<int, 8> expected;
  } cases[] = {
      {210, 0, {210, 0, 180, 150, 120, 90, 60, 30}},  // eight values in sevenths
      {0, 200, {0, 200, 40, 80, 120, 160, 0, 255}},   // six values in fifths, then 0 and 255
  };
  for (const Case& c : cases) {
    uint8_t block[16];
    uint8_t out[64];
    make(c.a0, c.a1, block);
    DecodeBc3Block(block, out);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[4 * i + 3], c.expected[i]) << int(c.a0) << " texel " << i;
    EXPECT_EQ(out[4 * 15 + 3], c.expected[7]);
    EXPECT_EQ(texel(out, 0)[0], 255);
  }
}

TEST(BlockDecompress, ImageCropsEdgeBlocksAndHonoursRowPitch) {
  // A 5x5 BC1 image is 2x2 blocks; rows of blocks 24 bytes apart (8 bytes of padding).
  std::array<uint8_t, 48> data{};
  const uint8_t red[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
  const uint8_t blue[8] = {0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
  std::copy(red, red + 8, data.begin());
  std::copy(blue, blue + 8, data.begin() + 8);
  std::copy(blue, blue + 8, data.begin() + 24);
  std::copy(red, red + 8, data.begin() + 32);
  const std::vector<uint8_t> out = DecompressBlocks(Format::BC1_UNorm, 5, 5, data.data(), 24);
  ASSERT_EQ(out.size(), 5u * 5u * 4u);
  auto at = [&](int x, int y) { return texel(out.data(), y * 5 + x); };
  EXPECT_EQ(at(3, 3), (Texel{255, 0, 0, 255}));
  EXPECT_EQ(at(4, 3), (Texel{0, 0, 255, 255}));
  EXPECT_EQ(at(3, 4), (Texel{0, 0, 255, 255}));
  EXPECT_EQ(at(4, 4), (Texel{255, 0, 0, 255}));
}

}  // namespace
}  // namespace vemra::gpu
