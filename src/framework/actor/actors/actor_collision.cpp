// The collision side of Actor2D: its shape group 2 in the group's world, its bounds, the sweep and slide
// of a move, and the contact test that reports to the group's callbacks.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/actor/actors/actor_2d.h"
#include "framework/actor/actors/actor_2d_group.h"
#include "framework/actor/world/world_queries.h"
#include "framework/animation/controllers/actor_collision_data.h"
#include "framework/animation/controllers/animation_controller_base.h"
#include "host/script/script_callback.h"
#include "host/script_api/sq_vector3.h"
#include "platform/services/debug_output.h"

namespace Torvan {

namespace {

constexpr float kSweepExtension = 1.0f;
constexpr float kSweepMargin = 1.0f;
constexpr float kNormalLimit = 0.5f;
constexpr float kSlideThreshold = 0.001f;
constexpr float kSecondSweepFactor = 0.9f;
// Collision data the world registers for level geometry; reported through onHitCollision.
constexpr std::uint16_t kCollisionKind = 8;

int FilterBits(std::int32_t word) { return int(std::uint32_t(word) & 0xFFFFu); }

const ActorCollisionData* DataOf(const btCollisionObject* object) {
  return static_cast<const ActorCollisionData*>(object->getUserPointer());
}

// Basis diag(d, 1, 1), origin (x, y, 0).
btTransform ActorTransform(const Actor2D& actor) {
  return btTransform(btMatrix3x3(actor.direction, 0, 0, 0, 1, 0, 0, 0, 1), btVector3(actor.x, actor.y, 0));
}

// The closest hit of a sweep on another owner's objects, faces turned mostly along z left out. Objects
// of the sweeper's owner are refused before the narrow phase.
struct SlideSweep : WorldSweepCallback {
  SlideSweep(const ActorCollisionData& sweeping, std::int32_t mask)
      : WorldSweepCallback(btVector3(0, 0, 0), btVector3(0, 0, 0)), sweeper(sweeping) {
    m_collisionFilterGroup = -1;
    m_collisionFilterMask = FilterBits(mask);
  }
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return WorldSweepCallback::needsCollision(proxy) &&
           !(sweeper.owner && sweeper.owner->Registers(proxy->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
    if (std::fabs(result.m_hitNormalLocal.z()) > kNormalLimit) return m_closestHitFraction;
    return WorldSweepCallback::addSingleResult(result, normalInWorldSpace);
  }

  const ActorCollisionData& sweeper;
};

// One touched collision object of a contact test and the points found on it. What a script may be handed
// is copied before any script runs (the owner held by HoldOwners), so a callback that rebuilds another
// actor's shapes frees nothing in use; `data` only tells records apart.
struct ContactRecord {
  const ActorCollisionData* data = nullptr;
  // Valid until a script runs; `owner` holds it from then on.
  Actor2D* touchedActor = nullptr;
  std::shared_ptr<Actor2D> owner;
  std::uint16_t index = 0;
  std::uint16_t kind = 0;
  std::vector<SqIndexVector3> points;
};

// The one contact collector: records in first-touch order, whose storage only grows.
struct ContactCollector : WorldContactCallback {
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return WorldContactCallback::needsCollision(proxy) && !tester->Registers(proxy->m_clientObject);
  }
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int /*partIdA*/,
                           int /*indexA*/, const btCollisionObjectWrapper* b, int /*partIdB*/,
                           int /*indexB*/) override {
    const ActorCollisionData* self = DataOf(a->getCollisionObject());
    const ActorCollisionData* touched = DataOf(b->getCollisionObject());
    if (!touched || (self && self->owner == touched->owner)) return 0;
    ContactRecord* record = nullptr;
    for (std::size_t i = 0; i < used; ++i)
      if (records[i].data == touched) record = &records[i];
    if (!record) {
      if (used == records.size()) records.emplace_back();
      record = &records[used++];
      record->data = touched;
      record->touchedActor = touched->owner;
      record->index = touched->index;
      record->kind = touched->kind;
      record->points.clear();
    }
    SqIndexVector3& added = record->points.emplace_back();
    const btVector3& position = point.getPositionWorldOnB();
    added.x = position.x();
    added.y = position.y();
    added.z = position.z();
    added.index = touched->index;
    return 0;
  }
  void Start(const Actor2D* testing, std::int32_t mask) {
    Finish();
    used = 0;
    tester = testing;
    m_collisionFilterGroup = -1;
    m_collisionFilterMask = FilterBits(mask);
  }

