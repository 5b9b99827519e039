#include "effects/kinds/play/effect_group.h"

#include <algorithm>

#include "effects/kinds/play/eft_arena.h"
#include "effects/kinds/play/eft_base.h"
#include "effects/kinds/play/effect.h"

namespace Ov {

namespace {
// The effect singleton's walk for ended groups has something to look at.
void NoteChange() {
  if (sEffect* effect = sEffect::Instance()) effect->noteGroupChange();
}
}  // namespace

void* cEftGroup::operator new(std::size_t bytes) {
  const sEffect* effect = sEffect::Instance();
  return cEftArena::Allocate(effect ? effect->arena() : nullptr, bytes);
}

void* cEftGroup::operator new(std::size_t bytes, std::align_val_t align) {
  static_assert(alignof(cEftGroup) <= cEftArena::kLine);
  return std::size_t(align) <= cEftArena::kLine ? operator new(bytes) : throw std::bad_alloc();
}

void cEftGroup::operator delete(void* object) noexcept { cEftArena::Free(object); }

void cEftGroup::operator delete(void* object, std::align_val_t) noexcept { cEftArena::Free(object); }

cEftGroup::cEftGroup(std::int32_t groupId, const cEftHeader& definitionHeader, const cAttachmentRot& at)
    : id(groupId), attachment(at), header(definitionHeader) {}

cEftGroup::~cEftGroup() {
  for (tEftBase* task : tasks) {
    if (onTaskRemoved) onTaskRemoved(task);
    task->detach(this);
  }
  if (onEnd) onEnd(this);
  if (parent) std::erase(parent->children, this);
  for (cEftGroup* child : children) child->parent = nullptr;
  kill();
  NoteChange();
}

void cEftGroup::kill() {
  if (dead) return;
  for (tEftBase* task : tasks) task->end();
  attached.clear();
  dead = 1;
  NoteChange();
}

void cEftGroup::stop() {
  for (tEftBase* task : tasks) task->stop();
}

void cEftGroup::removeTask(tEftBase* task) {
  std::lock_guard<std::mutex> guard(mutex);
  if (std::erase(tasks, task) != 0) NoteChange();
}

std::size_t cEftGroup::liveTaskCount() const {
  std::size_t count = tasks.size();
  for (const cEftGroup* child : children) count += child->tasks.size();
  return count;
}

}  // namespace Ov
