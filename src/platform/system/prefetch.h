#pragma once
// Asking for cache lines ahead of the reads that need them.
//
// The compiler counts a prefetch as no effect at all, so it judges a function that only reads and
// prefetches free of effects and drops every call to it, prefetches and all. The helpers end with an empty
// volatile statement, which costs nothing and keeps the calls of every function that uses them.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace vemra::platform {

// Every cache line that holds a byte of [first, end).
[[gnu::always_inline]] inline void PrefetchLines(const void* first, const void* end) {
  const auto last = reinterpret_cast<std::uintptr_t>(end);
  for (auto at = reinterpret_cast<std::uintptr_t>(first) & ~std::uintptr_t(63); at < last; at += 64)
    __builtin_prefetch(reinterpret_cast<const void*>(at));
  asm volatile("");
}

// The same for the `Bytes` bytes from `first`, a size known when compiling: one prefetch a line, without
// the loop's count and test for each. `first` need not start a line, so the last byte's line is asked
// for as well (once more where it already was).
template <std::size_t Bytes>
[[gnu::always_inline]] inline void PrefetchBytes(const void* first) {
  static_assert(Bytes > 0);
  const auto* bytes = static_cast<const char*>(first);
  [bytes]<std::size_t... line>(std::index_sequence<line...>) {
    (__builtin_prefetch(bytes + line * 64), ...);
    asm volatile("");
  }
  (std::make_index_sequence<(Bytes + 63) / 64>{});
  __builtin_prefetch(bytes + Bytes - 1);
  asm volatile("");
}

// Every line of `object`.
template <class T>
[[gnu::always_inline]] inline void PrefetchObject(const T& object) {
  PrefetchBytes<sizeof(T)>(&object);
}

// The one line that holds `at`: where the places are known, a single prefetch without the loop.
[[gnu::always_inline]] inline void PrefetchLine(const void* at) {
  __builtin_prefetch(at);
  asm volatile("");
}

}  // namespace vemra::platform
