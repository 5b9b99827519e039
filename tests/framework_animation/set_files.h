#pragma once

// Set-file records for tests, written with the vemra-assets writer.

#include "animation_files.h"
#include "probe_layer.h"

#include <bit>
#include <cstring>

namespace animation_test {

namespace assets = vemra::assets;

inline assets::AnimLayerRecord ProbeRecord(std::uint32_t texture, float x, float y,
                                           std::uint32_t binder = 0) {
  assets::AnimLayerRecord record{.kind = kProbeLayerKind};
  for (std::uint32_t word :
       {texture, std::bit_cast<std::uint32_t>(x), std::bit_cast<std::uint32_t>(y), binder})
    for (int i = 0; i < 4; ++i) record.body.push_back(std::uint8_t(word >> (8 * i)));
  return record;
}

// A take of `frames` key frames of 1 frame each (no shapes, no points) and the given layers.
inline assets::AnimTake Take(std::uint32_t id, std::size_t frames = 1,
                             std::vector<assets::AnimLayerRecord> layers = {}) {
  assets::AnimTake take{.id = id};
  take.keyFrames.resize(frames);
  take.layers = std::move(layers);
  return take;
}

}  // namespace animation_test
