#pragma once

// Torvan::Actor2DProcGroup: a script-side list of actors that keeps none of them alive. Scripts run a
// function over every live member (Foreach, last added first) or shift them all (Move, first added
// first). Expired entries are swept out every 60 frames by a slot on Torvan::UpdateSignal, connected at
// the first Add; the groups' sweeps are spread over the 60 frames by one phase counter. Game thread only.
//
// A function that Foreach calls may add to, clear or move the same group: while a walk runs, removed
// entries are only marked and go when the outermost walk ends, so the walk's positions stay valid;
// members added meanwhile are not visited. A failing call is written to the debug output and the walk
// goes on.

#include "framework/actor/actors/actor_2d.h"
#include "host/threads/engine_signals.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "sqrat.h"

namespace Torvan {

class Actor2DProcGroup {
 public:
  static constexpr std::int32_t kSweepPeriod = 60;
  static constexpr SQInteger kMostExtraArguments = 10;

  Actor2DProcGroup() = default;
  Actor2DProcGroup(const Actor2DProcGroup&) = delete;
  Actor2DProcGroup& operator=(const Actor2DProcGroup&) = delete;
  ~Actor2DProcGroup() { sweepConnection_.disconnect(); }

  // Null `actor`: nothing.
  void Add(const std::shared_ptr<Actor2D>& actor);
  void Clear();
  void Move(float dx, float dy);
  // Calls the function at `functionIndex` of the stack of `vm` once per live member, with the member's
  // script instance as `this` and the `extraCount` values after the function as arguments.
  void Foreach(HSQUIRRELVM vm, SQInteger functionIndex, SQInteger extraCount);
  // Drops every expired entry.
  void Sweep();

  // Entries not removed, expired ones included.
  std::size_t Size() const;
  bool SweepConnected() const { return sweepConnection_.connected(); }

  // The script class "Actor2DProcGroup" into `torvan`.
  static void Register(Sqrat::Table torvan);

 private:
  struct Member {
    std::weak_ptr<Actor2D> actor;
    bool removed = false;  // marked while a walk runs
  };
  // Counts a running walk, and compacts the marked entries when the outermost one ends.
  class Walk;
  template <class Predicate>
  void RemoveIf(Predicate predicate);

  std::vector<Member> members_;
  Brel::SignalConnection sweepConnection_;
  int walks_ = 0;
  bool marked_ = false;
};

}  // namespace Torvan
