#include "controller_kinds_animation.h"

#include <cstdint>
#include <vector>

namespace vemra::assets {

namespace {

constexpr std::uint8_t kRectangle = 0, kRing = 1;
constexpr std::uint8_t kAlphaBlend = 1, kAdditive = 2;

Rgba StripesAndWhite() {
  Rgba picture(64, 32);
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) {
      if (x >= 32)
        picture.Set(x, y, 0xFFFFFFFFu);
      else
        picture.Set(x, y, ((x + y) / 4) % 2 == 0 ? 0xF08030FFu : 0x6040C0FFu);
    }
  return picture;
}

AnimTake OneFrameTake(std::uint32_t id, const AnimPrimitiveLayer& layer) {
  AnimTake take{.id = id, .loop = 1};
  take.keyFrames.push_back(AnimKeyFrame{.duration = 1});
  take.layers = {WritePrimitiveLayer(layer)};
  return take;
}

}  // namespace

ControllerKindsAnimation MakeControllerKindsAnimation(const std::string& pictureName) {
  AnimSetFile set;
  set.references = {{true, 1}};
  set.resources.push_back({.holderKind = 0, .textures = {{.kind = 0, .name = pictureName}}});
  // Ring values: the white half's rectangle, inner and outer radius, segments.
  AnimPrimitiveLayer disc{.kind = kRing, .blend = kAlphaBlend};
  disc.frames = {{.color = 0x50FFFFFF, .values = {32, 0, 32, 32, 0, 26, 32}}};
  AnimPrimitiveLayer panel{.kind = kRectangle, .blend = kAlphaBlend};
  AnimLayerFrame stripes{.values = {0, 0, 32, 32}};
  stripes.transform[0] = 3;  // 96 x 24, centred
  stripes.transform[5] = 0.75f;
  stripes.transform[12] = -48;
  stripes.transform[13] = -12;
  panel.frames = {stripes};
  AnimPrimitiveLayer ring{.kind = kRing, .blend = kAdditive};
  ring.frames = {{.color = 0xC080E0FF, .values = {32, 0, 32, 32, 12, 18, 32}}};
  set.takes = {OneFrameTake(1, disc), OneFrameTake(2, panel), OneFrameTake(3, ring)};
  return {WriteAnimationSet(set), StripesAndWhite()};
}

}  // namespace vemra::assets
