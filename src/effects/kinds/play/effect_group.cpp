#include "effects/kinds/play/effect_group.h"

#include <algorithm>
#include <utility>

#include "effects/kinds/play/eft_base.h"
#include "effects/kinds/play/effect.h"

namespace Ov {

namespace {
// The effect singleton's housekeeping has `group` (or, null, nothing in particular) to look at.
void NoteChange(cEftGroup* group) {
  if (sEffect* effect = sEffect::Instance()) effect->noteGroupChange(group);
}
}  // namespace

static_assert(alignof(cEftGroup) <= cEftArena::kLine, "the arena aligns its objects to a line");

cEftGroup::cEftGroup(std::int32_t groupId, const cEftHeader& definitionHeader, const cAttachmentRot& at)
    : id(groupId), attachment(at), header(definitionHeader) {}

cEftGroup::~cEftGroup() {
  for (tEftBase* task : tasks) {
    if (onTaskRemoved) onTaskRemoved(task);
    task->detach(this);
  }
  if (onEnd) onEnd(this);
  if (parent) {
    std::erase(parent->children, this);
    NoteChange(parent);
  }
  for (cEftGroup* child : children) child->parent = nullptr;
  kill();
  NoteChange(nullptr);
}

void cEftGroup::setFlags(std::uint32_t bits) {
  flags_ |= bits;
  if (flags_ != 0 && slot_ != kUnlisted) sEffect::Instance()->walk_[slot_] |= sEffect::kWalkFlags;
}

void cEftGroup::clearFlags(std::uint32_t bits) {
  flags_ &= ~bits;
  if (flags_ == 0 && slot_ != kUnlisted) sEffect::Instance()->walk_[slot_] &= ~sEffect::kWalkFlags;
}

void cEftGroup::setOnFrame(std::function<void(cEftGroup*)> hook) {
  onFrame_ = std::move(hook);
  if (slot_ == kUnlisted) return;
  std::uint8_t& walk = sEffect::Instance()->walk_[slot_];
  walk = onFrame_ ? walk | sEffect::kWalkHook : walk & ~sEffect::kWalkHook;
}

void cEftGroup::kill() {
  if (dead) return;
  for (tEftBase* task : tasks) task->end();
  attached.clear();
  dead = 1;
  NoteChange(this);
}

void cEftGroup::stop() {
  for (tEftBase* task : tasks) task->stop();
}

void cEftGroup::removeTask(tEftBase* task) {
  std::lock_guard<std::mutex> guard(mutex);
  if (std::erase(tasks, task) == 0) return;
  NoteChange(this);
  if (parent) NoteChange(parent);  // its count holds this group's tasks
}

std::size_t cEftGroup::liveTaskCount() const {
  std::size_t count = tasks.size();
  for (const cEftGroup* child : children) count += child->tasks.size();
  return count;
}

}  // namespace Ov
