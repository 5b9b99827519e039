#include "framework/animation/layers/rectangle_layer_builder.h"

namespace Torvan {

RectangleLayerBuilder::RectangleLayerBuilder(const AnimationKinds& kinds) {
  const LayerKindRegistry::Factory* factory = kinds.layers.Find(RectangleLayer::kKind);
  ILayer* layer = factory ? (*factory)() : nullptr;
  layer_ = dynamic_cast<RectangleLayer*>(layer);
  if (layer && !layer_) layer->Release();
}

RectangleLayerBuilder::~RectangleLayerBuilder() {
  if (layer_) layer_->Release();
}

void RectangleLayerBuilder::AddFrame(const RectangleFrame& frame) {
  const float geometry[RectangleLayer::kGeometryFloats] = {frame.u, frame.v, frame.width, frame.height};
  layer_->AppendFrame(frame.texture, geometry, 1, frame.transform, frame.blend, frame.color,
                      frame.keepSource);
}

ILayer* RectangleLayerBuilder::TakeLayer() {
  ILayer* layer = layer_;
  layer_ = nullptr;
  return layer;
}

}  // namespace Torvan
