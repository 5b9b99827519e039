#include "framework/animation/sets/animation_2d_script.h"

#include "framework/animation/sets/animation_2d_property.h"
#include "framework/animation/sets/animation_set_2d.h"
#include "host/memory/sqrat_pool_allocator.h"
#include "host/memory/sqrat_shared_pool_allocator.h"
#include "host/script/script_callbacks.h"
#include "host/script_api/raw_arguments.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

namespace Torvan {
namespace {

// Instances only native code makes (a controller's current key frame); each shares ownership of the
// key frame's set, so it never reads a freed record.
struct KeyFramePolicy : Sqrat::SharedPoolAllocator<Animation2DKeyFrameData> {
  static constexpr bool kHasConstructor = false;
};
using KeyFrameClass = Sqrat::Class<Animation2DKeyFrameData, KeyFramePolicy>;

// The methods below are closures with the kinds as their one free variable, at the top of the stack.
const AnimationKinds* KindsOf(HSQUIRRELVM vm) {
  SQUserPointer kinds = nullptr;
  sq_getuserpointer(vm, sq_gettop(vm), &kinds);
  return static_cast<const AnimationKinds*>(kinds);
}

// Checks the argument count (free variable excluded) and finds the instance; null after raising.
AnimationSet2D* Enter(HSQUIRRELVM vm, SQInteger arguments, SQInteger& error) {
  error = 0;
  if (sq_gettop(vm) != arguments + 2) {
    error = sq_throwerror(vm, "wrong number of parameters");
    return nullptr;
  }
  AnimationSet2D* self = nullptr;
  Sqrat::ClassType<AnimationSet2D>::Native(vm, 1, self);
  if (!self) error = sq_throwerror(vm, "this function isn't static");
  return self;
}

// Load(path, palette) -> bool: a string palette names a palette file, anything else means none.
SQInteger ScriptLoad(HSQUIRRELVM vm) {
  SQInteger error = 0;
  AnimationSet2D* set = Enter(vm, 2, error);
  if (!set) return error;
  const std::string path = TextArgument(vm, 2);
  const std::optional<std::string> palette =
      sq_gettype(vm, 3) == OT_STRING ? std::optional(TextArgument(vm, 3)) : std::nullopt;
  sq_pushbool(vm, set->Load(path.c_str(), palette ? palette->c_str() : nullptr, *KindsOf(vm)));
  return 1;
}

// LoadBackground(path, palette, callback): the callback later receives the result.
SQInteger ScriptLoadBackground(HSQUIRRELVM vm) {
  SQInteger error = 0;
  AnimationSet2D* set = Enter(vm, 3, error);
  if (!set) return error;
  const bool hasPath = sq_gettype(vm, 2) != OT_NULL;
  const std::string path = hasPath ? TextArgument(vm, 2) : "";
  const std::string palette = sq_gettype(vm, 3) == OT_NULL ? "" : TextArgument(vm, 3);
  HSQOBJECT callback;
  sq_getstackobj(vm, 4, &callback);
  set->LoadBackground(hasPath ? path.c_str() : nullptr, palette.c_str(), *KindsOf(vm), vm, GetTorvanTable(),
                      callback);
  return 0;
}

// Create(property) -> bool: anything but an Animation2DProperty instance is refused with false.
SQInteger ScriptCreate(HSQUIRRELVM vm) {
  SQInteger error = 0;
  AnimationSet2D* set = Enter(vm, 1, error);
  if (!set) return error;
  Animation2DProperty* property = nullptr;
  Sqrat::ClassType<Animation2DProperty>::Native(vm, 2, property);
  sq_pushbool(vm, set->Create(property, *KindsOf(vm)));
  return 1;
}

void AddKindsMethod(Sqrat::Object& klass, const char* name, SQFUNCTION function,
                    const AnimationKinds& kinds) {
  HSQUIRRELVM vm = klass.GetVM();
  const SQInteger top = sq_gettop(vm);
  klass.Push();
  sq_pushstring(vm, name, -1);
  sq_pushuserpointer(vm, const_cast<AnimationKinds*>(&kinds));
  sq_newclosure(vm, function, 1);
  sq_setnativeclosurename(vm, -1, name);
  sq_newslot(vm, -3, SQFalse);
  sq_settop(vm, top);
}

template <std::size_t... kIndex>
constexpr auto VariableGetters(std::index_sequence<kIndex...>) {
  return std::array{&Animation2DKeyFrameData::Variable<kIndex>...};
}
constexpr auto kVariableGetters =
    VariableGetters(std::make_index_sequence<Animation2DKeyFrameData::kVariableCount>());
constexpr std::array kFlagGetters{&Animation2DKeyFrameData::Flag<0>, &Animation2DKeyFrameData::Flag<1>};

// BindFrameFlag(name, index) and BindFrameVariable(name, index): a read-only property per call; an
// index out of range adds nothing.
template <class Getters>
SQInteger BindGetter(HSQUIRRELVM vm, const Getters& getters) {
  if (sq_gettop(vm) != 3) return sq_throwerror(vm, "wrong number of parameters");
  SQInteger index = 0;
  if (SQ_FAILED(sq_getinteger(vm, 3, &index))) return sq_throwerror(vm, "wrong type (integer expected)");
  const std::string name = TextArgument(vm, 2);
  if (index >= 0 && std::size_t(index) < getters.size())
    KeyFrameClass(vm, "Animation2DKeyFrameData").Prop(name.c_str(), getters[index]);
  return 0;
}
SQInteger BindFrameFlag(HSQUIRRELVM vm) { return BindGetter(vm, kFlagGetters); }
SQInteger BindFrameVariable(HSQUIRRELVM vm) { return BindGetter(vm, kVariableGetters); }

}  // namespace

void RegisterAnimationSet2DClasses(Sqrat::Table torvan, const AnimationKinds& kinds) {
  HSQUIRRELVM vm = torvan.GetVM();
  Sqrat::Class<AnimationSet2D, Sqrat::SharedPoolAllocator<AnimationSet2D>> set(vm, "AnimationSet2D");
  AddKindsMethod(set, "Create", &ScriptCreate, kinds);
  AddKindsMethod(set, "Load", &ScriptLoad, kinds);
  AddKindsMethod(set, "LoadBackground", &ScriptLoadBackground, kinds);
  torvan.Bind("AnimationSet2D", set);

  using P = Animation2DProperty;
  Sqrat::Class<P, Sqrat::PoolAllocator<P>> property(vm, "Animation2DProperty");
  property.Var("textureName", &P::textureName)
      .Var("texture_name", &P::textureName)
      .Var("paletteName", &P::paletteName)
      .Var("palette_name", &P::paletteName)
      .Var("id", &P::id)
      .Var("left", &P::left)
      .Var("top", &P::top)
      .Var("width", &P::width)
      .Var("height", &P::height)
      .Var("offset_x", &P::offsetX)
      .Var("offset_y", &P::offsetY)
      .Var("blend", &P::blend)
      .Var("filter", &P::filter)
      .Var("isLoop", &P::isLoop)
      .Var("is_loop", &P::isLoop)
      .Var("enable_src", &P::enableSource)
      .Var("index", &P::index)
      .Var("frame", &P::frame)
      .Var("regex", &P::regex);
  torvan.Bind("Animation2DProperty", property);

  KeyFrameClass keyFrame(vm, "Animation2DKeyFrameData");
  keyFrame.SquirrelFunc("BindFrameFlag", &BindFrameFlag)
      .SquirrelFunc("BindFrameVariable", &BindFrameVariable);
  torvan.Bind("Animation2DKeyFrameData", keyFrame);
}

}  // namespace Torvan
