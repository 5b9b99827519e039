#pragma once

// Drawables that build their own geometry: Brel::Number (an integer as right-aligned digit cells cut
// from one texture), Brel::Trail (a ribbon along a point history), Brel::Ring (a textured annulus) and
// Brel::Cylinder (an open cylinder or cone about the y axis). Each draws like a sprite: world x parent x
// the current view-projection and the colour in vertex constant buffer 0, states through the cache,
// vertices through the shared dynamic vertex buffer. A reservation the buffer cannot give skips the draw.
// Game thread only.

#include "render/primitives/primitive.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace Brel {

// Angles of rings and cylinders turn by this, a little below two pi (float bits 0x40C90FD8).
inline constexpr float kFullTurn = 6.283184f;

class Number : public Primitive {
 public:
  // Cells a number may have: its vertices are drawn through the quad index list.
  static constexpr int kMaxDigits = 4096;

  struct Vertex {
    float x, y, z, u, v;
  };
  static_assert(sizeof(Vertex) == 20);

  void Draw(const MATRIX& parent, const Color4& color) override;
  void DrawDynamic(const MATRIX&, const Color4&) override {}

  // The ten digit cells lie side by side from (u, v), cw x ch each, 0 first; the number ends at x = 0
  // and grows to the left with `spacing` between cells. An empty texture is kept and nothing else
  // changes. `digitCount` is clamped to 1-4096. Afterwards the number shows 0.
  virtual void SetTexture(std::shared_ptr<D3D11Texture> texture, float u, float v, float cw, float ch,
                          int digitCount, float spacing, std::uint8_t zeroFill);
  virtual void SetTexture(std::shared_ptr<D3D11Texture> texture, int u, int v, int cw, int ch, int digitCount,
                          int spacing, std::uint8_t zeroFill);
  // New digit cells; the picture changes at the next different value.
  virtual void SetUV(float u, float v, float cw, float ch);
  virtual void SetUV(int u, int v, int cw, int ch);
  virtual std::shared_ptr<D3D11Texture>* GetTexture() { return &texture_; }
  virtual void SetVertexShader(D3D11VertexShader* shader) { vertexShader_ = shader; }
  virtual void SetPixelShader(D3D11PixelShader* shader) { pixelShader_ = shader; }

  // Rebuilds the cells when `value` differs from the one shown; a negative value shows as 0.
  void SetValue(int value);

  int Value() const { return value_; }
  int DigitCount() const { return digitCount_; }
  int DigitsUsed() const { return digitsUsed_; }
  const std::vector<Vertex>& Vertices() const { return vertices_; }

 private:
  void SetCells(float u, float v, float cw, float ch);

  std::shared_ptr<D3D11Texture> texture_;
  std::vector<Vertex> vertices_;  // four per cell: top-left, top-right, bottom-left, bottom-right
  D3D11VertexShader* vertexShader_ = nullptr;
  D3D11PixelShader* pixelShader_ = nullptr;
  int value_ = 0;
  int digitCount_ = 8;
  int digitsUsed_ = 0;
  float uLeft_[10] = {}, vTop_[10] = {}, uRight_[10] = {}, vBottom_[10] = {};
  std::uint8_t zeroFill_ = 0;
};

class Trail : public Primitive {
 public:
  // The longest history kept: its ribbon (40 bytes a point) still fits the shared vertex buffer.
  static constexpr std::uint32_t kMaxPoints = 65536;

  struct Point {
    float x, y, z;
    bool operator==(const Point&) const = default;
  };

  // The point history, newest first: a ring over its whole capacity that drops the oldest point when a
  // point is pushed while full. It plays a standard container's part and is named like one.
  class PointHistory {
   public:
    std::uint32_t size() const { return size_; }
    std::uint32_t capacity() const { return std::uint32_t(ring_.size()); }
    bool empty() const { return size_ == 0; }
    // The point pushed `age` points before the newest; age 0 is the newest (age < size()).
    const Point& operator[](std::uint32_t age) const {
      const std::uint32_t index = newest_ + age;
      return ring_[index < ring_.size() ? index : index - ring_.size()];
    }
    const Point& front() const { return ring_[newest_]; }
    // The ring's storage, capacity() points in the order stored (not by age).
    const Point* data() const { return ring_.data(); }
    // Where the newest `count` points (count <= size()) are stored: from the newest to the ring's end,
    // then from its start (empty unless they wrap).
    std::pair<std::span<const Point>, std::span<const Point>> Stretches(std::uint32_t count) const {
      const std::uint32_t first = std::min(count, capacity() - newest_);
      return {{ring_.data() + newest_, first}, {ring_.data(), count - first}};
    }
    const Point& back() const { return (*this)[size_ - 1]; }
    // Keeps the newest points that fit.
    void set_capacity(std::uint32_t capacity);
    // Keeps nothing at capacity 0; over the oldest when full.
    void push_front(const Point& point) {
      if (ring_.empty()) return;
      newest_ = (newest_ == 0 ? capacity() : newest_) - 1;
      ring_[newest_] = point;
      if (size_ < ring_.size()) ++size_;
    }
    // Drops every point; the capacity stays.
    void clear() { size_ = 0; }

   private:
    std::vector<Point> ring_;
    std::uint32_t newest_ = 0;  // where the newest point is; older ones follow, wrapping at the end
    std::uint32_t size_ = 0;
  };

  void Draw(const MATRIX& parent, const Color4& color) override;
  void DrawDynamic(const MATRIX&, const Color4&) override {}
  // Draw with no transform at all, for owners that keep the points in world coordinates and never set
  // the primitive's own: the same as Draw(MatrixIdentity(), color) while that transform is the identity,
  // without reading it.
  void DrawUntransformed(const Color4& color);

