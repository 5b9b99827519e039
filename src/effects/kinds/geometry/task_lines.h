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

// What every geometry draw reads of the task's group: its header.
[[gnu::always_inline]] inline void PrefetchGroup(const tEftBase& task) {
  if (const cEftGroup* group = task.group) vemra::platform::PrefetchObject(group->header);
}

// Offsets of fields in the tasks and groups, which have virtual functions: GCC gives them as for any
// class without virtual bases. The update's spans are constants then, and their prefetches need no loop.
#define VEMRA_FIELD_OFFSET(Type, field)                                                        \
  ([] {                                                                                        \
    _Pragma("GCC diagnostic push")                                                             \
        _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") return offsetof(Type, field); \
    _Pragma("GCC diagnostic pop")                                                              \
  }())

// The bytes from `first` up to `last`, two fields of one class.
#define VEMRA_FIELD_SPAN(Type, first, last) (VEMRA_FIELD_OFFSET(Type, last) - VEMRA_FIELD_OFFSET(Type, first))

// What a geometry update reads: the base task's timeline fields, the group's flags and speed and then
// the task hook (which the update tests first), the attachment and the header, and the kind's own
// `KindBytes` bytes from `first`.
template <std::size_t KindBytes>
[[gnu::always_inline]] inline void PrefetchUpdateLines(const tEftBase& task, const void* first) {
  vemra::platform::PrefetchBytes<VEMRA_FIELD_OFFSET(tEftBase, slots)>(&task);
  if (const cEftGroup* group = task.group) {
    __builtin_prefetch(group);
    vemra::platform::PrefetchBytes<VEMRA_FIELD_SPAN(cEftGroup, onTaskUpdate, header) + sizeof(cEftHeader)>(
        &group->onTaskUpdate);
  }
  vemra::platform::PrefetchBytes<KindBytes>(first);
}

// The whole task and its group, as a geometry draw reads them.
template <class Kind>
[[gnu::always_inline]] inline void PrefetchForDraw(const Kind& task) {
  vemra::platform::PrefetchObject(task);
  PrefetchGroup(task);
}

// The same without the base's texture slots and textures, which an untextured draw does not read; a
// textured one asks for them with PrefetchTextureLines once the block has said so.
template <class Kind>
[[gnu::always_inline]] inline void PrefetchForDrawButTextures(const Kind& task) {
  constexpr std::size_t kTexturesEnd = VEMRA_FIELD_OFFSET(Kind, textures) + sizeof(tEftBase::textures);
  vemra::platform::PrefetchBytes<VEMRA_FIELD_OFFSET(Kind, slots)>(&task);
  vemra::platform::PrefetchBytes<sizeof(Kind) - kTexturesEnd>(reinterpret_cast<const char*>(&task) +
                                                              kTexturesEnd);
  PrefetchGroup(task);
}
[[gnu::always_inline]] inline void PrefetchTextureLines(const tEftBase& task) {
  vemra::platform::PrefetchBytes<VEMRA_FIELD_SPAN(tEftBase, slots, textures) + sizeof(tEftBase::textures)>(
      &task.slots);
}

}  // namespace Ov
