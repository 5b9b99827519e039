#include "effects/bridge/effect_actor.h"

#include "effects/bridge/effect_actor_link.h"
#include "effects/bridge/effect_api.h"
#include "effects/kinds/definition/eft_res_chain.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "framework/animation/controllers/animation_controller_base.h"
#include "host/memory/sqrat_shared_pool_allocator.h"
#include "render/script/draw_command_slot.h"

namespace Torvan {

namespace {

EffectActorLink* ActorLinkOf(const Ov::cEftGroup* group) {
  return static_cast<EffectActorLink*>(static_cast<EffectLink*>(group->user));
}

}  // namespace

Ov::cEftGroup* OvActor::Group() const { return api && groupId ? api->Effect().find(groupId) : nullptr; }

void OvActor::Release() {
  if (Ov::cEftGroup* group = Group()) group->kill();
}

void OvActor::FadeOut() {
  if (Ov::cEftGroup* group = Group()) group->stop();
}

void OvActor::SetParent(const std::shared_ptr<AnimationControllerBase>& parent, float offsetX, float offsetY,
                        bool withRotation) {
  parentController = parent;
  parentWorld_ = parent ? parent->GetWorldTransform() : nullptr;
  parentOffsetX = offsetX;
  parentOffsetY = offsetY;
  parentOffsetZ = 0;
  parentMode = withRotation ? kFollowTransform : kFollowPosition;
}

void OvActor::ConnectRenderSlot(const DrawCommandRef& slot, int order) {
  Ov::cEftGroup* group = Group();
  if (!group || !group->user) return;
  Torvan::ConnectRenderSlot(ActorLinkOf(group)->connection, slot, order, DrawCall{&OvActor::Draw, this});
}

void OvActor::Draw(void* self) {
  const auto* actor = static_cast<const OvActor*>(self);
  if (Ov::cEftGroup* group = actor->Group()) actor->api->DrawGroup(group);
}

void OvActor::UpdateMatrix() {
  if (parentMode == kNoParent) {
    actorMatrix = Brel::MatrixTranslation(x, y, z);
    return;
  }
  // Game thread only, like the controllers: a parent that has not expired stays alive through this call,
  // so the frame's update takes no reference.
  if (parentController.expired()) return;
  const Brel::MATRIX& world = *parentWorld_;
  const float* t = world.m[3];
  if (parentMode == kFollowTransform) {
    // translation (offsetX, offsetY, 0) x world: the world's rows, the offset carried into its last.
    actorMatrix = world;
    for (int c = 0; c < 4; ++c)
      actorMatrix.m[3][c] = parentOffsetX * world.m[0][c] + parentOffsetY * world.m[1][c] + t[c];
  } else {
    actorMatrix = Brel::MatrixTranslation(parentOffsetX + t[0], parentOffsetY + t[1], 0);
  }
  x = t[0];
  y = t[1];
  z = t[2];
}

std::shared_ptr<OvActor> MakeEffectActor(EffectAPI& api, std::uint32_t id, const Ov::Vec3& position,
                                         std::uint32_t updateBits) {
  const std::shared_ptr<const Ov::cEftResChain> definition = api.EffectById(id);
  if (!definition) return nullptr;
  std::shared_ptr<OvActor> actor = Sqrat::SharedPoolAllocator<OvActor>::MakeShared();
  actor->x = position.x;
  actor->y = position.y;
  actor->actorMatrix = Brel::MatrixTranslation(position.x, position.y, position.z);
  actor->UpdateMatrix();
  Ov::cAttachmentRot attachment;
  attachment.parentMatrix = &actor->actorMatrix;

  EffectActorLinkPool& pool = api.ActorLinks();
  EffectActorLink* link = pool.Take();
  Ov::cEftGroup* group = api.Request(*definition, attachment, link, updateBits);
  if (!group) {
    pool.Give(link);
    return nullptr;
  }
  link->actor = actor;
  // The hook holds the actor itself (within the function's inline storage), so the frame's walk does
  // not read the link's shared pointer; the bridge's pass after it clears the link's draw range.
  group->setOnFrame([raw = actor.get()](Ov::cEftGroup*) { raw->UpdateMatrix(); });
  group->onEnd = [&pool](Ov::cEftGroup* g) {
    EffectActorLink* ended = ActorLinkOf(g);
    g->user = nullptr;
    if (!ended) return;
    ended->actor->groupId = 0;
    pool.Give(ended);
  };
  actor->api = &api;
  actor->groupId = group->id;
  return actor;
}

}  // namespace Torvan
