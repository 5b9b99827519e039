#pragma once
// Under AddressSanitizer the arenas look like a few large mappings, so a block overrunning into its
// neighbour inside one of them goes unreported. These calls mark the bytes no block owns as unreadable;
// in other builds they compile to nothing and the arenas keep their exact layout.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define VEMRA_ARENA_RED_ZONES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEMRA_ARENA_RED_ZONES 1
#endif
#endif

#ifdef VEMRA_ARENA_RED_ZONES
#include <sanitizer/asan_interface.h>
#endif

namespace Brel::RedZones {

#ifdef VEMRA_ARENA_RED_ZONES
inline constexpr bool kEnabled = true;
inline void Poison(const void* begin, std::size_t bytes) { ASAN_POISON_MEMORY_REGION(begin, bytes); }
inline void Unpoison(const void* begin, std::size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(begin, bytes); }
#else
inline constexpr bool kEnabled = false;
inline void Poison(const void*, std::size_t) {}
inline void Unpoison(const void*, std::size_t) {}
#endif

// Bytes kept unreadable on each side of an arena block.
inline constexpr std::size_t kSize = 64;

}  // namespace Brel::RedZones
