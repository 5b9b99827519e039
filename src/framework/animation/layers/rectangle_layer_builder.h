#pragma once

// Torvan::RectangleLayerBuilder: a rectangle layer made from code, one frame at a time (the single
// layer of a take described by properties rather than read from a file). The layer comes from the
// registry's kind 0, as a set file's rectangle records do, and its frames are made as a record's are.

#include "framework/animation/layers/animation_kinds.h"
#include "framework/animation/layers/primitive_layer_kinds.h"

#include <cstddef>
#include <memory>

namespace Torvan {

// One frame: the texture's source rectangle (texels) drawn with its top-left corner at `transform`.
struct RectangleFrame {
  std::shared_ptr<Brel::D3D11Texture> texture;
  float u = 0, v = 0, width = 0, height = 0;
  int blend = 1;
  Brel::MATRIX transform = Brel::MatrixIdentity();
  Brel::Color4 color{1, 1, 1, 1};
  bool keepSource = false;  // a source record of texture and rectangle, for dynamic tasks
};

class RectangleLayerBuilder {
 public:
  // Ready() is false when kind 0 is missing or makes something other than a RectangleLayer.
  explicit RectangleLayerBuilder(const AnimationKinds& kinds);
  ~RectangleLayerBuilder();  // releases a layer that was not handed over
  RectangleLayerBuilder(const RectangleLayerBuilder&) = delete;
  RectangleLayerBuilder& operator=(const RectangleLayerBuilder&) = delete;

  bool Ready() const { return layer_ != nullptr; }
  // Entry `index` of the sampler table; outside it the layer binds no sampler.
  void SetSampler(int index) { layer_->SetSampler(index); }
  void ReserveFrames(std::size_t count) { layer_->ReserveFrames(count); }
  void AddFrame(const RectangleFrame& frame);
  // The layer, now the caller's (it goes back through Release); the builder is empty afterwards.
  ILayer* TakeLayer();

 private:
  RectangleLayer* layer_ = nullptr;
};

}  // namespace Torvan
