#include "render/script/bloom_filter.h"

#include "host/memory/sqrat_shared_pool_allocator.h"
#include "render/device/d3d11_graphics.h"
#include "render/script/script_render_target.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Torvan {

namespace Gfx = Brel::D3D11Graphics;
namespace gpu = vemra::gpu;

BloomWeights MakeBloomWeights(float spread) {
  // The limit as the spread goes to 0: no blur, rather than 0 / 0. A spread small enough for every
  // weight to underflow gets it too.
  constexpr BloomWeights kNoBlur = {0.5f, 0, 0, 0, 0, 0, 0, 0};
  if (!(spread > 0)) return kNoBlur;
  BloomWeights weights;
  float sum = 0;
  for (int k = 0; k < 8; ++k) {
    const float distance = float(2 * k + 1);
    weights[k] = std::exp(-0.5f * distance * distance / spread);
    sum += weights[k];
  }
  if (!(sum > 0)) return kNoBlur;
  for (float& weight : weights) weight /= 2 * sum;
  return weights;
}

BrightPassBlock MakeBrightPassBlock(float threshold, float alpha) {
  return {threshold, threshold < 0.99f ? 1.0f / (1.0f - threshold) : 1.0f, alpha, 0.0f};
}

BlurBlock MakeBlurBlock(const BloomWeights& weights, bool horizontal, float width, float height) {
  BlurBlock block = {};
  std::copy(weights.begin(), weights.end(), block.begin());
  if (horizontal) {
    block[8] = 8.0f / width;
    block[10] = 0.5f / width;
  } else {
    block[9] = 8.0f / height;
    block[11] = 0.5f / height;
  }
  return block;
}

namespace {

// The full-screen quad: (x, y, z, u, v), top left, top right, bottom left, bottom right.
constexpr float kQuad[20] = {-1, 1, 0.5f, 0, 0, 1, 1, 0.5f, 1, 0, -1, -1, 0.5f, 0, 1, 1, -1, 0.5f, 1, 1};

// Level targets larger than this are not made (the filter then draws nothing).
constexpr int kMaxLevelSide = 16384;

// Sampler table entries of the passes.
constexpr int kClampLinear = 3;
constexpr int kBorderLinear = 5;

// What the pass sequence works with, captured when InitBloom builds it.
struct BloomPasses {
  const Filter* filter;
  int levels;
  std::shared_ptr<Brel::D3D11VertexBuffer> quad;

  void operator()() const;
};

// The state the sequence finds, put back afterwards. Entries the cache does not know are read from the
// context.
struct RememberedState {
  Brel::D3D11RenderTarget* target;
  int blendIndex;
  std::shared_ptr<gpu::BlendState> blend;
  std::array<std::shared_ptr<gpu::SamplerState>, 3> samplers;

