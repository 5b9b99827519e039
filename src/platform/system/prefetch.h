#pragma once
// Asking for cache lines ahead of the reads that need them.
//
// The compiler counts a prefetch as no effect at all, so it judges a function that only reads and
// prefetches free of effects and drops every call to it, prefetches and all. Both helpers end with an
// empty volatile statement, which costs nothing and keeps the calls of every function that uses it.

#include <cstdint>

namespace vemra::platform {

// Every cache line that holds a byte of [first, end).
[[gnu::always_inline]] inline void PrefetchLines(const void* first, const void* end) {
  const auto last = reinterpret_cast<std::uintptr_t>(end);
  for (auto at = reinterpret_cast<std::uintptr_t>(first) & ~std::uintptr_t(63); at < last; at += 64)
    __builtin_prefetch(reinterpret_cast<const void*>(at));
  asm volatile("");
}

// The one line that holds `at`: where the places are known, a single prefetch without the loop.
[[gnu::always_inline]] inline void PrefetchLine(const void* at) {
  __builtin_prefetch(at);
  asm volatile("");
}

}  // namespace vemra::platform
