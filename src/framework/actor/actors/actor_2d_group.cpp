#include "framework/actor/actors/actor_2d_group.h"

#include <cstdio>
#include <functional>
#include <map>
#include <new>

#include "framework/actor/actor_2d_class.h"
#include "framework/actor/actors/actor_2d.h"
#include "framework/actor/camera.h"
#include "framework/actor/world/world_2d.h"
#include "framework/actor/world/world_queries.h"
#include "framework/animation/controllers/actor_collision_data.h"
#include "framework/animation/controllers/animation_controller_base.h"
#include "host/memory/frame_allocator.h"
#include "host/memory/sqrat_shared_pool_allocator.h"
#include "host/script/release_hooks.h"
#include "host/script/script_callbacks.h"
#include "host/script_api/sq_vector3.h"
#include "platform/services/debug_output.h"

namespace Torvan {

namespace {

template <typename T>
using FrameVector = std::vector<T, Brel::PerFrameAllocator<T>>;

struct ContactPoint {
  float x, y, z;
};

// Made in the per-frame block; its containers allocate there, so it is dropped without destruction.
template <typename T, typename... Args>
T* MakeInFrame(Args&&... args) {
  void* block = Brel::FrameAllocator::Allocate(sizeof(T), alignof(T));
  if (!block) throw std::bad_alloc();
  return new (block) T(std::forward<Args>(args)...);
}

}  // namespace

// One tested actor and, by the touched actors' groupIndex, the points found on them.
struct ContactResultActor : WorldContactCallback {
  using Points = FrameVector<ContactPoint>;
  using Touched = std::map<std::int32_t, Points, std::less<>,
                           Brel::PerFrameAllocator<std::pair<const std::int32_t, Points>>>;

  ContactResultActor(Actor2D& testing, const std::weak_ptr<Actor2DGroup>& group, bool& full)
      : tested(&testing), group_(group), full_(full) {
    m_collisionFilterGroup = -1;
    m_collisionFilterMask = int(std::uint32_t(testing.callbackMask) & 0xFFFFu);
  }
  // Only the tester's own objects are refused here: the others' data is read once they touch.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return WorldContactCallback::needsCollision(proxy) && !tested->Registers(proxy->m_clientObject);
  }
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* /*a*/, int, int,
                           const btCollisionObjectWrapper* b, int, int) override {
    const auto* touched = static_cast<const ActorCollisionData*>(b->getCollisionObject()->getUserPointer());
    if (full_ || !touched || touched->kind != ActorCollisionData::kKeyFrameShape || !touched->owner ||
        touched->owner == tested || point.getDistance() > Actor2DGroup::kContactDistanceLimit)
      return 0;
    Actor2D& other = *touched->owner;
    // Only members of this group have a groupIndex that names them.
    if (other.ownerGroup.owner_before(group_) || group_.owner_before(other.ownerGroup)) return 0;
    try {
      Points& points = touched_.try_emplace(other.groupIndex).first->second;
      const btVector3& position = point.getPositionWorldOnB();
      points.push_back({position.x(), position.y(), position.z()});
      other.contacted = 1;
    } catch (const std::bad_alloc&) {
      full_ = true;
    }
    return 0;
  }

  Actor2D* tested;
  Touched touched_;

 private:
  const std::weak_ptr<Actor2DGroup>& group_;
  bool& full_;
};

struct Actor2DGroup::ContactCache {
  FrameVector<ContactResultActor*> records;
};

// Marks a walk over the packed array: rebuilds wait until the last one ends.
class Actor2DGroup::Walk {
 public:
  explicit Walk(Actor2DGroup& group) : group_(group) { ++group_.walking_; }
  ~Walk() { --group_.walking_; }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

 private:
  Actor2DGroup& group_;
};

Actor2DGroup::~Actor2DGroup() {
  for (Actor2DMember& member : members) ReleaseObjectHook(member.script);
  members.clear();
  packed.clear();
  ReleaseFunctionHook(onHitCollision);
  ReleaseFunctionHook(onHitActor);
  ReleaseFunctionHook(onMove);
  ReleaseSqratObjectHook(cameraObject);
  std::fputs("Actor2DGroup::Destroy\n", stdout);
}

void Actor2DGroup::Add(const std::shared_ptr<Actor2D>& actor) {
  if (!actor) return;
  Actor2DMember& member = members.emplace_back(Actor2DMember{actor, {}});
  sq_resetobject(&member.script);
  // A reference only into a live main machine, which the release hook gives it back to.
  if (ScriptCallbacksLive()) {
    member.script = actor->ScriptObject();
    sq_addref(GetMainVM(), &member.script);
  }
  actor->ownerGroup = weak_from_this();
  actor->groupNode = std::prev(members.end());
  dirty = true;
}

