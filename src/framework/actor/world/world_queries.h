#pragma once

// The callback bases of World2D's contact test and convex sweep, for the code of this library that runs
// them. Includes Bullet, so no public header includes it.

#include <btBulletCollisionCommon.h>

namespace Torvan {

struct WorldContactCallback : btCollisionWorld::ContactResultCallback {};

struct WorldSweepCallback : btCollisionWorld::ClosestConvexResultCallback {
  using btCollisionWorld::ClosestConvexResultCallback::ClosestConvexResultCallback;
};

}  // namespace Torvan
