#pragma once

// The demo's trail definition (demo_trail.eft) and the offset texture its distortion trail bends the
// picture by, written by `vemra-assets effect`.

#include "image_files.h"

namespace vemra::assets {

// Stripes of red across and green down, each a full sine wave over the side: the offset texture.
Rgba WaveOffsets(std::uint32_t size);

// In pixels about the definition's origin: seven ribbons circling a point as they rise, a capped trail
// at a fixed point drawn out downwards by its flow, the same trail in the distortion form bending what
// lies behind it by the texture `waveTexture`, and a line trail, which nothing in a definition gives
// lines, so it draws nothing and ends with its timeline.
Bytes TrailDemoEffect(const char* waveTexture);

}  // namespace vemra::assets
