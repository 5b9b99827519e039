#include "render/primitives/generated_primitives.h"

#include "render/device/d3d11_graphics.h"
#include "render/device/draw_item.h"
#include "render/primitives/camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Brel {

namespace Gfx = D3D11Graphics;

namespace {

// Whether the identity times the matrix `m` (16 floats) is `m` itself, bit for bit, as MatrixMultiply
// gives it: each element of the product is its own plus three products of +0, which leave a finite
// element other than -0 as it is (they turn a -0 into +0 unless all are -0, and an infinity into NaN).
bool IdentityKeeps(const float* m) {
  std::uint32_t odd = 0;
  for (int i = 0; i < 16; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, m + i, sizeof bits);
    odd |= std::uint32_t(bits == 0x80000000u) | std::uint32_t((bits & 0x7F800000u) == 0x7F800000u);
  }
  return odd == 0;
}

// Vertex constant buffer 0 as every primitive draw writes it: world x parent x view-projection, colour.
struct PrimitiveConstants {
  PrimitiveConstants(const MATRIX& world, const MATRIX& parent, const Color4& color) {
    const MATRIX wvp = MatrixMultiply(MatrixMultiply(world, parent), CurrentViewProjection());
    std::memcpy(values, wvp.m, sizeof wvp.m);
    std::memcpy(values + 16, color.data(), sizeof(float) * 4);
  }
  // The same with the identity as both world and parent, whose product is the identity exactly: the
  // identity times the view-projection, which is mostly the view-projection itself.
  explicit PrimitiveConstants(const Color4& color) {
    const MATRIX& viewProjection = CurrentViewProjection();
    std::memcpy(values, viewProjection.m, sizeof viewProjection.m);
    if (!IdentityKeeps(values)) {
      const MATRIX product = MatrixMultiply(MatrixIdentity(), viewProjection);
      std::memcpy(values, product.m, sizeof product.m);
    }
    std::memcpy(values + 16, color.data(), sizeof(float) * 4);
  }
  DrawBytes Bytes() const { return {values, sizeof values}; }

  float values[20];
};

D3D11PixelShader* VariantPixelShader() {
  const Gfx::Module& m = Gfx::State();
  return m.shaders.Pixel(BuiltinPixelKind::Textured, m.pixelShaderVariant);
}

}  // namespace

// ---- Number ----

void Number::SetTexture(std::shared_ptr<D3D11Texture> texture, float u, float v, float cw, float ch,
                        int digitCount, float spacing, std::uint8_t zeroFill) {
  texture_ = std::move(texture);
  if (!texture_) return;
  zeroFill_ = zeroFill;
  digitCount_ = std::clamp(digitCount, 1, kMaxDigits);
  vertices_.assign(std::size_t(digitCount_) * 4, Vertex{});
  SetCells(u, v, cw, ch);
  for (int i = 0; i < digitCount_; ++i) {
    const float left = -((i + 1) * cw + i * spacing), right = -(i * cw + i * spacing);
    Vertex* cell = &vertices_[std::size_t(i) * 4];
    cell[0] = {left, 0, 0, 0, 0};
    cell[1] = {right, 0, 0, 0, 0};
    cell[2] = {left, ch, 0, 0, 0};
    cell[3] = {right, ch, 0, 0, 0};
  }
  vertexShader_ = Gfx::IsCreated() ? Gfx::State().shaders.Vertex(BuiltinVertexShader::Textured) : nullptr;
  pixelShader_ = Gfx::IsCreated() ? VariantPixelShader() : nullptr;
  value_ = -1;
  SetValue(0);
}

void Number::SetTexture(std::shared_ptr<D3D11Texture> texture, int u, int v, int cw, int ch, int digitCount,
                        int spacing, std::uint8_t zeroFill) {
  Number::SetTexture(std::move(texture), float(u), float(v), float(cw), float(ch), digitCount, float(spacing),
                     zeroFill);
}

