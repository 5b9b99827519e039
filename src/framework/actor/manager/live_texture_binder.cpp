#include "framework/actor/manager/live_texture_binder.h"

#include "render/device/cached_binders.h"
#include "render/device/gpu_textures.h"

#include <span>

namespace Torvan {

namespace Gfx = Brel::D3D11Graphics;

namespace {

constexpr std::size_t kNoController = 3;
// The global animations each binder follows: 0 to 2 one, 3 to 5 two.
constexpr std::size_t kControllers[LiveBinderSet::kCount][2] = {
    {0, kNoController}, {1, kNoController}, {2, kNoController}, {0, 1}, {0, 2}, {1, 2}};

}  // namespace

LiveTextureBinder::LiveTextureBinder(std::shared_ptr<AnimationController2D> first,
                                     std::shared_ptr<AnimationController2D> second)
    : owners_{std::move(first), std::move(second)} {
  first_.controller = owners_[0].get();
  second_.controller = owners_[1].get();
}

// Inlined into the call: a composite sprite pays one indirect call for the whole binder.
[[gnu::always_inline]] inline bool LiveTextureBinder::Bind(Source& source, std::uint32_t slot, float* out) {
  const AnimationController2D& controller = *source.controller;
  const std::span<ILayerTask* const> tasks = controller.Tasks();
  const ILayerTask* task = tasks.empty() ? nullptr : tasks[0];
  // No controller kind overrides it; the qualified call spares the table look-up.
  const Animation2DKeyFrameData* keyFrame = controller.AnimationController2D::GetKeyFrame();
  if (task != source.task || keyFrame != source.keyFrame) [[unlikely]]
    Refresh(source, task, keyFrame);
  const Brel::D3D11Texture* texture = source.texture.get();
  if (!texture) return false;
  out[0] = controller.world.m[3][0] - source.x;
  out[1] = controller.world.m[3][1] - source.y;
  out[2] = source.width;
  out[3] = source.height;
  Gfx::SetTexture(texture, slot);
  return true;
}

void LiveTextureBinder::operator()(float* out) {
  if (!Bind(first_, 1, out)) return;
  if (second_.controller) Bind(second_, 2, out + 4);
}

void LiveTextureBinder::Refresh(Source& source, const ILayerTask* task,
                                const Animation2DKeyFrameData* keyFrame) {
  AnimationController2D& controller = *source.controller;
  source.task = task;
  source.keyFrame = keyFrame;
  source.texture = controller.GetTaskTexture(0);
  Brel::MATRIX local;
  controller.GetTaskMatrix(&local, 0);
  source.x = local.m[3][0];
  source.y = local.m[3][1];
  source.width = source.texture ? float(source.texture->width) : 0;
  source.height = source.texture ? float(source.texture->height) : 0;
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
    if (binders[i].Target<LiveTextureBinder>()) set.ReplaceBinder(i, loadTime_[i]);
}

}  // namespace Torvan
