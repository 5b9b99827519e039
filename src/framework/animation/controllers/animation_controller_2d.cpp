#include "framework/animation/controllers/animation_controller_2d.h"

#include "host/script/script_callbacks.h"
#include "render/device/d3d11_graphics.h"

#include <algorithm>

namespace Torvan {

namespace Gfx = Brel::D3D11Graphics;

AnimationController2D::AnimationController2D(Actor2D* owningActor,
                                             std::shared_ptr<AnimationSet2D> animationSet)
    : AnimationControllerBase(owningActor), set_(std::move(animationSet)) {}

AnimationController2D::~AnimationController2D() {
  renderConnection.Disconnect();
  ReleaseTasks();
}

void AnimationController2D::ReleaseTasks() {
  for (ILayerTask* task : Tasks())
    if (task) task->Release();
  SetTaskCount(0);
}

void AnimationController2D::MoveTasks() {
  for (ILayerTask* task : Tasks())
    if (task) task->SetWorldTransform(&world);
}

void AnimationController2D::RebuildTasks() {
  ReleaseTasks();
  const std::size_t count = std::min(take_->layers.size(), kMostTasks);
  if (count > kInlineTasks && count > moreCapacity_) {
    moreTasks_ = std::make_unique<ILayerTask*[]>(count);
    moreCapacity_ = count;
  }
  ILayerTask** tasks = count > kInlineTasks ? moreTasks_.get() : inlineTasks_;
  bool keyFrameOnly = true;
  std::size_t made = 0;
  try {
    for (; made < count; ++made) {
      ILayer* layer = take_->layers[made];
      tasks[made] = layer ? MakeTask(*layer) : nullptr;
      if (tasks[made] && !tasks[made]->FollowsKeyFrameOnly()) keyFrameOnly = false;
    }
  } catch (...) {
    for (std::size_t i = 0; i < made; ++i)
      if (tasks[i]) tasks[i]->Release();
    throw;
  }
  SetTaskCount(std::uint8_t(count));
  taskFrames_ = keyFrameOnly ? TaskFrames::kOnChangeNotSet : TaskFrames::kEveryUpdate;
  taskSet_ = set_;
}

const Actor2DTakeData* AnimationController2D::TakeInChain(const Actor2DTakeData* from, std::int32_t steps,
                                                          std::int32_t& taken) {
  while (from->previous) from = from->previous;
  taken = 0;
  for (; taken < steps && from->next; ++taken) from = from->next;
  return from;
}

void AnimationController2D::EnterTake(const Actor2DTakeData* take, std::int32_t position) {
  take_ = take;
  keyTake = position;
  RebuildTasks();
  EnterFirstKeyFrame();
}

bool AnimationController2D::SetMotion(std::uint32_t motionId, std::int32_t takeIndex) {
  const Actor2DTakeData* found = set_ ? set_->FindTake(motionId) : nullptr;
  if (!found) return false;
  std::int32_t position = 0;
  const Actor2DTakeData* take = TakeInChain(found, takeIndex, position);
  if (take->keyFrameCount == 0) return false;
  motion = std::int32_t(motionId);
  EnterTake(take, position);
  return true;
}

bool AnimationController2D::SetTake(std::int32_t index) {
  if (!take_) return false;
  std::int32_t position = 0;
  const Actor2DTakeData* take = TakeInChain(take_, index, position);
  if (take->keyFrameCount == 0) return false;
  EnterTake(take, position);
  return true;
}

std::uint32_t AnimationController2D::StartOf(std::int32_t index) const {
  if (index <= 0 || index > take_->keyFrameCount) return 0;
  return take_->keyFrames[index - 1].endTime;
}

bool AnimationController2D::SetKeyFrame(std::int32_t index) {
  if (!take_ || index < 0 || index >= take_->keyFrameCount) return false;
  keyFrame = index;
  keyFrameData_ = &take_->keyFrames[index];
  time_ = keyTime_ = StartOf(index);
  OnKeyFrameChanged();
  return true;
}

void AnimationController2D::SetFrame(std::int32_t frame) {
  if (!take_) return;
  time_ = std::uint32_t(frame) * 100u;
  const std::uint32_t keyTime = take_->length ? time_ % take_->length : 0;
  if (keyTime < keyTime_) {
    keyTime_ = keyTime;
    if (keyFrame > 0 && keyTime_ < StartOf(keyFrame)) {
      while (keyFrame > 0 && keyTime_ < StartOf(keyFrame)) --keyFrame;
      keyFrameData_ = &take_->keyFrames[keyFrame];
      OnKeyFrameChanged();
    }
    return;
  }
  keyTime_ = keyTime;
  if (keyTime_ >= keyFrameData_->endTime) AdvanceKeyFrame();
}

void AnimationController2D::AdvanceKeyFrame() {
  bool wrapped = false;
  while (keyTime_ >= keyFrameData_->endTime) {
    // Unsigned: a key frame number a script wrote out of range leads to the take's end.
    const std::uint32_t next = std::uint32_t(keyFrame) + 1;
    if (next < take_->keyFrameCount) {
      keyFrame = std::int32_t(next);
      keyFrameData_ = &take_->keyFrames[next];
    } else if (take_->loop) {
      // A second wrap means no key frame ever holds the key time (a zero or wrapped duration).
      if (wrapped) break;
      wrapped = true;
      keyTime_ = take_->length ? keyTime_ % take_->length : 0;
      keyFrame = 0;
      keyFrameData_ = &take_->keyFrames[0];
    } else {
      OnTakeEnd();
      return;
    }
  }
  OnKeyFrameChanged();
}

void AnimationController2D::OnTakeEnd() {
  if (endTakeCallback) {
    const Actor2DTakeData* before = take_;
    const std::function<void()> call = endTakeCallback.Copy();
    call();
    if (take_ != before) return;
  }
  if (take_ && take_->next && take_->next->keyFrameCount > 0) {
    EnterTake(take_->next, keyTake + 1);
    return;
  }
  if (endMotionCallback) {
    const std::function<void()> call = endMotionCallback.Copy();
    call();
  }
}

void AnimationController2D::Update() {
  if (!keyFrameData_) return;
  time_ += speed_;
  keyTime_ += speed_;
  if (keyTime_ >= keyFrameData_->endTime) {
    // A callback may let go of the last hold on this controller; without one nothing can.
    std::shared_ptr<AnimationControllerBase> keep;
    if (keyFrameCallback || endTakeCallback || endMotionCallback) [[unlikely]]
      keep = weak_from_this().lock();
    AdvanceKeyFrame();
  }
  // Most updates stay in the key frame: tasks that follow it alone have nothing to learn then.
  if (taskFrames_ != TaskFrames::kEveryUpdate) {
    if (taskFrames_ == TaskFrames::kOnChange && keyFrame == tasksKeyFrame_) return;
    taskFrames_ = TaskFrames::kOnChange;
    tasksKeyFrame_ = keyFrame;
  }
  for (ILayerTask* task : Tasks())
    if (task) task->SetFrame(std::uint32_t(keyFrame), time_);
}

void AnimationController2D::Render() {
  if (!keyFrameData_ || !visible) return;
  // Only the two variants exist: any other stored mode draws as 0.
  const std::uint32_t mode = shadingMode_ <= 1 ? shadingMode_ : 0;
  Gfx::State().pixelShaderVariant = mode;
  const Brel::VECTOR4 colour = {color[0], color[1], color[2], color[3]};
  for (ILayerTask* task : Tasks())
    if (task) task->Render(&colour, mode);
  for (std::uint8_t i = 0; i < keyFrameData_->partCount; ++i) {
    IAnimationLayer* part = keyFrameData_->parts ? keyFrameData_->parts[i] : nullptr;
    if (!part) continue;
    if (mode == 1) {
      part->Draw(&world, &colour);
      continue;
    }
    const Brel::VECTOR4& own = *part->GetColor();
    const Brel::VECTOR4 mixed = {colour.x * own.x, colour.y * own.y, colour.z * own.z, colour.w * own.w};
    part->Draw(&world, &mixed);
  }
}

std::shared_ptr<Brel::D3D11Texture> AnimationController2D::GetTaskTexture(std::uint32_t index) {
  ILayerTask* task = Task(index);
  return task ? task->GetTexture() : nullptr;
}

Brel::D3D11Texture* AnimationController2D::GetTexture0() const {
  ILayerTask* task = Task(0);
  return task ? task->GetTexture().get() : nullptr;
}

Brel::MATRIX* AnimationController2D::GetTaskMatrix(Brel::MATRIX* out, std::uint32_t index) {
  if (ILayerTask* task = Task(index)) return task->GetLocalMatrix(out);
  *out = Brel::MatrixIdentity();
  return out;
}

void AnimationController2D::CopyTasks(std::vector<ILayerTask*>& out) {
  for (ILayerTask* task : Tasks())
    if (ILayerTask* copy = task ? task->Clone() : nullptr) out.push_back(copy);
}

std::int32_t AnimationController2D::GetTakeVariable(std::int32_t index) {
  return take_ && index >= 0 && index < 2 ? take_->variables[index] : 0;
}

std::uint32_t AnimationController2D::GetFrameFlag(std::int32_t index) {
  const bool inRange = index >= 0 && std::size_t(index) < Animation2DKeyFrameData::kFlagWordCount;
  return keyFrameData_ && inRange ? keyFrameData_->flags[index] : 0;
}

std::int32_t AnimationController2D::GetFrameVariable(std::int32_t index) {
  const bool inRange = index >= 0 && std::size_t(index) < Animation2DKeyFrameData::kVariableCount;
  return keyFrameData_ && inRange ? keyFrameData_->variables[index] : 0;
}

std::int32_t AnimationController2D::GetFramePointX(std::int32_t index) {
  float x = 0, y = 0;
  GetFramePoint(index, &x, &y);
  return std::int32_t(x);
}

std::int32_t AnimationController2D::GetFramePointY(std::int32_t index) {
  float x = 0, y = 0;
  GetFramePoint(index, &x, &y);
  return std::int32_t(y);
}

void AnimationController2D::GetFramePoint(std::int32_t index, float* x, float* y) {
  const bool inRange =
      keyFrameData_ && keyFrameData_->points && index >= 0 && index < keyFrameData_->pointCount;
  const KeyFramePoint point = inRange ? keyFrameData_->points[index] : KeyFramePoint{};
  if (x) *x = point.x;
  if (y) *y = point.y;
}

void AnimationController2D::Init(std::shared_ptr<AnimationSet2D> animationSet) {
  if (animationSet) set_ = std::move(animationSet);
  if (!take_) return;
  const Actor2DTakeData* found = set_ ? set_->FindTake(std::uint32_t(motion)) : nullptr;
  if (!found || found->keyFrameCount == 0) {
    take_ = nullptr;
    keyFrameData_ = nullptr;
    return;
  }
  take_ = found;
  if (keyFrame < 0 || keyFrame >= found->keyFrameCount) keyFrame = 0;
  keyFrameData_ = &found->keyFrames[keyFrame];
  OnKeyFrameChanged();
}

Sqrat::Object AnimationController2D::GetKeyFrameData() { return KeyFrameDataIn(GetMainVM()); }

Sqrat::Object AnimationController2D::KeyFrameDataIn(HSQUIRRELVM vm) const {
  if (!vm || !keyFrameData_ || !set_) return {};
  // The key frame is a record of the current take, which is always one of set_.
  Sqrat::ClassType<Animation2DKeyFrameData>::PushShared(
      vm,
      std::shared_ptr<Animation2DKeyFrameData>(set_, const_cast<Animation2DKeyFrameData*>(keyFrameData_)));
  Sqrat::Object instance(vm, -1);
  sq_poptop(vm);
  return instance;
}

}  // namespace Torvan