  static RememberedState Take() {
    const Gfx::Module& m = Gfx::State();
    const gpu::BoundState& bound = Gfx::GetContext().Bound();
    RememberedState state{m.currentRenderTarget, m.cache.blendIndex, nullptr, {}};
    if (state.blendIndex < 0) state.blend = bound.blend;
    for (std::uint32_t i = 0; i < state.samplers.size(); ++i) {
      const auto& cached = m.cache.samplers[i];
      state.samplers[i] = cached.known ? cached.bound : bound.psSamplers[i];
    }
    return state;
  }
  void Restore() const {
    if (blendIndex >= 0) {
      Gfx::SetBlendState(blendIndex);
    } else {
      Gfx::GetContext().SetBlendState(blend, nullptr, 0xFFFFFFFFu);
      Gfx::State().cache.blendIndex = -1;
    }
    for (std::uint32_t i = 0; i < samplers.size(); ++i) Gfx::SetSampler(i, samplers[i]);
  }
};

void DrawFullQuad() { Gfx::GetContext().Draw(4, 0); }

// Default usage, not immutable: under a render thread an immutable buffer gets its backend object only
// at that thread's next flush, and a bind before it would name no buffer.
template <std::size_t N>
std::shared_ptr<gpu::Buffer> MakeBlock(const std::array<float, N>& values) {
  return Gfx::GetDevice().CreateBuffer({.byteWidth = std::uint32_t(sizeof values),
                                        .usage = gpu::Usage::Default,
                                        .bindFlags = gpu::BindConstantBuffer},
                                       values.data());
}

// A target is never made current while texture slot 0 still samples it.
void SetPassTarget(Brel::D3D11RenderTarget* target) {
  if (Gfx::State().cache.textures[0].Holds(target->view)) Gfx::SetTexture(nullptr, 0);
  Gfx::SetRenderTarget(target);
}

void BloomPasses::operator()() const {
  if (!Gfx::IsCreated()) return;
  Gfx::Module& m = Gfx::State();
  Brel::D3D11RenderTarget* const current = m.currentRenderTarget;
  const auto& targets = filter->levelTargets;
  const auto& blurBlocks = filter->blurBlocks;
  Brel::D3D11RenderTarget* const source = filter->source.get();
  if (current == nullptr || source == nullptr || !filter->brightBlock || !filter->composeBlock) return;
  for (int i = 0; i < 2 * levels; ++i)
    if (!targets[i] || !blurBlocks[i]) return;
  const std::uint32_t variant = m.pixelShaderVariant;
  using Brel::BuiltinPixelKind;
  const auto composeKind = BuiltinPixelKind(int(BuiltinPixelKind::BloomCompose1) + levels - 1);
  const Brel::D3D11PixelShader* const brightShader = m.shaders.Pixel(BuiltinPixelKind::BrightPass, variant);
  const Brel::D3D11PixelShader* const blurShader = m.shaders.Pixel(BuiltinPixelKind::Blur, variant);
  const Brel::D3D11PixelShader* const composeShader = m.shaders.Pixel(composeKind, variant);
  const Brel::D3D11VertexShader* const passShader =
      m.shaders.Vertex(Brel::BuiltinVertexShader::ClipPassthrough);
  const Brel::D3D11VertexShader* const tapShader = m.shaders.Vertex(Brel::BuiltinVertexShader::BlurTaps);
  const Brel::D3D11InputLayout* const layout = m.shaders.Layout(Brel::BuiltinInputLayout::PositionUv);
  if (!brightShader || !blurShader || !composeShader || !passShader || !tapShader || !layout) return;
  const auto A = [&](int i) { return targets[2 * i].get(); };
  const auto B = [&](int i) { return targets[2 * i + 1].get(); };
  const RememberedState remembered = RememberedState::Take();
  const auto& samplers = m.states.sampler;
  gpu::Context& context = Gfx::GetContext();

  // Bright pass: the source, then each level from the one above it.
  Gfx::SetBlendState(Brel::kBlendAlpha);
  Gfx::SetSampler(0, samplers[kClampLinear]);
  Gfx::SetInputLayout(layout);
  context.SetVertexBuffer(0, quad->buffer, quad->stride, 0);
  if (context.Bound().topology != gpu::PrimitiveTopology::TriangleStrip)
    context.SetPrimitiveTopology(gpu::PrimitiveTopology::TriangleStrip);
  Gfx::SetVertexShader(passShader);
  Gfx::SetPixelShader(brightShader);
  context.SetPSConstantBuffer(0, filter->brightBlock);
  for (int i = 0; i < levels; ++i) {
    SetPassTarget(A(i));
    Gfx::SetTexture(i == 0 ? source : A(i - 1), 0);
    DrawFullQuad();
  }

  // Blur, A(i) horizontally into B(i), then B(i) vertically back into A(i).
  Gfx::SetBlendState(Brel::kBlendOpaque);
  Gfx::SetSampler(0, samplers[kBorderLinear]);
  Gfx::SetVertexShader(tapShader);
  Gfx::SetPixelShader(blurShader);
  for (int i = 0; i < levels; ++i) {
    context.SetVSConstantBuffer(0, blurBlocks[2 * i]);
    context.SetPSConstantBuffer(0, blurBlocks[2 * i]);
    SetPassTarget(B(i));
    Gfx::SetTexture(A(i), 0);
    DrawFullQuad();
  }
  for (int i = 0; i < levels; ++i) {
    context.SetVSConstantBuffer(0, blurBlocks[2 * i + 1]);
    context.SetPSConstantBuffer(0, blurBlocks[2 * i + 1]);
    SetPassTarget(A(i));
    Gfx::SetTexture(B(i), 0);
    DrawFullQuad();
  }

  // Compose onto the target that was current.
  SetPassTarget(current);
  Gfx::SetSampler(0, samplers[kClampLinear]);
  Gfx::SetVertexShader(passShader);
  Gfx::SetPixelShader(composeShader);
  Gfx::SetTexture(source, 0);
  for (int i = 0; i < levels; ++i) {
    Gfx::SetTexture(A(i), std::uint32_t(i + 1));
    Gfx::SetSampler(std::uint32_t(i + 1), samplers[kClampLinear]);
  }
  context.SetPSConstantBuffer(0, filter->composeBlock);
  Gfx::SetBlendState(Brel::kBlendOpaque);
  DrawFullQuad();

  for (int i = 0; i <= levels; ++i) Gfx::SetTexture(nullptr, std::uint32_t(i));
  remembered.Restore();
}

}  // namespace

