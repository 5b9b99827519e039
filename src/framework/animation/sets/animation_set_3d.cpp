#include "framework/animation/sets/animation_set_3d.h"

#include "framework/animation/sets/immediate_completion.h"
#include "host/memory/sqrat_shared_pool_allocator.h"
#include "host/script/background_completion.h"
#include "host/script/script_callbacks.h"

#include <optional>
#include <string>

namespace Torvan {

bool AnimationSet3D::LoadEntry(const char* meshPath, const char* takePath, Entry& entry) {
  if (meshPath) entry.mesh = Brel::Mesh::Create(meshPath);
  if (takePath) entry.take = Brel::Take::Create(takePath);
  return entry.mesh || entry.take;
}

bool AnimationSet3D::Load(std::int32_t id, const char* meshPath, const char* takePath) {
  Entry entry;
  if (!LoadEntry(meshPath, takePath, entry)) return false;
  motions_[id] = std::move(entry);
  return true;
}

void AnimationSet3D::LoadBackground(std::int32_t id, const char* meshPath, const char* takePath,
                                    HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT callback) {
  if (!meshPath) return CompleteAtOnce(vm, env, callback, false);
  struct Result {
    Entry entry;
    bool loaded = false;
  };
  auto result = std::make_shared<Result>();
  auto work = [result, mesh = std::string(meshPath),
               take = takePath ? std::optional<std::string>(takePath) : std::nullopt] {
    result->loaded = LoadEntry(mesh.c_str(), take ? take->c_str() : nullptr, result->entry);
    return result->loaded;
  };
  // The set lives until the job has ended; the game thread installs what the job loaded.
  auto publish = [result, id, self = weak_from_this().lock()] {
    if (self && result->loaded) self->motions_[id] = std::move(result->entry);
  };
  RunInBackgroundForAnimation(std::move(work), vm, env, callback, std::move(publish));
}

const AnimationSet3D::Entry* AnimationSet3D::Find(std::int32_t id) const {
  const auto found = motions_.find(id);
  return found == motions_.end() ? nullptr : &found->second;
}

namespace {

// A string argument is a file name; anything else means no file.
std::optional<std::string> PathArgument(HSQUIRRELVM vm, SQInteger index) {
  const SQChar* text = nullptr;
  if (sq_gettype(vm, index) != OT_STRING || SQ_FAILED(sq_getstring(vm, index, &text))) return std::nullopt;
  return std::string(text);
}

AnimationSet3D* Self(HSQUIRRELVM vm) {
  AnimationSet3D* self = nullptr;
  Sqrat::ClassType<AnimationSet3D>::Native(vm, 1, self);
  return self;
}

const char* Pointer(const std::optional<std::string>& path) { return path ? path->c_str() : nullptr; }

// Load(id, mesh path, take path) -> bool
SQInteger ScriptLoad(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 4) return sq_throwerror(vm, "wrong number of parameters");
  AnimationSet3D* set = Self(vm);
  SQInteger id = 0;
  if (!set) return sq_throwerror(vm, "this function isn't static");
  if (SQ_FAILED(sq_getinteger(vm, 2, &id))) return sq_throwerror(vm, "wrong type (integer expected)");
  const auto mesh = PathArgument(vm, 3), take = PathArgument(vm, 4);
  sq_pushbool(vm, set->Load(std::int32_t(id), Pointer(mesh), Pointer(take)));
  return 1;
}

// LoadBackground(id, mesh path, take path, callback)
SQInteger ScriptLoadBackground(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 5) return sq_throwerror(vm, "wrong number of parameters");
  AnimationSet3D* set = Self(vm);
  SQInteger id = 0;
  if (!set) return sq_throwerror(vm, "this function isn't static");
  if (SQ_FAILED(sq_getinteger(vm, 2, &id))) return sq_throwerror(vm, "wrong type (integer expected)");
  const auto mesh = PathArgument(vm, 3), take = PathArgument(vm, 4);
  HSQOBJECT callback;
  sq_getstackobj(vm, 5, &callback);
  set->LoadBackground(std::int32_t(id), Pointer(mesh), Pointer(take), vm, GetTorvanTable(), callback);
  return 0;
}

}  // namespace

void RegisterAnimationSet3DClass(Sqrat::Table torvan) {
  Sqrat::Class<AnimationSet3D, Sqrat::SharedPoolAllocator<AnimationSet3D>> set(torvan.GetVM(),
                                                                               "AnimationSet3D");
  set.Func("Clear", &AnimationSet3D::Clear)
      .SquirrelFunc("Load", &ScriptLoad)
      .SquirrelFunc("LoadBackground", &ScriptLoadBackground);
  torvan.Bind("AnimationSet3D", set);
}

}  // namespace Torvan
