#pragma once

#include "render/device/gpu_textures.h"

#include <memory>

namespace Brel {

// A 16 x 16 B5G5R5A1 texture the CPU rewrites (one palette's 16-bit entries, written by its user).
std::shared_ptr<D3D11Texture> CreatePaletteTexture();

}  // namespace Brel
