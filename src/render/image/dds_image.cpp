#include "render/image/dds_image.h"

#include "host/files/byte_order.h"
#include "host/package/package_reader.h"
#include "render/image/image.h"

#include <cstring>

namespace Brel {

namespace gpu = vemra::gpu;

namespace {

constexpr std::uint32_t kHeaderBytes = 124;
constexpr std::uint32_t kHeightAt = 8, kWidthAt = 12, kMipCountAt = 24, kFourCcAt = 80;

gpu::Format FormatOfCode(const std::uint8_t* code) {
  if (std::memcmp(code, "DXT1", 4) == 0) return gpu::Format::BC1_UNorm;
  if (std::memcmp(code, "DXT2", 4) == 0 || std::memcmp(code, "DXT3", 4) == 0) return gpu::Format::BC2_UNorm;
  if (std::memcmp(code, "DXT4", 4) == 0 || std::memcmp(code, "DXT5", 4) == 0) return gpu::Format::BC3_UNorm;
  return gpu::Format::Unknown;
}

std::uint32_t FullChain(std::uint32_t width, std::uint32_t height) {
  std::uint32_t levels = 1;
  for (std::uint32_t side = width > height ? width : height; side > 1; side >>= 1) ++levels;
  return levels;
}

}  // namespace

bool ReadDds(PackageReader& reader, DdsImage& out) {
  if (!MatchSignature(reader, "DDS ", 4)) return false;
  std::uint8_t header[kHeaderBytes];
  if (!ReadExact(reader, header, kHeaderBytes)) return false;
  const std::uint32_t width = LoadU32(header + kWidthAt);
  const std::uint32_t height = LoadU32(header + kHeightAt);
  std::uint32_t mips = LoadU32(header + kMipCountAt);
  if (mips == 0) mips = 1;
  const gpu::Format format = FormatOfCode(header + kFourCcAt);
  if (format == gpu::Format::Unknown || width == 0 || height == 0 || width > kMaxImageSide ||
      height > kMaxImageSide || mips > FullChain(width, height))
    return false;

  const std::uint32_t blockBytes = format == gpu::Format::BC1_UNorm ? 8 : 16;
  std::uint64_t total = 0;
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint32_t> pitches;
  for (std::uint32_t level = 0, w = width, h = height; level < mips; ++level) {
    offsets.push_back(total);
    pitches.push_back(blockBytes * ((w + 3) / 4));
    total += static_cast<std::uint64_t>(pitches.back()) * ((h + 3) / 4);
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  }
  if (total > BytesRemaining(reader)) return false;
  out.data.resize(total);
  if (!ReadExact(reader, out.data.data(), static_cast<std::uint32_t>(total))) return false;
  out.format = format;
  out.width = width;
  out.height = height;
  out.mipLevels = mips;
  out.levels.resize(mips);
  for (std::uint32_t level = 0; level < mips; ++level)
    out.levels[level] = {out.data.data() + offsets[level], pitches[level]};
  return true;
}

}  // namespace Brel
