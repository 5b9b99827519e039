#pragma once

// The trail kinds SPIRAL (5), ZANBBD (11) and ZANPLU (12): their factories, default blocks and count
// checks, entered into the kind table after RegisterEffectKinds and before any definition loads.

namespace Ov {

// Once per process; later calls do nothing.
void RegisterTrailKinds();

}  // namespace Ov
