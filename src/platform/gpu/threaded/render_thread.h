#pragma once

// The thread a threaded device set runs its backend set on, fed by a command queue.
//
// The backend set is handed over at construction: the thread makes its context current, keeps it for
// its life, and at the end drops the set there. Only this thread touches backend objects, except for
// what the backend allows on any thread (textures and immutable buffers).
//
// Who may push: the drawing thread, one at a time (the engine hands the drawing over between its
// threads with synchronisation). Calls that need a result wait for the thread: CallInOrder after
// everything pushed before (drawing thread only), CallAside from any thread, run between commands.

#include "platform/gpu/device.h"
#include "platform/gpu/threaded/command_queue.h"
#include "platform/gpu/threaded/release_list.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vemra::gpu::threaded {

class RenderThread {
 public:
  // Starts the thread; Started() says whether it could make the backend's context current.
  explicit RenderThread(DeviceSet backend);
  // Runs what is queued, drops what waits for release and the backend set, and joins.
  ~RenderThread();
  RenderThread(const RenderThread&) = delete;
  RenderThread& operator=(const RenderThread&) = delete;

  bool Started() const { return started_; }
  // The backend's objects: for commands and calls, which run on this thread.
  Device& BackendDevice() const { return *backend_.device; }
  Context& BackendContext() const { return *backend_.context; }
  SwapChain& BackendSwapChain() const { return *backend_.swapChain; }
  const std::shared_ptr<ReleaseList>& Releases() const { return releases_; }

  // Drawing thread: commands (see CommandQueue::Push).
  template <class Command>
  void Push(Command&& command) {
    queue_.Push(std::forward<Command>(command));
  }
  template <class Command, class Fill>
  void Push(Command&& command, size_t payloadBytes, Fill&& fill) {
    queue_.Push(std::forward<Command>(command), payloadBytes, std::forward<Fill>(fill));
  }
  void Flush() { queue_.Flush(); }
  // Drawing thread: the position after the commands pushed so far, and one up to which commands have
  // run (CommandQueue::Position, RunPosition).
  uint64_t Position() const { return queue_.Position(); }
  uint64_t RunPosition() const { return queue_.RunPosition(); }

  // Drawing thread: runs `work` after every command pushed before and returns when it has run.
  template <class Work>
  void CallInOrder(Work&& work) {
    Completion done;
    queue_.Push([&work, &done] {
      work();
      done.Signal();
    });
    queue_.Flush();
    done.Wait();
  }
  // Any thread: runs `work` on the render thread between commands and returns when it has run; on the
  // drawing thread it publishes what that thread recorded first.
  void CallAside(const std::function<void()>& work);

 private:
  // Signalled under its lock, so the waiter may destroy it as soon as Wait returns.
  class Completion {
   public:
    void Signal() {
      std::lock_guard lock(mutex_);
      done_ = true;
      signal_.notify_one();
    }
    void Wait() {
      std::unique_lock lock(mutex_);
      signal_.wait(lock, [&] { return done_; });
    }

   private:
    std::mutex mutex_;
    std::condition_variable signal_;
    bool done_ = false;
  };

  void Run(Completion& started);
  void RunAsideCalls();

  DeviceSet backend_;
  CommandQueue queue_;
  std::shared_ptr<ReleaseList> releases_;
  std::mutex asideMutex_;
  std::vector<std::pair<const std::function<void()>*, Completion*>> asideCalls_;
  bool stopping_ = false;  // render thread's own
  bool started_ = false;
  std::thread thread_;
};

}  // namespace vemra::gpu::threaded
