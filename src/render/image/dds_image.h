#pragma once

// Block-compressed DDS files (DXT1 to DXT5) read into memory, ready to become a texture.

#include "platform/gpu/gpu_types.h"

#include <cstdint>
#include <vector>

namespace Brel {

class PackageReader;

struct DdsImage {
  vemra::gpu::Format format = vemra::gpu::Format::Unknown;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t mipLevels = 0;
  std::vector<std::uint8_t> data;                   // every level, largest first
  std::vector<vemra::gpu::SubresourceData> levels;  // pointing into data
};

// False when the reader does not start with "DDS " (moved back to where it was) and for a file that
// is refused: an unknown code, a side of 0 or above 16384, more levels than the full chain, or fewer
// bytes than the levels need (each level's size follows from width, height and format alone).
bool ReadDds(PackageReader& reader, DdsImage& out);

}  // namespace Brel
