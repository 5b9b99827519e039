#include "framework/animation/controllers/animation_controller_base.h"

#include <cstring>

namespace Torvan {

AnimationControllerBase::~AnimationControllerBase() { renderConnection.Disconnect(); }

void AnimationControllerBase::SetWorldTransform(const Brel::MATRIX* matrix) {
  if (matrix) world = *matrix;
}

void AnimationControllerBase::SetColor(float a, float r, float g, float b) { color = {r, g, b, a}; }

void AnimationControllerBase::ClearCollisionShapes() {
  boundShapes.clear();
  contactShapes.clear();
  worldShapes.clear();
}

void AnimationControllerBase::ConnectRenderSlot(const DrawCommandRef& slot, std::int32_t order) {
  Torvan::ConnectRenderSlot(renderConnection, slot, order,
                            DrawCallOf<&AnimationControllerBase::Render>(*this));
}

}  // namespace Torvan
