#pragma once

// The clocks the GL benchmarks time a frame with, and the wait for the render thread to catch up.

#include <chrono>
#include <ctime>

#include "render/device/d3d11_graphics.h"

// CPU seconds of the calling thread.
inline double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

inline double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Waits until the render thread has run every call made so far.
inline void FinishRenderThread() {
  Brel::D3D11Graphics::GetContext().RunOnBackend([](vemra::gpu::Context&) {});
}
