#pragma once

// An effect texture of RGBA texels, top row first, sampled with the point sampler (the module must be
// open); the effect GL tests draw with it.

#include <memory>
#include <vector>

#include "effects/runtime/gpu/file_texture.h"
#include "support/render/gl_module.h"

namespace effects_gl_test {

inline std::shared_ptr<Halvex::CFileTexture> PointTexture(std::uint32_t width, std::uint32_t height,
                                                          const std::vector<render_test::Rgba>& texels) {
  auto texture = Halvex::CreateFileTexture(Halvex::CreateFileTextureData(), 0);
  texture->texture = render_test::MakeRgbaTexture(width, height, texels);
  return texture;
}

}  // namespace effects_gl_test
