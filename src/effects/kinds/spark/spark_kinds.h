#pragma once

// The spark kinds ELECT (6) and SPARK (7): their factories, default blocks, count checks and ELECT's
// shared index buffer, entered into the kind table after RegisterEffectKinds and before the effect
// singleton is made.

namespace Ov {

// Once per process; later calls do nothing.
void RegisterSparkKinds();

}  // namespace Ov