void Number::SetCells(float u, float v, float cw, float ch) {
  const float w = texture_->width, h = texture_->height;
  for (int d = 0; d < 10; ++d) {
    uLeft_[d] = (u + d * cw) / w;
    uRight_[d] = (u + (d + 1) * cw) / w;
    vTop_[d] = v / h;
    vBottom_[d] = (v + ch) / h;
  }
}

void Number::SetUV(float u, float v, float cw, float ch) {
  if (texture_) SetCells(u, v, cw, ch);
}

void Number::SetUV(int u, int v, int cw, int ch) { Number::SetUV(float(u), float(v), float(cw), float(ch)); }

void Number::SetValue(int value) {
  if (value < 0) value = 0;
  if (value == value_) return;
  value_ = value;
  digitsUsed_ = 0;
  if (vertices_.empty()) return;  // no texture yet: nothing to show
  unsigned x = unsigned(value);
  do {
    const unsigned d = x % 10;
    Vertex* cell = &vertices_[std::size_t(digitsUsed_) * 4];
    cell[0].u = uLeft_[d], cell[0].v = vTop_[d];
    cell[1].u = uRight_[d], cell[1].v = vTop_[d];
    cell[2].u = uLeft_[d], cell[2].v = vBottom_[d];
    cell[3].u = uRight_[d], cell[3].v = vBottom_[d];
    ++digitsUsed_;
    x /= 10;
  } while ((x != 0 || zeroFill_) && digitsUsed_ < digitCount_);
}

void Number::Draw(const MATRIX& parent, const Color4& color) {
  if (digitsUsed_ == 0 || !Gfx::IsCreated()) return;
  // Each cell as the two triangles the quad index list would make of it (0, 1, 2 and 1, 2, 3), drawn
  // without indices so that consecutive numbers join one batch of the GL backend.
  const std::uint32_t vertexCount = std::uint32_t(digitsUsed_) * 6;
  const std::uint32_t bytes = vertexCount * std::uint32_t(sizeof(Vertex));
  const auto writeCells = [&](void* out) {
    Vertex* v = static_cast<Vertex*>(out);
    for (int i = 0; i < digitsUsed_; ++i, v += 6) {
      const Vertex* cell = &vertices_[std::size_t(i) * 4];
      v[0] = cell[0], v[1] = cell[1], v[2] = cell[2], v[3] = cell[1], v[4] = cell[2], v[5] = cell[3];
    }
  };
  const PrimitiveConstants constants(world_, parent, color);
  const BuiltinShaders& shaders = Gfx::State().shaders;
  const D3D11Texture* const textures[] = {texture_.get()};
  Gfx::Draw({.vertexShader = shaders.Vertex(BuiltinVertexShader::Textured),
             .pixelShader = pixelShader_,
             .inputLayout = shaders.Layout(BuiltinInputLayout::PositionUv),
             .blend = blend_,
             .textures = textures,
             .vertexConstants = constants.Bytes(),
             .vertices = {.write = writeCells, .bytes = bytes, .stride = sizeof(Vertex)},
             .topology = gpu::PrimitiveTopology::TriangleList,
             .vertexCount = vertexCount});
}

// ---- Trail ----

void Trail::PointHistory::set_capacity(std::uint32_t capacity) {
  std::vector<Point> resized(capacity);
  const std::uint32_t kept = std::min(size_, capacity);
  for (std::uint32_t age = 0; age < kept; ++age) resized[age] = (*this)[age];
  ring_ = std::move(resized);
  newest_ = 0;
  size_ = kept;
}

void Trail::SetTextureUV(std::shared_ptr<D3D11Texture> texture, int u, int v, int w, int h) {
  texture_ = std::move(texture);
  float width = 256, height = 256, uSpan = 1;
  vSpan_ = 1;
  if (texture_) {
    width = texture_->width;
    height = texture_->height;
    if (w != 0) {
      vSpan_ = float(h) / height;
      uSpan = float(w) / width;
    }
  }
  u0_ = float(u) / width;
  u1_ = u0_ + uSpan;
  vBottom_ = float(v) / height + vSpan_;
  if (halfWidth_ == 0) halfWidth_ = width * 0.5f;
}

