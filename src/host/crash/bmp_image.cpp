#include "host/crash/bmp_image.h"

namespace Brel {

namespace {

void PutU16(std::uint8_t* at, std::uint32_t value) {
  at[0] = std::uint8_t(value);
  at[1] = std::uint8_t(value >> 8);
}

void PutU32(std::uint8_t* at, std::uint32_t value) {
  PutU16(at, value & 0xFFFF);
  PutU16(at + 2, value >> 16);
}

}  // namespace

std::optional<std::array<std::uint8_t, kBmpHeaderSize>> EncodeBmpHeader(std::uint32_t width,
                                                                        std::uint32_t height) {
  // Width and height are signed 32-bit fields; the file size must fit 32 bits.
  constexpr std::uint64_t kMaxFileSize = 0xFFFFFFFFu;
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return std::nullopt;
  const std::uint64_t imageSize = std::uint64_t(width) * height * 4;
  if (imageSize > kMaxFileSize - kBmpHeaderSize) return std::nullopt;

  std::array<std::uint8_t, kBmpHeaderSize> header{};
  std::uint8_t* h = header.data();
  h[0] = 'B';
  h[1] = 'M';
  PutU32(h + 2, std::uint32_t(kBmpHeaderSize + imageSize));
  PutU32(h + 10, kBmpHeaderSize);
  PutU32(h + 14, 40);
  PutU32(h + 18, width);
  PutU32(h + 22, height);
  PutU16(h + 26, 1);
  PutU16(h + 28, 32);
  PutU32(h + 30, 3);
  PutU32(h + 34, std::uint32_t(imageSize));
  PutU32(h + 54, 0x00FF0000);
  PutU32(h + 58, 0x0000FF00);
  PutU32(h + 62, 0x000000FF);
  return header;
}

}  // namespace Brel
