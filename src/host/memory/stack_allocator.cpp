#include "host/memory/stack_allocator.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "host/memory/allocator.h"
#include "host/memory/red_zones.h"
#include "platform/services/debug_output.h"

namespace Brel {

namespace {
// `owner` is the thread whose marks are outstanding; no thread owns the allocator while `marks` is empty.
struct StackState {
  std::mutex mutex;
  std::condition_variable released;
  std::thread::id owner;
  std::byte* base = nullptr;
  std::byte* cursor = nullptr;
  std::byte* end = nullptr;
  std::vector<std::byte*> marks;

  bool OwnedByCaller() const { return !marks.empty() && owner == std::this_thread::get_id(); }
  void WaitForOwnership(std::unique_lock<std::mutex>& lock) {
    released.wait(lock, [this] { return marks.empty() || owner == std::this_thread::get_id(); });
  }
  void DropOwnershipIfDone() {
    if (!marks.empty()) return;
    owner = {};
    released.notify_all();
  }
};

StackState& State() {
  static StackState state;
  return state;
}
}  // namespace

bool StackAllocator::Initialize(std::size_t size) {
  Finalize();
  StackState& state = State();
  std::lock_guard lock(state.mutex);
  state.base = static_cast<std::byte*>(Allocator::Alloc(Allocator::kSystem, size));
  state.cursor = state.base;
  state.end = state.base ? state.base + size : nullptr;
  // Bytes past the cursor belong to no push, so overruns out of the newest push are reported.
  if (state.base) RedZones::Poison(state.base, size);
  return state.base != nullptr;
}

void StackAllocator::Finalize() {
  StackState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.base) RedZones::Unpoison(state.base, static_cast<std::size_t>(state.end - state.base));
  Allocator::Free(state.base, Allocator::kSystem);
  state.base = state.cursor = state.end = nullptr;
  state.marks.clear();
  state.DropOwnershipIfDone();
}

void* StackAllocator::Push(std::size_t size) {
  StackState& state = State();
  std::unique_lock lock(state.mutex);
  state.WaitForOwnership(lock);
  state.owner = std::this_thread::get_id();
  state.marks.push_back(state.cursor);
  const auto left = static_cast<std::size_t>(state.end - state.cursor);
  const std::size_t rounded = (size + kGranularity - 1) & ~(kGranularity - 1);
  if (!state.base || size > left || rounded > left) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "StackAllocator: a push of %zu bytes does not fit (%zu of %zu bytes left)\n", size, left,
                  static_cast<std::size_t>(state.end - state.base));
    vemra::platform::WriteDebugOutput(line);
    return nullptr;
  }
  std::byte* result = state.cursor;
  state.cursor += rounded;
  RedZones::Unpoison(result, size);
  return result;
}

void StackAllocator::Pop() {
  StackState& state = State();
  std::lock_guard lock(state.mutex);
  if (!state.OwnedByCaller()) {
    vemra::platform::WriteDebugOutput("StackAllocator: Pop without a matching Push on this thread\n");
    return;
  }
  state.cursor = state.marks.back();
  state.marks.pop_back();
  RedZones::Poison(state.cursor, static_cast<std::size_t>(state.end - state.cursor));
  state.DropOwnershipIfDone();
}

void StackAllocator::ClearMarks() {
  StackState& state = State();
  std::unique_lock lock(state.mutex);
  state.WaitForOwnership(lock);
  state.marks.clear();
  state.DropOwnershipIfDone();
}

std::vector<std::byte*> StackAllocator::GetMarks() {
  StackState& state = State();
  std::lock_guard lock(state.mutex);
  return state.OwnedByCaller() ? state.marks : std::vector<std::byte*>{};
}

std::byte* StackAllocator::Base() {
  std::lock_guard lock(State().mutex);
  return State().base;
}

std::byte* StackAllocator::Cursor() {
  std::lock_guard lock(State().mutex);
  return State().cursor;
}

}  // namespace Brel
