// The script class World2D.

#include "framework/actor/world/world_2d.h"
#include "host/memory/sqrat_shared_pool_allocator.h"

namespace Torvan {

float World2D::ScriptRayTest(Sqrat::Object hitPoint, const Brel::VECTOR3& from, const Brel::VECTOR3& to,
                             std::int32_t mask) const {
  Brel::VECTOR3* point = nullptr;
  if (HSQUIRRELVM vm = hitPoint.GetVM()) {
    sq_pushobject(vm, hitPoint.GetObject());
    Sqrat::ClassType<Brel::VECTOR3>::Native(vm, -1, point);
    sq_poptop(vm);
  }
  return RayTest(from, to, mask, point, nullptr);
}

void RegisterWorld2D(Sqrat::Table torvan) {
  using W = World2D;
  Sqrat::Class<W, Sqrat::SharedPoolAllocator<W>> world(torvan.GetVM(), "World2D");
  world.Func("Init", &W::Init)
      .Func("Release", &W::Release)
      .Func("Clear", &W::Clear)
      .Func("Update", &W::Update)
      .Func("CreateCollisionByMap", &W::CreateCollisionByMap)
      .Func("RemoveCollisionByMap", &W::RemoveCollisionByMap)
      .Func("RayTest", &W::ScriptRayTest)
      .Func("RayTestEx", &W::ScriptRayTestEx);
  torvan.Bind("World2D", world);
}

}  // namespace Torvan
