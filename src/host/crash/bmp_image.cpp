#include "host/crash/bmp_image.h"

#include "host/files/byte_order.h"

namespace Brel {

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
  StoreU32(h + 2, std::uint32_t(kBmpHeaderSize + imageSize));
  StoreU32(h + 10, kBmpHeaderSize);
  StoreU32(h + 14, 40);
  StoreU32(h + 18, width);
  StoreU32(h + 22, height);
  StoreU16(h + 26, 1);
  StoreU16(h + 28, 32);
  StoreU32(h + 30, 3);
  StoreU32(h + 34, std::uint32_t(imageSize));
  StoreU32(h + 54, 0x00FF0000);
  StoreU32(h + 58, 0x0000FF00);
  StoreU32(h + 62, 0x000000FF);
  return header;
}

}  // namespace Brel
