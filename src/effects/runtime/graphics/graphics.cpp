#include "effects/runtime/graphics/graphics.h"
#include "effects/runtime/graphics/scoped_map_cb.h"

#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/graphics/scoped_map_cb.h"
#include "effects/runtime/math/matrix.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace Ov {

namespace Gfx = Brel::D3D11Graphics;
namespace gpu = vemra::gpu;

namespace {

constexpr gpu::PrimitiveTopology kTopologies[kPrimitiveKinds] = {
    gpu::PrimitiveTopology::PointList, gpu::PrimitiveTopology::LineList, gpu::PrimitiveTopology::TriangleList,
    gpu::PrimitiveTopology::TriangleStrip, gpu::PrimitiveTopology::LineStrip};

// The engine set a variant's program is built for; -1: the standard formats.
constexpr int kLayoutSetOfVariant[kShadingVariants] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 5};

bool NearlyOne(float value) { return std::fabs(value - 1.0f) < 1e-5f; }
bool NearlyZero(float value) { return std::fabs(value) < 1e-5f; }

std::vector<std::uint16_t> QuadIndices(std::uint32_t quads) {
  std::vector<std::uint16_t> indices;
  indices.reserve(std::size_t(quads) * 6);
  for (std::uint32_t q = 0; q < quads; ++q) {
    const auto v = std::uint16_t(4 * q);
    for (std::uint16_t corner : {0, 1, 3, 1, 2, 3}) indices.push_back(std::uint16_t(v + corner));
  }
  return indices;
}

// The parameters a layout holds, angles in radians.
template <class Layout>
void FillParameters(Layout& out, const cShadeParam& p) {
  if constexpr (requires { out.mIntensity; }) std::memcpy(out.mIntensity, p.intensity, sizeof p.intensity);
  if constexpr (requires { out.mContrast; }) out.mContrast = p.contrast;
  if constexpr (requires { out.mMaskOffset; }) out.mMaskOffset = p.maskOffset;
  if constexpr (requires { out.mFlowAmplitude; }) out.mFlowAmplitude = p.flowAmplitude;
  if constexpr (requires { out.mUvRotBase; }) out.mUvRotBase = p.uvRotBase * kDegToRad;
  if constexpr (requires { out.mUvRotMask; }) out.mUvRotMask = p.uvRotMask * kDegToRad;
  if constexpr (requires { out.mUvRotFlow; }) out.mUvRotFlow = p.uvRotFlow * kDegToRad;
}

// memcmp(a, b, Size) == 0 in a few wide compares: every draw compares its constants with the last ones.
template <std::size_t Size>
bool SameBytes(const void* a, const void* b) {
  if constexpr (Size % 8 != 0) {
    return std::memcmp(a, b, Size) == 0;
  } else {
    std::uint64_t diff = 0;
    for (std::size_t i = 0; i < Size; i += 8) {
      std::uint64_t x, y;
      std::memcpy(&x, static_cast<const std::uint8_t*>(a) + i, 8);
      std::memcpy(&y, static_cast<const std::uint8_t*>(b) + i, 8);
      diff |= x ^ y;
    }
    return diff == 0;
  }
}

template <class Layout>
Layout ConstantsOf(const Matrix& transform, const cShadeParam& p) {
  static_assert(sizeof(Layout) <= kMaxShadeConstantBytes);
  Layout values{};
  if constexpr (std::is_same_v<Layout, cbBase>) {
    std::memcpy(values.mMatrix, transform.m, sizeof transform.m);
    for (float& channel : values.mBaseColor) channel = 1.0f;
  } else {
    std::memcpy(values.mWvpXf, transform.m, sizeof transform.m);
    FillParameters(values, p);
  }
  return values;
}

}  // namespace

