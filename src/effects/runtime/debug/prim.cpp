#include "effects/runtime/debug/prim.h"

#include "effects/runtime/camera/camera.h"
#include "effects/runtime/camera/camera_registry.h"
#include "effects/runtime/graphics/graphics.h"

#include <array>
#include <cmath>
#include <vector>

namespace Ov {

namespace Gfx = Brel::D3D11Graphics;

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr std::uint8_t kOpaqueBlend = 0;
constexpr std::uint8_t kAdditiveBlend = 2;
constexpr std::uint32_t kLineList = 1;
constexpr std::uint32_t kTriangleStrip = 3;
// Debug drawing is white: intensity 1, contrast 1, the flow amplitude the engine gives it.
constexpr cShadeParam kWhite{{1, 1, 1}, 1, 0, 0.2f, 0, 0, 0};

// The rotation of the current camera's billboard matrix (its camera-to-world matrix); the identity
// without a camera.
Matrix BillboardRotation() {
  const sCamera* cameras = sCamera::Instance();
  const tCamera* camera = cameras != nullptr ? cameras->currentCamera : nullptr;
  Matrix m = camera != nullptr ? camera->cameraWorld : Matrix::Identity();
  m.setTranslation({});
  return m;
}

// `count` vertices of format 4 written by write(VertexPositionColor*); false when refused.
template <class Write>
bool WriteVertices(sGraphics& graphics, std::uint32_t count, Write&& write) {
  cScopedMapTempVB<kFormatPositionColor> map(graphics.resources(), count);
  VertexPositionColor* out = map.data<VertexPositionColor>();
  if (out == nullptr) return false;
  write(out);
  return true;
}

// A polyline through the points, drawn as a line list in one colour with the material already set.
void DrawPolyline(sGraphics& graphics, const Vec3* points, std::uint32_t count, Color colour) {
  const VertexColor c(colour);
  const bool written = WriteVertices(graphics, count, [&](VertexPositionColor* out) {
    for (std::uint32_t i = 0; i < count; ++i) out[i] = {points[i], c};
  });
  if (!written) return;
  const std::uint32_t indices = MapLineListIndices(graphics.resources(), count);
  if (indices != 0) graphics.draw(indices, kLineList);
}

// n + 1 points round a closed curve (the last repeats the first exactly): centre + basis x offset(angle).
template <class Offset>
std::vector<Vec3> Ring(const Vec3& centre, const Matrix& basis, std::uint32_t n, Offset&& offset) {
  std::vector<Vec3> points(n + 1);
  for (std::uint32_t i = 0; i <= n; ++i) {
    const float angle = float(i % n) * kTwoPi / float(n);
    points[i] = centre + offset(angle).transformNormal(basis);
  }
  return points;
}

}  // namespace

void iPrim::applyBlend(std::uint8_t blendMode, const Halvex::CFileTexture* texture) {
  sGraphics* graphics = sGraphics::Instance();
  if (graphics == nullptr) return;
  Gfx::GetContext().SetRasterizerState(Gfx::State().states.rasterizer[0]);
  const std::uint8_t variant = graphics->setMaterial(blendMode, texture, &kWhite);
  graphics->setShaderConstants(variant, isScreenSpace(), &kWhite);
}

void iPrim::applyMaterial(Color colour, const Halvex::CFileTexture* texture) {
  applyBlend(colour.a() == 255 ? kOpaqueBlend : kAdditiveBlend, texture);
}

void cPrim2Rect::draw() {
  sGraphics* graphics = sGraphics::Instance();
  if (graphics == nullptr || graphics->referenceHeight == 0) return;
  const float s =
      float(graphics->screenHeight != 0 ? graphics->screenHeight : 1080) / float(graphics->referenceHeight);
  const VertexColor c(colour);
  const float x0 = x * s, y0 = y * s, x1 = (x + width) * s, y1 = (y + height) * s;
  const bool written = WriteVertices(*graphics, 4, [&](VertexPositionColor* out) {
    out[0] = {{x0, y0, 0}, c};
    out[1] = {{x1, y0, 0}, c};
    out[2] = {{x0, y1, 0}, c};
    out[3] = {{x1, y1, 0}, c};
  });
  if (!written) return;
  applyMaterial(colour, nullptr);
  graphics->drawVertices(4, kTriangleStrip);
}

void cPrimLine::draw() {
  sGraphics* graphics = sGraphics::Instance();
  if (graphics == nullptr) return;
  const bool written = WriteVertices(*graphics, 2, [&](VertexPositionColor* out) {
    out[0] = {a, VertexColor(colourA)};
    out[1] = {b, VertexColor(colourB)};
  });
  if (!written) return;
  applyBlend(isOpaque() ? kOpaqueBlend : kAdditiveBlend, nullptr);
  graphics->drawVertices(2, kLineList);
}