void Trail::RaiseCapacity(std::uint32_t length) {
  // The history keeps its front elements (the newest) when its capacity changes.
  const std::uint32_t capacity = std::min(length, kMaxPoints);
  if (capacity > points_.capacity()) points_.set_capacity(capacity);
}

void Trail::BuildVertices(std::uint32_t count, float* out) {
  const float vStep = vSpan_ / float(count - 1);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Across the neighbours on both sides; the ends have one, and take themselves as the other.
    const Point& newer = points_[i > 0 ? i - 1 : 0];
    const Point& older = points_[i + 1 < count ? i + 1 : i];
    Point n = {newer.y - older.y, -(newer.x - older.x), 0};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const float scale = length > 0 ? halfWidth_ / length : 0;
    n = {n.x * scale, n.y * scale, n.z * scale};
    const Point& p = points_[i];
    const float v = vBottom_ - float(i) * vStep;
    const float pair[10] = {p.x + n.x, p.y + n.y, p.z + n.z, u0_, v, p.x - n.x, p.y - n.y, p.z - n.z, u1_, v};
    std::memcpy(out + i * 10, pair, sizeof pair);
  }
  vertexCount_ = 2 * count;
}

void Trail::Draw(const MATRIX& parent, const Color4& color) { DrawWith(&parent, color); }

void Trail::DrawUntransformed(const Color4& color) { DrawWith(nullptr, color); }

void Trail::DrawWith(const MATRIX* parent, const Color4& color) {
  count_ = std::min<std::uint32_t>(std::uint32_t(points_.size()), maxPoints_);
  if (count_ < 2 || !Gfx::IsCreated()) return;
  const auto writeRibbon = [&](void* out) { BuildVertices(count_, static_cast<float*>(out)); };
  const PrimitiveConstants constants =
      parent ? PrimitiveConstants(world_, *parent, color) : PrimitiveConstants(color);
  const BuiltinShaders& shaders = Gfx::State().shaders;
  const D3D11Texture* const textures[] = {texture_.get()};
  Gfx::Draw({.vertexShader = shaders.Vertex(BuiltinVertexShader::Textured),
             .pixelShader = VariantPixelShader(),
             .inputLayout = shaders.Layout(BuiltinInputLayout::PositionUv),
             .blend = blend_,
             .textures = textures,
             .vertexConstants = constants.Bytes(),
             .vertices = {.write = writeRibbon, .bytes = count_ * 40, .stride = 20},
             .topology = gpu::PrimitiveTopology::TriangleStrip,
             .vertexCount = 2 * count_});
}

// ---- Ring and Cylinder ----

bool RingBase::Prepare(std::shared_ptr<D3D11Texture> texture, int segments) {
  texture_ = std::move(texture);
  if (!texture_) return false;
  segments_ = std::uint32_t(std::clamp<std::int64_t>(segments, 1, kMaxSegments));
  vertices_.assign(2 * std::size_t(segments_) + 2, Vertex{});
  return true;
}

void RingBase::Paint(std::uint32_t color) {
  for (Vertex& vertex : vertices_) vertex.color = color;
}

void RingBase::DrawStrip(const MATRIX& parent, const Color4& color, const int* passes, int passCount) {
  if (vertices_.size() <= 2 || !Gfx::IsCreated()) return;
  const std::uint32_t count = std::uint32_t(vertices_.size());
  const std::uint32_t bytes = count * std::uint32_t(sizeof(Vertex));
  const PrimitiveConstants constants(world_, parent, color);
  const BuiltinShaders& shaders = Gfx::State().shaders;
  const D3D11Texture* const textures[] = {texture_.get()};
  Gfx::Draw({.vertexShader = shaders.Vertex(BuiltinVertexShader::VertexColored),
             .pixelShader = VariantPixelShader(),
             .inputLayout = shaders.Layout(BuiltinInputLayout::PositionColorUv),
             .blend = blend_,
             .textures = textures,
             .vertexConstants = constants.Bytes(),
             .vertices = {.data = vertices_.data(), .bytes = bytes, .stride = sizeof(Vertex)},
             .topology = gpu::PrimitiveTopology::TriangleStrip,
             .vertexCount = count,
             .rasterizerPasses = {passes, std::size_t(passCount)}});
}

