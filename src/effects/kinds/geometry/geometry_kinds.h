#pragma once

// The geometry kinds (RING, SHINE, ORB) join the kind table: factory, defaults past the common header, count
// checks and shared buffers. Call after RegisterEffectKinds and before the effect singleton is made;
// later calls do nothing.

namespace Ov {

void RegisterGeometryKinds();

}  // namespace Ov
