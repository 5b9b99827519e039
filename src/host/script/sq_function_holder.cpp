#include "host/script/sq_function_holder.h"

#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/memory/pool_allocator.h"
#include "host/script/release_hooks.h"
#include "host/script/script_callbacks.h"
#include "host/script/script_vm.h"

namespace Torvan {

namespace {

// Every holder that holds a closure. Holders may die on any thread, hence the lock.
std::mutex holdersMutex;
std::unordered_set<SqFunctionHolder*> liveHolders;

}  // namespace

std::shared_ptr<SqFunctionHolder> SqFunctionHolder::Create(HSQOBJECT env, HSQOBJECT closure) {
  return std::allocate_shared<SqFunctionHolder>(Brel::TPoolAllocator<SqFunctionHolder>(), env, closure);
}

SqFunctionHolder::SqFunctionHolder(HSQOBJECT env, HSQOBJECT closure) : vm_(GetMainVM()) {
  sq_resetobject(&closure_);
  sq_resetobject(&env_);
  if (!vm_ || !ScriptCallbacksLive() || !(sq_isclosure(closure) || sq_isnativeclosure(closure))) return;
  closure_ = closure;
  env_ = env;
  sq_addref(vm_, &closure_);
  std::lock_guard lock(holdersMutex);
  liveHolders.insert(this);
}

SqFunctionHolder::~SqFunctionHolder() {
  {
    std::lock_guard lock(holdersMutex);
    liveHolders.erase(this);
  }
  ReleaseObjectHook(closure_);
}

void SqFunctionHolder::Call(const PushScriptArguments& push) const {
  if (IsEmpty()) return;
  CallScriptClosure(vm_, closure_, env_, push);
}

void SqFunctionHolder::FailNothingToCall() {
  // What a stored value that is no function gives when the entry holding it first runs.
  static constexpr const char* kNothingToCall = "the callback is not a function";
  ScriptHost::ReportScriptError(kNothingToCall);
  throw ScriptError(kNothingToCall);
}

void SqFunctionHolder::ReleaseAll() {
  std::vector<std::pair<HSQUIRRELVM, HSQOBJECT>> closures;
  {
    std::lock_guard lock(holdersMutex);
    for (SqFunctionHolder* holder : liveHolders) {
      closures.emplace_back(holder->vm_, holder->closure_);
      sq_resetobject(&holder->closure_);
      sq_resetobject(&holder->env_);
    }
    liveHolders.clear();
  }
  // Outside the lock: a release may free objects whose own holders then unregister.
  for (auto& [vm, closure] : closures) sq_release(vm, &closure);
}

}  // namespace Torvan
