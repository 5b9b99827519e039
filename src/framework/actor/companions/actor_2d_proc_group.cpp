#include "framework/actor/companions/actor_2d_proc_group.h"

#include "framework/actor/companion_classes.h"
#include "framework/actor/companions/companion_target.h"
#include "host/memory/sqrat_shared_pool_allocator.h"
#include "platform/services/debug_output.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace Torvan {

namespace {

// Spreads the groups' sweeps over the period: successive first connections start at 0, -1, ..., -59.
std::int32_t g_sweepPhase = 0;

// The machine's last error as text; the stack is left as it was.
std::string LastErrorText(HSQUIRRELVM vm) {
  const SQInteger top = sq_gettop(vm);
  sq_getlasterror(vm);
  const SQChar* text = nullptr;
  std::string message = "unknown";
  if (SQ_SUCCEEDED(sq_tostring(vm, -1)) && SQ_SUCCEEDED(sq_getstring(vm, -1, &text))) message = text;
  sq_settop(vm, top);
  return message;
}

}  // namespace

class Actor2DProcGroup::Walk {
 public:
  explicit Walk(Actor2DProcGroup& group) : group_(group) { ++group_.walks_; }
  ~Walk() {
    if (--group_.walks_ > 0 || !group_.marked_) return;
    group_.marked_ = false;
    std::erase_if(group_.members_, [](const Member& member) { return member.removed; });
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

 private:
  Actor2DProcGroup& group_;
};

template <class Predicate>
void Actor2DProcGroup::RemoveIf(Predicate predicate) {
  if (walks_ == 0) {
    std::erase_if(members_, [&](const Member& member) { return predicate(member); });
    return;
  }
  for (Member& member : members_)
    if (!member.removed && predicate(member)) {
      member.removed = true;
      marked_ = true;
    }
}

void Actor2DProcGroup::Add(const std::shared_ptr<Actor2D>& actor) {
  if (!actor) return;
  members_.push_back({actor});
  if (sweepConnection_.connected()) return;
  // The remainder keeps the dividend's sign, so the counter starts at 0 or below.
  g_sweepPhase = (g_sweepPhase - 1) % kSweepPeriod;
  sweepConnection_ = Brel::ConnectPersistent(UpdateSignal, [this, frames = g_sweepPhase]() mutable {
    if (++frames < kSweepPeriod) return;
    Sweep();
    frames = 0;
  });
}

void Actor2DProcGroup::Clear() {
  RemoveIf([](const Member&) { return true; });
}

void Actor2DProcGroup::Sweep() {
  RemoveIf([](const Member& member) { return member.actor.expired(); });
}

std::size_t Actor2DProcGroup::Size() const {
  return std::size_t(
      std::count_if(members_.begin(), members_.end(), [](const Member& m) { return !m.removed; }));
}

void Actor2DProcGroup::Move(float dx, float dy) {
  // A walk too: MoveBy may reach script callbacks that change the group.
  Walk walk(*this);
  const std::size_t count = members_.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (members_[i].removed) continue;
    const std::shared_ptr<Actor2D> actor = members_[i].actor.lock();
    if (!actor) {
      members_[i].removed = true;
      marked_ = true;
    } else if (actor->collisionMask != 0) {
      actor->MoveBy(dx, dy);
    } else {
      actor->x += dx;
      actor->y += dy;
    }
  }
}

void Actor2DProcGroup::Foreach(HSQUIRRELVM vm, SQInteger functionIndex, SQInteger extraCount) {
  Walk walk(*this);
  for (std::size_t i = members_.size(); i-- > 0;) {
    if (members_[i].removed) continue;
    const std::shared_ptr<Actor2D> actor = members_[i].actor.lock();
    if (!actor) continue;
    HSQOBJECT self = actor->ScriptObject();
    if (sq_isnull(self)) continue;  // its instance is gone: there is no `this` to call with
    const SQInteger top = sq_gettop(vm);
    sq_push(vm, functionIndex);
    sq_pushobject(vm, self);
    for (SQInteger a = 1; a <= extraCount; ++a) sq_push(vm, functionIndex + a);
    if (SQ_FAILED(sq_call(vm, 1 + extraCount, SQFalse, SQFalse)))
      vemra::platform::WriteDebugOutput("Actor2DProcGroup.Foreach: " + LastErrorText(vm) + "\n");
    sq_settop(vm, top);
  }
}

namespace {

Actor2DProcGroup* ThisGroup(HSQUIRRELVM vm) {
  Actor2DProcGroup* group = nullptr;
  Sqrat::ClassType<Actor2DProcGroup>::Native(vm, 1, group);
  return group;
}

SQInteger ForeachFromScript(HSQUIRRELVM vm) {
  Actor2DProcGroup* group = ThisGroup(vm);
  if (!group) return sq_throwerror(vm, "this function isn't static");
  const SQObjectType type = sq_gettop(vm) >= 2 ? sq_gettype(vm, 2) : OT_NULL;
  if (type != OT_CLOSURE && type != OT_NATIVECLOSURE) return sq_throwerror(vm, "Foreach needs a function");
  group->Foreach(vm, 2, std::min(sq_gettop(vm) - 2, Actor2DProcGroup::kMostExtraArguments));
  sq_pushnull(vm);
  return 1;
}

SQInteger MoveFromScript(HSQUIRRELVM vm) {
  Actor2DProcGroup* group = ThisGroup(vm);
  if (!group) return sq_throwerror(vm, "this function isn't static");
  SQFloat dx = 0, dy = 0;
  if (sq_gettop(vm) != 3 || SQ_FAILED(sq_getfloat(vm, 2, &dx)) || SQ_FAILED(sq_getfloat(vm, 3, &dy)))
    return sq_throwerror(vm, "Move needs two numbers");
  group->Move(float(dx), float(dy));
  sq_pushnull(vm);
  return 1;
}

SQInteger AddFromScript(HSQUIRRELVM vm) {
  Actor2DProcGroup* group = ThisGroup(vm);
  if (!group) return sq_throwerror(vm, "this function isn't static");
  if (sq_gettop(vm) != 2) return sq_throwerror(vm, "wrong number of parameters");
  try {
    group->Add(ActorTarget(vm, 2));
  } catch (const std::exception& error) {
    return sq_throwerror(vm, error.what());
  }
  return 0;
}

}  // namespace

void Actor2DProcGroup::Register(Sqrat::Table torvan) {
  using G = Actor2DProcGroup;
  Sqrat::Class<G, Sqrat::SharedPoolAllocator<G>> group(torvan.GetVM(), "Actor2DProcGroup");
  group.Func("Clear", &G::Clear)
      .SquirrelFunc("Add", &AddFromScript)
      .SquirrelFunc("Foreach", &ForeachFromScript)
      .SquirrelFunc("Move", &MoveFromScript);
  torvan.Bind("Actor2DProcGroup", group);
}

void RegisterActor2DProcGroupClass(Sqrat::Table torvan) { Actor2DProcGroup::Register(std::move(torvan)); }

}  // namespace Torvan