  // Holds the touched actors, before a script may release them.
  void HoldOwners() {
    for (std::size_t i = 0; i < used; ++i)
      if (records[i].touchedActor) records[i].owner = records[i].touchedActor->weak_from_this().lock();
  }
  // Lets go of the touched actors.
  void Finish() {
    for (std::size_t i = 0; i < used; ++i) records[i].owner.reset();
  }

  const Actor2D* tester = nullptr;
  std::vector<ContactRecord> records;
  std::size_t used = 0;
  bool running = false;
};

ContactCollector& Collector() {
  static ContactCollector collector;
  return collector;
}

// Calls `slot` with (self, other, points) or, without other, (self, points).
void CallHit(const ScriptCallback& slot, HSQOBJECT self, const HSQOBJECT* other, HSQOBJECT points) {
  CallScriptClosure(slot.vm, slot.closure, slot.env, [&](HSQUIRRELVM vm) {
    sq_pushobject(vm, self);
    if (other) sq_pushobject(vm, *other);
    sq_pushobject(vm, points);
    return SQInteger(other ? 3 : 2);
  });
}

// Asks for the cache lines of [block, block + bytes) without waiting for them; never faults. An asm
// statement on x86: the compiler counts a prefetch as no effect, judges a helper that only reads and
// prefetches free of effects, and drops its calls.
void PrefetchBlock(const void* block, std::size_t bytes) {
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  for (std::uintptr_t line = start & ~std::uintptr_t(63); line < start + bytes; line += 64) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 (%0)" : : "r"(line));
#else
    __builtin_prefetch(reinterpret_cast<const void*>(line));
#endif
  }
}

using ShapeList = std::vector<std::shared_ptr<ActorCollisionData>>;

// Objects of a list fetched ahead; key frames rarely have more.
constexpr std::size_t kPrefetchedShapes = 4;
// Actors between two links of the chain: the blocks have that many actors' tests to arrive in. One
// actor's lead was too short on a busy machine, where a core's cache is shared and its memory slow.
constexpr std::size_t kPrefetchStep = 2;

// Shape groups 1, 3 and 2 of the actor's controller; none without one.
std::array<const ShapeList*, 3> ShapeListsOf(const Actor2D& actor) {
  const AnimationControllerBase* controller = actor.anime.get();
  if (!controller) return {};
  return {&controller->boundShapes, &controller->contactShapes, &controller->worldShapes};
}

std::size_t PrefetchedCount(const ShapeList& list) { return std::min(list.size(), kPrefetchedShapes); }

}  // namespace

void PrefetchCollisionAhead(Actor2D* const* actors, std::size_t count, std::size_t at) {
  // Each link reads only what the link before asked for, kPrefetchStep actors earlier: the actor, its
  // controller and registered list, the controller's shape lists, the collision objects, and last the
  // controller transforms and broadphase entries the objects point to.
  constexpr std::size_t k = kPrefetchStep;
  if (at + 5 * k < count) PrefetchBlock(actors[at + 5 * k], sizeof(Actor2D));
  if (at + 4 * k < count) {
    const Actor2D& actor = *actors[at + 4 * k];
    if (actor.anime) PrefetchBlock(actor.anime.get(), sizeof(AnimationControllerBase));
    PrefetchBlock(actor.collisionObjects.data(),
                  PrefetchedCount(actor.collisionObjects) * sizeof(ShapeList::value_type));
  }
  if (at + 3 * k < count)
    for (const ShapeList* list : ShapeListsOf(*actors[at + 3 * k]))
      if (list) PrefetchBlock(list->data(), PrefetchedCount(*list) * sizeof(ShapeList::value_type));
  if (at + 2 * k < count)
    for (const ShapeList* list : ShapeListsOf(*actors[at + 2 * k]))
      for (std::size_t i = 0; list && i < PrefetchedCount(*list); ++i)
        PrefetchBlock((*list)[i].get(), sizeof(ActorCollisionData));
  if (at + k < count)
    for (const ShapeList* list : ShapeListsOf(*actors[at + k]))
      for (std::size_t i = 0; list && i < PrefetchedCount(*list); ++i) {
        const ActorCollisionData& data = *(*list)[i];
        if (data.transform) PrefetchBlock(data.transform, sizeof(Brel::MATRIX));
        if (const btBroadphaseProxy* proxy = data.object->getBroadphaseHandle()) PrefetchBlock(proxy, 64);
      }
}

