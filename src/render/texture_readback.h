#pragma once

// Copies a colour texture's mip 0 back to memory through a staging texture on the module's context.
// Runs on the thread that draws (the context must be current there).

#include "render/gpu_textures.h"

#include <cstdint>
#include <vector>

namespace Brel {

struct ReadBackPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t rowPitch = 0;  // bytes between rows, top row first
  gpu::Format format = gpu::Format::Unknown;
  std::vector<std::uint8_t> bytes;
};

// False when the texture is missing or cannot be copied or mapped.
bool ReadBackTexture(const gpu::Texture2D* texture, ReadBackPixels& pixels);

}  // namespace Brel
