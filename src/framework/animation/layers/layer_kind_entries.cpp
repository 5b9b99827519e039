#include "framework/animation/layers/layer_kind_entries.h"

#include "framework/animation/layers/composite_rectangle_layer.h"
#include "framework/animation/layers/primitive_layer_kinds.h"
#include "framework/animation/layers/trail_layer.h"

namespace Torvan {

namespace {

template <class Layer>
void Register(AnimationKinds& kinds) {
  RegisterLayerKind(kinds, Layer::kKind, [] { return static_cast<ILayer*>(Brel::ObjectPool<Layer>::New()); });
}

}  // namespace

void RegisterLayerKinds(AnimationKinds& kinds) {
  Register<RectangleLayer>(kinds);
  Register<RingLayer>(kinds);
  Register<CylinderLayer>(kinds);
  Register<ParallelLayer>(kinds);
  Register<TrailLayer>(kinds);
  Register<CompositeRectangleLayer>(kinds);
}

}  // namespace Torvan
