#pragma once

// Writers for the picture files the engine reads: PNG, BMP, DDS (BC1/BC3 with mips), the engine's own
// bitmap "BRBM" and palette "BRPA". A library, so tests and benchmarks make their files the way the
// tool does. Pictures come in as RGBA, 4 bytes a pixel, rows top first.

#include <cstdint>
#include <string>
#include <vector>

namespace vemra::assets {

using Bytes = std::vector<std::uint8_t>;

struct Rgba {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4: R, G, B, A

  Rgba() = default;
  Rgba(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4) {}
  std::uint8_t* At(std::uint32_t x, std::uint32_t y) {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
  const std::uint8_t* At(std::uint32_t x, std::uint32_t y) const {
    return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
  void Set(std::uint32_t x, std::uint32_t y, std::uint32_t rgba);  // 0xRRGGBBAA
};

enum class PngKind { Grey, Rgb, Rgba, Rgba16, Indexed };
struct PngOptions {
  PngKind kind = PngKind::Rgba;
  bool interlaced = false;
  // Indexed: the colours (RGB of each entry) and alphas come from the picture's distinct pixels, in
  // order of first appearance, at most 256. Rgb: a tRNS colour when set (0xRRGGBB).
  bool rgbKey = false;
  std::uint32_t keyColour = 0;
};
Bytes WritePng(const Rgba& picture, const PngOptions& options = {});

// 8-bit (indices into `palette`, 0xRRGGBB entries; `indices` one byte a pixel), 24-bit, or 32-bit with
// BI_BITFIELDS masks for B, G, R, A bytes. Rows bottom first, padded to 4 bytes.
Bytes WriteBmp24(const Rgba& picture);
Bytes WriteBmp32Bitfields(const Rgba& picture);
Bytes WriteBmp8(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& indices,
                const std::vector<std::uint32_t>& palette);

// bitsPerPixel 32: the picture as B, G, R, A; 8: `indices` (stride = width). Packed with zlib.
Bytes WriteBrbm32(const Rgba& picture, std::uint32_t stride);
Bytes WriteBrpa(const std::uint16_t entries16[256], const std::uint32_t entries32[256]);

enum class DdsFormat { Bc1, Bc3 };
// The full chain when `mips` is 0.
Bytes WriteDds(const Rgba& picture, DdsFormat format, std::uint32_t mips);
// One 4x4 block (16 RGBA pixels, rows first) into 8 (BC1) or 16 (BC3) bytes.
void EncodeBlock(const std::uint8_t rgba[64], DdsFormat format, std::uint8_t* out);
// Half the size (each side at least 1), averaging 2x2 pixels.
Rgba HalfSize(const Rgba& picture);

bool SaveFile(const std::string& path, const Bytes& bytes);

}  // namespace vemra::assets
