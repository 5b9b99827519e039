#pragma once

// Layer kind 7: a ribbon that follows its owner through the world. Each task keeps a Brel::Trail fed
// with the owner's position on every SetWorldTransform (a point equal to the newest is not added again);
// the key frame picks the texture rectangle.
//
// Record body: u8 blend, u8 sampler index, 2 unused bytes, u16 width, u16 length (points), u16 frame
// count, then per frame u32 colour 0xAARRGGBB, u16 texture index, i16 u, v, w, h. A layer without
// frames gives tasks that draw nothing.
//
// A plain task keeps frame 0's colour for its life; a dynamic task takes each frame's colour, and its
// rectangle, width (extras[0]) and length (extras[1]) from the attachment. History storage never
// shrinks. A released task keeps its ribbon's storage for the next task of its class that its thread
// makes (a few per thread), so take changes do not allocate history storage again.

#include "framework/animation/layers/dynamic_layer_attachment.h"
#include "framework/animation/layers/layer_drawing.h"
#include "framework/animation/layers/layer_interfaces.h"
#include "render/primitives/generated_primitives.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Torvan {

class TrailLayer final : public ILayer {
 public:
  static constexpr std::uint32_t kKind = 7;

  struct Frame {
    std::int16_t u = 0, v = 0, w = 0, h = 0;
    Brel::Color4 color{1, 1, 1, 1};
    std::shared_ptr<Brel::D3D11Texture> texture;
  };
  class LayerTask;
  class DynamicLayerTask;

  void Release() override;
  bool Read(Brel::FileBytes& body, const LayerLoadContext& context) override;
  ILayerTask* CreateDynamicTask(const Brel::MATRIX* world, DynamicLayerAttachment* attachment) override;
  ILayerTask* CreateTask(const Brel::MATRIX* world) override;

  const Frame* FrameAt(std::uint32_t index) const {
    return index < frames_.size() ? &frames_[index] : nullptr;
  }
  std::uint16_t Width() const { return width_; }
  std::uint16_t Length() const { return length_; }

 private:
  std::vector<Frame> frames_;
  std::uint16_t length_ = 0;
  std::uint16_t width_ = 0;
  int samplerIndex_ = kNoLayerSampler;
  std::uint8_t blend_ = 0;
};

class TrailLayer::LayerTask : public ILayerTask {
 public:
  explicit LayerTask(const TrailLayer& layer) { Begin(layer); }

  void Release() override;
  void SetFrame(std::uint32_t keyFrame, std::uint32_t time) override;
  void SetWorldTransform(const Brel::MATRIX* world) override;
  void Render(const Brel::VECTOR4* color, std::uint32_t shadingMode) override;
  bool FollowsKeyFrameOnly() const override { return true; }

  const Brel::Trail& Trail() const { return trail_; }
  const Brel::Color4& Color() const { return color_; }

 protected:
  LayerTask() = default;
  // What construction does: the trail set up from the layer's frame 0, the history empty.
  void Begin(const TrailLayer& layer);
  void AddPoint(const Brel::MATRIX& world);

  friend class TrailLayer;

  Brel::Trail trail_;
  const TrailLayer* layer_ = nullptr;
  std::int64_t shown_ = -1;  // the frame whose texture the trail shows
  Brel::Color4 color_{1, 1, 1, 1};
  bool visible_ = true;  // false on a frame index past the layer's frames
};

class TrailLayer::DynamicLayerTask final : public TrailLayer::LayerTask {
 public:
  DynamicLayerTask(const TrailLayer& layer, DynamicLayerAttachment& attachment) { Begin(layer, attachment); }

  void Release() override;
  void SetFrame(std::uint32_t keyFrame, std::uint32_t time) override;
  void SetWorldTransform(const Brel::MATRIX* world) override;
  // Every SetFrame follows the attachment's rectangle.
  bool FollowsKeyFrameOnly() const override { return false; }

 private:
  friend class TrailLayer;
  void Begin(const TrailLayer& layer, DynamicLayerAttachment& attachment);

  DynamicLayerAttachment* attachment_ = nullptr;
};

}  // namespace Torvan
