#pragma once

// Torvan::AnimationController2D: one player of an AnimationSet2D. It keeps the current take and key
// frame, advances the time by its speed (100 units a frame) on every Update, owns one layer task per
// layer of the current take, hands them the owner's world transform and draws them, then the key
// frame's older-format parts, through its render slot. As a Brel::IMaterial it lends task 0's texture
// to meshes. Game thread only.
//
// Guards the plain algorithm lacks: a take without key frames is never entered (SetMotion and SetTake
// answer false, the end of a take treats such a next take as the chain's end); a take of length 0 takes
// no modulo, and AdvanceKeyFrame gives up after one pass over the take, so zero or wrapped durations
// cannot hang Update. Out-of-range indices read 0 or answer false. After Init with another set the
// tasks still point into layers of the set they were made from, which the controller keeps alive until
// it rebuilds them.

#include "framework/animation/controllers/actor_collision_data.h"
#include "framework/animation/controllers/animation_controller_base.h"
#include "framework/animation/sets/animation_set_2d.h"
#include "host/script_api/sq_matrix.h"
#include "platform/system/prefetch.h"
#include "render/mesh/material.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Torvan {

class AnimationController2D : public AnimationControllerBase, public Brel::IMaterial {
 public:
  AnimationController2D() = default;
  AnimationController2D(Actor2D* owningActor, std::shared_ptr<AnimationSet2D> animationSet);
  // The render connection first, then the tasks, then the set.
  ~AnimationController2D() override;

  // Inline: kinds that add to it call it on every move, and those without tasks then make no call.
  void SetWorldTransform(const Brel::MATRIX* matrix) override {
    if (!matrix) return;
    world = *matrix;
    if (handsOnMoves_) MoveTasks();
  }
  void SetShader(std::uint8_t mode) override { shadingMode_ = mode; }
  // The stored mode, so the `shader` properties read back what was written.
  std::uint8_t GetShader() override { return shadingMode_; }
  // False, changing nothing, without a set, for a motion the set lacks, or when the chosen take has
  // no key frames.
  bool SetMotion(std::uint32_t motion, std::int32_t take) override;
  // Position `index` in the current take's chain; past its end, the last take. False without a current
  // take or when that take has no key frames.
  bool SetTake(std::int32_t index) override;
  // False without a take or for an index outside it.
  bool SetKeyFrame(std::int32_t index) override;
  // Through the main machine; KeyFrameDataIn for a given one.
  Sqrat::Object GetKeyFrameData() override;
  void SetFrame(std::int32_t frame) override;
  std::int32_t GetFrame() override { return std::int32_t(time_ / 100); }
  void SetSpeed(std::int32_t speed) override { speed_ = std::uint16_t(speed); }
  std::int32_t GetSpeed() override { return speed_; }
  std::shared_ptr<Brel::D3D11Texture> GetTaskTexture(std::uint32_t index) override;
  // The current key frame's shape groups (then the key-frame callback), through the collision block.
  void UpdateCollisionShapes() override { collision_.Rebuild(*this, keyFrameData_); }
  void SetCollisionTransform(const Brel::VECTOR3* position, const Brel::MATRIX* matrix) override {
    collision_.SetTransform(position, matrix);
  }
  void SetCollisionScaling(float x, float y, float z) override {
    collision_.SetScaling(*this, keyFrameData_, x, y, z);
  }
  void SetCollisionRotation(float x, float y, float z) override { collision_.SetRotation(*this, x, y, z); }
  std::int32_t GetTakeVariable(std::int32_t index) override;
  std::uint32_t GetFrameFlag(std::int32_t index) override;
  std::int32_t GetFrameVariable(std::int32_t index) override;
  std::int32_t GetFramePointX(std::int32_t index) override;
  std::int32_t GetFramePointY(std::int32_t index) override;
  void GetFramePoint(std::int32_t index, float* x, float* y) override;
  void Update() override;
  void Render() override;

  virtual const Animation2DKeyFrameData* GetKeyFrame() const { return keyFrameData_; }
  virtual void OnKeyFrameChanged() { UpdateCollisionShapes(); }
  // Task `index`'s local matrix, the identity past the tasks; returns `out`.
  virtual Brel::MATRIX* GetTaskMatrix(Brel::MATRIX* out, std::uint32_t index);
  // Appends a clone of every task that can be copied; the caller owns them.
  virtual void CopyTasks(std::vector<ILayerTask*>& out);
  // The current take's length in time units; 0 without one.
  virtual std::int32_t GetFrameTotal() { return take_ ? std::int32_t(take_->length) : 0; }
  virtual void OnTakeEnd();
  virtual void AdvanceKeyFrame();

  // Brel::IMaterial: texture 0 is task 0's (kept alive by the task only), the others none.
  Brel::D3D11Texture* GetTexture0() const override;
  Brel::D3D11Texture* GetTexture1() const override { return nullptr; }
  Brel::D3D11Texture* GetTexture2() const override { return nullptr; }
  Brel::D3D11Texture* GetTexture3() const override { return nullptr; }

