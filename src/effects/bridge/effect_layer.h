#pragma once

// Torvan::OvLayer, layer kind 6 of 2D animation sets: plays an effect definition inside a take. Each
// controller's task starts the effect at the layer's start key frame, keeps it on layerMatrix × the
// controller's world transform, lets it advance only in frames in which the controller advances, stops
// its elements from the stop key frame on and draws it when the controller renders.
//
// Record body (little-endian): a colour stored most significant byte first (read, not used), the layer
// matrix as 16 f32 row by row, the effect file name (u32 length n, n bytes; n past the body fails the
// read), u16 start key frame, u16 stop key frame. The name goes through the bridge's LoadEffect (its
// path rules, its map lock: a set loaded in the background reads its layers on the job thread) and is
// filed by name only. A layer whose effect cannot be loaded gets frames 0xFFFF: its tasks never start.
//
// Each group a task starts carries an OvLayerEffectLink with update bits 0, so the bridge's update mask
// pauses it every frame and SetFrame lets it run. A task whose request made no group remembers that and
// does not ask again. Tasks run on the game thread.

#include <cstdint>
#include <memory>

#include "effects/bridge/effect_link.h"
#include "effects/runtime/math/matrix.h"
#include "framework/animation/layers/animation_kinds.h"

namespace Ov {
class cEftResChain;
}

namespace Torvan {

class EffectAPI;

// The link of an effect layer's group: a draw range and update bits 0; its draws go through the
// controller's Render, so its connection stays empty.
using OvLayerEffectLink = EffectLink;

class OvLayer final : public ILayer {
 public:
  static constexpr std::uint32_t kKind = 6;
  static constexpr std::uint16_t kNever = 0xFFFF;
  class Task;

  explicit OvLayer(EffectAPI& api) : api_(&api) {}

  void Release() override;
  bool Read(Brel::FileBytes& body, const LayerLoadContext& context) override;
  // Effect layers have no dynamic form.
  ILayerTask* CreateDynamicTask(const Brel::MATRIX* world, DynamicLayerAttachment* attachment) override;
  ILayerTask* CreateTask(const Brel::MATRIX* world) override;

  std::shared_ptr<const Ov::cEftResChain> definition;  // empty when the file could not be loaded
  Ov::Matrix layerMatrix;
  std::uint16_t startFrame = 0;
  std::uint16_t stopFrame = 0;

 private:
  EffectAPI* api_;
};

class OvLayer::Task final : public ILayerTask {
 public:
  Task(const OvLayer& layer, const Brel::MATRIX* world);
  // Kills the group when it still exists, leaving it where the task last put it.
  ~Task() override;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  void Release() override;
  // Starts the effect once the key frame reaches startFrame; afterwards lets the group run this frame
  // and, from stopFrame on, stops its elements. `time` is not used.
  void SetFrame(std::uint32_t keyFrame, std::uint32_t time) override;
  void SetWorldTransform(const Brel::MATRIX* world) override;
  void Render(const Brel::VECTOR4* color, std::uint32_t shadingMode) override;

  std::int32_t GroupId() const { return groupId_; }
  const Ov::Matrix& FollowMatrix() const { return followMatrix_; }

 private:
  void Start();
  Ov::cEftGroup* Group() const;

  const OvLayer* layer_;
  std::int32_t groupId_ = 0;
  Ov::Matrix followMatrix_;
  bool started_ = false;  // the request was made, whether or not it gave a group
};

// Enters the effect layer as kind 6 of `kinds`, its layers reaching `api`.
void RegisterEffectLayerKind(AnimationKinds& kinds, EffectAPI& api);

}  // namespace Torvan
