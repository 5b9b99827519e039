#include "render/script/object_renderer.h"

#include "host/memory/sqrat_shared_pool_allocator.h"
#include "render/device/d3d11_graphics.h"

#include <cmath>
#include <cstring>

namespace Torvan {

namespace Gfx = Brel::D3D11Graphics;

Brel::VECTOR4 SinCosVector(float angle) { return {std::cos(angle), std::sin(angle), 0.0f, 0.0f}; }

namespace {

bool IsIdentity(const Brel::MATRIX& m) {
  static const Brel::MATRIX kIdentity = Brel::MatrixIdentity();
  return std::memcmp(m.m, kIdentity.m, sizeof m.m) == 0;
}

}  // namespace

void ObjectRenderer::Draw() {
  if (!visible || !target) return;
  const Brel::MATRIX placement = Placement();
  Brel::Sprite& sprite = target->sprite;
  sprite.ResetTransform();
  sprite.SetBlend(blend);
  if (filter >= 0 && filter < Brel::kSamplerStateCount && Gfx::IsCreated())
    Gfx::SetSampler(0, Gfx::State().states.sampler[filter]);
  sprite.Draw(IsIdentity(world) ? placement : Brel::MatrixMultiply(placement, world),
              {red, green, blue, alpha});
}

namespace {

// Set(sprite): an object that is no Sprite leaves the target as it was.
SQInteger SetNative(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 2) return sq_throwerror(vm, "wrong number of parameters");
  ObjectRenderer* self = nullptr;
  if (Sqrat::ClassType<ObjectRenderer>::Native(vm, 1, self) != Sqrat::InstanceLookup::kFound)
    return sq_throwerror(vm, "this function isn't static");
  if (std::shared_ptr<Sprite> sprite = Sqrat::ClassType<Sprite>::Owner(vm, 2)) self->Set(std::move(sprite));
  return 0;
}

}  // namespace

void RegisterObjectRendererClass(Sqrat::Table torvan) {
  Sqrat::Class<ObjectRenderer, Sqrat::SharedPoolAllocator<ObjectRenderer>> renderer(torvan.GetVM(),
                                                                                    "ObjectRenderer");
  BindPlacedQuad<ObjectRenderer>(renderer);
  renderer.SquirrelFunc("Set", &SetNative).Var("filter", &ObjectRenderer::filter);
  torvan.Bind("ObjectRenderer", renderer);
}

}  // namespace Torvan
