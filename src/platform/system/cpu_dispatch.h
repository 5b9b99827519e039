#pragma once
// Kernels built twice, for AVX2 and for the baseline, and the one the processor runs picked once.
//
// The kernel is inlined into each copy, so its vector code is compiled for that copy's instruction
// set. It must therefore be inline (a template or `inline`), take no vector by value and call no
// out-of-line function with one: a vector that crosses a real call between the two builds is passed
// in registers one side does not have.
#include <utility>

namespace vemra::platform {

// Asked once; the answer does not change while the program runs.
inline bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// AVX2 without FMA: products and sums round on their own, as in the baseline build, so both give the
// same bits.
template <auto Kernel, class... Args>
[[gnu::target("avx2")]] void RunKernelAvx2(Args&&... args) {
  Kernel(std::forward<Args>(args)...);
}

template <auto Kernel, class... Args>
void RunKernelBaseline(Args&&... args) {
  Kernel(std::forward<Args>(args)...);
}

template <auto Kernel, class... Args>
void RunKernelForCpu(Args&&... args) {
  if (HasAvx2())
    RunKernelAvx2<Kernel>(std::forward<Args>(args)...);
  else
    RunKernelBaseline<Kernel>(std::forward<Args>(args)...);
}

}  // namespace vemra::platform
