#include "host/watch/directory_watch_dog.h"

#include <optional>
#include <utility>
#include <vector>

#include "host/threads/engine_signals.h"
#include "host/script/game_folder_guard.h"
#include "host/script/release_hooks.h"
#include "host/script/script_callback.h"
#include "host/script/script_callbacks.h"
#include "host/script/script_vm.h"
#include "host/memory/sqrat_shared_pool_allocator.h"
#include "platform/files/file_names.h"

namespace Torvan {

namespace {

constexpr const char* kWrongParameterCount = "wrong number of parameters";

// Where the class was registered, kept in the machine's registry under the address of kHomeKey as an
// array [target table, user pointer to the registering machine]. Callbacks are called on that machine
// with that table as `this`, and the properties keep their functions on that machine, not on the
// (possibly short-lived) script thread that happened to assign them.
constexpr char kHomeKey = 0;

struct Home {
  HSQUIRRELVM vm = nullptr;
  HSQOBJECT env;  // kept alive by the registry
};

void RememberHome(const Sqrat::Table& target) {
  HSQUIRRELVM vm = target.GetVM();
  const SQInteger top = sq_gettop(vm);
  sq_pushregistrytable(vm);
  sq_pushuserpointer(vm, const_cast<char*>(&kHomeKey));
  sq_newarray(vm, 0);
  target.Push(vm);
  sq_arrayappend(vm, -2);
  sq_pushuserpointer(vm, vm);
  sq_arrayappend(vm, -2);
  sq_rawset(vm, -3);
  sq_settop(vm, top);
}

std::optional<Home> FindHome(HSQUIRRELVM anyVm) {
  std::optional<Home> home;
  const SQInteger top = sq_gettop(anyVm);
  sq_pushregistrytable(anyVm);
  sq_pushuserpointer(anyVm, const_cast<char*>(&kHomeKey));
  if (SQ_SUCCEEDED(sq_rawget(anyVm, -2))) {
    Home found;
    SQUserPointer vm = nullptr;
    sq_pushinteger(anyVm, 0);
    const bool hasEnv =
        SQ_SUCCEEDED(sq_rawget(anyVm, -2)) && SQ_SUCCEEDED(sq_getstackobj(anyVm, -1, &found.env));
    sq_pop(anyVm, hasEnv ? 1 : 0);
    sq_pushinteger(anyVm, 1);
    if (hasEnv && SQ_SUCCEEDED(sq_rawget(anyVm, -2)) && SQ_SUCCEEDED(sq_getuserpointer(anyVm, -1, &vm)) &&
        vm) {
      found.vm = static_cast<HSQUIRRELVM>(vm);
      home = found;
    }
  }
  sq_settop(anyVm, top);
  return home;
}

// The script function of a property must take the name and nothing else (`this` and one parameter).
bool TakesOneParameter(HSQUIRRELVM vm, HSQOBJECT closure) {
  const SQInteger top = sq_gettop(vm);
  sq_pushobject(vm, closure);
  SQUnsignedInteger parameters = 0, freeVariables = 0;
  const bool known = SQ_SUCCEEDED(sq_getclosureinfo(vm, -1, &parameters, &freeVariables));
  sq_settop(vm, top);
  return !known || parameters == 2;
}

// Posts one batch, from the watch thread, as one-shot slots in order.
void Post(const std::weak_ptr<DirectoryWatchDog>& owner, std::vector<DirectoryChangeEvent> batch) {
  for (DirectoryChangeEvent& event : batch) {
    std::optional<std::string> name = vemra::platform::NativeNameToEngineName(event.name);
    if (!name) continue;
    Brel::ConnectOneShot(UpdateSignal, [owner, change = event.change, name = std::move(*name)] {
      if (const std::shared_ptr<DirectoryWatchDog> watchDog = owner.lock()) watchDog->Deliver(change, name);
    });
  }
}

}  // namespace

DirectoryWatchDog::~DirectoryWatchDog() {
  watch_.reset();
  for (Sqrat::Object* callback : {&Added, &Removed, &OldName, &NewName, &Modifed})
    ReleaseSqratObjectHook(*callback);
}

Sqrat::Object DirectoryWatchDog::OnHomeMachine(const Sqrat::Object& value) {
  const std::optional<Home> home = value.GetVM() ? FindHome(value.GetVM()) : std::nullopt;
  return home ? Sqrat::Object(value.GetObject(), home->vm) : value;
}

void DirectoryWatchDog::Init(const char* path) {
  RequireGameFolderPath("DirectoryWatchDog.Init", path);
  watch_.reset();
  const std::optional<std::string> folder = vemra::platform::ResolveEngineName(path);
  if (!folder) return;
  watch_ = DirectoryWatch::Start(
      *folder,
      [owner = weak_from_this()](std::vector<DirectoryChangeEvent> batch) { Post(owner, std::move(batch)); });
}

const Sqrat::Object& DirectoryWatchDog::CallbackFor(DirectoryChange change) const {
  switch (change) {
    case DirectoryChange::kAdded: return Added;
    case DirectoryChange::kRemoved: return Removed;
    case DirectoryChange::kModified: return Modifed;
    case DirectoryChange::kRenamedFrom: return OldName;
    case DirectoryChange::kRenamedTo: break;
  }
  return NewName;
}

void DirectoryWatchDog::Deliver(DirectoryChange change, const std::string& name) {
  if (!ScriptCallbacksLive()) return;
  // A copy, so the function stays alive when it assigns its own property.
  const Sqrat::Object callback = CallbackFor(change);
  if (callback.GetType() != OT_CLOSURE || !callback.GetVM()) return;
  const std::optional<Home> home = FindHome(callback.GetVM());
  if (!home) return;
  if (!TakesOneParameter(home->vm, callback.GetObject())) {
    ScriptHost::ReportScriptError(kWrongParameterCount);
    return;
  }
  try {
    CallScriptClosure(home->vm, callback.GetObject(), home->env, [&name](HSQUIRRELVM vm) {
      sq_pushstring(vm, name.c_str(), static_cast<SQInteger>(name.size()));
      return SQInteger{1};
    });
  } catch (const ScriptError&) {
    // Reported by the machine's error handler; the remaining changes still come.
  }
}

void RegisterDirectoryWatchDog(Sqrat::Table target) {
  Sqrat::Class<DirectoryWatchDog, Sqrat::SharedPoolAllocator<DirectoryWatchDog>> watchDog(
      target.GetVM(), "DirectoryWatchDog");
  watchDog.Func("Init", &DirectoryWatchDog::Init)
      .Prop("Added", &DirectoryWatchDog::GetCallback<&DirectoryWatchDog::Added>,
            &DirectoryWatchDog::SetCallback<&DirectoryWatchDog::Added>)
      .Prop("Removed", &DirectoryWatchDog::GetCallback<&DirectoryWatchDog::Removed>,
            &DirectoryWatchDog::SetCallback<&DirectoryWatchDog::Removed>)
      .Prop("OldName", &DirectoryWatchDog::GetCallback<&DirectoryWatchDog::OldName>,
            &DirectoryWatchDog::SetCallback<&DirectoryWatchDog::OldName>)
      .Prop("NewName", &DirectoryWatchDog::GetCallback<&DirectoryWatchDog::NewName>,
            &DirectoryWatchDog::SetCallback<&DirectoryWatchDog::NewName>)
      .Prop("Modifed", &DirectoryWatchDog::GetCallback<&DirectoryWatchDog::Modifed>,
            &DirectoryWatchDog::SetCallback<&DirectoryWatchDog::Modifed>);
  target.Bind("DirectoryWatchDog", watchDog);
  RememberHome(target);
}

}  // namespace Torvan
