#pragma once
// Kernels built for AVX2 and for the baseline (some also for AVX-512), and the one the processor runs
// picked once.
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

// AVX-512 (F, BW, VL, DQ): 32 vector registers and mask registers for the lane picks. It brings FMA
// along, so contraction is turned off for the copy: products and sums still round on their own. Not
// offered to compilers whose contraction happens before the copy is built (clang fuses in its front end).
inline bool HasAvx512() {
#if defined(__clang__)
  return false;
#else
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
  return has;
#endif
}

#if !defined(__clang__)
template <auto Kernel, class... Args>
[[gnu::target("avx512f,avx512bw,avx512vl,avx512dq"), gnu::optimize("fp-contract=off")]] void RunKernelAvx512(
    Args&&... args) {
  Kernel(std::forward<Args>(args)...);
}
#endif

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

// RunKernelForCpu with the AVX-512 copy first, for kernels whose lanes gain from its registers.
template <auto Kernel, class... Args>
void RunKernelForCpuWide(Args&&... args) {
#if !defined(__clang__)
  if (HasAvx512()) return RunKernelAvx512<Kernel>(std::forward<Args>(args)...);
#endif
  RunKernelForCpu<Kernel>(std::forward<Args>(args)...);
}

// The copy RunKernelForCpuWide runs, for a caller that picks it once and calls it many times. Args are
// the parameter types as the copies take them (references).
template <auto Kernel, class... Args>
auto KernelForCpuWide() -> void (*)(Args&&...) {
#if !defined(__clang__)
  if (HasAvx512()) return &RunKernelAvx512<Kernel, Args...>;
#endif
  if (HasAvx2()) return &RunKernelAvx2<Kernel, Args...>;
  return &RunKernelBaseline<Kernel, Args...>;
}

}  // namespace vemra::platform
