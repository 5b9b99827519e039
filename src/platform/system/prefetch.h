#pragma once
// The compiler counts a prefetch as no effect at all, so it judges a function that only reads and
// prefetches free of effects and drops every call to it, prefetches and all. A function whose whole job
// is to prefetch, and that may not be inlined where its result is used, calls KeepPrefetches(): an empty
// volatile statement that costs nothing and keeps its calls.

namespace vemra::platform {

[[gnu::always_inline]] inline void KeepPrefetches() { asm volatile(""); }

}  // namespace vemra::platform
