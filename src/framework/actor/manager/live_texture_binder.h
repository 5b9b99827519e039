#pragma once

// Torvan::LiveTextureBinder: a texture binder of an AnimationSet2D that follows playing controllers
// instead of the still picture a load leaves there, so composite layers sample a live animation. Over
// one controller it binds the texture of the controller's first layer task to pixel-shader slot 1 and
// writes its offset and size into element 0; over two it does the same for the second controller into
// slot 2 and element 1, once the first gave a texture.
//
// It holds its controllers by shared reference, so a call never reaches a discarded controller. The
// controllers hold the set the binder lives in: whoever installs live binders takes them out again
// (RestoreLoadTimeBinders) before letting the set go, or the set and the controllers keep each other.
// A call allocates nothing. Game thread only.

#include "framework/animation/controllers/animation_controller_2d.h"
#include "framework/animation/sets/animation_set_2d.h"

#include <array>
#include <cstddef>
#include <memory>

namespace Torvan {

class LiveTextureBinder {
 public:
  LiveTextureBinder(std::shared_ptr<AnimationController2D> first,
                    std::shared_ptr<AnimationController2D> second)
      : first_(std::move(first)), second_(std::move(second)) {}

  // `out` is an array of two Brel::VECTOR4, as x, y, width, height each.
  void operator()(float* out) const;

  const AnimationController2D* First() const { return first_.get(); }
  const AnimationController2D* Second() const { return second_.get(); }

 private:
  std::shared_ptr<AnimationController2D> first_, second_;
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
