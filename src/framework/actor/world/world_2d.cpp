#include "framework/actor/world/world_2d.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <string>

#include "framework/actor/world/world_queries.h"
#include "platform/services/debug_output.h"

namespace Torvan {

namespace {

constexpr float kAreaMargin = 1000.0f;
constexpr float kDepth = 100.0f;
constexpr float kStep = 1.0f / 60.0f;

btVector3 ToBullet(const Brel::VECTOR3& v) { return btVector3(v.x, v.y, v.z); }
Brel::VECTOR3 FromBullet(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// Bullet's filter words are 16 bits wide.
int FilterBits(std::int32_t word) { return int(std::uint32_t(word) & 0xFFFFu); }

}  // namespace

bool WorldRegistration::IsIn(const World2D& world) const { return world.Holds(*this, nullptr); }

World2D::World2D(int broadphaseHandles) : broadphaseHandles_(broadphaseHandles) {}

World2D::~World2D() { Release(); }

void World2D::Init(float x0, float y0, float /*z0*/, float x1, float y1, float /*z1*/) {
  Release();
  gContactProcessedCallback = nullptr;
  collisionConfiguration_ = new btDefaultCollisionConfiguration(btDefaultCollisionConstructionInfo());
  dispatcher_ = new btCollisionDispatcher(collisionConfiguration_);
  broadphase_ =
      new btAxisSweep3(btVector3(x0 - kAreaMargin, y0 - kAreaMargin, -kDepth),
                       btVector3(x1 + kAreaMargin, y1 + kAreaMargin, kDepth),
                       std::uint16_t(broadphaseHandles_), nullptr, /*disableRaycastAccelerator=*/false);
  ghostPairCallback_ = new btGhostPairCallback();
  broadphase_->getOverlappingPairCache()->setInternalGhostPairCallback(ghostPairCallback_);
  solver_ = new btSequentialImpulseConstraintSolver();
  world_ = new btDiscreteDynamicsWorld(dispatcher_, broadphase_, solver_, collisionConfiguration_);
  world_->setGravity(btVector3(0, 0, 0));
  generation_ = std::make_shared<const std::uint32_t>(++generationCount_);
}

void World2D::Release() {
  if (world_) {
    // Objects leave first, so none keeps a handle into the broadphase about to go and ghost objects
    // forget their overlaps. Last first: the broadphase then moves the fewest edges.
    for (int i = world_->getNumCollisionObjects() - 1; i >= 0; --i)
      world_->removeCollisionObject(world_->getCollisionObjectArray()[i]);
    generation_.reset();
    ++generationCount_;
  }
  delete world_;
  world_ = nullptr;
  delete solver_;
  solver_ = nullptr;
  delete broadphase_;
  broadphase_ = nullptr;
  delete ghostPairCallback_;
  ghostPairCallback_ = nullptr;
  delete dispatcher_;
  dispatcher_ = nullptr;
  delete collisionConfiguration_;
  collisionConfiguration_ = nullptr;
}

void World2D::Update() {
  if (world_) world_->stepSimulation(1.0f, 1, kStep);
}

btCollisionWorld* World2D::CollisionWorld() const { return world_; }

int World2D::ObjectCount() const { return world_ ? world_->getNumCollisionObjects() : 0; }

float World2D::RayTest(const Brel::VECTOR3& from, const Brel::VECTOR3& to, std::int32_t mask,
                       Brel::VECTOR3* hitPoint, Brel::VECTOR3* hitNormal) const {
  if (!world_ || (from.x == to.x && from.y == to.y && from.z == to.z)) return 1.0f;
  const btVector3 start = ToBullet(from), end = ToBullet(to);
  btCollisionWorld::ClosestRayResultCallback callback(start, end);
  callback.m_collisionFilterGroup = -1;
  callback.m_collisionFilterMask = FilterBits(mask);
  callback.m_flags = 0;
  world_->rayTest(start, end, callback);
  if (!callback.hasHit()) return 1.0f;
  if (hitPoint) *hitPoint = FromBullet(callback.m_hitPointWorld);
  if (hitNormal) *hitNormal = FromBullet(callback.m_hitNormalWorld);
  return callback.m_closestHitFraction;
}

bool World2D::Holds(const WorldRegistration& registration, const btCollisionObject* object) const {
  // Same live period: neither owner orders before the other.
  const std::weak_ptr<const void>& held = registration.generation_;
  if (!generation_ || held.owner_before(generation_) || generation_.owner_before(held)) return false;
  if (!object) return true;
  const int index = object->getWorldArrayIndex();
  return index >= 0 && index < world_->getNumCollisionObjects() &&
         world_->getCollisionObjectArray()[index] == object;
}

bool World2D::Add(WorldRegistration& registration, btCollisionObject* object, std::int32_t group) {
  if (!world_ || !object) return false;
  if (!registration.IsEmpty() && !Holds(registration, nullptr)) return false;
  if (object->getBroadphaseHandle() || object->getWorldArrayIndex() >= 0) return false;  // in a world already
  if (world_->getNumCollisionObjects() >= MostObjects()) {
    vemra::platform::WriteDebugOutput("World2D: the broadphase holds " + std::to_string(MostObjects()) +
                                      " objects; one more is refused\n");
    return false;
  }
  world_->addCollisionObject(object, FilterBits(group), -1);
  registration.generation_ = generation_;
  registration.world_ = weak_from_this();
  return true;
}

void World2D::Refresh(const WorldRegistration& registration, btCollisionObject* object, std::int32_t group,
                      bool shapeChanged) {
  if (!Holds(registration, object)) return;
  btBroadphaseProxy* proxy = object->getBroadphaseHandle();
  proxy->m_collisionFilterGroup = FilterBits(group);
  // A ghost's own pair list holds no algorithms: only the broadphase's pairs were dispatched.
  if (shapeChanged)
    world_->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(proxy, dispatcher_);
  world_->updateSingleAabb(object);
}

void World2D::Remove(const WorldRegistration& registration, btCollisionObject* object) {
  if (Holds(registration, object)) world_->removeCollisionObject(object);
}

void World2D::ContactTest(btCollisionObject* object, WorldContactCallback& callback) const {
  if (world_ && object) world_->contactTest(object, callback);
}

void World2D::ConvexSweep(const btConvexShape* shape, const btTransform& from, const btTransform& to,
                          WorldSweepCallback& callback, float allowedPenetration) const {
  if (world_ && shape) world_->convexSweepTest(shape, from, to, callback, allowedPenetration);
}

}  // namespace Torvan