sGraphics::sGraphics(cGraphicsResources& resources) : resources_(resources) {
  for (std::uint32_t set = 0; set < kEngineFormatSets; ++set) layoutSets[set] = CreateEngineLayouts(set);
  for (std::uint32_t variant = 2; variant < kShadingVariants; ++variant) {
    const int set = kLayoutSetOfVariant[variant];
    const Halvex::CInputLayoutData* layouts =
        set < 0 ? resources.standardLayouts.get() : layoutSets[set].get();
    shaders[variant] = Halvex::CreateShader(EffectProgramDescription(variant), layouts);
  }
  static constexpr ConstantLayout kBufferLayouts[kConstantBuffers] = {
      ConstantLayout::kTexRot, ConstantLayout::kIntensity, ConstantLayout::kContrast, ConstantLayout::kMask,
      ConstantLayout::kMaskFlow};
  for (std::uint32_t i = 0; i < kConstantBuffers; ++i)
    constantBuffers[i] = Halvex::CreateConstantBuffer(ConstantLayoutSize(kBufferLayouts[i]));
  const std::vector<std::uint16_t> quads = QuadIndices(kQuadCount);
  quadIndexBuffer = Halvex::CreateImmutableBuffer(Halvex::kBindIndex, quads.data(),
                                                  std::uint32_t(quads.size() * sizeof(std::uint16_t)));
  for (auto& texture : defaultTextures)
    texture = Halvex::CreateFileTexture(Halvex::CreateFileTextureData(), 1);
  rasterizerState = Halvex::CreateRasterizerState();
  drawHook = [this](std::uint8_t pass, std::uint16_t order, std::uint32_t mask, DrawFunction function,
                    Object* object) { drawList.add(pass, order, mask, function, object); };
  instance_ = this;
}

sGraphics::~sGraphics() {
  if (instance_ == this) instance_ = nullptr;
}

std::uint8_t sGraphics::setMaterial(std::uint8_t blendMode, const Halvex::CFileTexture* texture,
                                    const cShadeParam* param) {
  static const cShadeParam kWhite;
  const cShadeParam& p = param != nullptr ? *param : kWhite;
  const bool contrast = !NearlyOne(p.contrast);
  const bool intensity = p.intensity[0] != 1.0f || p.intensity[1] != 1.0f || p.intensity[2] != 1.0f;
  std::uint8_t variant;
  if (texture == nullptr) {
    variant = contrast ? 7 : intensity ? 5 : 0;
  } else {
    variant = contrast ? 8 : intensity ? 6 : !NearlyZero(p.uvRotBase) ? 2 : 1;
  }
  useShader(variant <= 1 ? resources_.baseShaders[variant].get() : shaders[variant].get(), blendMode);
  if (texture != nullptr) setTexture(texture, 0);
  return variant;
}

std::uint8_t sGraphics::setMaterial3(std::uint8_t blendMode, const Halvex::CFileTexture* base,
                                     const Halvex::CFileTexture* mask, const Halvex::CFileTexture* flow,
                                     std::uint8_t variant) {
  if (variant <= 1)
    useBaseShader(resources_, variant, blendMode);
  else if (variant < kShadingVariants)
    useShader(shaders[variant].get(), blendMode);
  else
    resources_.currentLayouts = nullptr;  // no such program: nothing is drawn until one is current
  auto fallback = [this](const Halvex::CFileTexture* given,
                         std::uint32_t entry) -> const Halvex::CFileTexture* {
    if (given != nullptr) return given;
    if (overrideTextures[entry] != nullptr) return overrideTextures[entry];
    return defaultTextures[entry].get();
  };
  setTexture(fallback(base, 0), 0);
  setTexture(fallback(mask, 0), 1);
  setTexture(fallback(flow, 1), 2);
  return variant;
}

void sGraphics::setShaderConstants(std::uint8_t variant, bool screen, const cShadeParam* param) {
  static const cShadeParam kWhite;
  const cShadeParam& p = param != nullptr ? *param : kWhite;
  sCamera* cameras = sCamera::Instance();
  static const Matrix kIdentity = Matrix::Identity();
  const Matrix& transform = cameras != nullptr ? cameras->getViewProj(screen) : kIdentity;
  // Buffer kConstantBuffers stands for the base set's.
  auto write = [&]<class Layout>(std::uint32_t buffer) {
    const Halvex::CConstantBuffer* target =
        buffer < kConstantBuffers ? constantBuffers[buffer].get() : resources_.baseConstants.get();
    writeConstants(target, written_[buffer], ConstantsOf<Layout>(transform, p));
  };
  switch (ConstantLayoutOf(variant)) {
    case ConstantLayout::kBase: write.operator()<cbBase>(kConstantBuffers); break;
    case ConstantLayout::kTexRot: write.operator()<cbTexRot>(0); break;
    case ConstantLayout::kIntensity: write.operator()<cbIntensity>(1); break;
    case ConstantLayout::kContrast: write.operator()<cbContrast>(2); break;
    case ConstantLayout::kMask: write.operator()<cbMask>(3); break;
    case ConstantLayout::kMaskFlow: write.operator()<cbMaskFlow>(4); break;
    case ConstantLayout::kNone: break;
  }
}

