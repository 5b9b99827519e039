#include "render/state/render_state_tables.h"

#include <cfloat>

namespace Brel {

gpu::BlendDesc BlendTableDesc(int index) {
  using gpu::Blend;
  using gpu::BlendOp;
  gpu::BlendDesc d;  // opaque: ONE, ZERO, ADD for colour and alpha, all channels written
  switch (index) {
    case kBlendAlpha:
      d.enable = true;
      d.src = Blend::SrcAlpha;
      d.dest = Blend::InvSrcAlpha;
      break;
    case kBlendAdditive:
      d.enable = true;
      d.src = Blend::SrcAlpha;
      d.dest = Blend::One;
      break;
    case kBlendSubtractive:
      d.enable = true;
      d.src = Blend::SrcAlpha;
      d.dest = Blend::One;
      d.op = BlendOp::RevSubtract;
      break;
    case kBlendMultiply:
      d.enable = true;
      d.src = Blend::Zero;
      d.dest = Blend::SrcColor;
      break;
    case kBlendNoColorWrite:
      d.src = Blend::Zero;
      d.dest = Blend::Zero;
      d.src_alpha = Blend::InvDestAlpha;
      d.dest_alpha = Blend::One;
      d.write_mask = 0;
      break;
    case kBlendScreen:
      d.enable = true;
      d.src = Blend::InvDestColor;
      d.dest = Blend::One;
      d.src_alpha = Blend::InvDestAlpha;
      d.dest_alpha = Blend::One;
      break;
    default: break;
  }
  return d;
}

gpu::RasterizerDesc RasterizerTableDesc(int index) {
  static constexpr gpu::CullMode kCull[kRasterizerStateCount] = {gpu::CullMode::None, gpu::CullMode::Front,
                                                                 gpu::CullMode::Back};
  gpu::RasterizerDesc d;
  d.cull = kCull[index];
  d.depth_clip_enable = false;
  return d;
}

gpu::DepthStencilDesc DepthStencilTableDesc(int set, int flags) {
  gpu::DepthStencilDesc d;
  d.depth_enable = (flags & 1) != 0;
  d.depth_write = (flags & 2) != 0;
  d.depth_func = gpu::ComparisonFunc::Less;
  gpu::StencilFaceDesc face;
  switch (set) {
    case 1:
      d.stencil_enable = true;
      face.pass = gpu::StencilOp::Replace;
      break;
    case 2:
      d.stencil_enable = true;
      face.func = gpu::ComparisonFunc::Equal;
      break;
    case 3:
      d.stencil_enable = true;
      face.func = gpu::ComparisonFunc::NotEqual;
      break;
    default: break;
  }
  d.front_face = face;
  d.back_face = face;
  return d;
}

gpu::SamplerDesc SamplerTableDesc(int index) {
  static constexpr gpu::AddressMode kAddress[3] = {gpu::AddressMode::Wrap, gpu::AddressMode::Clamp,
                                                   gpu::AddressMode::Border};
  const gpu::Filter filter = (index % 2) ? gpu::Filter::Linear : gpu::Filter::Point;
  const gpu::AddressMode address = kAddress[index / 2];
  gpu::SamplerDesc d;
  d.min_filter = d.mag_filter = d.mip_filter = filter;
  d.comparison = true;
  d.comparison_func = gpu::ComparisonFunc::Always;
  d.address_u = d.address_v = d.address_w = address;
  d.mip_lod_bias = 0.0f;
  d.max_anisotropy = 1;
  d.border_color = {0.0f, 0.0f, 0.0f, 0.0f};
  d.min_lod = -FLT_MAX;
  d.max_lod = FLT_MAX;
  return d;
}

void CreateRenderStateTables(gpu::Device& device, gpu::Context& context, RenderStateTables& tables) {
  for (int filter = 0; filter < 2; ++filter)
    for (int address = 0; address < 3; ++address) {
      const int index = address * 2 + filter;
      tables.sampler[index] = device.CreateSamplerState(SamplerTableDesc(index));
    }

  for (int index : {0, 1, 2, 3, 4, 6, 5})
    tables.blend[index] = device.CreateBlendState(BlendTableDesc(index));
  context.SetBlendState(tables.blend[0], nullptr, 0xFFFFFFFFu);

  for (int index = 0; index < kRasterizerStateCount; ++index)
    tables.rasterizer[index] = device.CreateRasterizerState(RasterizerTableDesc(index));
  context.SetRasterizerState(tables.rasterizer[0]);

  for (int flags = 0; flags < kDepthFlagCount; ++flags)
    for (int set = 0; set < kStencilSetCount; ++set)
      tables.depthStencil[set][flags] = device.CreateDepthStencilState(DepthStencilTableDesc(set, flags));
  context.SetDepthStencilState(tables.depthStencil[0][0], 0);
}

}  // namespace Brel
