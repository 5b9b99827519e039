#pragma once

// Torvan::AnimationControllerDynamic: a 2D controller whose layer tasks are the dynamic ones, all
// reading one DynamicLayerAttachment the controller owns and scripts change: two vertex colours, a
// source rectangle, two radii (or a centre) and a length. The tasks see a change at their next frame.
//
// A take change (SetTake, SetMotion, the end of a take) makes the tasks with CreateDynamicTask and
// enters the first key frame with a reload: when the key frame's first part (older set files) keeps a
// source record, its rectangle and kind values replace the attachment's. A script's SetKeyFrame keeps
// what the script wrote. Either answers false for a key frame without parts, though it was entered.
// Render is the 2D controller's. Game thread only.

#include "framework/animation/controllers/animation_controller_2d.h"
#include "framework/animation/layers/dynamic_layer_attachment.h"

#include <cstdint>
#include <memory>

namespace Torvan {

class AnimationControllerDynamic final : public AnimationController2D {
 public:
  AnimationControllerDynamic() = default;
  AnimationControllerDynamic(Actor2D* owningActor, std::shared_ptr<AnimationSet2D> animationSet)
      : AnimationController2D(owningActor, std::move(animationSet)) {}
  // The tasks go first: they point at the attachment.
  ~AnimationControllerDynamic() override;

  bool SetKeyFrame(std::int32_t index) override { return ApplyKeyFrame(index, false); }
  // The 2D controller's Render, connected itself, with a hook that asks for the lines it reads a few
  // draws before.
  void ConnectRenderSlot(const DrawCommandRef& slot, std::int32_t order) override;

  DynamicLayerAttachment& Attachment() { return attachment_; }

  // Script forms. Vertex colour `kColour` (0 inner or bottom, 1 outer or top), byte `kByte` (red,
  // green, blue, alpha): read as byte / 255; written as value x 255 truncated, its low 8 bits kept.
  template <int kColour, int kByte>
  float VertexColor() const;
  template <int kColour, int kByte>
  void SetVertexColor(float value);
  // Geometry value `kIndex` of the attachment: u, v, w, h, first radius, second radius, length.
  template <int kIndex>
  float Geometry() const {
    return attachment_.Geometry(kIndex);
  }
  template <int kIndex>
  void SetGeometry(float value) {
    attachment_.SetGeometry(kIndex, value);
  }

 protected:
  ILayerTask* MakeTask(ILayer& layer) override { return layer.CreateDynamicTask(&world, &attachment_); }
  bool EnterFirstKeyFrame() override { return ApplyKeyFrame(0, true); }

 private:
  bool ApplyKeyFrame(std::int32_t index, bool reload);
  void PrefetchDraw(bool follow) const;

  DynamicLayerAttachment attachment_;
};

// The byte a vertex-colour write stores: value x 255 truncated toward zero, its low 8 bits. NaN gives
// 0; values past the 32-bit range are taken as its nearest end first.
std::uint8_t VertexColorByte(float value);

template <int kColour, int kByte>
float AnimationControllerDynamic::VertexColor() const {
  const std::uint32_t packed = kColour == 0 ? attachment_.color0 : attachment_.color1;
  return float((packed >> (8 * kByte)) & 0xFFu) * 0.003921569f;
}

template <int kColour, int kByte>
void AnimationControllerDynamic::SetVertexColor(float value) {
  std::uint32_t& packed = kColour == 0 ? attachment_.color0 : attachment_.color1;
  packed = (packed & ~(0xFFu << (8 * kByte))) | (std::uint32_t(VertexColorByte(value)) << (8 * kByte));
}

// Binds the script class as "AnimationControllerTrim" and again as "AnimationControllerDynamic" into
// `torvan`: one class, two names.
void RegisterAnimationControllerDynamicClass(Sqrat::Table torvan);

}  // namespace Torvan
