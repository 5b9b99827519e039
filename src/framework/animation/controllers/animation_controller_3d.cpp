#include "framework/animation/controllers/animation_controller_3d.h"

#include "framework/animation/controllers/animation_controller_2d.h"

#include "host/memory/sqrat_shared_pool_allocator.h"
#include "host/script_api/raw_arguments.h"
#include "host/script_api/sq_matrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace Torvan {

namespace {
constexpr Brel::Color4 kWhite = {1, 1, 1, 1};
}  // namespace

AnimationController3D::AnimationController3D(Actor2D* owningActor,
                                             std::shared_ptr<AnimationSet3D> animationSet)
    : AnimationControllerBase(owningActor), set_(std::move(animationSet)) {}

AnimationController3D::~AnimationController3D() { renderConnection.Disconnect(); }

void AnimationController3D::SetWorldTransform(const Brel::MATRIX* matrix) {
  if (!matrix) return;
  world = *matrix;
  takePlayer_.base = *matrix;
  meshPlayer_.SetTransform(*matrix);
}

bool AnimationController3D::SetMotion(std::uint32_t motionId, std::int32_t take) {
  const AnimationSet3D::Entry* entry = set_ ? set_->Find(std::int32_t(motionId)) : nullptr;
  if (!entry) return false;
  motion = std::int32_t(motionId);
  hasMotion_ = true;
  // Only this motion's take: a clip number then always means a clip of it.
  takePlayer_.ClearTakes();
  const bool hasTake = entry->take && takePlayer_.AddTake(entry->take);
  if (hasTake) {
    takePlayer_.BuildNodes();
    takePlayer_.Play(std::uint32_t(take), "");
  }
  meshPlayer_.Build(entry->mesh.get(), entry->mesh, hasTake ? &takePlayer_ : nullptr);
  materials_.clear();  // the new nodes point to the mesh's own materials
  meshPlayer_.UpdateTransforms();
  return true;
}

bool AnimationController3D::SetTake(std::int32_t /*index*/) {
  // The take player's active node would become the take node named "": the take player keeps none,
  // so there is nothing to change, with or without a motion.
  return true;
}

