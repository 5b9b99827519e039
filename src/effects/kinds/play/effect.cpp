#include "effects/kinds/play/effect.h"

#include <algorithm>

#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/definition/eft_res_chain.h"
#include "effects/kinds/play/eft_arena.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/kinds/play/eft_base.h"
#include "effects/runtime/core/logger.h"
#include "effects/runtime/core/start_up.h"
#include "effects/runtime/core/task_scheduler.h"
#include "effects/runtime/graphics/graphics.h"

namespace Ov {
namespace {

using Halvex::VertexElementDesc;
constexpr std::int32_t kPosition = 0, kColor = 4, kTexcoord = 5;
constexpr std::int32_t kFloat = 0, kFloat2 = 1, kFloat3 = 2, kFloat4 = 3, kBytes4 = 4;

// Layout A (48 bytes): position, colour, two coordinates, a second four-float position.
constexpr VertexElementDesc kLayoutA[] = {{kPosition, 0, kFloat3, 0, -1}, {kColor, 0, kBytes4, 0, -1},
                                          {kTexcoord, 0, kFloat2, 0, -1}, {kTexcoord, 1, kFloat2, 0, -1},
                                          {kPosition, 1, kFloat4, 0, -1}, {Halvex::kEndOfFormat, 0, 0, 0, 0}};
// Layout B (44 bytes): position, colour, three coordinates and one float.
constexpr VertexElementDesc kLayoutB[] = {{kPosition, 0, kFloat3, 0, -1},    {kColor, 0, kBytes4, 0, -1},
                                          {kTexcoord, 0, kFloat2, 0, -1},    {kTexcoord, 1, kFloat2, 0, -1},
                                          {kTexcoord, 2, kFloat2, 0, -1},    {kTexcoord, 3, kFloat, 0, -1},
                                          {Halvex::kEndOfFormat, 0, 0, 0, 0}};

constexpr bool kEmitterKinds[kEftKindCount] = {false, true, false, false, false, true, true, true};

}  // namespace

sEffect::sEffect(cGraphicsResources* graphics)
    : graphics_(StartUpRecord().noGraphics ? nullptr : graphics), arena_(cEftArena::Make()) {
  instance_ = this;
  if (graphics_) makeGraphics();
}

sEffect::~sEffect() {
  for (cEftGroup* group : groups) delete group;
  groups.clear();
  walk_.clear();
  byId_.clear();
  if (graphics_) {
    for (std::uint8_t kind = 1; kind < kEftKindCount; ++kind) {
      const cEftKindInfo* info = EffectKind(kind);
      if (info && info->sharedBuffers) info->sharedBuffers(*this, true);
    }
  }
  if (instance_ == this) instance_ = nullptr;
  arena_->release();
}

void sEffect::makeGraphics() {
  layoutA = Halvex::CreateInputLayoutData(kLayoutA, 1);
  layoutB = Halvex::CreateInputLayoutData(kLayoutB, 1);
  shaders[kDistortionShaderSlot] = Halvex::CreateShader(DistortionProgramDescription(), layoutA.get());
  constantBuffers[kDistortionConstantSlot] = Halvex::CreateConstantBuffer(sizeof(cbDirDist));
  for (std::uint8_t kind = 1; kind < kEftKindCount; ++kind) {
    const cEftKindInfo* info = EffectKind(kind);
    if (info && info->sharedBuffers) info->sharedBuffers(*this, false);
  }
}

const Halvex::CInputLayoutData* sEffect::inputLayout(std::uint32_t code) const {
  switch (code) {
    case 4:
    case 5: {
      const sGraphics* graphics = sGraphics::Instance();
      return graphics ? graphics->layoutSets[4].get() : nullptr;
    }
    case 10: return layoutA.get();
    case 15: return layoutB.get();
    default: return nullptr;
  }
}

tEftBase* sEffect::createTask(const cEftParam& block, cEftGroup* group) {
  const cEftKindInfo* info = EffectKind(block.kind);
  return info && info->factory ? info->factory(block, group) : nullptr;
}

bool sEffect::shareEmitter(const cEftParam& block, cEftGroup* group) {
  if (block.kind >= kEftKindCount || !kEmitterKinds[block.kind] || EmitPart(block).shared == 0) return false;
  Guard guard(mutex());
  for (cEftGroup* candidate : groups) {
    if (candidate->parent) continue;
    for (tEftBase* task : candidate->tasks) {
      if (task->getParam() == &block && task->joinGroup(group)) return true;
    }
  }
  return false;
}

cEftGroup* sEffect::req(const cEftResChain& definition, const cAttachmentRot& attachment) {
  const std::int32_t id = groupIdCounter.fetch_add(1) + 1;
  if (!definition.header) return nullptr;
  auto group = std::make_unique<cEftGroup>(id, *definition.header, attachment);
  sTask* scheduler = sTask::Instance();
  for (const cEftParam* block : definition.params) {
    if (block->flags & kEftDisabled) continue;
    if (shareEmitter(*block, group.get())) continue;
    tEftBase* task = createTask(*block, group.get());
    if (!task) {
      if (sLogger* logger = sLogger::Instance())
        logger->error("sEffect::req: エフェクト種不正 %d", block->kind);
      continue;
    }
    if (scheduler)
      scheduler->addTask(std::unique_ptr<Task>(task), taskLayer);
    else
      delete task;  // nothing would run it; it leaves the group
  }
  if (group->tasks.empty()) return nullptr;
  Guard guard(mutex());
  cEftGroup* made = group.release();
  made->slot_ = std::uint32_t(groups.size());
  groups.push_back(made);
  walk_.push_back(std::uint8_t((made->flags_ ? kWalkFlags : 0) | (made->onFrame_ ? kWalkHook : 0)));
  byId_.emplace(id, made);
  return made;
}

void sEffect::update() {
  update([](cEftGroup*) {});
}

void sEffect::noteGroupChange(cEftGroup* group) {
  // Tasks may leave groups on the scheduler's threads at once, a child's and its parent's byte alike;
  // the list and its bytes change only on the game thread between the phases.
  if (group && group->slot_ != cEftGroup::kUnlisted)
    std::atomic_ref<std::uint8_t>(walk_[group->slot_]).fetch_or(kWalkEnded, std::memory_order_relaxed);
  groupsChanged_.store(true, std::memory_order_relaxed);
}

void sEffect::removeEndedGroups() {
  const sTask* scheduler = sTask::Instance();
  if (!(scheduler && scheduler->paused())) particleCount = 0;
  // Cleared before the walk: a group deleted on the way may end one the walk has passed.
  if (!groupsChanged_.exchange(false, std::memory_order_relaxed)) return;
  // Only the groups noted since the last look can have ended: one that was killed, lost a task, or
  // whose child did (its count holds the children's tasks). Deleting a group may empty another (its
  // children lose their emitter): the list is compacted in order, and a group's count is read when the
  // walk reaches it. A group listing tasks of its own is live without a look at its children.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    cEftGroup* group = groups[i];
    if (walk_[i] & kWalkEnded) {
      walk_[i] &= ~kWalkEnded;
      if (group->dead || (group->tasks.empty() && group->liveTaskCount() == 0)) {
        byId_.erase(group->id);
        groups[i] = nullptr;
        delete group;
        continue;
      }
    }
    if (kept != i) {
      groups[kept] = group;
      walk_[kept] = walk_[i];
      group->slot_ = std::uint32_t(kept);
    }
    ++kept;
  }
  groups.resize(kept);
  walk_.resize(kept);
}

cEftGroup* sEffect::find(std::int32_t id) const {
  if (id == 0) return nullptr;
  const auto found = byId_.find(id);
  return found != byId_.end() ? found->second : nullptr;
}

}  // namespace Ov