bool Actor2D::Registers(const void* object) const {
  for (const std::shared_ptr<ActorCollisionData>& data : collisionObjects)
    if (static_cast<const btCollisionObject*>(data->object) == object) return true;
  return false;
}

void Actor2D::UpdateCollision() {
  if (!anime) {
    left = right = x;
    top = bottom = y;
    RemoveCollision();
    return;
  }
  // The controller reads the position as four floats.
  struct {
    Brel::VECTOR3 xyz;
    float w;
  } position{{x, y, 0.0f}, 0.0f};
  Brel::MATRIX facing = Brel::MatrixIdentity();
  facing.m[0][0] = direction;
  anime->SetCollisionTransform(&position.xyz, &facing);
  anime->UpdateCollisionTransforms();

  const std::shared_ptr<Actor2DGroup> owner = ownerGroup.lock();
  World2D* world = owner ? owner->GetWorld() : nullptr;
  if (!world || !world->IsLive() || !IsActive()) {
    RemoveCollision();
  } else {
    // Objects registered in another world, or an earlier generation of this one, leave there first.
    if (!collisionObjects.empty() && !collisionRegistration.IsIn(*world)) RemoveCollision();
    const std::vector<std::shared_ptr<ActorCollisionData>>& shapes = anime->worldShapes;
    const std::size_t n = shapes.size(), m = collisionObjects.size();
    bool same = n == m;
    for (std::size_t i = 0; i < n && i < m; ++i) {
      ActorCollisionData& data = *shapes[i];
      if (collisionObjects[i].get() != &data) {
        // The controller made a new object for this place: the old one leaves.
        world->Remove(collisionRegistration, collisionObjects[i]->object);
        world->Add(collisionRegistration, data.object, callbackGroup);
        same = false;
      } else {
        world->Refresh(collisionRegistration, data.object, callbackGroup, data.shapeKindChanged);
      }
      data.shapeKindChanged = false;
    }
    for (std::size_t i = m; i < n; ++i) {
      world->Add(collisionRegistration, shapes[i]->object, callbackGroup);
      shapes[i]->shapeKindChanged = false;
    }
    for (std::size_t i = n; i < m; ++i) world->Remove(collisionRegistration, collisionObjects[i]->object);
    if (!same) collisionObjects = shapes;
    if (collisionObjects.empty()) World2D::Forget(collisionRegistration);
  }

  if (anime->boundShapes.empty()) {
    left = right = x;
    top = bottom = y;
    return;
  }
  const ActorCollisionData& first = *anime->boundShapes.front();
  btVector3 low, high;
  first.Shape()->getAabb(ActorTransform(*this) * first.LocalTransform(), low, high);
  left = low.x();
  top = low.y();
  right = high.x();
  bottom = high.y();
}

void Actor2D::RemoveCollision() {
  // Always from the world and generation the objects went into, whichever world the group has now.
  if (const std::shared_ptr<World2D> world = collisionRegistration.World())
    for (const std::shared_ptr<ActorCollisionData>& data : collisionObjects)
      world->Remove(collisionRegistration, data->object);
  collisionObjects.clear();
  World2D::Forget(collisionRegistration);
}

