#pragma once

// Torvan::World2D: the collision world of the actors, a Bullet dynamics world over an axis-sweep
// broadphase for a rectangular play area. It holds no objects of its own: every object in it is an
// actor's, added through the registration interface below. Game thread only.
//
// A world is live between Init and Release. A world that is not live counts as no world: nothing
// registers, tests find nothing, rays answer 1.0. Each Init starts a new generation; Release (also
// before a second Init and at destruction) first takes every object out of the Bullet world, so no
// object is left pointing into broadphase data that is about to go. A registration remembers the
// generation it was made in, and removal or refreshing through any other world or generation does
// nothing: Bullet's own removal trusts the index stored in the object and would drop an unrelated one.
//
// Bullet stays behind this header; code that runs contact tests or sweeps includes
// world/world_queries.h for the callback bases.

#include <cstdint>
#include <memory>

#include "host/math/vector.h"
#include "sqrat.h"

class btAxisSweep3;
class btCollisionDispatcher;
class btCollisionObject;
class btCollisionWorld;
class btConvexShape;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btGhostPairCallback;
class btSequentialImpulseConstraintSolver;
class btTransform;

namespace Torvan {

struct WorldContactCallback;
struct WorldSweepCallback;
class World2D;

// Which world, and which of its generations, an actor's objects went into. Empty: registered nowhere.
class WorldRegistration {
 public:
  bool IsEmpty() const { return generation_.expired(); }
  bool IsIn(const World2D& world) const;
  // The world the objects went into while it lives (null for one not held by std::shared_ptr).
  std::shared_ptr<World2D> World() const { return world_.lock(); }

 private:
  friend class World2D;
  std::weak_ptr<const void> generation_;
  std::weak_ptr<World2D> world_;
};

class World2D : public std::enable_shared_from_this<World2D> {
 public:
  // The broadphase's handles; handle 0 is its own, so one object fewer fits.
  static constexpr int kBroadphaseHandles = 16384;

  // Script worlds have kBroadphaseHandles; a smaller broadphase lets a test fill it quickly.
  explicit World2D(int broadphaseHandles = kBroadphaseHandles);
  World2D(const World2D&) = delete;
  World2D& operator=(const World2D&) = delete;
  virtual ~World2D();

  // Builds the world for (x0, y0)-(x1, y1), widened by 1000 on every side, z from -100 to 100; z0 and
  // z1 are not used. A live world is released first.
  void Init(float x0, float y0, float z0, float x1, float y1, float z1);
  void Release();
  // One collision step of 1/60 s.
  void Update();
  bool IsLive() const { return world_ != nullptr; }
  // Counts Init and Release calls; each live period has its own value.
  std::uint32_t Generation() const { return generationCount_; }
  int ObjectCount() const;
  int MostObjects() const { return broadphaseHandles_ - 1; }
  // The Bullet world, for measuring and for queries this class does not wrap; null when not live.
  btCollisionWorld* CollisionWorld() const;

  // The closest hit of the ray from `from` to `to` among objects whose filter group shares a bit with
  // the low 16 bits of `mask`: its fraction along the ray, hit point and normal written where given.
  // 1.0, writing nothing, when nothing is hit, when from equals to, or when the world is not live.
  float RayTest(const Brel::VECTOR3& from, const Brel::VECTOR3& to, std::int32_t mask,
                Brel::VECTOR3* hitPoint, Brel::VECTOR3* hitNormal) const;

  // ---- Registration interface of the actors ----
  // Adds `object` with filter group `group` (low 16 bits) and mask -1, recording the generation in
  // `registration`. False, adding nothing, when the world is not live, when `registration` already
  // holds another world or generation, or when the broadphase is full (one debug line).
  bool Add(WorldRegistration& registration, btCollisionObject* object, std::int32_t group);
  // Sets the filter group of a registered object and updates its bounding box in the broadphase. With
  // `shapeChanged` the pairs cached for the object lose their collision algorithms, which were made
  // for its former shape.
  void Refresh(const WorldRegistration& registration, btCollisionObject* object, std::int32_t group,
               bool shapeChanged = false);
  // Takes a registered object out of the world.
  void Remove(const WorldRegistration& registration, btCollisionObject* object);
  // Forgets the registration once all its objects are removed.
  static void Forget(WorldRegistration& registration) {
    registration.generation_.reset();
    registration.world_.reset();
  }
  // Bullet's contact test and convex sweep; nothing when the world is not live.
  void ContactTest(btCollisionObject* object, WorldContactCallback& callback) const;
  void ConvexSweep(const btConvexShape* shape, const btTransform& from, const btTransform& to,
                   WorldSweepCallback& callback, float allowedPenetration) const;

  // ---- Script methods ----
  void Clear() {}
  void CreateCollisionByMap(Sqrat::Object /*map*/, std::int32_t /*flags*/) {}
  void RemoveCollisionByMap(Sqrat::Object /*map*/) {}
  // hitPoint: a Vector3 instance to fill, or any other value for none.
  float ScriptRayTest(Sqrat::Object hitPoint, const Brel::VECTOR3& from, const Brel::VECTOR3& to,
                      std::int32_t mask) const;
  float ScriptRayTestEx(Brel::VECTOR3& hitPoint, Brel::VECTOR3& hitNormal, const Brel::VECTOR3& from,
                        const Brel::VECTOR3& to, std::int32_t mask) const {
    return RayTest(from, to, mask, &hitPoint, &hitNormal);
  }

 private:
  friend class WorldRegistration;
  // `registration` is of the current live period (and `object`, when given, is in the world).
  bool Holds(const WorldRegistration& registration, const btCollisionObject* object) const;

  // Declaration order is the Part's; Release deletes them in the reverse of their dependencies.
  btCollisionDispatcher* dispatcher_ = nullptr;
  btAxisSweep3* broadphase_ = nullptr;
  btGhostPairCallback* ghostPairCallback_ = nullptr;
  btDefaultCollisionConfiguration* collisionConfiguration_ = nullptr;
  btSequentialImpulseConstraintSolver* solver_ = nullptr;
  btDiscreteDynamicsWorld* world_ = nullptr;
  // The current live period; registrations hold it weakly.
  std::shared_ptr<const std::uint32_t> generation_;
  std::uint32_t generationCount_ = 0;
  int broadphaseHandles_;
};

// Binds the script class "World2D" into `torvan`.
void RegisterWorld2D(Sqrat::Table torvan);

}  // namespace Torvan
