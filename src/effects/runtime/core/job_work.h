#pragma once

// One queued job of a batch (job_batch.h). A job calls a plain function on an object: the one-item
// form passes up to two 32-bit arguments, the range form a run of items [first, first + count) that the
// function walks itself, so a run of particles costs one slot and one call instead of one each.

#include <cstdint>

#include "effects/runtime/core/task.h"

namespace Ov {

struct ItemRange {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

using JobFunction = void (*)(void* object, std::uint32_t firstArg, std::uint32_t secondArg);
using RangeFunction = void (*)(void* object, ItemRange items);

struct cJobWork {
  // argCount 0 to 2 for the one-item form; kRangeJob for the range form; the scheduler's own task jobs
  // call the task (object) directly, which spares a call through a function pointer; any other count
  // is skipped.
  static constexpr std::uint8_t kRangeJob = 0x80;
  static constexpr std::uint8_t kTaskUpdate = 0x81;
  static constexpr std::uint8_t kTaskUpdateParallel = 0x82;

  void* object = nullptr;
  union {
    JobFunction item;
    RangeFunction range;
  } function{nullptr};
  std::uint8_t argCount = 0;
  std::uint32_t firstArg = 0;
  std::uint32_t secondArg = 0;

  void run() const {
    switch (argCount) {
      case 0: function.item(object, 0, 0); break;
      case 1: function.item(object, firstArg, 0); break;
      case 2: function.item(object, firstArg, secondArg); break;
      case kRangeJob: function.range(object, ItemRange{firstArg, secondArg}); break;
      case kTaskUpdate: static_cast<Task*>(object)->update(); break;
      case kTaskUpdateParallel: static_cast<Task*>(object)->updateParallel(); break;
      default: break;
    }
  }
};

// Job functions that call a member: MemberJob<&T::method>::Run for `void method()`,
// `void method(u32)` or `void method(u32, u32)`, and ForEachItem<T, &T::method> for a range of
// `void method(u32 item)` calls.
template <auto Method>
struct MemberJob;

template <class T, void (T::*Method)()>
struct MemberJob<Method> {
  static constexpr std::uint8_t kArgCount = 0;
  static void Run(void* object, std::uint32_t, std::uint32_t) { (static_cast<T*>(object)->*Method)(); }
};

template <class T, void (T::*Method)(std::uint32_t)>
struct MemberJob<Method> {
  static constexpr std::uint8_t kArgCount = 1;
  static void Run(void* object, std::uint32_t first, std::uint32_t) {
    (static_cast<T*>(object)->*Method)(first);
  }
};

template <class T, void (T::*Method)(std::uint32_t, std::uint32_t)>
struct MemberJob<Method> {
  static constexpr std::uint8_t kArgCount = 2;
  static void Run(void* object, std::uint32_t first, std::uint32_t second) {
    (static_cast<T*>(object)->*Method)(first, second);
  }
};

template <class T, void (T::*Method)(std::uint32_t)>
void ForEachItem(void* object, ItemRange items) {
  T* target = static_cast<T*>(object);
  for (std::uint32_t i = items.first, end = items.first + items.count; i != end; ++i) (target->*Method)(i);
}

}  // namespace Ov
