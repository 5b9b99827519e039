#pragma once

// The swap chain of a threaded set. Present is a command: the drawing thread goes on with the next
// frame while the render thread finishes this one, but waits in Present until the previous present has
// run, so it is never more than one frame ahead. Resizes and fullscreen changes wait for their result.

#include "platform/gpu/device.h"
#include "platform/gpu/threaded/render_thread.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace vemra::gpu::threaded {

class ProxyTexture;

class ThreadedSwapChain : public SwapChain {
 public:
  // `backBuffer` stands for the backend swap chain's buffer.
  ThreadedSwapChain(std::shared_ptr<RenderThread> thread, std::shared_ptr<ProxyTexture> backBuffer);
  ~ThreadedSwapChain() override;

  std::shared_ptr<Texture2D> GetBuffer() override;
  bool Present(uint32_t syncInterval) override;
  bool ResizeBuffers(uint32_t width, uint32_t height) override;
  bool SetFullscreenState(bool fullscreen) override;
  bool GetFullscreenState() const override { return !desc_.windowed; }

 private:
  std::shared_ptr<RenderThread> thread_;
  std::shared_ptr<ProxyTexture> backBuffer_;
  uint64_t presentsSent_ = 0;
  std::atomic<uint64_t> presentsDone_ = 0;
};

}  // namespace vemra::gpu::threaded
