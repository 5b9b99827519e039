#pragma once
// Background work with a script completion: the work runs on the job worker, the script closure is
// called afterwards on the game thread, at the next firing of UpdateSignal (a one-shot slot after the
// grouped ones).
//
// While the work runs, a pending-completion entry {environment, closure}, each with a reference of its
// own, keeps both alive. Entries are added and removed only on the thread that runs scripts: added
// when the work is started, removed when the completion has run (whether the script call succeeded or
// not). The completion releases the entry's values itself, so the job worker, which may destroy the
// last copy of a completion, never touches the machine. Shutdown releases the entries still pending;
// their completions then never call the script.
//
// A completion that is not a script closure (null, a native function, a table) means no completion:
// the work still runs. Work that throws is reported on the debug output ("background work failed")
// and its completion still comes, with the result's default (false, 0), so no script waits forever.
#include <functional>

#include "squirrel.h"

namespace Torvan {

// A job posted to the job worker: runs its work, then connects its completion (when it has one) to
// UpdateSignal as a one-shot slot, also when the work threw.
class BackgroundJob {
 public:
  BackgroundJob(std::function<void()> work, std::function<void()> completion);
  void Run();

 private:
  std::function<void()> work_;
  std::function<void()> completion_;
};

// Texture form: `closure` is called with `env` as `this` and no argument.
void RunInBackground(HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT closure, std::function<void()> work);
// Texture form with a native step: `publish` runs on the game thread when the work is done, before the
// script closure and also when there is none (not after shutdown). Lets the work hand its result over
// without touching objects the game thread uses.
void RunInBackground(HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT closure, std::function<void()> work,
                     std::function<void()> publish);
// Animation form: `closure` receives the work's result as its one argument.
void RunInBackgroundForAnimation(std::function<bool()> work, HSQUIRRELVM vm, HSQOBJECT env,
                                 HSQOBJECT closure);
// Animation form with a native step: `publish` runs on the game thread when the work is done, before the
// script closure and also when there is none (not after shutdown).
void RunInBackgroundForAnimation(std::function<bool()> work, HSQUIRRELVM vm, HSQOBJECT env, HSQOBJECT closure,
                                 std::function<void()> publish);
// Replay-header form: the caller's own completion receives the work's result on the game thread.
void RunInBackgroundForReplayHeader(std::function<int()> work, std::function<void(int)> completion);

// Completions whose script call has not run yet.
std::size_t PendingCompletionCount();
// Shutdown: releases every pending entry into the still-open machine.
void ReleasePendingCompletions();

}  // namespace Torvan
