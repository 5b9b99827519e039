#include "effects/kinds/bolt/eft_elect.h"

#include <algorithm>
#include <cmath>

#include "effects/kinds/definition/eft_kinds.h"
#include "effects/kinds/bolt/live_prim_updates.h"
#include "effects/kinds/play/effect_group.h"
#include "effects/runtime/core/easing.h"
#include "effects/runtime/core/random_pool.h"

namespace Ov {
namespace {

constexpr float kTiny = 0.00001f;
constexpr float kTwoPi = 6.2831853f;

float ScaleOf(const cEftGroup* group) { return group ? group->header.scale : 1.0f; }

bool FollowsAttachment(const cEftInsBase* instance) {
  return instance && instance->group && instance->group->attachment.hasParent();
}

// A unit direction around local +z, tilted by two random angles within `bend` degrees.
Vec3 BentDirection(float bend) {
  const float a1 = RandomFloat(-bend, bend) * kDegToRad;
  const float a2 = RandomFloat(-bend, bend) * kDegToRad;
  return {std::sin(a1) * std::sin(a2), -std::cos(a1) * std::sin(a2), std::cos(a2)};
}

}  // namespace

// --- a bolt ---

cEftElectPrim::~cEftElectPrim() { dropBranches(); }

const ElectParam& cEftElectPrim::param() const { return ElectParam::Of(emitter->param); }

void cEftElectPrim::reset() {
  const ElectParam& p = param();
  fadeIn = std::int16_t(RandomInt(p.boltFadeIn[0], p.boltFadeIn[1]));
  keep = std::int16_t(RandomInt(p.boltKeep[0], p.boltKeep[1]));
  fadeOut = std::int16_t(RandomInt(p.boltFadeOut[0], p.boltFadeOut[1]));
  total = std::uint16_t(fadeIn + keep + fadeOut);
}

void cEftElectPrim::dropBranches() {
  for (cEftElectPrim* branch : branches) branch->phase = kIdle;
  branches.clear();
}

bool cEftElectPrim::spawn(cEftInsBase* at) {
  if (!cEftPrimBase::spawn(at)) return false;
  const ElectParam& p = param();
  const float scale = ScaleOf(emitter->group);
  dropBranches();
  width = {RandomFloat(p.startWidth[0], p.startWidth[1]), RandomFloat(p.endWidth[0], p.endWidth[1])};
  colors = {Color(0xFFFFFFFFu), Color(0xFFFFFFFFu)};
  if (!parent) {
    frame = at->matrix;
    const float range = float(p.spinRange);
    spin = Vec3(RandomFloat(-range, range), RandomFloat(-range, range), RandomFloat(-range, range));
    RotateMatrixDeg(frame, spin);
  }
  startOffset = Vec3();
  if (p.startRadius > kTiny) {
    const float r = RandomFloat(0.0f, kTwoPi);
    startOffset = Vec3(std::sin(r) * p.startRadius * scale, std::cos(r) * p.startRadius * scale, 0.0f);
  }
  std::int32_t branchAt[kMaxBranches];
  for (std::int32_t& point : branchAt) point = RandomInt(1, 24);
  const float step = RandomFloat(p.boltLength[0], p.boltLength[1]) * scale * (1.0f - depth) * 0.0625f;
  Vec3 position;
  Vec3 direction;
  for (std::uint32_t j = 0; j < kJoints; ++j) {
    if (BendsAt(j)) direction = BentDirection(p.bendAngle);
    joints[j] = position;
    position += direction * step;
  }
  if (!parent) {
    const std::uint32_t grown = BranchJoints(branchAt);
    for (std::uint32_t j = 0; j < kJoints; ++j) {
      if (grown & (1u << j)) growBranch(j);
    }
  }
  return true;
}

std::uint32_t cEftElectPrim::BranchJoints(const std::int32_t (&points)[kMaxBranches]) {
  std::uint32_t joints = 0;
  for (const std::int32_t point : points) {
    if (point >= 0 && point < std::int32_t(kJoints)) joints |= 1u << point;
  }
  return joints;
}

void cEftElectPrim::growBranch(std::uint32_t j) {
  if (!branchSlots || branches.size() >= kMaxBranches) return;
  cEftElectPrim& branch = branchSlots[branches.size()];
  branch.parent = this;
  branch.depth = float(j) / 15.0f;
  MakeBasis(branch.frame, 2, BentDirection(param().bendAngle));
  branch.frame.setTranslation(startOffset + joints[j]);
  branch.spin = Vec3();
  if (branch.spawn(instance)) branches.push_back(&branch);
}

void cEftElectPrim::update() {
  if (!inUse()) return;
  if (!parent && FollowsAttachment(instance)) {
    frame = instance->matrix;
    RotateMatrixDeg(frame, spin);
  }
  const ElectParam& p = param();
  const float life = float(emitter->fadeIn + emitter->keep + emitter->fadeOut);
  const float sweep = EaseOnce(cEasingBase::kPowerOut, life, age, 95.0f, 0.0f, 1.0f);
  Color start = Color(p.startColor[0]).lerp(Color(p.startColor[1]), sweep);
  const Color end = Color(p.endColor[0]).lerp(Color(p.endColor[1]), sweep);
  if (parent) start = start.lerp(end, depth);
  colors = {start, end};
  StepLivePrim(*this, static_cast<const tEftElect*>(emitter)->slotSteps, emitter->getDelta());
  // Branches live and die with their root.
  if (!inUse()) {
    dropBranches();
    return;
  }
  for (cEftElectPrim* branch : branches) branch->cEftElectPrim::update();
  const auto ended = std::remove_if(branches.begin(), branches.end(),
                                    [](const cEftElectPrim* branch) { return !branch->inUse(); });
  for (auto it = ended; it != branches.end(); ++it) (*it)->phase = kIdle;
  branches.erase(ended, branches.end());
}

Vec3 cEftElectPrim::jointPosition(std::uint32_t j) const {
  return parent ? joints[j].transform(frame * parent->frame) : (joints[j] + startOffset).transform(frame);
}

void cEftElectPrim::UpdateRun(cEftPrimBase* const* prims, std::uint32_t count) {
  // Named, not virtual: the call then reads nothing of the record that the update leaves alone.
  for (std::uint32_t i = 0; i < count; ++i) static_cast<cEftElectPrim*>(prims[i])->cEftElectPrim::update();
}

// --- the emitter ---

tEftElect::tEftElect(const cEftParam& block, cEftGroup* owner)
    : tEftEmitBase(block, owner, &cEftElectPrim::UpdateRun),
      elect(ElectParam::Of(block)),
      poolCount(std::min(EmitPart(block).poolSize, ElectParam::kMaxPool)),
      slotSteps(SlotStepsOf(block)) {
  // A block that skipped the load checks still draws no more than the shared indices hold.
  while (!freeSlots.empty() && freeSlots.back() >= poolCount) freeSlots.pop_back();
  branchPool = std::make_unique<cEftElectPrim[]>(std::size_t(poolCount) * cEftElectPrim::kMaxBranches);
  pool = std::make_unique<cEftElectPrim[]>(poolCount);
  for (std::uint16_t i = 0; i < poolCount; ++i) {
    cEftElectPrim& bolt = pool[i];
    bolt.index = i;
    bolt.branchSlots = &branchPool[std::size_t(i) * cEftElectPrim::kMaxBranches];
    bolt.branches.reserve(cEftElectPrim::kMaxBranches);
    bolt.bind(this, block);
    for (std::uint32_t b = 0; b < cEftElectPrim::kMaxBranches; ++b) {
      bolt.branchSlots[b].index = i;
      bolt.branchSlots[b].bind(this, block);
    }
  }
  vertexCount = std::uint16_t(poolCount * 4u * cEftElectPrim::kVerticesPerRibbon);
}

tEftElect::~tEftElect() {
  pool.reset();  // the bolts hand their branches back before the branch slots go
  branchPool.reset();
}

void tEftElect::update() {
  tEftEmitBase::update();
  slotSteps = SlotStepsOf(param);
  UpdateLivePrims(*this, &cEftElectPrim::UpdateRun, RetiresInUpdate(poolCount));
}

void tEftElect::updateSequential() { UpdateSequentialAfterRetiring(*this, RetiresInUpdate(poolCount)); }

std::int32_t tEftElect::emissionLife() const {
  if (emitDuration < 0) return -1;
  return emitDuration + elect.boltFadeIn[1] + elect.boltKeep[1] + elect.boltFadeOut[1];
}

bool tEftElect::emit(cEftInsBase* instance) {
  if (!tEftEmitBase::emit(instance)) return false;
  launch(instance);
  return true;
}

void tEftElect::CheckCounts(cEftParam& block) {
  ClampBlockField<std::uint16_t>(block, "poolSize", EmitPart(block).poolSize, 0, ElectParam::kMaxPool);
}

}  // namespace Ov
