#pragma once

// A spin-wait's turn: tells the processor the loop is waiting, so it yields the core's other hardware
// thread and leaves the loop without a memory-order stall once the awaited value changes.

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Ov {

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

}  // namespace Ov
