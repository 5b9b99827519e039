#include "host/script/script_callbacks.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "host/script/background_completion.h"
#include "host/threads/engine_signals.h"
#include "host/memory/frame_allocator.h"
#include "host/script/release_hooks.h"
#include "host/script/script_callback.h"
#include "host/script/script_vm.h"
#include "host/script/sq_function_holder.h"
#include "host/threads/worker_threads.h"
#include "sqrat/object.h"

namespace Torvan {

namespace {

std::atomic<bool> callbacksLive{false};
HSQUIRRELVM mainVm = nullptr;
Sqrat::Object torvanTable;
ScriptCallback updateFunction;
ScriptCallback terminateFunction;
Brel::SignalConnection updateConnection;

constexpr const char* kWrongParameterCount = "wrong number of parameters";

// The update and terminate functions take no parameters (`this` only), checked before the call.
void CallWithoutParameters(const ScriptCallback& slot) {
  if (slot.IsEmpty()) return;
  const SQInteger top = sq_gettop(slot.vm);
  sq_pushobject(slot.vm, slot.closure);
  SQUnsignedInteger parameters = 0, freeVariables = 0;
  const bool known = SQ_SUCCEEDED(sq_getclosureinfo(slot.vm, -1, &parameters, &freeVariables));
  sq_settop(slot.vm, top);
  if (known && parameters != 1) {
    ScriptHost::ReportScriptError(kWrongParameterCount);
    throw ScriptError(kWrongParameterCount);
  }
  CallScriptCallback(slot);
}

// A failure has been reported already; the frame goes on.
void CallReportingOnly(const ScriptCallback& slot) {
  try {
    CallWithoutParameters(slot);
  } catch (const ScriptError&) {
  }
}

void StoreFunction(ScriptCallback& slot, HSQOBJECT closure) {
  if (!callbacksLive) return;
  SetScriptCallback(slot, mainVm, torvanTable.GetObject(), closure);
}

void WaitForBackgroundJobs() {
  while (Brel::WorkerThreadsRunning() && !Brel::JobSignal.empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

void InstallScriptCallbacks(HSQUIRRELVM vm, HSQOBJECT torvan) {
  mainVm = vm;
  torvanTable = Sqrat::Object(torvan, vm);
  UseLiveReleaseHooks(vm);
  callbacksLive = true;
  updateConnection.disconnect();
  updateConnection = Brel::ConnectGrouped(UpdateSignal, kScriptUpdateGroup, CallUpdateFunction);
}

void ShutdownScriptCallbacks() {
  UpdateSignal.disconnect_all_slots();
  UpdateSignal();

  ReleaseScriptCallback(updateFunction);
  CallReportingOnly(terminateFunction);
  ReleaseScriptCallback(terminateFunction);

  UseAfterShutdownReleaseHooks();
  callbacksLive = false;
  torvanTable.Release();

  WaitForBackgroundJobs();

  // Completions connected by jobs that ended during the wait never run; what they and the holders keep
  // goes back to the machine now, while it is open, so nothing touches it after it is closed.
  UpdateSignal.disconnect_all_slots();
  ReleasePendingCompletions();
  SqFunctionHolder::ReleaseAll();
}

bool ScriptCallbacksLive() { return callbacksLive; }

HSQUIRRELVM GetMainVM() { return mainVm; }

HSQOBJECT GetTorvanTable() { return torvanTable.GetObject(); }

void CallUpdateFunction() {
  if (!callbacksLive) return;
  CallReportingOnly(updateFunction);
}

void SetUpdateFunction(HSQOBJECT closure) { StoreFunction(updateFunction, closure); }

void SetTerminateFunction(HSQOBJECT closure) { StoreFunction(terminateFunction, closure); }

void UpdateFromScript() {
  Brel::FrameAllocator::Rewind();
  FireUpdateSignal();
}

}  // namespace Torvan
