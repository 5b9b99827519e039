#include "platform/gpu/block_decompress.h"

#include <cstring>

namespace vemra::gpu {

namespace {

struct Rgb {
  int r, g, b;
};

Rgb Expand565(uint16_t c) {
  const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

Rgb Mix(Rgb a, int wa, Rgb b, int wb) {
  const int total = wa + wb;
  return {(a.r * wa + b.r * wb + total / 2) / total, (a.g * wa + b.g * wb + total / 2) / total,
          (a.b * wa + b.b * wb + total / 2) / total};
}

// Writes colour and alpha of all 16 texels; alpha is 255 except for BC1's transparent index.
void DecodeColour(const uint8_t* block, bool allowThreeColourMode, uint8_t* rgba) {
  const uint16_t c0 = uint16_t(block[0] | block[1] << 8);
  const uint16_t c1 = uint16_t(block[2] | block[3] << 8);
  const uint32_t indices =
      uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
  Rgb palette[4] = {Expand565(c0), Expand565(c1), {}, {}};
  bool transparentLast = false;
  if (c0 > c1 || !allowThreeColourMode) {
    palette[2] = Mix(palette[0], 2, palette[1], 1);
    palette[3] = Mix(palette[0], 1, palette[1], 2);
  } else {
    palette[2] = Mix(palette[0], 1, palette[1], 1);
    palette[3] = {0, 0, 0};
    transparentLast = true;
  }
  for (int i = 0; i < 16; ++i) {
    const uint32_t index = (indices >> (2 * i)) & 3;
    uint8_t* texel = rgba + 4 * i;
    texel[0] = uint8_t(palette[index].r);
    texel[1] = uint8_t(palette[index].g);
    texel[2] = uint8_t(palette[index].b);
    texel[3] = (transparentLast && index == 3) ? 0 : 255;
  }
}

}  // namespace

void DecodeBc1Block(const uint8_t* block, uint8_t* rgba) { DecodeColour(block, true, rgba); }

void DecodeBc2Block(const uint8_t* block, uint8_t* rgba) {
  DecodeColour(block + 8, false, rgba);
  for (int i = 0; i < 16; ++i) {
    const int nibble = (block[i / 2] >> (4 * (i % 2))) & 15;
    rgba[4 * i + 3] = uint8_t(nibble * 17);
  }
}

void DecodeBc3Block(const uint8_t* block, uint8_t* rgba) {
  DecodeColour(block + 8, false, rgba);
  const int a0 = block[0], a1 = block[1];
  int alpha[8] = {a0, a1};
  if (a0 > a1) {
    for (int k = 2; k < 8; ++k) alpha[k] = ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
  } else {
    for (int k = 2; k < 6; ++k) alpha[k] = ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
    alpha[6] = 0;
    alpha[7] = 255;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) rgba[4 * i + 3] = uint8_t(alpha[(bits >> (3 * i)) & 7]);
}

std::vector<uint8_t> DecompressBlocks(Format format, uint32_t width, uint32_t height, const void* data,
                                      uint32_t rowPitch) {
  std::vector<uint8_t> out(size_t(width) * height * 4);
  void (*decode)(const uint8_t*, uint8_t*) = format == Format::BC1_UNorm   ? DecodeBc1Block
                                             : format == Format::BC2_UNorm ? DecodeBc2Block
                                             : format == Format::BC3_UNorm ? DecodeBc3Block
                                                                           : nullptr;
  if (decode == nullptr || data == nullptr) return out;
  const uint32_t blockBytes = FormatBytes(format);
  if (rowPitch == 0) rowPitch = FormatRowBytes(format, width);
  const auto* src = static_cast<const uint8_t*>(data);
  uint8_t texels[64];
  for (uint32_t by = 0; by < FormatRowCount(format, height); ++by) {
    for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
      decode(src + size_t(by) * rowPitch + size_t(bx) * blockBytes, texels);
      // Blocks at the right and bottom edges may hang over the image; their extra texels are dropped.
      for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y) {
        const uint32_t count = (width - bx * 4) < 4 ? (width - bx * 4) : 4;
        std::memcpy(&out[(size_t(by * 4 + y) * width + bx * 4) * 4], texels + y * 16, count * 4);
      }
    }
  }
  return out;
}

}  // namespace vemra::gpu
