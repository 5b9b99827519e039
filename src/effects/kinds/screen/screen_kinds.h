#pragma once

// Enters the screen kinds RIPPLE (8), BLUR (9) and FXLINE (10) into the kind table: their factories,
// default blocks, count checks and shared programs. Call after RegisterEffectKinds and before any
// definition loads.

namespace Ov {

void RegisterScreenKinds();

}  // namespace Ov
