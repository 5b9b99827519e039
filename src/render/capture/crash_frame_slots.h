#pragma once

// Two frame buffers the drawing thread fills in turn and the crash handler may take at any moment.
//
// Protocol: `published_` points at the slot last completed, or is null. The writer fills the slot it
// did not publish last, then exchanges it into `published_` (release), so a reader never sees a
// half-written frame. The crash handler takes the frame by exchanging null in (acquire): from then on that
// slot is the handler's alone. The writer learns of it when its next exchange returns null although it had
// published before, and it stops writing for good: the slot it would fill next is the one taken.
// The handler side only exchanges a lock-free pointer, so it is async-signal-safe. Header-only: it
// needs nothing from the drawing layer, and host-side tests use it on its own.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/crash/crash_window_image.h"

namespace Brel {

class CrashFrameSlots {
 public:
  // The buffer for a width x height frame (top row first, 4 bytes a pixel), or null when the handler
  // took a frame or a side is zero. Allocates only when the size grows; call on the writing thread.
  std::uint8_t* BeginFrame(std::uint32_t width, std::uint32_t height) {
    if (taken_ || width == 0 || height == 0) return nullptr;
    // Never the slot published last: the handler may hold it before the writer learns of it.
    Slot& slot = lastPublished_ == &slots_[0] ? slots_[1] : slots_[0];
    slot.width = width;
    slot.height = height;
    slot.bgra.resize(std::size_t(width) * height * 4);
    filling_ = &slot;
    return slot.bgra.data();
  }

  // Makes the frame begun last the one the handler gets.
  void PublishFrame() {
    if (filling_ == nullptr) return;
    Slot* previous = published_.exchange(filling_, std::memory_order_acq_rel);
    if (previous == nullptr && lastPublished_ != nullptr) taken_ = true;
    lastPublished_ = filling_;
    filling_ = nullptr;
  }

  // The handler's side: false when no frame was published (or one was taken already).
  bool Take(CrashWindowImageView& view) {
    Slot* slot = published_.exchange(nullptr, std::memory_order_acq_rel);
    if (slot == nullptr) return false;
    view.bgra = slot->bgra.data();
    view.width = slot->width;
    view.height = slot->height;
    return true;
  }

 private:
  struct Slot {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bgra;
  };
  static_assert(std::atomic<Slot*>::is_always_lock_free);

  Slot slots_[2];
  Slot* filling_ = nullptr;        // begun and not yet published
  Slot* lastPublished_ = nullptr;  // the writer's own record of what it exchanged in last
  bool taken_ = false;             // the handler holds a slot: write nothing more
  std::atomic<Slot*> published_{nullptr};
};

}  // namespace Brel
