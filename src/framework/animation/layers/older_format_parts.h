#pragma once

// The drawable parts that key frames of older set files (versions 10 to 16) hold directly: a sprite
// (plain or sheared), a composite sprite, a ring or a cylinder, each with its own colour and local
// transform. The set's part store owns them through shared pointers (Brel::MakePooled); key frames
// point at them.
//
// A part may keep a source record: the rectangle, the kind parameters and the texture it was made
// from. The older-format texture binder reads a reference sprite part's record.

#include "framework/animation/layers/layer_interfaces.h"
#include "render/primitives/generated_primitives.h"
#include "render/primitives/primitive.h"
#include "render/script/composite_sprite.h"

#include <memory>

namespace Torvan {

struct PartSourceRecord {
  float x = 0, y = 0, width = 0, height = 0;
  float parameters[3] = {};  // rings: inner, outer radius; cylinders: bottom, top radius, height
  std::shared_ptr<Brel::D3D11Texture> texture;
};

// A source record from its pool, and its return.
PartSourceRecord* NewSource();
void ReleaseSource(PartSourceRecord* record);

template <class T, std::int32_t kKind>
class PrimitivePart : public IAnimationLayer {
 public:
  ~PrimitivePart() override { ReleaseSource(source); }
  std::int32_t GetKind() const override { return kKind; }
  Brel::VECTOR4* GetColor() override { return &color; }
  void Draw(const Brel::MATRIX* world, const Brel::VECTOR4* tint) override {
    primitive.Draw(*world, {tint->x, tint->y, tint->z, tint->w});
  }
  // The store's shared pointers own these parts.
  void Release() override {}

  T primitive;
  Brel::VECTOR4 color{1, 1, 1, 1};
  PartSourceRecord* source = nullptr;  // from its pool, freed with the part
};

class SpriteLayerData final : public PrimitivePart<Brel::Sprite, 0> {};
class CompositeSpriteLayerData final : public PrimitivePart<CompositeSprite, 1> {};
class RingLayerData final : public PrimitivePart<Brel::Ring, 3> {};
class CylinderLayerData final : public PrimitivePart<Brel::Cylinder, 4> {};

}  // namespace Torvan
