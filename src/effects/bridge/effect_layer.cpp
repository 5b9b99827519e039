#include "effects/bridge/effect_layer.h"

#include <bit>
#include <string>

#include "effects/bridge/effect_api.h"
#include "effects/kinds/definition/eft_res_chain.h"
#include "effects/kinds/play/effect.h"
#include "effects/kinds/play/effect_group.h"
#include "platform/services/debug_output.h"
#include "render/mesh/object_pool.h"

namespace Torvan {

namespace {

constexpr std::uint32_t kColourBytes = 4;

}  // namespace

void OvLayer::Release() { Brel::ObjectPool<OvLayer>::Delete(this); }

bool OvLayer::Read(Brel::FileBytes& body, const LayerLoadContext&) {
  body.Skip(kColourBytes);
  for (auto& row : layerMatrix.m)
    for (float& value : row) value = std::bit_cast<float>(body.U32());
  const std::uint32_t length = body.U32();
  if (body.Ok() && length > body.Left()) {
    vemra::platform::WriteDebugOutput("effect layer: the effect name's length " + std::to_string(length) +
                                      " runs past the record\n");
    body.Fail();
  }
  std::string name(body.Ok() ? length : 0, '\0');
  body.Bytes(name.data(), std::uint32_t(name.size()));
  startFrame = body.U16();
  stopFrame = body.U16();
  if (!body.Ok()) return false;
  if (api_->LoadEffect(name, EffectAPI::kFileByNameOnly)) definition = api_->EffectByName(name);
  if (!definition) startFrame = stopFrame = kNever;
  return true;
}

ILayerTask* OvLayer::CreateDynamicTask(const Brel::MATRIX* world, DynamicLayerAttachment*) {
  return CreateTask(world);
}

ILayerTask* OvLayer::CreateTask(const Brel::MATRIX* world) {
  return Brel::ObjectPool<Task>::New(*this, world);
}

OvLayer::Task::Task(const OvLayer& layer, const Brel::MATRIX* world) : layer_(&layer) {
  SetWorldTransform(world);
  if (layer.startFrame == 0) Start();
}

OvLayer::Task::~Task() {
  Ov::cEftGroup* group = Group();
  if (!group) return;
  group->kill();
  // The group is deleted at the next housekeeping; until then nothing reads this task's matrix.
  group->attachment.parentMatrix = nullptr;
  group->attachment.setOffset(followMatrix_.translation());
}

void OvLayer::Task::Release() { Brel::ObjectPool<Task>::Delete(this); }

Ov::cEftGroup* OvLayer::Task::Group() const {
  return groupId_ ? layer_->api_->Effect().find(groupId_) : nullptr;
}

void OvLayer::Task::Start() {
  started_ = true;
  if (!layer_->definition) return;
  Ov::cAttachmentRot attachment;
  attachment.parentMatrix = &followMatrix_;
  if (Ov::cEftGroup* group = layer_->api_->Request(*layer_->definition, attachment, 0)) groupId_ = group->id;
}

void OvLayer::Task::SetFrame(std::uint32_t keyFrame, std::uint32_t) {
  if (!started_) {
    if (keyFrame >= layer_->startFrame) Start();
    return;
  }
  Ov::cEftGroup* group = Group();
  if (!group) return;
  group->clearFlags(Ov::cEftGroup::kPaused);
  if (keyFrame >= layer_->stopFrame) group->stop();
}

void OvLayer::Task::SetWorldTransform(const Brel::MATRIX* world) {
  if (world) followMatrix_ = layer_->layerMatrix * Ov::Matrix(*world);
}

void OvLayer::Task::Render(const Brel::VECTOR4*, std::uint32_t) {
  if (Ov::cEftGroup* group = Group()) layer_->api_->DrawGroup(group);
}

void RegisterEffectLayerKind(AnimationKinds& kinds, EffectAPI& api) {
  RegisterLayerKind(kinds, OvLayer::kKind,
                    [&api] { return static_cast<ILayer*>(Brel::ObjectPool<OvLayer>::New(api)); });
}

}  // namespace Torvan
