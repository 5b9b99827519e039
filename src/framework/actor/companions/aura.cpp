#include "framework/actor/companions/aura.h"

#include "framework/actor/companion_classes.h"
#include "framework/actor/companions/companion_target.h"
#include "framework/animation/layers/older_format_parts.h"
#include "host/memory/sqrat_shared_pool_allocator.h"
#include "render/device/cached_binders.h"

#include <algorithm>
#include <utility>

namespace Torvan {

namespace Gfx = Brel::D3D11Graphics;

namespace {

// The composite sprite of a part of kind 1, else null.
CompositeSprite* CompositeOf(IAnimationLayer* part) {
  if (part->GetKind() != 1) return nullptr;
  auto* composite = dynamic_cast<CompositeSpriteLayerData*>(part);
  return composite ? &composite->primitive : nullptr;
}

}  // namespace

Aura::~Aura() { renderConnection_.Disconnect(); }

void Aura::Init(const std::shared_ptr<AnimationController2D>& target, std::int32_t length,
                std::int32_t spacing, std::int32_t speed) {
  if (!target) return;
  target_ = target;
  animationSet_ = target->GetAnimationSet();
  length_ = length;
  spacing_ = std::max(spacing, 1);
  speed_ = speed;
}

void Aura::ScriptInit(Sqrat::Object target, std::int32_t length, std::int32_t spacing, std::int32_t speed) {
  Init(ControllerTarget(target), length, spacing, speed);
}

void Aura::Update() {
  phase -= speed_;
  if (phase < 0)
    phase += spacing_;
  else if (phase >= spacing_)
    phase -= spacing_;
}

void Aura::Render() {
  if (length_ <= 0) return;
  const std::shared_ptr<AnimationController2D> target = target_.lock();
  if (!target) return;
  const Animation2DKeyFrameData* keyFrame = target->GetKeyFrame();
  const Brel::MATRIX world = *target->GetWorldTransform();
  copies_.clear();
  target->CopyTasks(copies_);
  const std::uint8_t partCount = keyFrame && keyFrame->parts ? keyFrame->partCount : 0;
  for (std::uint8_t p = 0; p < partCount; ++p)
    if (CompositeSprite* composite = keyFrame->parts[p] ? CompositeOf(keyFrame->parts[p]) : nullptr)
      composite->RenderToTarget();
  Gfx::SetBlendState(blend);

  const float perStep = 1.0f / float(length_);
  for (std::int32_t i = phase; i < length_; i += spacing_) {
    const float t = float(i) * perStep;
    const Brel::VECTOR4 colour = {red, green, blue, float(i) * alpha * perStep};
    const float s = scale - (scale - 1.0f) * t;
    const Brel::MATRIX m = Brel::MatrixMultiply(Brel::MatrixScaling(s, s, s), world);
    for (std::uint8_t p = 0; p < partCount; ++p) {
      IAnimationLayer* part = keyFrame->parts[p];
      if (!part) continue;
      if (CompositeSprite* composite = CompositeOf(part))
        composite->DrawTarget(m, {colour.x, colour.y, colour.z, colour.w});
      else
        part->Draw(&m, &colour);
    }
    for (ILayerTask* task : copies_) {
      task->SetWorldTransform(&m);
      task->Render(&colour, 0);
    }
  }
  for (ILayerTask* task : copies_) task->Release();
  copies_.clear();
}

void Aura::ConnectRenderSlot(const DrawCommandRef& slot, std::int32_t order) {
  Torvan::ConnectRenderSlot(renderConnection_, slot, order, DrawCallOf<&Aura::Render>(*this));
}

void Aura::Register(Sqrat::Table torvan) {
  using A = Aura;
  Sqrat::Class<A, Sqrat::SharedPoolAllocator<A>> aura(torvan.GetVM(), "Aura");
  aura.Func("Init", &A::ScriptInit)
      .Func("Update", &A::Update)
      .Func("ConnectRenderSlot", &A::ConnectRenderSlot)
      .Var("red", &A::red)
      .Var("green", &A::green)
      .Var("blue", &A::blue)
      .Var("alpha", &A::alpha)
      .Var("scale", &A::scale)
      .Var("blend", &A::blend);
  torvan.Bind("Aura", aura);
}

void RegisterAuraClass(Sqrat::Table torvan) { Aura::Register(std::move(torvan)); }

}  // namespace Torvan