void Filter::InitBloomFromScript(Sqrat::Object sourceObject, int width, int levels, float spread,
                                 float intensity, float alpha, float threshold) {
  HSQUIRRELVM vm = sourceObject.GetVM();
  if (vm == nullptr) return;
  RenderTarget* target = nullptr;
  sourceObject.Push(vm);
  const bool isTarget =
      Sqrat::ClassType<RenderTarget>::Native(vm, -1, target) == Sqrat::InstanceLookup::kFound;
  sq_poptop(vm);
  if (isTarget) InitBloom(*target, width, levels, spread, intensity, alpha, threshold);
}

void Filter::InitBloom(const RenderTarget& target, int width, int levels, float spread, float intensity,
                       float alpha, float threshold) {
  passes_ = nullptr;
  brightBlock = composeBlock = nullptr;
  blurBlocks = {};
  source = target.target;
  levels = std::min(levels, kBloomMaxLevels);
  if (!source || levels < 1 || width < 1 || !Gfx::IsCreated()) return;
  const int height = int(std::int64_t(source->height) * width / source->width);
  if (height < 1 || width > kMaxLevelSide || height > kMaxLevelSide) return;
  for (int i = 0; i < 2 * levels; ++i) {
    const int levelWidth = width >> (i / 2), levelHeight = height >> (i / 2);
    // A level of no pixels stays empty, and the sequence then draws nothing.
    levelTargets[i] = levelWidth > 0 && levelHeight > 0
                          ? Gfx::CreateRenderTarget(std::uint32_t(levelWidth), std::uint32_t(levelHeight))
                          : nullptr;
  }
  brightBlock = MakeBlock(MakeBrightPassBlock(threshold, alpha));
  composeBlock = MakeBlock(std::array<float, 4>{intensity, 0, 0, 0});
  const BloomWeights weights = MakeBloomWeights(spread);
  for (int i = 0; i < levels; ++i) {
    if (const Brel::D3D11RenderTarget* level = levelTargets[2 * i].get()) {
      blurBlocks[2 * i] = MakeBlock(MakeBlurBlock(weights, true, level->width, level->height));
      blurBlocks[2 * i + 1] = MakeBlock(MakeBlurBlock(weights, false, level->width, level->height));
    }
  }
  auto quad = Gfx::CreateVertexBuffer(sizeof kQuad, 5 * sizeof(float), kQuad);
  if (quad) passes_ = BloomPasses{this, levels, std::move(quad)};
}

void Filter::ConnectRenderSlot(const DrawCommandRef& slot, int order) {
  Torvan::ConnectRenderSlot(connection_, slot, order, DrawCallOf<&Filter::Render>(*this));
}

void RegisterFilterClass(Sqrat::Table torvan) {
  Sqrat::Class<Filter, Sqrat::SharedPoolAllocator<Filter>> filter(torvan.GetVM(), "Filter");
  filter.Func("InitBloom", &Filter::InitBloomFromScript)
      .Func("ConnectRenderSlot", &Filter::ConnectRenderSlot);
  torvan.Bind("Filter", filter);
}

}  // namespace Torvan
