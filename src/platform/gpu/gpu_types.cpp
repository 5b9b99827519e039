#include "platform/gpu/gpu_types.h"

#include <cstring>

namespace vemra::gpu {

uint32_t FormatBytes(Format format) {
  switch (format) {
    case Format::Unknown: return 0;
    case Format::R8G8B8A8_UNorm:
    case Format::B8G8R8A8_UNorm:
    case Format::R32_Float:
    case Format::R8G8B8A8_UInt:
    case Format::R32_UInt:
    case Format::D24_UNorm_S8_UInt: return 4;
    case Format::B5G5R5A1_UNorm:
    case Format::R16_UInt: return 2;
    case Format::R16G16B16A16_Float:
    case Format::R32G32_Float: return 8;
    case Format::R32G32B32_Float: return 12;
    case Format::R32G32B32A32_Float: return 16;
    case Format::BC1_UNorm: return 8;
    case Format::BC2_UNorm:
    case Format::BC3_UNorm: return 16;
  }
  return 0;
}

bool IsBlockCompressed(Format format) {
  return format == Format::BC1_UNorm || format == Format::BC2_UNorm || format == Format::BC3_UNorm;
}

uint32_t FormatRowBytes(Format format, uint32_t width) {
  if (IsBlockCompressed(format)) return (width + 3) / 4 * FormatBytes(format);
  return width * FormatBytes(format);
}

uint32_t FormatRowCount(Format format, uint32_t height) {
  return IsBlockCompressed(format) ? (height + 3) / 4 : height;
}

void CopyRows(uint8_t* dst, uint32_t dstPitch, const uint8_t* src, uint32_t srcPitch, uint32_t rowBytes,
              uint32_t rows) {
  for (uint32_t y = 0; y < rows; ++y)
    std::memcpy(dst + size_t(y) * dstPitch, src + size_t(y) * srcPitch, rowBytes);
}

}  // namespace vemra::gpu