void cPrimCircle::draw() {
  sGraphics* graphics = sGraphics::Instance();
  if (graphics == nullptr || segments == 0) return;
  const std::vector<Vec3> points = Ring(centre, BillboardRotation(), segments, [&](float angle) {
    return Vec3(radius * std::sin(angle), radius * std::cos(angle), 0);
  });
  applyMaterial(colour, nullptr);
  DrawPolyline(*graphics, points.data(), std::uint32_t(points.size()), colour);
}

void cPrimCircleWay::draw() {
  sGraphics* graphics = sGraphics::Instance();
  if (graphics == nullptr || segments == 0) return;
  Matrix basis;
  MakeBasis(basis, 2, normal.normalize());  // a longer direction would stretch the basis
  const std::vector<Vec3> points = Ring(centre, basis, segments, [&](float angle) {
    return Vec3(radius * (1 + widen) * std::sin(angle), radius * std::cos(angle), 0);
  });
  applyMaterial(colour, nullptr);
  DrawPolyline(*graphics, points.data(), std::uint32_t(points.size()), colour);
}

void cPrimCylinder::draw() {
  sGraphics* graphics = sGraphics::Instance();
  if (graphics == nullptr || segments == 0) return;
  const std::uint32_t n = segments;
  Matrix basis;
  MakeBasis(basis, 2, axis.normalize());
  const VertexColor c(colour);
  const bool written = WriteVertices(*graphics, 2 * n, [&](VertexPositionColor* out) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const float angle = float(i) * kTwoPi / float(n);
      const float across = radius * (1 + widen) * std::sin(angle), up = radius * std::cos(angle);
      out[2 * i] = {centre + Vec3(across, up, height / 2).transformNormal(basis), c};
      out[2 * i + 1] = {centre + Vec3(across, up, -height / 2).transformNormal(basis), c};
    }
  });
  if (!written) return;
  {
    cScopedMapTempIB map(graphics->resources(), 6 * n);
    std::uint16_t* out = map.data();
    if (out == nullptr) return;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t next = (i + 1) % n;
      std::uint16_t* ring = out + 2 * i;
      ring[0] = std::uint16_t(2 * i), ring[1] = std::uint16_t(2 * next);
      std::uint16_t* oddRing = out + 2 * n + 2 * i;
      oddRing[0] = std::uint16_t(2 * i + 1), oddRing[1] = std::uint16_t(2 * next + 1);
      std::uint16_t* side = out + 4 * n + 2 * i;
      side[0] = std::uint16_t(2 * i), side[1] = std::uint16_t(2 * i + 1);
    }
  }
  applyMaterial(colour, nullptr);
  graphics->draw(6 * n, kLineList);
}

void cPrimCapsule::draw() {
  sGraphics* graphics = sGraphics::Instance();
  if (graphics == nullptr || !(radius > 0)) return;
  const Vec3 d = b - a;
  if (d.lengthSq() <= 0.00001f) {
    cPrimCircle circle;
    circle.centre = a;
    circle.radius = radius;
    circle.colour = colour;
    circle.segments = 16;
    circle.draw();
    return;
  }
  const Matrix billboard = BillboardRotation();
  const Vec3 forward(billboard.m[2][0], billboard.m[2][1], billboard.m[2][2]);
  const Vec3 across = d.cross(forward).normalize();
  const Vec3 side = across * radius;
  const Vec3 along = d.normalize();
  applyMaterial(colour, nullptr);
  const VertexColor c(colour);
  const bool written = WriteVertices(*graphics, 4, [&](VertexPositionColor* out) {
    out[0] = {a + side, c};
    out[1] = {b + side, c};
    out[2] = {a - side, c};
    out[3] = {b - side, c};
  });
  if (written) graphics->drawVertices(4, kLineList);
  // Half circles from -90 to +90 degrees, bulging out of each end.
  for (const auto& [end, outwards] : {std::pair{b, along}, std::pair{a, -along}}) {
    std::array<Vec3, 7> points;
    for (int k = 0; k < 7; ++k) {
      const float angle = float(k - 3) * (kTwoPi / 12);
      points[k] = end + outwards * (radius * std::cos(angle)) + across * (radius * std::sin(angle));
    }
    DrawPolyline(*graphics, points.data(), 7, colour);
  }
}

void cPrimPivot::draw() {
  sGraphics* graphics = sGraphics::Instance();
  if (graphics == nullptr) return;
  const Vec3 origin = matrix.translation();
  static constexpr Color kAxisColours[3] = {Color(0xFFFF0000u), Color(0xFF00FF00u), Color(0xFF0000FFu)};
  const bool written = WriteVertices(*graphics, 6, [&](VertexPositionColor* out) {
    for (int k = 0; k < 3; ++k) {
      const Vec3 row(matrix.m[k][0], matrix.m[k][1], matrix.m[k][2]);
      out[2 * k] = {origin, VertexColor(kAxisColours[k])};
      out[2 * k + 1] = {origin + row.normalize() * size, VertexColor(kAxisColours[k])};
    }
  });
  if (!written) return;
  applyBlend(kAdditiveBlend, nullptr);
  graphics->drawVertices(6, kLineList);
}

}  // namespace Ov