// ---- Rebuild, Clear ----

void Actor2DGroup::Rebuild() {
  if (!dirty || walking_ > 0) return;
  ++rebuilds_;
  packed.clear();
  dirty = false;
  if (members.empty()) return;
  if (packed.capacity() < members.size()) packed.reserve(members.size() * 2 + 1);
  for (auto member = members.begin(); member != members.end();) {
    if (member->actor->IsReleased()) {
      ReleaseObjectHook(member->script);
      member = members.erase(member);
      continue;
    }
    member->actor->groupIndex = std::int32_t(packed.size());
    packed.push_back(member->actor.get());
    ++member;
  }
}

void Actor2DGroup::Clear(std::int32_t mask) {
  if (packed.empty()) return;
  for (Actor2D* actor : packed)
    if ((actor->group & mask) != 0 && !actor->IsReleased()) actor->Release();
  Rebuild();
}

// ---- Passes ----

bool Actor2DGroup::Handles(const Actor2D& actor) const {
  return actor.IsActive() && (actor.group & updateMask) != 0;
}

void Actor2DGroup::Update() {
  const std::shared_ptr<Actor2DGroup> keep = shared_from_this();
  if (updateType == kDefaultPass)
    DefaultPass();
  else if (updateType == kStagedPass)
    StagedPass();
  else
    InterleavedPass();
}

void Actor2DGroup::CallOnMove() {
  if (!onMove.IsEmpty()) CallScriptCallback(onMove);
}

void Actor2DGroup::DefaultPass() {
  Rebuild();
  {
    Walk walk(*this);
    for (std::size_t i = 0; i < packed.size(); ++i)
      if (Handles(*packed[i])) packed[i]->UpdateHeld();
    CallOnMove();
    for (std::size_t i = 0; i < packed.size(); ++i) {
      PrefetchCollisionAhead(packed.data(), packed.size(), i);
      Actor2D* actor = packed[i];
      if (!Handles(*actor) || !actor->IsMoving()) continue;
      actor->hitLeft = actor->hitTop = actor->hitRight = actor->hitBottom = 0;
      actor->MoveByIfMoving(actor->vx, actor->vy);
    }
  }
  Rebuild();
}

void Actor2DGroup::InterleavedPass() {
  Rebuild();
  if (packed.empty()) return;
  {
    Walk walk(*this);
    for (std::size_t i = 0; i < packed.size(); ++i) {
      PrefetchCollisionAhead(packed.data(), packed.size(), i);
      Actor2D& actor = *packed[i];
      if (!Handles(actor)) continue;
      actor.UpdateHeld();
      if (actor.IsMoving()) {
        if (camera) {
          actor.hitLeft = actor.hitTop = actor.hitRight = actor.hitBottom = 0;
          actor.MoveByIfMoving(actor.vx, actor.vy);
        } else {
          actor.MoveBy(actor.vx, actor.vy);
        }
      }
      // The update may have released it.
      if (Handles(actor)) actor.ContactTest();
    }
  }
  Rebuild();
}

void Actor2DGroup::StagedPass() {
  Rebuild();
  {
    Walk walk(*this);
    for (std::size_t i = 0; i < packed.size(); ++i)
      if (Handles(*packed[i])) packed[i]->UpdateHeld();
    CallOnMove();
    for (std::size_t i = 0; i < packed.size(); ++i) {
      PrefetchCollisionAhead(packed.data(), packed.size(), i);
      if (Handles(*packed[i]) && packed[i]->IsMoving()) packed[i]->MoveBy(packed[i]->vx, packed[i]->vy);
    }
    for (std::size_t i = 0; i < packed.size(); ++i) {
      PrefetchCollisionAhead(packed.data(), packed.size(), i);
      if (Handles(*packed[i])) packed[i]->ContactTest();
    }
  }
  Rebuild();
}

// ---- Contact cache ----

Actor2DGroup::ContactCache* Actor2DGroup::LiveCache() const {
  if (!cache_ || cacheFrame_ != Brel::FrameAllocator::RewindCount() || cacheRebuild_ != rebuilds_)
    return nullptr;
  return cache_;
}

