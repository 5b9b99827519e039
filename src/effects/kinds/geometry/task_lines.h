#pragma once

// Asking for a geometry task's cache lines before the work that reads them. A frame's update and draws
// each pass over every task with megabytes of vertices written in between, so the tasks come from far
// caches: asked for together, their lines arrive at once instead of one miss after another.

#include <cstdint>

#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/play/eft_base.h"

namespace Ov {

// The lines of the bytes from `first` up to `end`. Inlined where it is used: a call to a function that
// only prefetches would be dropped as doing nothing.
[[gnu::always_inline]] inline void PrefetchBytes(const void* first, const void* end) {
  const auto last = reinterpret_cast<std::uintptr_t>(end);
  for (auto at = reinterpret_cast<std::uintptr_t>(first) & ~std::uintptr_t(63); at < last; at += 64)
    __builtin_prefetch(reinterpret_cast<const void*>(at));
}

// What every geometry update and draw reads of the task's group: its flags and speed, its attachment
// and its header.
[[gnu::always_inline]] inline void PrefetchGroup(const tEftBase& task) {
  if (const cEftGroup* group = task.group) {
    __builtin_prefetch(group);
    PrefetchBytes(&group->attachment, &group->header + 1);
  }
}

// What a geometry update reads: the base task's timeline fields, the group, and the kind's own fields
// from `first` up to `end`.
[[gnu::always_inline]] inline void PrefetchUpdateLines(const tEftBase& task, const void* first,
                                                       const void* end) {
  PrefetchBytes(&task, &task.slots);
  PrefetchGroup(task);
  PrefetchBytes(first, end);
}

// The whole task and its group, as a geometry draw reads them.
template <class Kind>
[[gnu::always_inline]] inline void PrefetchForDraw(const Kind& task) {
  PrefetchBytes(&task, &task + 1);
  PrefetchGroup(task);
}

}  // namespace Ov
