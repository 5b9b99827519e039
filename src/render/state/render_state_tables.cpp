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
      d.srcAlpha = Blend::InvDestAlpha;
      d.destAlpha = Blend::One;
      d.writeMask = 0;
      break;
    case kBlendScreen:
      d.enable = true;
      d.src = Blend::InvDestColor;
      d.dest = Blend::One;
      d.srcAlpha = Blend::InvDestAlpha;
      d.destAlpha = Blend::One;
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
  d.depthClipEnable = false;
  return d;
}

gpu::DepthStencilDesc DepthStencilTableDesc(int set, int flags) {
  gpu::DepthStencilDesc d;
  d.depthEnable = (flags & 1) != 0;
  d.depthWrite = (flags & 2) != 0;
  d.depthFunc = gpu::ComparisonFunc::Less;
  gpu::StencilFaceDesc face;
  switch (set) {
    case 1:
      d.stencilEnable = true;
      face.pass = gpu::StencilOp::Replace;
      break;
    case 2:
      d.stencilEnable = true;
      face.func = gpu::ComparisonFunc::Equal;
      break;
    case 3:
      d.stencilEnable = true;
      face.func = gpu::ComparisonFunc::NotEqual;
      break;
    default: break;
  }
  d.frontFace = face;
  d.backFace = face;
  return d;
}

gpu::SamplerDesc SamplerTableDesc(int index) {
  static constexpr gpu::AddressMode kAddress[3] = {gpu::AddressMode::Wrap, gpu::AddressMode::Clamp,
                                                   gpu::AddressMode::Border};
  const gpu::Filter filter = (index % 2) ? gpu::Filter::Linear : gpu::Filter::Point;
  const gpu::AddressMode address = kAddress[index / 2];
  gpu::SamplerDesc d;
  d.minFilter = d.magFilter = d.mipFilter = filter;
  d.comparison = true;
  d.comparisonFunc = gpu::ComparisonFunc::Always;
  d.addressU = d.addressV = d.addressW = address;
  d.mipLodBias = 0.0f;
  d.maxAnisotropy = 1;
  d.borderColor = {0.0f, 0.0f, 0.0f, 0.0f};
  d.minLod = -FLT_MAX;
  d.maxLod = FLT_MAX;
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
