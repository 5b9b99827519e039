#pragma once

// Where the spark kinds update their live primitives. An emitter with few of them updates them at the
// end of its own update job, which runs beside every other task's, and leaves the sequential phase only
// the retiring (a null primJob); one with more than a range job's worth hands them to range jobs in the
// sequential phase, as the emitter framework does.

#include <cstdint>

#include "effects/kinds/emitter/eft_emit_base.h"

namespace Ov {

inline void UpdateLivePrims(tEftEmitBase& emitter, tEftEmitBase::PrimJob job) {
  const auto count = static_cast<std::uint32_t>(emitter.live.size());
  const bool few = !emitter.isIdle() && count <= tEftEmitBase::kPrimsPerJob;
  emitter.primJob = few ? nullptr : job;
  if (few && count > 0) job(emitter.live.data(), count);
}

}  // namespace Ov
