#pragma once

// Torvan::LiveTextureBinder: a texture binder of an AnimationSet2D that follows playing controllers
// instead of the still picture a load leaves there, so composite layers sample a live animation. Over
// one controller it binds the texture of the controller's first layer task to pixel-shader slot 1 and
// writes its offset and size into element 0; over two it does the same for the second controller into
// slot 2 and element 1, once the first gave a texture.
//
// A plain task's texture and local matrix follow from its key frame alone, so the binder reads them
// again only when the controller's first task or key frame is another than at the last call, and
// otherwise takes them from what it kept (holding the texture).
//
// It holds its controllers by shared reference, so a call never reaches a discarded controller. The
// controllers hold the set the binder lives in: whoever installs live binders takes them out again
// (RestoreLoadTimeBinders) before letting the set go, or the set and the controllers keep each other.
// A call allocates nothing. Game thread only.

#include "framework/animation/controllers/animation_controller_2d.h"
#include "framework/animation/sets/animation_set_2d.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Torvan {

class LiveTextureBinder {
 public:
  LiveTextureBinder(std::shared_ptr<AnimationController2D> first,
                    std::shared_ptr<AnimationController2D> second);

  // `out` is an array of two Brel::VECTOR4, as x, y, width, height each.
  void operator()(float* out);

 private:
  // One controller with what its first task showed at the last call. Composite sprites call a binder
  // for every part they draw, so what each call reads sits together here; the controllers' owning
  // references are kept apart (owners_).
  struct Source {
    AnimationController2D* controller = nullptr;
    const ILayerTask* task = nullptr;
    const Animation2DKeyFrameData* keyFrame = nullptr;
    std::shared_ptr<Brel::D3D11Texture> texture;
    float x = 0, y = 0, width = 0, height = 0;  // the task's translation, the texture's size
  };
  // Binds the source's texture to `slot` and writes where it stands; false, writing nothing, without one.
  static bool Bind(Source& source, std::uint32_t slot, float* out);
  // Reads the texture and the translation of the first task again.
  static void Refresh(Source& source, const ILayerTask* task, const Animation2DKeyFrameData* keyFrame);

  Source first_, second_;
  std::shared_ptr<AnimationController2D> owners_[2];
};

// The binders 0 to 5 the global animations drive: 0, 1, 2 over one of the first three, 3, 4, 5 over
// the pairs (0, 1), (0, 2), (1, 2).
class LiveBinderSet {
 public:
  static constexpr std::size_t kCount = 6;

  // Remembers the set's binders as its last load made them, then replaces each binder whose
  // controllers are all present (empty entries and indices past `globals` are missing) by a live one.
  // Binders the set does not have are not written.
  void Install(AnimationSet2D& set, const std::vector<std::shared_ptr<AnimationController2D>>& globals);
  // Puts the remembered binders back wherever a live binder still stands, so the set no longer holds
  // controllers through them.
  void RestoreLoadTimeBinders(AnimationSet2D& set);

 private:
  std::array<TextureBinder, kCount> loadTime_;
};

}  // namespace Torvan
