#include "framework/animation/controllers/animation_controller_base.h"

#include <cstring>

#include "framework/animation/controllers/actor_collision_data.h"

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
  shapesHeld = false;
}

void AnimationControllerBase::UpdateCollisionTransforms() {
  for (const auto* list : {&boundShapes, &contactShapes, &worldShapes})
    for (const auto& data : *list) data->UpdateWorldTransform();
}

void AnimationControllerBase::AddCollisionObjects(btCollisionWorld* world, std::int32_t group,
                                                  std::int32_t mask) {
  if (!world) return;
  for (const auto& data : worldShapes) {
    // Bullet would list an object twice, or take one out of another world's broadphase.
    if (data->object->getBroadphaseHandle() || data->object->getWorldArrayIndex() >= 0) continue;
    world->addCollisionObject(data->object, int(group), int(mask));
  }
}

void AnimationControllerBase::RemoveCollisionObjects(btCollisionWorld* world) {
  if (!world) return;
  for (const auto& data : worldShapes)
    if (data->IsIn(*world)) world->removeCollisionObject(data->object);
}

void AnimationControllerBase::ConnectRenderSlot(const DrawCommandRef& slot, std::int32_t order) {
  Torvan::ConnectRenderSlot(renderConnection, slot, order,
                            DrawCallOf<&AnimationControllerBase::Render>(*this));
}

}  // namespace Torvan
