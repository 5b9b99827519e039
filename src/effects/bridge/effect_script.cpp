#include "effects/bridge/effect_script.h"

#include <cstdio>
#include <string>

#include "effects/bridge/effect_actor.h"
#include "effects/bridge/effect_actor_script.h"
#include "effects/bridge/effect_api.h"
#include "framework/actor/camera.h"
#include "host/script_api/raw_arguments.h"
#include "render/script/draw_command_slot.h"

namespace Torvan {
namespace {

// The bridge: the closure's free variable, on top of the stack.
EffectAPI& ApiOf(HSQUIRRELVM vm) {
  SQUserPointer api = nullptr;
  sq_getuserpointer(vm, sq_gettop(vm), &api);
  return *static_cast<EffectAPI*>(api);
}

// Raises "wrong number of parameters" unless the call passed exactly `count` arguments.
bool CountIs(HSQUIRRELVM vm, SQInteger count, SQInteger& error) {
  if (sq_gettop(vm) == count + 2) return true;
  error = sq_throwerror(vm, Sqrat::kWrongParameterCount);
  return false;
}

SQInteger RaiseArgument(HSQUIRRELVM vm, const char* function, SQInteger idx, const char* name,
                        const char* expected) {
  char text[256];
  Sqrat::Error::FormatTypeError(vm, idx, expected, text, sizeof text);
  char message[384];
  std::snprintf(message, sizeof message, "effect.%s: %s (argument %d): %s", function, name, int(idx - 1),
                text);
  return sq_throwerror(vm, message);
}

// An integer argument as its 32-bit pattern.
bool Bits(HSQUIRRELVM vm, SQInteger idx, std::uint32_t& out) {
  if (sq_gettype(vm, idx) != OT_INTEGER) return false;
  SQInteger value = 0;
  sq_getinteger(vm, idx, &value);
  out = static_cast<std::uint32_t>(value);
  return true;
}

// A position or rotation: a Vector3, or an instance of a class built on it (actors).
const Brel::VECTOR3* Point(HSQUIRRELVM vm, SQInteger idx) {
  Brel::VECTOR3* point = nullptr;
  Sqrat::ClassType<Brel::VECTOR3>::Native(vm, idx, point);
  return point;
}

Camera* CameraArgument(HSQUIRRELVM vm, SQInteger idx) {
  Camera2D* flat = nullptr;
  if (Sqrat::ClassType<Camera2D>::Native(vm, idx, flat) == Sqrat::InstanceLookup::kFound) return flat;
  Camera3D* deep = nullptr;
  if (Sqrat::ClassType<Camera3D>::Native(vm, idx, deep) == Sqrat::InstanceLookup::kFound) return deep;
  return nullptr;
}

SQInteger ScriptLoadTexture(HSQUIRRELVM vm) {
  SQInteger error = 0;
  if (!CountIs(vm, 0, error)) return error;
  sq_pushbool(vm, ApiOf(vm).LoadTexture());
  return 1;
}

SQInteger ScriptLoadEffect(HSQUIRRELVM vm) {
  SQInteger error = 0;
  if (!CountIs(vm, 2, error)) return error;
  std::uint32_t id = 0;
  if (!Bits(vm, 3, id)) return RaiseArgument(vm, "LoadEffect", 3, "id", "integer");
  sq_pushbool(vm, ApiOf(vm).LoadEffect(TextArgument(vm, 2), id));
  return 1;
}

SQInteger ScriptCreate(HSQUIRRELVM vm) {
  SQInteger error = 0;
  if (!CountIs(vm, 6, error)) return error;
  std::uint32_t id = 0, updateBits = 0;
  if (!Bits(vm, 2, id)) return RaiseArgument(vm, "Create", 2, "id", "integer");
  const Brel::VECTOR3* position = Point(vm, 3);
  if (!position) return RaiseArgument(vm, "Create", 3, "position", "Vector3 or actor");
  const Brel::VECTOR3* rotation = nullptr;
  if (sq_gettype(vm, 4) != OT_NULL && !(rotation = Point(vm, 4)))
    return RaiseArgument(vm, "Create", 4, "rotation", "null, Vector3 or actor");
  DrawCommandRef* slot = nullptr;
  if (Sqrat::ClassType<DrawCommandRef>::Native(vm, 5, slot) != Sqrat::InstanceLookup::kFound)
    return RaiseArgument(vm, "Create", 5, "slot", "DrawCommand");
  SQInteger order = 0;
  if (sq_gettype(vm, 6) != OT_INTEGER) return RaiseArgument(vm, "Create", 6, "order", "integer");
  sq_getinteger(vm, 6, &order);
  if (!Bits(vm, 7, updateBits)) return RaiseArgument(vm, "Create", 7, "updateBits", "integer");
  const Ov::Vec3 angles = rotation ? Ov::Vec3(*rotation) : Ov::Vec3();
  ApiOf(vm).Create(id, Ov::Vec3(*position), rotation ? &angles : nullptr, *slot, int(order), updateBits);
  return 0;
}

SQInteger ScriptCreateActor(HSQUIRRELVM vm) {
  SQInteger error = 0;
  if (!CountIs(vm, 3, error)) return error;
  std::uint32_t id = 0, updateBits = 0;
  if (!Bits(vm, 2, id)) return RaiseArgument(vm, "CreateActor", 2, "id", "integer");
  const Brel::VECTOR3* position = Point(vm, 3);
  if (!position) return RaiseArgument(vm, "CreateActor", 3, "position", "Vector3 or actor");
  if (!Bits(vm, 4, updateBits)) return RaiseArgument(vm, "CreateActor", 4, "updateBits", "integer");
  const std::shared_ptr<OvActor> actor = MakeEffectActor(ApiOf(vm), id, Ov::Vec3(*position), updateBits);
  if (actor)
    PushEffectActor(vm, actor);
  else
    sq_pushnull(vm);
  return 1;
}

SQInteger ScriptClear(HSQUIRRELVM vm) {
  SQInteger error = 0;
  if (!CountIs(vm, 0, error)) return error;
  ApiOf(vm).Clear();
  return 0;
}

constexpr char kSetCamera[] = "SetCamera";
constexpr char kConnectCamera[] = "ConnectCamera";

template <void (EffectAPI::*Method)(Camera&), const char* kName>
SQInteger ScriptCamera(HSQUIRRELVM vm) {
  SQInteger error = 0;
  if (!CountIs(vm, 1, error)) return error;
  Camera* camera = CameraArgument(vm, 2);
  if (!camera) return RaiseArgument(vm, kName, 2, "camera", "Camera2D or Camera3D");
  (ApiOf(vm).*Method)(*camera);
  return 0;
}

SQInteger ScriptSetUpdateMask(HSQUIRRELVM vm) {
  SQInteger error = 0;
  if (!CountIs(vm, 1, error)) return error;
  std::uint32_t mask = 0;
  if (!Bits(vm, 2, mask)) return RaiseArgument(vm, "SetUpdateMask", 2, "mask", "integer");
  ApiOf(vm).SetUpdateMask(mask);
  return 0;
}

SQInteger ScriptUpdate(HSQUIRRELVM vm) {
  SQInteger error = 0;
  if (!CountIs(vm, 0, error)) return error;
  return 0;
}

void SetInteger(HSQUIRRELVM vm, const char* name, SQInteger value) {
  sq_pushstring(vm, name, -1);
  sq_pushinteger(vm, value);
  sq_newslot(vm, -3, SQFalse);
}

SQInteger ScriptGetStats(HSQUIRRELVM vm) {
  SQInteger error = 0;
  if (!CountIs(vm, 0, error)) return error;
  const EffectStats stats = ApiOf(vm).Stats();
  sq_newtable(vm);
  SetInteger(vm, "textures", SQInteger(stats.texturesFiled));
  SetInteger(vm, "groups", SQInteger(stats.liveGroups));
  SetInteger(vm, "draws", SQInteger(stats.drawRegistrations));
  SetInteger(vm, "pausedSteps", SQInteger(stats.pausedSteps));
  SetInteger(vm, "particles", SQInteger(stats.particles));
  return 1;
}

void Bind(Sqrat::Table& table, const char* name, SQFUNCTION function, EffectAPI& api) {
  HSQUIRRELVM vm = table.GetVM();
  const SQInteger top = sq_gettop(vm);
  table.Push();
  sq_pushstring(vm, name, -1);
  sq_pushuserpointer(vm, &api);
  sq_newclosure(vm, function, 1);
  sq_setnativeclosurename(vm, -1, name);
  sq_newslot(vm, -3, SQFalse);
  sq_settop(vm, top);
}

}  // namespace

void BindEffectFunctions(Sqrat::Table effect, EffectAPI& api) {
  Bind(effect, "LoadTexture", &ScriptLoadTexture, api);
  Bind(effect, "LoadEffect", &ScriptLoadEffect, api);
  Bind(effect, "Create", &ScriptCreate, api);
  Bind(effect, "CreateActor", &ScriptCreateActor, api);
  Bind(effect, "Clear", &ScriptClear, api);
  Bind(effect, "SetCamera", &ScriptCamera<&EffectAPI::SetCamera, kSetCamera>, api);
  Bind(effect, "SetUpdateMask", &ScriptSetUpdateMask, api);
  Bind(effect, "Update", &ScriptUpdate, api);
  Bind(effect, "ConnectCamera", &ScriptCamera<&EffectAPI::ConnectCamera, kConnectCamera>, api);
  Bind(effect, "GetStats", &ScriptGetStats, api);
}

}  // namespace Torvan