void Actor2D::SweepTestSlide(float& dx, float& dy) {
  if (!anime || anime->boundShapes.empty() || collisionMask == 0) return;
  const float length = std::sqrt(dx * dx + dy * dy);
  if (length == 0.0f) return;
  const std::shared_ptr<Actor2DGroup> owner = ownerGroup.lock();
  const World2D* world = owner ? owner->GetWorld() : nullptr;
  if (!world || !world->IsLive()) return;

  const ActorCollisionData& sweeping = *anime->boundShapes.front();
  btConvexInternalShape* shape = sweeping.Shape();
  if (!shape) return;
  const btTransform& from = sweeping.object->getWorldTransform();
  const btVector3 e(dx + dx / length, dy + dy / length, 0);
  static_assert(kSweepExtension == 1.0f, "the extension is the unit direction");
  if (shape->getMargin() != kSweepMargin) shape->setMargin(kSweepMargin);

  SlideSweep sweep(sweeping, collisionMask);
  btTransform to = from;
  to.setOrigin(from.getOrigin() + e);
  world->ConvexSweep(shape, from, to, sweep, 0.0f);
  const float f = sweep.m_closestHitFraction;
  if (f >= 1.0f) return;
  const btVector3 n = sweep.m_hitNormalWorld;
  const btVector3 p = from.getOrigin() + f * e + n;
  const float d = n.y() * e.x() - n.x() * e.y();
  if (d == 0.0f || std::isnan(d)) {
    dx = f * e.x() + n.x();
    dy = f * e.y() + n.y();
    return;
  }
  const btVector3 slide((1.0f - f) * d * n.y(), (1.0f - f) * d * -n.x(), 0);
  if (slide.x() * slide.x() + slide.y() * slide.y() < kSlideThreshold) {
    dx = dy = 0.0f;
    return;
  }
  sweep.m_closestHitFraction = 1.0f;
  btTransform slideFrom = from, slideTo = from;
  slideFrom.setOrigin(p);
  slideTo.setOrigin(p + slide);
  world->ConvexSweep(shape, slideFrom, slideTo, sweep, 0.0f);
  const float f2 = sweep.m_closestHitFraction;
  const float reach = f2 < 1.0f ? kSecondSweepFactor * f2 : 1.0f;
  dx = p.x() + reach * slide.x() - from.getOrigin().x();
  dy = p.y() + reach * slide.y() - from.getOrigin().y();
}

void Actor2D::ContactTest() {
  if (!IsMoving() || !anime) return;
  const std::shared_ptr<Actor2DGroup> owner = ownerGroup.lock();
  const World2D* world = owner ? owner->GetWorld() : nullptr;
  if (!world || !world->IsLive()) return;
  ContactCollector& collector = Collector();
  if (collector.running) {
    vemra::platform::WriteDebugOutput(
        "Actor2D::ContactTest: started from a hit callback; nothing is tested\n");
    return;
  }
  collector.Start(this, callbackMask);
  for (const std::shared_ptr<ActorCollisionData>& data : anime->contactShapes)
    world->ContactTest(data->object, collector);
  HSQUIRRELVM vm = owner->onHitActor.vm ? owner->onHitActor.vm : owner->onHitCollision.vm;
  if (!vm || collector.used == 0) return;
  // The records stay the collector's until the calls are over; the shapes they came from may not.
  struct Running {
    explicit Running(ContactCollector& c) : collector(c) { collector.running = true; }
    ~Running() {
      collector.Finish();
      collector.running = false;
    }
    ContactCollector& collector;
  } running(collector);
  collector.HoldOwners();
  const std::shared_ptr<Actor2D> keep = weak_from_this().lock();
  const HSQOBJECT self = ScriptObject();
  if (sq_isnull(self)) return;
  sq_newarray(vm, 0);
  HSQOBJECT points;
  sq_getstackobj(vm, -1, &points);
  sq_addref(vm, &points);
  sq_poptop(vm);
  struct Held {
    HSQUIRRELVM vm;
    HSQOBJECT* object;
    ~Held() { sq_release(vm, object); }
  } held{vm, &points};
  for (std::size_t i = 0; i < collector.used; ++i) {
    const ContactRecord& record = collector.records[i];
    const ScriptCallback* slot = record.kind == ActorCollisionData::kKeyFrameShape ? &owner->onHitActor
                                 : record.kind == kCollisionKind                   ? &owner->onHitCollision
                                                                                   : nullptr;
    if (!slot || slot->IsEmpty()) continue;
    HSQOBJECT other;
    if (slot == &owner->onHitActor) {
      if (!record.owner) continue;
      other = record.owner->ScriptObject();
      if (sq_isnull(other)) continue;
    }
    sq_pushobject(vm, points);
    sq_arrayresize(vm, -1, SQInteger(record.points.size()));
    for (std::size_t k = 0; k < record.points.size(); ++k) {
      sq_pushinteger(vm, SQInteger(k));
      Sqrat::PushVar(vm, record.points[k]);
      sq_set(vm, -3);
    }
    sq_poptop(vm);
    CallHit(*slot, self, slot == &owner->onHitActor ? &other : nullptr, points);
  }
}

}  // namespace Torvan
