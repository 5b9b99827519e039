#include "platform/gpu/threaded/render_thread.h"

#include <malloc.h>

namespace vemra::gpu::threaded {

namespace {

// The driver allocates and frees megabytes a frame on the thread that calls it. Off the main thread
// glibc hands freed memory at the top of its heaps back to the system at once, so every frame faulted it
// in again, which doubled the wall time of a frame (mesh_player_bench). The process keeps it instead.
void KeepFreedMemory() {
  static const bool kept = [] {
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    return true;
  }();
  (void)kept;
}

// Holds a few frames of sprites (some 220 bytes each) so that the drawing thread rarely waits for room.
constexpr size_t kQueueBytes = size_t(16) << 20;

}  // namespace

RenderThread::RenderThread(DeviceSet backend)
    : backend_(std::move(backend)), queue_(kQueueBytes), releases_(std::make_shared<ReleaseList>(queue_)) {
  backend_.device->ReleaseFromThisThread();
  KeepFreedMemory();
  Completion started;
  thread_ = std::thread([this, &started] { Run(started); });
  started.Wait();
  // The thread that makes the set is taken for the drawing thread until another one publishes.
  queue_.Flush();
}

RenderThread::~RenderThread() {
  queue_.Push([this] { stopping_ = true; });
  queue_.Flush();
  thread_.join();
}

void RenderThread::CallAside(const std::function<void()>& work) {
  if (std::this_thread::get_id() == thread_.get_id()) {
    work();
    return;
  }
  // A caller that draws publishes first: a texture it released, or one it made whose GL storage is still
  // to be made, waits for its commands, and a loading loop that draws nothing would otherwise keep every
  // texture it released until the next frame.
  queue_.FlushIfWriter();
  Completion done;
  {
    std::lock_guard lock(asideMutex_);
    asideCalls_.emplace_back(&work, &done);
  }
  queue_.Poke();
  done.Wait();
}

void RenderThread::RunAsideCalls() {
  std::vector<std::pair<const std::function<void()>*, Completion*>> calls;
  {
    std::lock_guard lock(asideMutex_);
    calls.swap(asideCalls_);
  }
  for (auto& [work, done] : calls) {
    (*work)();
    done->Signal();
  }
}

void RenderThread::Run(Completion& started) {
  started_ = backend_.device->MakeCurrentOnThisThread();
  started.Signal();
  // Without a context nothing is pushed but the command that stops the thread.
  while (!stopping_) {
    const bool ran = queue_.RunPublished();
    RunAsideCalls();
    releases_->DropUpTo(queue_.ReadPosition());
    if (!ran && !stopping_) queue_.WaitForWork();
  }
  RunAsideCalls();
  releases_->Close();
  // The device goes last, after its context has been released here, so that nothing of the backend
  // stays current on a thread that ends.
  std::shared_ptr<Device> device = std::move(backend_.device);
  backend_ = {};
  if (started_) device->ReleaseFromThisThread();
}

}  // namespace vemra::gpu::threaded
