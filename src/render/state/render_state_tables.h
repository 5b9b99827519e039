#pragma once

// The fixed tables of state objects every drawing path binds by index. Indices and contents are
// shared with the animation, actor and effects code, so they never change:
//
//   blend[7]           0 opaque, 1 alpha, 2 additive, 3 subtractive, 4 multiply, 5 no colour write,
//                      6 screen
//   rasterizer[3]      cull none, front, back (solid fill, no depth clip, no scissor)
//   depthStencil[4][4] [set][flags]: set 0 stencil off, 1 write (replace), 2 equal, 3 not equal;
//                      flags bit 0 depth test (LESS), bit 1 depth write
//   sampler[6]         address mode * 2 + filter: address 0 wrap, 1 clamp, 2 border (transparent
//                      black); filter 0 point, 1 linear (comparison filters with ALWAYS)

#include "platform/gpu/device.h"

#include <array>
#include <memory>

namespace Brel {

namespace gpu = vemra::gpu;

inline constexpr int kBlendStateCount = 7;
inline constexpr int kRasterizerStateCount = 3;
inline constexpr int kStencilSetCount = 4;
inline constexpr int kDepthFlagCount = 4;
inline constexpr int kSamplerStateCount = 6;

enum BlendIndex : int {
  kBlendOpaque = 0,
  kBlendAlpha = 1,
  kBlendAdditive = 2,
  kBlendSubtractive = 3,
  kBlendMultiply = 4,
  kBlendNoColorWrite = 5,
  kBlendScreen = 6,
};

struct RenderStateTables {
  std::array<std::shared_ptr<gpu::BlendState>, kBlendStateCount> blend;
  std::array<std::shared_ptr<gpu::RasterizerState>, kRasterizerStateCount> rasterizer;
  std::array<std::array<std::shared_ptr<gpu::DepthStencilState>, kDepthFlagCount>, kStencilSetCount>
      depthStencil;
  std::array<std::shared_ptr<gpu::SamplerState>, kSamplerStateCount> sampler;
};

// The descriptions behind each entry.
gpu::BlendDesc BlendTableDesc(int index);
gpu::RasterizerDesc RasterizerTableDesc(int index);
gpu::DepthStencilDesc DepthStencilTableDesc(int set, int flags);
gpu::SamplerDesc SamplerTableDesc(int index);

// Creates every entry (samplers, blend, rasterizer, depth-stencil, in that order) and binds blend 0,
// rasterizer 0 and depth-stencil [0][0] with stencil reference 0. Entries the device refuses stay null.
void CreateRenderStateTables(gpu::Device& device, gpu::Context& context, RenderStateTables& tables);

}  // namespace Brel