void Actor2DGroup::CacheContactTest() {
  if (!world || !world->IsLive()) return;
  const std::shared_ptr<Actor2DGroup> keep = shared_from_this();
  for (Actor2D* actor : packed) actor->contacted = 0;
  cache_ = nullptr;
  cacheFrame_ = Brel::FrameAllocator::RewindCount();
  cacheRebuild_ = rebuilds_;
  bool full = false;
  try {
    cache_ = MakeInFrame<ContactCache>();
  } catch (const std::bad_alloc&) {
    full = true;
  }
  {
    Walk walk(*this);
    const std::weak_ptr<Actor2DGroup> self = weak_from_this();
    ContactResultActor* record = nullptr;
    for (std::size_t i = 0; i < packed.size() && !full; ++i) {
      PrefetchCollisionAhead(packed.data(), packed.size(), i);
      Actor2D& actor = *packed[i];
      if (!Handles(actor) || !actor.anime || actor.anime->contactShapes.empty()) continue;
      try {
        if (!record) record = MakeInFrame<ContactResultActor>(actor, self, full);
        record->tested = &actor;
        record->m_collisionFilterMask = int(std::uint32_t(actor.callbackMask) & 0xFFFFu);
        for (const auto& data : actor.anime->contactShapes) world->ContactTest(data->object, *record);
        if (record->touched_.empty()) continue;
        actor.contacted = 1;
        cache_->records.push_back(record);
        record = nullptr;
      } catch (const std::bad_alloc&) {
        full = true;
      }
    }
    if (full)
      vemra::platform::WriteDebugOutput(
          "Actor2DGroup::CacheContactTest: the frame block is full; the contacts that fit are kept\n");
    for (std::size_t i = 0; i < packed.size(); ++i)
      if (packed[i]->contacted == 1) packed[i]->CallContactTestCallback();
  }
}

void Actor2DGroup::ContactTest(std::int32_t maskA, std::int32_t maskB, HSQOBJECT env, HSQOBJECT closure) {
  if (!world || !sq_isclosure(closure)) return;
  if (reporting_) {
    vemra::platform::WriteDebugOutput(
        "Actor2DGroup::ContactTest: started from its own callback; nothing is done\n");
    return;
  }
  ContactCache* cache = LiveCache();
  if (!cache) return;
  HSQUIRRELVM vm = GetMainVM();
  if (!vm) return;
  const std::shared_ptr<Actor2DGroup> keep = shared_from_this();
  struct Reporting {
    explicit Reporting(bool& flag) : flag_(flag) { flag_ = true; }
    ~Reporting() { flag_ = false; }
    bool& flag_;
  } reporting(reporting_);
  FrameVector<ContactResultActor*>& records = cache->records;
  for (std::size_t r = 0; r < records.size();) {
    ContactResultActor& record = *records[r];
    Actor2D& a = *record.tested;
    if ((a.callbackGroup & maskA) != 0) {
      for (auto entry = record.touched_.begin(); entry != record.touched_.end();) {
        if (entry->first < 0 || std::size_t(entry->first) >= packed.size()) {
          ++entry;
          continue;
        }
        Actor2D& b = *packed[std::size_t(entry->first)];
        if ((b.callbackGroup & maskB) == 0) {
          ++entry;
          continue;
        }
        const float scale = 1.0f / float(entry->second.size());
        SqVector3 mean;
        mean.x = mean.y = mean.z = 0;
        for (const ContactPoint& point : entry->second) {
          mean.x += point.x;
          mean.y += point.y;
          mean.z += point.z;
        }
        mean.x *= scale;
        mean.y *= scale;
        mean.z *= scale;
        entry = record.touched_.erase(entry);
        const HSQOBJECT first = a.ScriptObject(), second = b.ScriptObject();
        if (sq_isnull(first) || sq_isnull(second)) continue;
        CallScriptClosure(vm, closure, env, [&](HSQUIRRELVM v) {
          sq_pushobject(v, first);
          sq_pushobject(v, second);
          Sqrat::PushVar(v, mean);
          return SQInteger{3};
        });
        // A callback that started a new frame, a new cache or a rebuild ends the report: the packed
        // array may be another now.
        if (LiveCache() != cache) return;
      }
    }
    if (record.touched_.empty())
      records.erase(records.begin() + std::ptrdiff_t(r));
    else
      ++r;
  }
}

// ---- World, camera, callbacks ----

namespace {

// The native object of an instance of T's class, shared with the instance; null for any other value.
template <typename T>
std::shared_ptr<T> OwnerOf(const Sqrat::Object& object) {
  HSQUIRRELVM vm = object.GetVM();
  if (!vm) return {};
  object.Push();
  std::shared_ptr<T> owner = Sqrat::ClassType<T>::Owner(vm, -1);
  sq_poptop(vm);
  return owner;
}

}  // namespace

void Actor2DGroup::SetWorld(Sqrat::Object object) { world = OwnerOf<World2D>(object); }

void Actor2DGroup::SetCamera(Sqrat::Object object) {
  camera = OwnerOf<Camera2D>(object);
  cameraObject = camera ? std::move(object) : Sqrat::Object();
}

