#pragma once

// Where a large vertex writer stores past the caches. The pool's mapped stream is made of lines another
// thread read last frame (the render thread's copy to the device): a plain store must first take each
// line back from that core, while a streaming store of whole lines takes none. Lines shared with the
// bytes around the writer's range keep plain stores: mixing the two kinds in one line is slow, and the
// neighbours belong to other draws. Small writes keep plain stores too, as the lines they miss are few.
//
// The bytes so stored reach other threads once the map's context has ordered them (device.h, UnmapStream).

#include <cstddef>
#include <cstdint>

namespace Ov {

// The whole 64-byte lines of a writer's range, [begin, end); empty for none.
struct StreamWindow {
  const std::uint8_t* begin = nullptr;
  const std::uint8_t* end = nullptr;
  bool holds(const void* at, std::size_t bytes) const {
    const auto* first = static_cast<const std::uint8_t*>(at);
    return first >= begin && first + bytes <= end;
  }
};

// Ranges below this keep plain stores.
inline constexpr std::size_t kStreamedWriteBytes = 1024;

// The window of a writer's `bytes` at `out`, which must start on 16 bytes (the streaming stores' own
// alignment), else empty.
inline StreamWindow WholeLines(std::uint8_t* out, std::size_t bytes) {
  const auto at = reinterpret_cast<std::uintptr_t>(out);
  if (bytes < kStreamedWriteBytes || (at & 15) != 0) return {};
  const std::uintptr_t first = (at + 63) & ~std::uintptr_t(63), last = (at + bytes) & ~std::uintptr_t(63);
  if (last <= first) return {};
  return {reinterpret_cast<const std::uint8_t*>(first), reinterpret_cast<const std::uint8_t*>(last)};
}

}  // namespace Ov