  void SetTexture(std::shared_ptr<D3D11Texture> texture) { texture_ = std::move(texture); }
  // Texture coordinates from the texel rectangle (u, v, w, h); w = 0 spans the whole texture. Without a
  // texture the texture counts as 256 x 256. A half width of 0 becomes half the texture's width.
  void SetTextureUV(std::shared_ptr<D3D11Texture> texture, int u, int v, int w, int h);

  // Owner operations. A length above the current one raises the history's capacity to it (keeping the
  // newest points, at most kMaxPoints); the length then becomes `length` in every case.
  void SetLength(std::uint32_t length) {
    if (length > maxPoints_) RaiseCapacity(length);
    maxPoints_ = length;
  }
  void SetHalfWidth(float halfWidth) { halfWidth_ = halfWidth; }
  // Pushes `point` as the newest unless it equals the newest held; nothing is kept at capacity 0.
  // Inline: owners push a point on every move.
  void PushPoint(const Point& point) {
    if (!points_.empty() && points_.front() == point) return;
    points_.push_front(point);
  }
  const Point* Newest() const { return points_.empty() ? nullptr : &points_.front(); }
  // Forgets the history, keeping its storage.
  void ClearPoints() { points_.clear(); }

  std::uint32_t Length() const { return maxPoints_; }
  float HalfWidth() const { return halfWidth_; }
  std::uint32_t VertexCount() const { return vertexCount_; }
  const PointHistory& Points() const { return points_; }
  float U0() const { return u0_; }
  float U1() const { return u1_; }
  float VBottom() const { return vBottom_; }
  float VSpan() const { return vSpan_; }

  // Vertex 2i and 2i + 1 ({x, y, z, u, v}) of the ribbon over the newest `count` points (count >= 2).
  void BuildVertices(std::uint32_t count, float* out);

 private:
  // SetLength's rare part: room for `length` points, capped.
  void RaiseCapacity(std::uint32_t length);
  // Both draws: the primitive's transform x `parent` x the view-projection, or (no parent) the
  // view-projection as the identity times it.
  void DrawWith(const MATRIX* parent, const Color4& color);

  std::shared_ptr<D3D11Texture> texture_;
  float u0_ = 0, u1_ = 1;
  float vBottom_ = 1;
  float vSpan_ = 1;
  std::uint32_t vertexCount_ = 0;
  std::uint32_t count_ = 0;
  // Last and together, from points_ on: what a push and the owner's per-move calls read and write.
  PointHistory points_;
  std::uint32_t maxPoints_ = 0;
  float halfWidth_ = 0;
};

// Rings and cylinders share their vertices ({x, y, z, colour, u, v}, input layout 4) and their draw.
class RingBase : public Primitive {
 public:
  // Segments are capped here so the strip's vertex count stays within 16-bit indices.
  static constexpr std::uint32_t kMaxSegments = 65535;

  struct Vertex {
    float x, y, z;
    std::uint32_t color;
    float u, v;
  };
  static_assert(sizeof(Vertex) == 24);

  void Draw(const MATRIX& parent, const Color4& color) override { DrawDynamic(parent, color); }

  std::uint32_t Segments() const { return segments_; }
  std::vector<Vertex>& Vertices() { return vertices_; }
  const std::shared_ptr<D3D11Texture>& Texture() const { return texture_; }

 protected:
  // Stores the texture; with one, sizes the vertices for max(1, min(segments, cap)) segments. False when
  // the texture is empty.
  bool Prepare(std::shared_ptr<D3D11Texture> texture, int segments);
  void Paint(std::uint32_t color);
  // The strip once per rasterizer entry in `passes` (none: once with the rasterizer in force).
  void DrawStrip(const MATRIX& parent, const Color4& color, const int* passes, int passCount);

  std::shared_ptr<D3D11Texture> texture_;
  std::uint32_t segments_ = 1;
  std::vector<Vertex> vertices_;
};

// What a ring's vertex pair i of n segments takes from the segment count alone: the inner vertex at i / n
// of the turn, the outer half a segment on.
struct RingTurn {
  float cosInner, sinInner, cosOuter, sinOuter;
  float inner, outer;  // i / n and (i + 0.5) / n

  static RingTurn Of(std::uint32_t i, float n) {
    const float a = kFullTurn * float(i) / n, b = kFullTurn * (float(i) + 0.5f) / n;
    return {std::cos(a), std::sin(a), std::cos(b), std::sin(b), float(i) / n, (float(i) + 0.5f) / n};
  }
};

class Ring : public RingBase {
 public:
  void DrawDynamic(const MATRIX& parent, const Color4& color) override;
  void SetTexture(std::shared_ptr<D3D11Texture> texture, float u, float v, float w, float h,
                  float innerRadius, float outerRadius, int segments);
  void UpdateVertices(float u, float v, float w, float h, float innerRadius, float outerRadius);
  // The same vertices from turns worked out beforehand for this ring's segment count (Segments() + 1 of
  // them, RingTurn::Of), without the trigonometry; a table of another length is ignored.
  void UpdateVertices(std::span<const RingTurn> turns, float u, float v, float w, float h, float innerRadius,
                      float outerRadius);

 private:
  template <class TurnOf>
  void PutVertices(const TurnOf& turnOf, float u, float v, float w, float h, float innerRadius,
                   float outerRadius);
};

class Cylinder : public RingBase {
 public:
  // Drawn twice, culling front faces then back faces; the rasterizer is left at cull none.
  void DrawDynamic(const MATRIX& parent, const Color4& color) override;
  void SetTexture(std::shared_ptr<D3D11Texture> texture, float u, float v, float w, float h, float radius0,
                  float radius1, float height, int segments);
  void UpdateVertices(float u, float v, float w, float h, float radius0, float radius1, float height);
};

}  // namespace Brel
