#pragma once

// What one set load hands to the holders and layers it reads: the texture table that resource blocks
// fill and layer records index, and the addresses of the set's texture binders. Each load has its own,
// so a job-thread load and a game-thread load may run at once.

#include "render/script/composite_constants_hook.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace Brel {
class D3D11Texture;
class PackageSet;
}  // namespace Brel

namespace Torvan {

// Binds one or two textures to pixel-shader slots 1 and 2 and writes their offsets and sizes (x, y,
// width, height each) into the float array it is given. Composite sprites hold it as their constants
// hook and call it directly; it owns the callable the hook's context points at, which copies share.
// Empty: binds and writes nothing.
class TextureBinder : public CompositeConstantsHook {
 public:
  TextureBinder() = default;
  template <class F>
  requires(!std::same_as<std::remove_cvref_t<F>, TextureBinder> && std::invocable<F&, float*>)
      TextureBinder(F callable) {  // implicit: the set builds its binders from lambdas
    auto held = std::make_shared<F>(std::move(callable));
    write = &Call<F>;
    context = held.get();
    held_ = std::move(held);
  }
  TextureBinder(const TextureBinder&) = default;
  TextureBinder& operator=(const TextureBinder&) = default;
  // A moved-from binder is empty, never a hook whose context is gone.
  TextureBinder(TextureBinder&& other) noexcept
      : CompositeConstantsHook(std::exchange(static_cast<CompositeConstantsHook&>(other), {})),
        held_(std::move(other.held_)) {}
  TextureBinder& operator=(TextureBinder&& other) noexcept {
    static_cast<CompositeConstantsHook&>(*this) =
        std::exchange(static_cast<CompositeConstantsHook&>(other), {});
    held_ = std::move(other.held_);
    return *this;
  }

  void operator()(float* out) const {
    if (write) write(context, out);
  }
  explicit operator bool() const { return write != nullptr; }
  // The callable when it is an F, else null.
  template <class F>
  F* Target() const {
    return write == &Call<F> ? static_cast<F*>(context) : nullptr;
  }

 private:
  template <class F>
  static void Call(void* callable, float* out) {
    (*static_cast<F*>(callable))(out);
  }

  std::shared_ptr<void> held_;
};

struct LayerLoadContext {
  static constexpr std::size_t kBinderSlots = 16;

  std::vector<std::shared_ptr<Brel::D3D11Texture>> textures;
  // The binders of the set being loaded; they stay where they are for the set's lifetime.
  std::array<const TextureBinder*, kBinderSlots> binders{};
  const Brel::PackageSet* packages = nullptr;  // where textures are looked up (null: plain files)

  // Entry `index` of the texture table, empty when there is none.
  std::shared_ptr<Brel::D3D11Texture> Texture(std::size_t index) const {
    return index < textures.size() ? textures[index] : nullptr;
  }
};

}  // namespace Torvan