void Actor2DGroup::SetOnMove(HSQOBJECT env, HSQOBJECT closure) {
  SetScriptCallback(onMove, GetMainVM(), env, closure);
}
void Actor2DGroup::SetOnHitActor(HSQOBJECT env, HSQOBJECT closure) {
  SetScriptCallback(onHitActor, GetMainVM(), env, closure);
}
void Actor2DGroup::SetOnHitCollision(HSQOBJECT env, HSQOBJECT closure) {
  SetScriptCallback(onHitCollision, GetMainVM(), env, closure);
}

// ---- Move, LoopVertical ----

void Actor2DGroup::Move(float dx, float dy) {
  for (Actor2D* actor : packed) {
    actor->x += dx;
    actor->y += dy;
  }
  if (!camera) return;
  camera->left += dx;
  camera->right += dx;
  camera->top += dy;
  camera->bottom += dy;
  camera->UpdateViewProjectionMatrix();
}

void Actor2DGroup::LoopVertical(float height) {
  if (!camera) return;
  const float lo = (camera->top + camera->bottom - height) * 0.5f;
  for (Actor2D* actor : packed) {
    if (lo > actor->y)
      actor->y += height;
    else if (actor->y >= lo + height)
      actor->y -= height;
  }
}

// ---- Script class ----

namespace {

// The methods whose environment comes first and closure second, raw from the stack.
template <void (Actor2DGroup::*kSet)(HSQOBJECT, HSQOBJECT)>
SQInteger SetCallbackFromScript(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 3) return sq_throwerror(vm, "wrong number of parameters");
  Actor2DGroup* group = nullptr;
  if (Sqrat::ClassType<Actor2DGroup>::Native(vm, 1, group) != Sqrat::InstanceLookup::kFound || !group)
    return sq_throwerror(vm, "this function isn't static");
  HSQOBJECT env, closure;
  sq_getstackobj(vm, 2, &env);
  sq_getstackobj(vm, 3, &closure);
  (group->*kSet)(env, closure);
  return 0;
}

SQInteger ContactTestFromScript(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 5) return sq_throwerror(vm, "wrong number of parameters");
  Actor2DGroup* group = nullptr;
  if (Sqrat::ClassType<Actor2DGroup>::Native(vm, 1, group) != Sqrat::InstanceLookup::kFound || !group)
    return sq_throwerror(vm, "this function isn't static");
  SQInteger maskA = 0, maskB = 0;
  if (SQ_FAILED(sq_getinteger(vm, 2, &maskA)) || SQ_FAILED(sq_getinteger(vm, 3, &maskB)))
    return sq_throwerror(vm, "wrong type of parameter");
  HSQOBJECT env, closure;
  sq_getstackobj(vm, 4, &env);
  sq_getstackobj(vm, 5, &closure);
  try {
    group->ContactTest(std::int32_t(maskA), std::int32_t(maskB), env, closure);
  } catch (const ScriptError& error) {
    return sq_throwerror(vm, error.what());
  }
  return 0;
}

}  // namespace

void Actor2DGroup::Register(Sqrat::Table torvan) {
  using G = Actor2DGroup;
  Sqrat::Class<G, Sqrat::SharedPoolAllocator<G>> group(torvan.GetVM(), "Actor2DGroup");
  group.Func("Update", &G::Update)
      .Func("Refresh", &G::Refresh)
      .Func("GetSize", &G::GetSize)
      .Func("Clear", &G::Clear)
      .Func("ClearAll", &G::ClearAll)
      .Func("CacheContactTest", &G::CacheContactTest)
      .SquirrelFunc("ContactTest", &ContactTestFromScript)
      .Func("SetWorld", &G::SetWorld)
      .Func("SetCamera", &G::SetCamera)
      .Func("SetUpdateType", &G::SetUpdateType)
      .Func("SetUpdateMask", &G::SetUpdateMask)
      .SquirrelFunc("SetOnMoveCallbackFunction", &SetCallbackFromScript<&G::SetOnMove>)
      .SquirrelFunc("SetOnHitActorCallbackFunction", &SetCallbackFromScript<&G::SetOnHitActor>)
      .SquirrelFunc("SetOnHitCollisionCallbackFunction", &SetCallbackFromScript<&G::SetOnHitCollision>)
      .Func("Move", &G::Move)
      .Func("LoopVertical", &G::LoopVertical);
  torvan.Bind("Actor2DGroup", group);
}

void RegisterActor2DGroupClass(Sqrat::Table torvan) { Actor2DGroup::Register(torvan); }

}  // namespace Torvan
