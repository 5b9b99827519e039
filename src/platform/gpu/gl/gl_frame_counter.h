#pragma once

// A frame's GL work as the frame counters report it (GlFrameCounters), and its hand-over to a driver
// that rasterises on the CPU: asked to start every Capabilities::handOverVertices vertices (or indices)
// drawn, it works on a frame's first pieces while the rest are set up, and a read of the target (the
// present's blit) waits only for the last piece instead of the whole frame.

#include "platform/gpu/gl/gl_device.h"

#include <epoxy/gl.h>

#include <cstdint>

namespace vemra::gpu::gl {

class FrameCounter {
 public:
  explicit FrameCounter(uint32_t handOverVertices) : handOverVertices_(handOverVertices) {}

  // Counts a GL draw of `vertices` vertices (or indices), and hands the driver its work when a piece's
  // worth has gathered.
  void CountDraw(uint32_t vertices) {
    ++counters_.draws;
    if (handOverVertices_ == 0) return;
    verticesSinceHandOver_ += vertices;
    if (verticesSinceHandOver_ < handOverVertices_) return;
    glFlush();
    verticesSinceHandOver_ = 0;
  }
  void CountStateChange() { ++counters_.stateChanges; }
  // The vertices of a piece; 0 leaves the hand-over to the driver.
  uint32_t HandOverVertices() const { return handOverVertices_; }

  GlFrameCounters Current() const { return counters_; }
  GlFrameCounters LastFrame() const { return lastFrame_; }
  // Starts the next frame's counts; the present that ends a frame hands the rest over.
  void EndFrame() {
    lastFrame_ = counters_;
    counters_ = {};
    verticesSinceHandOver_ = 0;
  }

 private:
  uint32_t handOverVertices_;
  uint32_t verticesSinceHandOver_ = 0;  // drawn since the driver was last asked to start
  GlFrameCounters counters_;
  GlFrameCounters lastFrame_;
};

}  // namespace vemra::gpu::gl
