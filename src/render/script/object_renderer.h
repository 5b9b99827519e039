#pragma once

// Torvan::ObjectRenderer: draws the quad of an existing Sprite again, from a command slot of its own,
// with its own placement, colour, blend, sampler and world transform, so one texture set-up can be
// shown at several places and in several draw orders. The renderer shares ownership of its sprite: a
// sprite the scripts dropped lives on (its own slot connection included) while a renderer holds it.
// Nothing is drawn before Set. Game thread only.

#include "host/math/vector.h"
#include "render/script/draw_command_slot.h"
#include "render/script/script_drawables.h"

#include <memory>

#include "sqrat.h"

namespace Torvan {

// (cos a, sin a, 0, 0) in single precision, for the effect kinds' particle code.
Brel::VECTOR4 SinCosVector(float angle);

class ObjectRenderer : public PlacedQuad, public SlotDrawable<ObjectRenderer> {
 public:
  void Set(std::shared_ptr<Sprite> sprite) { target = std::move(sprite); }
  // The sprite's primitive with this renderer's placement (scaled about (ox, oy), then moved by (x, y))
  // times the world transform as its parent; its own transform is left identity and its blend this one.
  void Draw();

  int filter = 0;  // a sampler table index, unlike the sprite's filter
  std::shared_ptr<Sprite> target;
};

// Binds "ObjectRenderer" into `torvan`.
void RegisterObjectRendererClass(Sqrat::Table torvan);

}  // namespace Torvan