  // The script's Init: takes `animationSet` unless null, then finds the current motion again in the
  // set (no take when it lacks it). Neither the tasks nor the time change.
  void Init(std::shared_ptr<AnimationSet2D> animationSet);
  // An Animation2DKeyFrameData instance of `vm` for the current key frame that keeps its set alive;
  // null without a key frame or when the class is not bound there.
  Sqrat::Object KeyFrameDataIn(HSQUIRRELVM vm) const;

  // Script forms.
  void ScriptConnectRenderSlot(const DrawCommandRef& slot, std::int32_t order) {
    ConnectRenderSlot(slot, order);
  }
  void ScriptSetWorldTransform(const SqMatrix& matrix) { SetWorldTransform(&matrix); }
  bool ScriptSetMotion(std::int32_t motionId, std::int32_t take) {
    return SetMotion(std::uint32_t(motionId), take);
  }
  std::int32_t ScriptShader() { return GetShader(); }
  // The low 8 bits.
  void ScriptSetShader(std::int32_t mode) { SetShader(std::uint8_t(mode)); }
  template <int kChannel>
  float Channel() const {
    return color[kChannel];
  }
  template <int kChannel>
  void SetChannel(float value) {
    color[kChannel] = value;
  }

  const std::shared_ptr<AnimationSet2D>& GetAnimationSet() const { return set_; }
  const Actor2DTakeData* GetTake() const { return take_; }
  std::span<ILayerTask* const> Tasks() const {
    return {taskCount_ > kInlineTasks ? moreTasks_.get() : inlineTasks_, taskCount_};
  }
  std::uint32_t Time() const { return time_; }
  std::uint32_t KeyTime() const { return keyTime_; }

 protected:
  // What a take change makes for each layer: a plain task here.
  virtual ILayerTask* MakeTask(ILayer& layer) { return layer.CreateTask(&world); }
  // How a take change enters the take's first key frame.
  virtual bool EnterFirstKeyFrame() { return SetKeyFrame(0); }
  // Kinds whose tasks read fields of their own release them first, before those fields go.
  void ReleaseTasks();
  // The lines Render reads of the controller itself, from the key-frame number and colour to the
  // shading mode: the tasks and key frame between them.
  void PrefetchRenderFields() const { vemra::platform::PrefetchLines(&keyFrame, &shadingMode_ + 1); }

 private:
  // The take `steps` positions down the chain that `from` belongs to, stopping at its last take;
  // `taken` says how many positions that was.
  static const Actor2DTakeData* TakeInChain(const Actor2DTakeData* from, std::int32_t steps,
                                            std::int32_t& taken);
  // Makes `take` current at its first key frame with new tasks.
  void EnterTake(const Actor2DTakeData* take, std::int32_t position);
  void RebuildTasks();
  // Hands every task the world transform.
  void MoveTasks();
  // The task count and the base's copy of whether it is non-zero, which a move reads instead.
  void SetTaskCount(std::uint8_t count) {
    taskCount_ = count;
    handsOnMoves_ = count != 0;
  }
  ILayerTask* Task(std::uint32_t index) const { return index < taskCount_ ? Tasks()[index] : nullptr; }
  // The end time of record `index` - 1 of the current take (0 for the first or out of range).
  std::uint32_t StartOf(std::int32_t index) const;

  // What Update and a move with tasks read share one cache line, the first after the base's fields
  // (with the IMaterial table pointer): the time, the key frame record and up to kInlineTasks tasks.
  // Takes of more layers keep their tasks in moreTasks_.
  static constexpr std::uint32_t kInlineTasks = 4;
  // A take read from a file has at most 255 layers (a u8 count); tasks past that are not made.
  static constexpr std::size_t kMostTasks = 255;
  // How Update tells the tasks the key frame: every update, or only when it differs from
  // tasksKeyFrame_ (every task follows the key frame only: ILayerTask::FollowsKeyFrameOnly).
  enum class TaskFrames : std::uint8_t { kEveryUpdate, kOnChangeNotSet, kOnChange };
  const Animation2DKeyFrameData* keyFrameData_ = nullptr;
  std::uint32_t time_ = 0;
  std::uint32_t keyTime_ = 0;
  std::int32_t tasksKeyFrame_ = 0;
  std::uint16_t speed_ = 100;
  std::uint8_t taskCount_ = 0;
  TaskFrames taskFrames_ = TaskFrames::kEveryUpdate;
  ILayerTask* inlineTasks_[kInlineTasks] = {};
  // Next: what a key-frame change and a draw read besides.
  const Actor2DTakeData* take_ = nullptr;
  std::uint8_t shadingMode_ = 0;

  std::shared_ptr<AnimationSet2D> set_;
  std::unique_ptr<ILayerTask*[]> moreTasks_;  // for takes of more layers
  std::size_t moreCapacity_ = 0;
  // The set the tasks' layers belong to, which may differ from set_ after Init.
  std::shared_ptr<AnimationSet2D> taskSet_;
  // Last: an update never reads it. The shape objects point into it, so the controller never moves.
  KeyFrameCollision collision_;
};

// Makes the script class AnimationController2D in `vm` unless it is there: the base of the other 2D
// controller kinds' classes, which need it before they are made.
void DefineAnimationController2DClass(HSQUIRRELVM vm);
// Binds the script class "AnimationController2D" into `torvan`.
void RegisterAnimationController2DClass(Sqrat::Table torvan);

}  // namespace Torvan
