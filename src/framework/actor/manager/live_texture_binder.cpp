#include "framework/actor/manager/live_texture_binder.h"

#include "render/device/cached_binders.h"
#include "render/device/gpu_textures.h"

namespace Torvan {

namespace Gfx = Brel::D3D11Graphics;

namespace {

// One controller's share: its first task's texture to `slot`, and where it stands (the owner's
// translation less the task's) with the texture's size. False, writing nothing, without a texture.
bool BindTaskTexture(AnimationController2D& controller, std::uint32_t slot, float* out) {
  const std::shared_ptr<Brel::D3D11Texture> texture = controller.GetTaskTexture(0);
  if (!texture) return false;
  const Brel::MATRIX* world = controller.GetWorldTransform();
  Brel::MATRIX local;
  controller.GetTaskMatrix(&local, 0);
  Gfx::SetTexture(texture.get(), slot);
  out[0] = world->m[3][0] - local.m[3][0];
  out[1] = world->m[3][1] - local.m[3][1];
  out[2] = float(texture->width);
  out[3] = float(texture->height);
  return true;
}

constexpr std::size_t kNoController = 3;
// The global animations each binder follows: 0 to 2 one, 3 to 5 two.
constexpr std::size_t kControllers[LiveBinderSet::kCount][2] = {
    {0, kNoController}, {1, kNoController}, {2, kNoController}, {0, 1}, {0, 2}, {1, 2}};

}  // namespace

void LiveTextureBinder::operator()(float* out) const {
  if (!BindTaskTexture(*first_, 1, out)) return;
  if (second_) BindTaskTexture(*second_, 2, out + 4);
}

void LiveBinderSet::Install(AnimationSet2D& set,
                            const std::vector<std::shared_ptr<AnimationController2D>>& globals) {
  const auto binders = set.Binders();
  for (std::size_t i = 0; i < kCount; ++i) loadTime_[i] = i < binders.size() ? binders[i] : TextureBinder();
  auto global = [&](std::size_t index) {
    return index < globals.size() ? globals[index] : std::shared_ptr<AnimationController2D>();
  };
  for (std::size_t i = 0; i < kCount; ++i) {
    const auto [a, b] = kControllers[i];
    std::shared_ptr<AnimationController2D> first = global(a);
    std::shared_ptr<AnimationController2D> second = b == kNoController ? nullptr : global(b);
    if (!first || (b != kNoController && !second)) continue;
    set.ReplaceBinder(i, LiveTextureBinder(std::move(first), std::move(second)));
  }
}

void LiveBinderSet::RestoreLoadTimeBinders(AnimationSet2D& set) {
  const auto binders = set.Binders();
  for (std::size_t i = 0; i < kCount && i < binders.size(); ++i)
    if (binders[i].target<LiveTextureBinder>()) set.ReplaceBinder(i, loadTime_[i]);
}

}  // namespace Torvan
