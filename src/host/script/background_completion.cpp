#include "host/script/background_completion.h"

#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/threads/engine_signals.h"
#include "host/script/script_callback.h"
#include "host/script/script_callbacks.h"
#include "host/threads/worker_threads.h"
#include "platform/services/debug_output.h"
#include "sqrat/object.h"

namespace Torvan {

namespace {

struct PendingCompletion {
  Sqrat::Object env;
  Sqrat::Object closure;
};
using PendingEntry = std::shared_ptr<PendingCompletion>;

std::mutex pendingMutex;
std::list<PendingEntry> pendingCompletions;

PendingEntry AddPending(HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT closure) {
  auto entry = std::make_shared<PendingCompletion>(
      PendingCompletion{Sqrat::Object(env, vm), Sqrat::Object(closure, vm)});
  std::lock_guard lock(pendingMutex);
  pendingCompletions.push_front(entry);
  return entry;
}

void RemovePending(const PendingEntry& entry) {
  {
    std::lock_guard lock(pendingMutex);
    pendingCompletions.remove(entry);
  }
  entry->env.Release();
  entry->closure.Release();
}

// On the game thread: the script completion of one entry. A released entry (shutdown came first) calls
// nothing. A failing call has been reported by the machine and ends here, like a successful one.
void Complete(const PendingEntry& entry, std::optional<bool> argument) {
  if (!ScriptCallbacksLive() || entry->closure.IsNull()) return;
  ScriptCallback local;
  SetScriptCallback(local, entry->closure.GetVM(), entry->env.GetObject(), entry->closure.GetObject());
  try {
    if (argument)
      CallScriptCallback(local, *argument);
    else
      CallScriptCallback(local);
  } catch (const ScriptError&) {
  }
  ReleaseScriptCallback(local);
  RemovePending(entry);
}

void Post(BackgroundJob job) {
  Brel::PostJob([job = std::move(job)]() mutable { job.Run(); });
}

}  // namespace

BackgroundJob::BackgroundJob(std::function<void()> work, std::function<void()> completion)
    : work_(std::move(work)), completion_(std::move(completion)) {}

void BackgroundJob::Run() {
  try {
    if (work_) work_();
  } catch (const std::exception& error) {
    vemra::platform::WriteDebugOutput(std::string("background work failed: ") + error.what() + "\n");
  } catch (...) {
    vemra::platform::WriteDebugOutput("background work failed\n");
  }
  if (completion_) Brel::ConnectOneShot(UpdateSignal, completion_);
}

void RunInBackground(HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT closure, std::function<void()> work) {
  if (!vm || !sq_isclosure(closure) || !ScriptCallbacksLive()) {
    Post(BackgroundJob(std::move(work), nullptr));
    return;
  }
  PendingEntry entry = AddPending(vm, env, closure);
  Post(BackgroundJob(std::move(work), [entry] { Complete(entry, std::nullopt); }));
}

void RunInBackground(HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT closure, std::function<void()> work,
                     std::function<void()> publish) {
  auto step = [publish = std::move(publish)] {
    if (publish && ScriptCallbacksLive()) publish();
  };
  if (!vm || !sq_isclosure(closure) || !ScriptCallbacksLive()) {
    Post(BackgroundJob(std::move(work), std::move(step)));
    return;
  }
  PendingEntry entry = AddPending(vm, env, closure);
  Post(BackgroundJob(std::move(work), [entry, step = std::move(step)] {
    step();
    Complete(entry, std::nullopt);
  }));
}

void RunInBackgroundForAnimation(std::function<bool()> work, HSQUIRRELVM vm, HSQOBJECT env,
                                 HSQOBJECT closure) {
  if (!vm || !sq_isclosure(closure) || !ScriptCallbacksLive()) {
    Post(BackgroundJob([work = std::move(work)] { (void)work(); }, nullptr));
    return;
  }
  PendingEntry entry = AddPending(vm, env, closure);
  // Written by the work on the job worker; the signal's lock orders it before the completion reads it.
  auto result = std::make_shared<bool>(false);
  Post(BackgroundJob([work = std::move(work), result] { *result = work(); },
                     [entry, result] { Complete(entry, *result); }));
}

void RunInBackgroundForAnimation(std::function<bool()> work, HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT closure,
                                 std::function<void()> publish) {
  auto result = std::make_shared<bool>(false);
  auto job = [work = std::move(work), result] { *result = work(); };
  auto step = [publish = std::move(publish)] {
    if (publish && ScriptCallbacksLive()) publish();
  };
  if (!vm || !sq_isclosure(closure) || !ScriptCallbacksLive()) {
    Post(BackgroundJob(std::move(job), std::move(step)));
    return;
  }
  PendingEntry entry = AddPending(vm, env, closure);
  Post(BackgroundJob(std::move(job), [entry, result, step = std::move(step)] {
    step();
    Complete(entry, *result);
  }));
}

void RunInBackgroundForReplayHeader(std::function<int()> work, std::function<void(int)> completion) {
  if (!completion) {
    Post(BackgroundJob([work = std::move(work)] { (void)work(); }, nullptr));
    return;
  }
  auto result = std::make_shared<int>(0);
  Post(BackgroundJob([work = std::move(work), result] { *result = work(); },
                     [completion = std::move(completion), result] {
                       if (!ScriptCallbacksLive()) return;
                       try {
                         completion(*result);
                       } catch (const ScriptError&) {
                       }
                     }));
}

std::size_t PendingCompletionCount() {
  std::lock_guard lock(pendingMutex);
  return pendingCompletions.size();
}

void ReleasePendingCompletions() {
  std::list<PendingEntry> released;
  {
    std::lock_guard lock(pendingMutex);
    released.swap(pendingCompletions);
  }
  for (const PendingEntry& entry : released) {
    entry->env.Release();
    entry->closure.Release();
  }
}

}  // namespace Torvan
