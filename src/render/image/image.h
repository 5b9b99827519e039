#pragma once

// Decoded pictures and palettes, as texture creation and the script classes take them.
//
// Brel::Image holds pixels from the "system" arena: 8 bits per pixel are palette indices, 16 ARGB1555,
// 24 and 32 both four bytes a pixel (B, G, R, A in memory). Before decoding, bitsPerPixel is the depth the
// caller asks for (0 decide from the file, 8 keep indices, 32 true colour).
//
// Every decoder checks each size field against the bytes the reader still holds, with overflow-checked
// arithmetic, before it reads; a file that fails a check decodes nothing. Decoders keep their scratch on
// their own stack or in their own buffers, so loads may run on several threads at once.

#include <cstdint>

namespace Brel {

class PackageReader;
class PackageSet;

// Largest width or height any decoder accepts.
constexpr std::uint32_t kMaxImageSide = 16384;

struct Palette {
  std::uint8_t depth = 16;  // 16 or 32; texture creation sets 32 when it had to expand to 32-bit texels
  std::uint16_t entries16[256] = {};  // ARGB1555, bit 15 alpha
  std::uint32_t entries32[256] = {};  // ARGB8888

  // A "BRPA" file, the colour table of an 8-bit BMP or the palette of an 8-bit PNG. `set` null: the
  // current package set.
  bool Load(const char* path, const PackageSet* set = nullptr);
};

struct RawPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;  // pixels per row
  std::uint8_t bitsPerPixel = 0;
  const void* pixels = nullptr;
};

class Image {
 public:
  Image() = default;
  ~Image() { Release(); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // Bytes a pixel takes in the buffer for a depth (1, 2, or 4 for 24 and 32).
  static std::uint32_t BytesPerPixel(std::uint8_t bitsPerPixel) {
    return bitsPerPixel < 24 ? bitsPerPixel / 8 : 4;
  }
  std::uint64_t BufferBytes() const {
    return static_cast<std::uint64_t>(stride) * height * BytesPerPixel(bitsPerPixel);
  }

  // Opens `path` (`set` null: the current package set) and tries the engine bitmap, BMP and PNG.
  bool Load(const char* path, const Palette* palette, const PackageSet* set = nullptr);
  // Tries the three decoders in order, moving the reader back when a signature does not match.
  bool Decode(PackageReader& reader, const Palette* palette);
  bool ReadEngineBitmap(PackageReader& reader);
  bool ReadBmp(PackageReader& reader, const Palette* palette);
  bool ReadPng(PackageReader& reader, const Palette* palette);

  // Releases the pixels, takes the picture's size and depth and copies its pixels.
  void CopyFrom(const RawPicture& picture);
  // A zeroed buffer of `bytes` from the "system" arena (the old one released); false when it cannot be had.
  bool Allocate(std::uint64_t bytes);
  void Release();

  std::uint8_t bitsPerPixel = 0;
  int x = 0;
  int y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;
  std::uint8_t* pixels = nullptr;
};

// Reads exactly `count` bytes; false (bytes unspecified) when the file ends first.
bool ReadExact(PackageReader& reader, void* destination, std::uint32_t count);
// Reads `length` bytes and compares them with `signature`; on a mismatch or a short file the reader goes
// back to where it stood and the result is false.
bool MatchSignature(PackageReader& reader, const char* signature, std::uint32_t length);
// Bytes between the read position and the end of the file.
std::uint32_t BytesRemaining(PackageReader& reader);

}  // namespace Brel
