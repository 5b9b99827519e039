#pragma once

// The window image file the crash reporter must write for a picture given top row first: the header
// of host/crash/bmp_image.h, then the rows bottom-up.

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/crash/bmp_image.h"

namespace crash_test {

// `topDownBgra` holds width * height * 4 bytes; empty when the header refuses the size.
inline std::vector<std::uint8_t> BmpFile(const std::uint8_t* topDownBgra, std::uint32_t width,
                                         std::uint32_t height) {
  const auto header = Brel::EncodeBmpHeader(width, height);
  if (!header) return {};
  const std::size_t rowBytes = std::size_t(width) * 4;
  std::vector<std::uint8_t> file(header->begin(), header->end());
  file.resize(Brel::kBmpHeaderSize + rowBytes * height);
  std::uint8_t* out = file.data() + Brel::kBmpHeaderSize;
  for (std::uint32_t row = height; row-- > 0; out += rowBytes)
    std::memcpy(out, topDownBgra + row * rowBytes, rowBytes);
  return file;
}

}  // namespace crash_test
