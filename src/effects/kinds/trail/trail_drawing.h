#pragma once

// What the trail kinds share when they draw: the colour of a trail point, the pixel a point falls on,
// the current camera's view direction, and the draw of vertices through the temporary buffers.

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "effects/kinds/play/eft_base.h"
#include "effects/runtime/math/color.h"

#include "effects/kinds/play/effect.h"
#include "effects/kinds/trail/trail_vertices.h"
#include "effects/runtime/graphics/graphics.h"

namespace Ov {

// The colours of one pair along a trail: `from` blended towards `to` by t (byte by byte as Color::lerp,
// with the same float operations), hue-shifted by the definition's shift, alpha times `alpha`, limited
// to 0..255 and truncated. The pair's channels are unpacked once: vertex loops ask for every point.
class cTrailColorRamp {
 public:
  cTrailColorRamp(Color from, Color to, std::uint8_t hueShift) : hueShift_(hueShift) {
    for (int i = 0; i < 4; ++i) {
      from_[i] = float((from.argb >> (8 * i)) & 0xFF);
      span_[i] = float((to.argb >> (8 * i)) & 0xFF) - from_[i];
    }
  }
  Color at(float t, float alpha) const {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
      const float v = std::clamp(from_[i] + span_[i] * t, -2.0e9f, 2.0e9f);
      word |= (std::uint32_t(std::int32_t(v)) & 0xFF) << (8 * i);
    }
    Color c(word);
    if (hueShift_ != 0) c = ShiftHue(c, hueShift_);
    const float a = std::clamp(float(c.a()) * alpha, 0.0f, 255.0f);
    return Color((c.argb & 0x00FFFFFFu) | (std::uint32_t(a) << 24));
  }

 private:
  float from_[4];
  float span_[4];
  std::uint8_t hueShift_;
};

inline Color TrailColor(Color from, Color to, float t, std::uint8_t hueShift, float alpha) {
  return cTrailColorRamp(from, to, hueShift).at(t, alpha);
}

// The current effects camera's viewing direction; +z without a camera.
Vec3 CurrentViewDir();

// p on the screen in pixels of the graphics' screen size.
Vec2 ScreenPixel(const tEftBase& task, const Vec3& p);

// The distortion vertex's segment of trail point k of `count`: the pixels of the point before it
// (towards the head) and of the point itself; for the head, points 0 and 1.
struct cTrailSegment {
  float xy[4];
};
template <class PointAt>
cTrailSegment TrailSegment(const tEftBase& task, std::uint32_t k, std::uint32_t count,
                           const PointAt& pointAt) {
  const std::uint32_t near = k == 0 ? 0 : k - 1;
  const std::uint32_t far = k == 0 ? (count > 1 ? 1 : 0) : k;
  const Vec2 a = ScreenPixel(task, pointAt(near));
  const Vec2 b = ScreenPixel(task, pointAt(far));
  return {{a.x, a.y, b.x, b.y}};
}

// The graphics resources effects draw with, or null when the engine draws nothing.
cGraphicsResources* DrawResources();

// The forms a point or line trail draws in, by its textures: the distortion program when the kind's
// flag asks for it and slot 0 names a texture; three coordinates when slot 1 or 2 names one; else by
// slot 0's id: 0 plain, 1 or 2 the screen picture, others one texture.
enum class TrailForm : std::uint8_t { kPlain, kScreen, kTextured, kMultiTexture, kDistortion };
TrailForm ChooseTrailForm(const cEftParam& block, bool distortionFlag);

// Makes the form's program current (the material, or the distortion program with slot 0's angle and
// factorC), maps `vertexCount` vertices of the form's type and has `write` fill them (it is called
// with a typed pointer: VertexPositionColor, VertexPositionColorUv, VertexThreeUv or VertexDistortion),
// then draws `indexCount` indices of `indexBuffer` as triangles.
template <class Writer>
void DrawTrail(tEftBase& task, TrailForm form, std::uint32_t vertexCount,
               const Halvex::CImmutableBuffer& indexBuffer, std::uint32_t indexCount, const Writer& write) {
  cGraphicsResources* resources = DrawResources();
  sGraphics* graphics = sGraphics::Instance();
  if (!resources || !graphics || !indexBuffer.buffer || vertexCount == 0) return;
  const Halvex::CInputLayoutData* standard = resources->standardLayouts.get();
  auto fill = [&](auto* typed, const Halvex::CInputLayoutData* set, std::uint32_t index) {
    cScopedMapTempVBIL map(*resources, vertexCount, set, index);
    if (!map.data()) return false;
    write(map.data<std::remove_pointer_t<decltype(typed)>>());
    return true;
  };
  bool written = false;
  switch (form) {
    case TrailForm::kDistortion: {
      const cEftTexSlotParam& slot = task.param.slots[0];
      const float pair[2] = {slot.factorC, slot.factorC};
      task.setDirDistConstants(float(slot.angle), pair);
      const sEffect* effect = sEffect::Instance();
      written = fill(static_cast<VertexDistortion*>(nullptr), effect->inputLayout(kDistortionShaderSlot), 0);
      break;
    }
    case TrailForm::kMultiTexture:
      task.setMaterial(EftTexturing::kMaskAndFlow);
      written = fill(static_cast<VertexThreeUv*>(nullptr), graphics->layoutSets[2].get(), 0);
      break;
    case TrailForm::kPlain:
      task.setMaterial(EftTexturing::kNone);
      written = fill(static_cast<VertexPositionColor*>(nullptr), standard, kFormatPositionColor);
      break;
    default:
      task.setMaterial(EftTexturing::kBase);
      written = fill(static_cast<VertexPositionColorUv*>(nullptr), standard, kFormatPositionColorUv);
      break;
  }
  if (!written) return;
  graphics->bindIndices(&indexBuffer);
  graphics->draw(indexCount, 2);
}

}  // namespace Ov
