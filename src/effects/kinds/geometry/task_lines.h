#pragma once

// Asking for a geometry task's cache lines before the work that reads them. A frame's update and draws
// each pass over every task with megabytes of vertices written in between, so the tasks come from far
// caches: asked for together, their lines arrive at once instead of one miss after another.

#include <cstddef>
#include <cstdint>

#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/play/eft_base.h"
#include "platform/system/prefetch.h"

namespace Ov {

// The lines of `bytes` bytes from `first`, the same ones PrefetchLines asks for, for a length the compiler
// knows (a kind's size, the distance between two of its fields): one prefetch a line, unrolled, and a test
// for the one line more that a start inside a line makes the span reach, instead of a loop's test and
// step at every line (a RING draw's 20 lines took 80 instructions).
[[gnu::always_inline]] inline void PrefetchSpan(const void* first, std::size_t bytes) {
  const auto at = reinterpret_cast<std::uintptr_t>(first);
  const std::uintptr_t line = at & ~std::uintptr_t(63);
  const std::size_t whole = (bytes + 63) / 64;
#pragma GCC unroll 32
  for (std::size_t i = 0; i < whole; ++i) __builtin_prefetch(reinterpret_cast<const void*>(line + 64 * i));
  if (at - line + bytes > 64 * whole) __builtin_prefetch(reinterpret_cast<const void*>(line + 64 * whole));
  asm volatile("");
}
// From `first` to `end`, two places in one object.
[[gnu::always_inline]] inline void PrefetchSpan(const void* first, const void* end) {
  PrefetchSpan(first, std::size_t(static_cast<const char*>(end) - static_cast<const char*>(first)));
}

// What every geometry draw reads of the task's group: its header.
[[gnu::always_inline]] inline void PrefetchGroup(const tEftBase& task) {
  if (const cEftGroup* group = task.group) PrefetchSpan(&group->header, &group->header + 1);
}

// What a geometry update reads: the base task's timeline fields, the group's flags and speed and then
// the task hook (which the update tests first), the attachment and the header, and the kind's own fields
// from `first` up to `end`.
[[gnu::always_inline]] inline void PrefetchUpdateLines(const tEftBase& task, const void* first,
                                                       const void* end) {
  vemra::platform::PrefetchLines(&task, &task.slots);
  if (const cEftGroup* group = task.group) {
    __builtin_prefetch(group);
    vemra::platform::PrefetchLines(&group->onTaskUpdate, &group->header + 1);
  }
  vemra::platform::PrefetchLines(first, end);
}

// The whole task and its group, as a geometry draw reads them.
template <class Kind>
[[gnu::always_inline]] inline void PrefetchForDraw(const Kind& task) {
  PrefetchSpan(&task, &task + 1);
  PrefetchGroup(task);
}

// The same without the base's texture slots and textures, which an untextured draw does not read; a
// textured one asks for them with PrefetchTextureLines once the block has said so.
template <class Kind>
[[gnu::always_inline]] inline void PrefetchForDrawButTextures(const Kind& task) {
  const tEftBase& base = task;
  PrefetchSpan(&task, &base.slots);
  PrefetchSpan(&base.textures + 1, &task + 1);
  PrefetchGroup(task);
}
[[gnu::always_inline]] inline void PrefetchTextureLines(const tEftBase& task) {
  PrefetchSpan(&task.slots, &task.textures + 1);
}

}  // namespace Ov