void Ring::SetTexture(std::shared_ptr<D3D11Texture> texture, float u, float v, float w, float h,
                      float innerRadius, float outerRadius, int segments) {
  if (!Prepare(std::move(texture), segments)) return;
  UpdateVertices(u, v, w, h, innerRadius, outerRadius);
  Paint(0xFFFFFFFFu);
}

template <class TurnOf>
void Ring::PutVertices(const TurnOf& turnOf, float u, float v, float w, float h, float innerRadius,
                       float outerRadius) {
  if (!texture_ || vertices_.size() < 2 * std::size_t(segments_) + 2) return;
  const float tw = texture_->width, th = texture_->height;
  for (std::uint32_t i = 0; i <= segments_; ++i) {
    const RingTurn turn = turnOf(i);
    Vertex& inner = vertices_[2 * i];
    Vertex& outer = vertices_[2 * i + 1];
    inner.x = turn.cosInner * innerRadius, inner.y = turn.sinInner * innerRadius, inner.z = 0;
    inner.u = (turn.inner * w + u) / tw, inner.v = v / th;
    outer.x = turn.cosOuter * outerRadius, outer.y = turn.sinOuter * outerRadius, outer.z = 0;
    outer.u = (turn.outer * w + u) / tw, outer.v = (v + h) / th;
  }
}

void Ring::UpdateVertices(float u, float v, float w, float h, float innerRadius, float outerRadius) {
  const float n = float(segments_);
  PutVertices([n](std::uint32_t i) { return RingTurn::Of(i, n); }, u, v, w, h, innerRadius, outerRadius);
}

void Ring::UpdateVertices(std::span<const RingTurn> turns, float u, float v, float w, float h,
                          float innerRadius, float outerRadius) {
  if (turns.size() != std::size_t(segments_) + 1) return UpdateVertices(u, v, w, h, innerRadius, outerRadius);
  PutVertices([turns](std::uint32_t i) -> const RingTurn& { return turns[i]; }, u, v, w, h, innerRadius,
              outerRadius);
}

void Ring::DrawDynamic(const MATRIX& parent, const Color4& color) { DrawStrip(parent, color, nullptr, 0); }

void Cylinder::SetTexture(std::shared_ptr<D3D11Texture> texture, float u, float v, float w, float h,
                          float radius0, float radius1, float height, int segments) {
  if (!Prepare(std::move(texture), segments)) return;
  UpdateVertices(u, v, w, h, radius0, radius1, height);
  Paint(0xFFFFFFFFu);
}

void Cylinder::UpdateVertices(float u, float v, float w, float h, float radius0, float radius1,
                              float height) {
  if (!texture_ || vertices_.size() < 2 * std::size_t(segments_) + 2) return;
  const float tw = texture_->width, th = texture_->height, n = float(segments_);
  for (std::uint32_t i = 0; i <= segments_; ++i) {
    const float t = float(i) / n, a = kFullTurn * t, c = std::cos(a), s = std::sin(a);
    const float uu = (t * w + u) / tw;
    vertices_[2 * i] = {c * radius0, 0, s * radius0, vertices_[2 * i].color, uu, v / th};
    vertices_[2 * i + 1] = {c * radius1, height, s * radius1, vertices_[2 * i + 1].color, uu, (v + h) / th};
  }
}

void Cylinder::DrawDynamic(const MATRIX& parent, const Color4& color) {
  static constexpr int kPasses[] = {1, 2};  // cull front, then cull back
  DrawStrip(parent, color, kPasses, 2);
}

}  // namespace Brel
