#include "platform/gpu/threaded/threaded_swap_chain.h"

#include "platform/gpu/threaded/threaded_objects.h"

namespace vemra::gpu::threaded {

ThreadedSwapChain::ThreadedSwapChain(std::shared_ptr<RenderThread> thread,
                                     std::shared_ptr<ProxyTexture> backBuffer)
    : thread_(std::move(thread)), backBuffer_(std::move(backBuffer)) {
  desc_ = thread_->BackendSwapChain().Desc();
}

ThreadedSwapChain::~ThreadedSwapChain() {
  // No present may still be about to count into this object.
  thread_->CallInOrder([] {});
}

std::shared_ptr<Texture2D> ThreadedSwapChain::GetBuffer() { return backBuffer_; }

bool ThreadedSwapChain::Present(uint32_t syncInterval) {
  for (uint64_t done = presentsDone_.load(std::memory_order_acquire); done < presentsSent_;
       done = presentsDone_.load(std::memory_order_acquire)) {
    presentsDone_.wait(done, std::memory_order_acquire);
  }
  ++presentsSent_;
  thread_->Push([this, swapChain = &thread_->BackendSwapChain(), syncInterval] {
    swapChain->Present(syncInterval);
    presentsDone_.fetch_add(1, std::memory_order_release);
    presentsDone_.notify_one();
  });
  thread_->Flush();
  return true;
}

bool ThreadedSwapChain::ResizeBuffers(uint32_t width, uint32_t height) {
  bool resized = false;
  thread_->CallInOrder([&] { resized = thread_->BackendSwapChain().ResizeBuffers(width, height); });
  if (resized) {
    desc_ = thread_->BackendSwapChain().Desc();
    backBuffer_->RefreshDesc();
  }
  return resized;
}

bool ThreadedSwapChain::SetFullscreenState(bool fullscreen) {
  bool changed = false;
  thread_->CallAside([&] { changed = thread_->BackendSwapChain().SetFullscreenState(fullscreen); });
  if (changed) desc_.windowed = !fullscreen;
  return changed;
}

}  // namespace vemra::gpu::threaded