std::int32_t AnimationController3D::GetFrame() {
  // The counter is a float that a large frame or speed carries past what an i32 holds: saturate
  // rather than convert out of range.
  const float frame = std::trunc(frameCounter_ / 100.0f);
  if (std::isnan(frame)) return 0;
  if (frame >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (frame <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return std::int32_t(frame);
}

void AnimationController3D::GetFramePoint(std::int32_t /*index*/, float* x, float* y) {
  if (x) *x = 0;
  if (y) *y = 0;
}

void AnimationController3D::Update() {
  frameCounter_ += float(speed_);
  // A negative speed leaves the take where it is: take time only runs forward.
  const std::int64_t units = std::int64_t(speed_) * 16 / 100;
  if (units > 0) takePlayer_.Advance(std::uint32_t(units));
  takePlayer_.Apply();
  meshPlayer_.UpdateTransforms();
}

void AnimationController3D::SetMaterialByName(const std::string& name,
                                              std::shared_ptr<AnimationController2D> material) {
  meshPlayer_.SetSubsetValueByTexture(name.c_str(), material.get());
  auto held =
      std::find_if(materials_.begin(), materials_.end(), [&](const auto& m) { return m.first == name; });
  if (held == materials_.end()) {
    if (material) materials_.emplace_back(name, std::move(material));
  } else if (material) {
    held->second = std::move(material);
  } else {
    materials_.erase(held);
  }
}

void AnimationController3D::ScriptConnectRenderSlot(const DrawCommandRef& slot, std::int32_t order) {
  ConnectRenderSlot(slot, order);
}
void AnimationController3D::ScriptSetWorldTransform(const SqMatrix& matrix) { SetWorldTransform(&matrix); }
bool AnimationController3D::ScriptSetMotion(std::int32_t motionId, std::int32_t take) {
  return SetMotion(std::uint32_t(motionId), take);
}
void AnimationController3D::SortVertexNodeByName() { meshPlayer_.SortByName(); }
void AnimationController3D::SortVertexNodeByMatrix(const SqMatrix& matrix) {
  meshPlayer_.SortByDepth(matrix);
}
void AnimationController3D::SortVertexNodeByMatrixAndName(const SqMatrix& matrix) {
  meshPlayer_.SortByDepthGrouped(matrix);
}

void AnimationController3D::Render() { meshPlayer_.Draw(Brel::MatrixIdentity(), kWhite); }

void AnimationController3D::RenderAt(float x, float y) { RenderWithParent(Brel::MatrixTranslation(x, y, 0)); }

void AnimationController3D::RenderWithParent(const Brel::MATRIX& parent) { meshPlayer_.Draw(parent, kWhite); }

// ---- script class ----

namespace {

AnimationController3D* Self(HSQUIRRELVM vm) {
  AnimationController3D* self = nullptr;
  Sqrat::ClassType<AnimationController3D>::Native(vm, 1, self);
  return self;
}

SqMatrix* MatrixArgument(HSQUIRRELVM vm, SQInteger index) {
  SqMatrix* matrix = nullptr;
  Sqrat::ClassType<SqMatrix>::Native(vm, index, matrix);
  return matrix;
}

// (name, Matrix): copies the world of the node `find` gives into the matrix, when there is one.
template <class Find>
SQInteger CopyNodeMatrix(HSQUIRRELVM vm, Find find) {
  if (sq_gettop(vm) != 3) return sq_throwerror(vm, "wrong number of parameters");
  AnimationController3D* self = Self(vm);
  if (!self) return sq_throwerror(vm, "this function isn't static");
  SqMatrix* out = MatrixArgument(vm, 3);
  if (!out) return sq_throwerror(vm, "wrong type (Matrix expected)");
  if (const Brel::MATRIX* world = find(*self, TextArgument(vm, 2))) static_cast<Brel::MATRIX&>(*out) = *world;
  return 0;
}

SQInteger GetMeshNodeMatrix(HSQUIRRELVM vm) {
  return CopyNodeMatrix(vm, [](AnimationController3D& c, const std::string& name) -> const Brel::MATRIX* {
    const Brel::MeshPlayerNode* node = c.MeshPlayer().FindNode(name.c_str());
    return node ? &node->world : nullptr;
  });
}

SQInteger GetTakeNodeMatrix(HSQUIRRELVM vm) {
  return CopyNodeMatrix(vm, [](AnimationController3D& c, const std::string& name) -> const Brel::MATRIX* {
    const Brel::TakePlayerNode* node = c.TakePlayer().FindNode(name.c_str());
    return node ? &node->world : nullptr;
  });
}

// (texture name, AnimationController2D or null)
SQInteger SetMaterialByName(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 3) return sq_throwerror(vm, "wrong number of parameters");
  AnimationController3D* self = Self(vm);
  if (!self) return sq_throwerror(vm, "this function isn't static");
  std::shared_ptr<AnimationController2D> material;
  if (sq_gettype(vm, 3) != OT_NULL) {
    AnimationController2D* controller = nullptr;
    Sqrat::ClassType<AnimationController2D>::Native(vm, 3, controller);
    if (controller)
      material = std::static_pointer_cast<AnimationController2D>(controller->weak_from_this().lock());
    if (!material) return sq_throwerror(vm, "wrong type (AnimationController2D expected)");
  }
  self->SetMaterialByName(TextArgument(vm, 2), std::move(material));
  return 0;
}

// (AnimationSet3D or null)
SQInteger SetAnimationSet(HSQUIRRELVM vm) {
  if (sq_gettop(vm) != 2) return sq_throwerror(vm, "wrong number of parameters");
  AnimationController3D* self = Self(vm);
  if (!self) return sq_throwerror(vm, "this function isn't static");
  if (sq_gettype(vm, 2) == OT_NULL) {
    self->SetAnimationSet(nullptr);
    return 0;
  }
  AnimationSet3D* set = nullptr;
  Sqrat::ClassType<AnimationSet3D>::Native(vm, 2, set);
  if (!set) return sq_throwerror(vm, "wrong type (AnimationSet3D expected)");
  self->SetAnimationSet(set->weak_from_this().lock());
  return 0;
}

}  // namespace

void RegisterAnimationController3DClass(Sqrat::Table torvan) {
  Sqrat::Class<AnimationController3D, Sqrat::SharedPoolAllocator<AnimationController3D>> controller(
      torvan.GetVM(), "AnimationController3D");
  using C = AnimationController3D;
  controller.SquirrelFunc("SetAnimationSet", &SetAnimationSet)
      .Func("ConnectRenderSlot", &C::ScriptConnectRenderSlot)
      .Func("DisconnectRenderSlot", &C::DisconnectRenderSlot)
      .Func("Update", &C::Update)
      .Func("SetWorldTransform", &C::ScriptSetWorldTransform)
      .SquirrelFunc("GetMeshNodeMatrix", &GetMeshNodeMatrix)
      .SquirrelFunc("GetTakeNodeMatrix", &GetTakeNodeMatrix)
      .Func("SortVertexNodeByName", &C::SortVertexNodeByName)
      .Func("SortVertexNodeByMatrix", &C::SortVertexNodeByMatrix)
      .Func("SortVertexNodeByMatrixAndName", &C::SortVertexNodeByMatrixAndName)
      .SquirrelFunc("SetMaterialByName", &SetMaterialByName)
      .Func("SetMotion", &C::ScriptSetMotion)
      .Func("SetTake", &C::SetTake)
      .Func("SetKeyFrame", &C::SetKeyFrame)
      .Prop("frame", &C::GetFrame, &C::SetFrame)
      .Prop("speed", &C::GetSpeed, &C::SetSpeed)
      .Prop("red", &C::GetRed, &C::SetRed)
      .Prop("green", &C::GetGreen, &C::SetGreen)
      .Prop("blue", &C::GetBlue, &C::SetBlue)
      .Prop("alpha", &C::GetAlpha, &C::SetAlpha)
      .Var("motion", &C::motion)
      .Var("keyTake", &C::keyTake)
      .Var("keyFrame", &C::keyFrame);
  torvan.Bind("AnimationController3D", controller);
}

}  // namespace Torvan