template <class Layout>
void sGraphics::writeConstants(const Halvex::CConstantBuffer* buffer, WrittenConstants& written,
                               const Layout& values) {
  const std::shared_ptr<gpu::Buffer>& target = GpuBufferOf(buffer);
  // Only these calls write these buffers, and a buffer keeps its bytes until the next write.
  if (target && written.buffer == target && written.size == sizeof values &&
      SameBytes<sizeof values>(written.bytes, &values)) {
    BindConstantsToSlot0(target);
    return;
  }
  cScopedMapCB<Layout> map(target);
  *map = values;
  if (!map.mapped()) return;
  written.buffer = target;
  written.size = sizeof values;
  std::memcpy(written.bytes, &values, sizeof values);
}

void sGraphics::setTexture(const Halvex::CFileTexture* texture, std::uint32_t slot) {
  Gfx::SetTexture(texture != nullptr ? texture->texture.get() : nullptr, slot);
  const std::uint32_t sampler = texture != nullptr ? texture->samplerIndex : 0;
  const auto& samplers = Gfx::State().states.sampler;
  if (sampler < samplers.size()) Gfx::SetSampler(slot, samplers[sampler]);
}

bool sGraphics::bindLayout(std::uint32_t primitiveKind) {
  const Halvex::CInputLayout* layouts = resources_.currentLayouts;
  const std::uint32_t index = resources_.currentLayoutIndex;
  if (layouts == nullptr || index >= layouts->layouts.size() || primitiveKind >= kPrimitiveKinds)
    return false;
  const Brel::D3D11InputLayout* layout = layouts->layouts[index].get();
  if (layout == nullptr || !layout->layout) return false;
  // Most draws find their layout bound: the cache's own test, without the binder's call.
  if (!Gfx::State().cache.inputLayout.Holds(layout->layout)) Gfx::SetInputLayout(layout);
  gpu::Context& context = Gfx::GetContext();
  if (context.Bound().topology != kTopologies[primitiveKind])
    context.SetPrimitiveTopology(kTopologies[primitiveKind]);
  return true;
}

void sGraphics::draw(std::uint32_t indexCount, std::uint32_t primitiveKind) {
  if (bindLayout(primitiveKind)) submit({indexCount, 0, std::int32_t(resources_.baseVertex), true});
}

void sGraphics::drawVertices(std::uint32_t vertexCount, std::uint32_t primitiveKind) {
  if (bindLayout(primitiveKind)) submit({vertexCount, resources_.baseVertex, 0, false});
}

void sGraphics::submit(const gpu::DrawCall& call) {
  // The vertices just written and the draw go together (one command on a threaded context).
  if (!resources_.vertexPool.unmapAndDraw(call)) Gfx::GetContext().Submit(call);
}

void sGraphics::bindQuadIndices() { bindIndices(quadIndexBuffer.get()); }

void sGraphics::bindIndices(const Halvex::CImmutableBuffer* buffer) {
  if (buffer == nullptr || !buffer->buffer) return;
  gpu::Context& context = Gfx::GetContext();
  const std::shared_ptr<gpu::Buffer>& indices = buffer->buffer->buffer;
  // Kinds with shared indices bind them at every draw; the binding already there is not sent again (the
  // backends read the index buffer at the draw).
  const gpu::IndexBufferBinding& bound = context.Bound().indexBuffer;
  if (bound.buffer == indices && bound.format == gpu::Format::R16_UInt && bound.offset == 0) return;
  context.SetIndexBuffer(indices, gpu::Format::R16_UInt, 0);
}

}  // namespace Ov
